// What every browser run of the client shares: the program on a fresh data
// folder (serving the client folder VT_WEB names instead of its own, to try
// an older build the same way), the run's program and browser made before its
// tests and ended after them, pages at both sizes that record console
// errors, a toast waited for once, screenshots, the API called from the
// page, axe-core run inside the page, the check that no text box is wider
// than its field, and a throw-away certificate authority for the stand-in
// services.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { basename, dirname, join } from "node:path";
import { after, before } from "node:test";

import { freePort, kTZ, launchBrowser, startProgram, waitForServer, zonedParts } from "../bench/common.mjs";

export { freePort, kTZ, launchBrowser, startProgram, waitForServer, zonedParts };

export const kExe = process.env.VT_EXE ?? "build/vyratolme";
// The stand-in build, beside VT_EXE: its maker's services are this run's own.
export const kStandin = process.env.VT_STANDIN ?? join(dirname(kExe), "vyratolme_standin");
// Screenshots go under VT_SHOTS into a folder named for the test file that
// takes them (setup for setup.test.mjs): files run side by side draw the same
// screens under the same names, and would write over each other's pictures.
export const kShots = process.env.VT_SHOTS
  ? join(process.env.VT_SHOTS, basename(process.argv[1] ?? "run", ".test.mjs"))
  : "";

export const kSizes = [
  [1366, 768],
  [390, 844],
];

// The shell's pages and the settings' tabs, read from the tables the client
// draws them from, so that a page or a tab added there is in every run that
// walks them.
const idsOf = (file, table) => {
  const source = readFileSync(new URL(file, import.meta.url), "utf8");
  const body = source.slice(source.indexOf(`export const ${table}`));
  const ids = [...body.slice(0, body.indexOf("];")).matchAll(/\{ id: "([a-z]+)"/g)].map((m) => m[1]);
  if (!ids.length) throw new Error(`no ${table} in ${file}`);
  return ids;
};
export const kPages = idsOf("../src/app/pages.ts", "kPages");
export const kSettingsTabs = idsOf("../src/settings/page.tsx", "kSettingsTabs");

export const fa = (n) => String(n).replace(/[0-9]/g, (d) => "۰۱۲۳۴۵۶۷۸۹"[d]);

// The program on the test workspace (or the one named; none for "", which
// leaves the first start's choice) of a fresh data folder.
export function startShop(mode = "demo", args = []) {
  return startProgram(kExe, [...(process.env.VT_WEB ? ["-web", process.env.VT_WEB] : []), ...args], mode);
}

// The run's browser, and its program unless `program` is false (a run that
// starts its own), made before its tests and ended after them, and the
// console errors its pages record, of which there must be none. `ready`
// runs once both are there (a shop built through the API); `done` once
// they have ended (what the run made besides).
export function shopRun({ mode = "demo", program = true, ready, done } = {}) {
  const run = { program: null, browser: null, errors: [] };
  before(async () => {
    if (program) run.program = await startShop(mode);
    run.browser = await launchBrowser();
    await ready?.(run);
  });
  after(async () => {
    await run.browser?.close();
    await run.program?.stop();
    await done?.(run);
    assert.deepEqual(run.errors, [], "no console error on any page");
  });
  return run;
}

// A page at a size, in a browser context of its own (made from `browser`
// with `options`, such as acceptDownloads) or in the context given; console
// errors (but the browser's own line for a refused request, which the
// client shows) go to `errors`.
export async function openPage(browser, errors, width = 1366, height = 768, options = {}) {
  const context = browser.newContext
    ? await browser.newContext({ timezoneId: kTZ, locale: "fa-IR", ...options })
    : browser;
  const p = await context.newPage();
  await p.setViewportSize({ width, height });
  p.on("console", (m) => {
    if (m.type() === "error" && !/Failed to load resource/.test(m.text())) errors.push(m.text());
  });
  p.on("pageerror", (e) => errors.push(String(e)));
  return p;
}

// Waits on `p` for a toast of `text` that no earlier wait has taken, and
// takes it: a toast stays on screen for seconds, and one of an earlier step
// in the same words is no sign that this step is done.
export async function toast(p, text, timeout = 60_000) {
  const found = await p.locator(".toast:not([data-waited])", { hasText: text }).first().elementHandle({ timeout });
  // A page that went on to another document meanwhile shows it no more.
  await found.evaluate((el) => (el.dataset.waited = "1")).catch(() => {});
  await found.dispose().catch(() => {});
}

// What is on screen drawn and still: nothing loading (a spinner turns while
// an answer is awaited) and every animation or transition that ends ended,
// for a few frames in a row, since an effect that runs after a frame may
// start another. A screen measured, checked or drawn while it still moves
// says nothing about where it stops. A screen that keeps something moving
// past `timeout` is taken as it is then: this wait is no check of its own.
export async function settled(p, timeout = 15_000) {
  await p
    .waitForFunction(
      (token) => {
        const calm =
          !document.querySelector(".spin") &&
          document
            .getAnimations()
            .every((a) => a.playState !== "running" || a.effect?.getComputedTiming().iterations === Infinity);
        const seen = window.__settled?.token === token ? window.__settled : (window.__settled = { token, frames: 0 });
        seen.frames = calm ? seen.frames + 1 : 0;
        return seen.frames >= 3;
      },
      Math.random(),
      { polling: "raf", timeout },
    )
    .catch((e) => {
      if (e?.name !== "TimeoutError") throw e;
    });
}

// `get` asked again and again until `ok` holds of its answer or `timeout`
// ends, and its last answer: the caller asserts on that, so that a miss
// reads as what was there instead of as a timeout.
export async function until(get, ok = Boolean, timeout = 60_000) {
  const end = Date.now() + timeout;
  for (;;) {
    const got = await get();
    if (ok(got) || Date.now() > end) return got;
    await new Promise((r) => setTimeout(r, 50));
  }
}

// A screenshot into the file's folder of VT_SHOTS, when it is set; `options`
// go to Playwright (fullPage, clip).
export async function shot(p, name, options = {}) {
  if (!kShots) return;
  mkdirSync(kShots, { recursive: true });
  await p.screenshot({ path: join(kShots, name + ".png"), ...options });
}

// The API as the page calls it, with its login and the workspace it was
// built for (none for "").
export function call(p, method, path, body, mode = "demo") {
  return p.evaluate(
    async ([method, path, body, mode]) => {
      const r = await fetch(path, {
        method,
        headers: { "Content-Type": "application/json", ...(mode ? { "X-Vyra-Environment": mode } : {}) },
        body: body === undefined ? undefined : JSON.stringify(body),
      });
      const text = await r.text();
      if (!r.ok) throw new Error(`${method} ${path}: ${r.status} ${text}`);
      return text ? JSON.parse(text) : null;
    },
    [method, path, body, mode],
  );
}

export async function goto(p, base, hash) {
  await p.goto(base + hash);
  await p.locator(".sidebar").waitFor();
  // The page's first answers drawn.
  await p.waitForLoadState("networkidle");
}

const require = createRequire(import.meta.url);
const kAxe = readFileSync(require.resolve("axe-core/axe.min.js"), "utf8");

// axe-core's findings of every impact on what the page shows now, one line
// each: the rule, the impact and the first few elements it names. A minor
// finding is as much a fault to a screen-reader user as a serious one.
export async function axeFindings(p) {
  if (!(await p.evaluate(() => typeof window.axe === "object"))) await p.addScriptTag({ content: kAxe });
  const violations = await p.evaluate(async () => {
    const r = await window.axe.run(document, { resultTypes: ["violations"] });
    return r.violations.map((v) => ({
      id: v.id,
      impact: v.impact,
      nodes: v.nodes.map((n) => n.target.join(" ") + " " + ([...n.any, ...n.all, ...n.none][0]?.message ?? "")),
    }));
  });
  return violations.map(
    (v) =>
      `${v.id} (${v.impact}): ${v.nodes.slice(0, 4).join(" | ")}${v.nodes.length > 4 ? ` … ${v.nodes.length} in all` : ""}`,
  );
}

// The text boxes, selects and text areas that reach past their field: the
// field's own box, a settings row's control, a table cell, a form row.
export function wideBoxes(p) {
  return p.evaluate(() => {
    const out = [];
    const holders = ".field, .set-control, td, .editor-row, .setup-row, .method-row, .bk-search, .window-times label";
    for (const el of document.querySelectorAll(
      "input:not([type=checkbox]):not([type=radio]):not([type=color]):not([type=file]):not([hidden]), select, textarea",
    )) {
      const r = el.getBoundingClientRect();
      if (!r.width) continue;
      const holder = el.parentElement?.closest(holders);
      if (!holder) continue;
      const h = holder.getBoundingClientRect();
      const cs = getComputedStyle(holder);
      const left = h.left + parseFloat(cs.borderLeftWidth) - 0.5;
      const right = h.right - parseFloat(cs.borderRightWidth) + 0.5;
      if (r.left < left || r.right > right) {
        const name =
          el.getAttribute("aria-label") || el.getAttribute("placeholder") || holder.textContent.trim().slice(0, 30);
        out.push(
          `${el.tagName.toLowerCase()} «${name}» ${Math.round(r.width)}px in ${Math.round(h.width)}px (${holder.className || holder.tagName})`,
        );
      }
    }
    return out;
  });
}

// Wider than the screen: the page's own scroll width and any dialog.
export function overflowOf(p) {
  return p.evaluate(() => {
    const w = document.documentElement.clientWidth;
    const out = [];
    if (document.documentElement.scrollWidth > w + 1) out.push("page " + document.documentElement.scrollWidth);
    for (const el of document.querySelectorAll(".modal, .drawer")) {
      const r = el.getBoundingClientRect();
      if (r.left < -1 || r.right > w + 1) out.push(el.getAttribute("aria-label") + " " + Math.round(r.width));
    }
    return out;
  });
}

// A certificate authority of its own in `folder` and a certificate it signed
// for 127.0.0.1, for a stand-in service over HTTPS that the program trusts
// through the authority's file alone.
export function makeTLS(folder) {
  const openssl = (...args) => execFileSync("openssl", args, { cwd: folder, stdio: "ignore" });
  writeFileSync(
    join(folder, "ca.cnf"),
    [
      "[req]",
      "distinguished_name = dn",
      "prompt = no",
      "[dn]",
      "CN = Vyratolme test authority",
      "[ca]",
      "basicConstraints = critical,CA:TRUE",
      "keyUsage = critical,keyCertSign,cRLSign",
      "subjectKeyIdentifier = hash",
      "",
    ].join("\n"),
  );
  writeFileSync(
    join(folder, "server.cnf"),
    ["[req]", "distinguished_name = dn", "prompt = no", "[dn]", "CN = 127.0.0.1", ""].join("\n"),
  );
  writeFileSync(
    join(folder, "server.ext"),
    [
      "subjectAltName = IP:127.0.0.1,DNS:localhost",
      "basicConstraints = critical,CA:FALSE",
      "keyUsage = critical,digitalSignature",
      "extendedKeyUsage = serverAuth",
      "",
    ].join("\n"),
  );
  const ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"];
  openssl(
    "req",
    "-x509",
    "-config",
    "ca.cnf",
    "-extensions",
    "ca",
    ...ec,
    "-keyout",
    "ca.key",
    "-out",
    "ca.pem",
    "-days",
    "1",
  );
  openssl("req", "-new", "-config", "server.cnf", ...ec, "-keyout", "server.key", "-out", "server.csr");
  openssl(
    "x509",
    "-req",
    "-in",
    "server.csr",
    "-CA",
    "ca.pem",
    "-CAkey",
    "ca.key",
    "-CAcreateserial",
    "-out",
    "server.pem",
    "-days",
    "1",
    "-extfile",
    "server.ext",
  );
  return {
    ca: join(folder, "ca.pem"),
    key: readFileSync(join(folder, "server.key")),
    cert: readFileSync(join(folder, "server.pem")),
  };
}
