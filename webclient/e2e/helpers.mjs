// What the browser runs of the client's use share: a program on a fresh data
// folder (serving the client folder VT_WEB names instead of its own, to try
// an older build the same way), pages at both sizes that record console
// errors, screenshots, the API called from the page, axe-core run inside the
// page, and the check that no text box is wider than its field.
import assert from "node:assert/strict";
import { mkdirSync, readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { join } from "node:path";
import { after, before } from "node:test";

import { kTZ, launchBrowser, startProgram } from "../bench/common.mjs";

export { kTZ, launchBrowser };

export const kSizes = [
  [1366, 768],
  [390, 844],
];

export const kPages = ["stations", "today", "sale", "customers", "debts", "bills", "inventory", "expenses", "workday", "reports", "tournaments", "settings"];
export const kSettingsTabs = ["update", "environment", "general", "stations", "tariffs", "billing", "payment", "session", "users", "backup", "system"];

export const fa = (n) => String(n).replace(/[0-9]/g, (d) => "۰۱۲۳۴۵۶۷۸۹"[d]);

// The program on the test workspace (or the one named) of a fresh data folder.
export function startShop(mode = "demo") {
  const exe = process.env.VT_EXE ?? "build/vyratolme";
  return startProgram(exe, process.env.VT_WEB ? ["-web", process.env.VT_WEB] : [], mode);
}

// The run's program and browser, made before its tests and ended after
// them, and the console errors its pages record, of which there must be none.
export function shopRun() {
  const run = { program: null, browser: null, errors: [] };
  before(async () => {
    run.program = await startShop();
    run.browser = await launchBrowser();
  });
  after(async () => {
    await run.browser?.close();
    await run.program?.stop();
    assert.deepEqual(run.errors, [], "no console error on any page");
  });
  return run;
}

// A page of its own browser context at a size; console errors (but the
// browser's own line for a refused request, which the client shows) go to
// `errors`.
export async function openPage(browser, errors, width = 1366, height = 768) {
  const context = await browser.newContext({ timezoneId: kTZ, locale: "fa-IR" });
  const p = await context.newPage();
  await p.setViewportSize({ width, height });
  p.on("console", (m) => {
    if (m.type() === "error" && !/Failed to load resource/.test(m.text())) errors.push(m.text());
  });
  p.on("pageerror", (e) => errors.push(String(e)));
  return p;
}

export async function shot(p, name) {
  const folder = process.env.VT_SHOTS ?? "";
  if (!folder) return;
  mkdirSync(folder, { recursive: true });
  await p.screenshot({ path: join(folder, name + ".png") });
}

// The API as the page calls it, with its login and workspace.
export function call(p, method, path, body, mode = "demo") {
  return p.evaluate(
    async ([method, path, body, mode]) => {
      const r = await fetch(path, {
        method,
        headers: { "Content-Type": "application/json", "X-Vyra-Environment": mode },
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

// axe-core's serious and critical findings on what the page shows now, one
// line each: the rule, the impact and the first few elements it names.
export async function axeFindings(p) {
  if (!(await p.evaluate(() => typeof window.axe === "object"))) await p.addScriptTag({ content: kAxe });
  const violations = await p.evaluate(async () => {
    const r = await window.axe.run(document, { resultTypes: ["violations"] });
    return r.violations.map((v) => ({ id: v.id, impact: v.impact, nodes: v.nodes.map((n) => n.target.join(" ") + " " + (n.any[0]?.message ?? "")) }));
  });
  return violations
    .filter((v) => v.impact === "serious" || v.impact === "critical")
    .map((v) => `${v.id} (${v.impact}): ${v.nodes.slice(0, 4).join(" | ")}${v.nodes.length > 4 ? ` … ${v.nodes.length} in all` : ""}`);
}

// The text boxes, selects and text areas that reach past their field: the
// field's own box, a settings row's control, a table cell, a form row.
export function wideBoxes(p) {
  return p.evaluate(() => {
    const out = [];
    const holders = ".field, .set-control, td, .editor-row, .setup-row, .method-row, .bk-search, .window-times label";
    for (const el of document.querySelectorAll("input:not([type=checkbox]):not([type=radio]):not([type=color]):not([type=file]):not([hidden]), select, textarea")) {
      const r = el.getBoundingClientRect();
      if (!r.width) continue;
      const holder = el.parentElement?.closest(holders);
      if (!holder) continue;
      const h = holder.getBoundingClientRect();
      const cs = getComputedStyle(holder);
      const left = h.left + parseFloat(cs.borderLeftWidth) - 0.5;
      const right = h.right - parseFloat(cs.borderRightWidth) + 0.5;
      if (r.left < left || r.right > right) {
        const name = el.getAttribute("aria-label") || el.getAttribute("placeholder") || holder.textContent.trim().slice(0, 30);
        out.push(`${el.tagName.toLowerCase()} «${name}» ${Math.round(r.width)}px in ${Math.round(h.width)}px (${holder.className || holder.tagName})`);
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
