// A cold load of the client, as a phone on the shop's network makes it: a
// fresh browser profile opens the page behind a required login. Beside it, in
// the same browser and run, a minimal page served by the same program: an
// index page whose one small script draws twelve keys, the floor that no
// client can go below. For each client folder named (served through -web, so
// the loads differ in the client only; "-" is the program's own built-in
// files), seven loads, the pages taking turns: the moment the PIN pad (or the
// minimal page's keys) is in the document, from the navigation's start; the
// script's evaluation, from its last byte to the end of the scripts that run
// before DOMContentLoaded; and the script's size as it came over the wire and
// decoded.
//   node webclient/bench/cold-load.mjs path/to/vyratolme [label=]webdist-folder|- ...
import { mkdtempSync, rmSync, writeFileSync, mkdirSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

import { launchBrowser, median, startProgram } from "./common.mjs";

const kLoads = 7;
const [exe, ...folders] = process.argv.slice(2);
if (!exe || !folders.length) {
  console.error("usage: node webclient/bench/cold-load.mjs path/to/vyratolme [label=]webdist-folder|- ...");
  process.exit(2);
}
const clients = folders.map((a) => {
  const eq = a.indexOf("=");
  return eq > 0 ? { label: a.slice(0, eq), folder: a.slice(eq + 1) } : { label: a, folder: a };
});

// The minimal page: the same kind of shell as the client's (an index page and
// one module script under assets/), with nothing behind it.
const minimal = mkdtempSync(join(tmpdir(), "vt-minimal-"));
mkdirSync(join(minimal, "assets"));
writeFileSync(
  join(minimal, "index.html"),
  `<!doctype html><html lang="fa" dir="rtl"><head><meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1"><title>minimal</title></head>
<body><div id="root"></div><script type="module" src="/assets/index-minimal.js"></script></body></html>`,
);
writeFileSync(
  join(minimal, "assets", "index-minimal.js"),
  `const pad = document.createElement("div");
pad.className = "pad";
for (const k of ["1","2","3","4","5","6","7","8","9","clear","0","back"]) {
  const b = document.createElement("button");
  b.type = "button";
  b.textContent = k;
  pad.append(b);
}
document.getElementById("root").append(pad);
`,
);

// The pad's first appearance, taken by the page itself.
const kWatchPad = () => {
  new MutationObserver((_, obs) => {
    if (document.querySelector(".pad")) {
      window.__padAt = performance.now();
      obs.disconnect();
    }
  }).observe(document, { childList: true, subtree: true });
};

// One load: a fresh profile, so nothing comes from a cache.
async function coldLoad(browser, base) {
  const context = await browser.newContext({ viewport: { width: 390, height: 844 } });
  const page = await context.newPage();
  await page.addInitScript(kWatchPad);
  await page.goto(base);
  await page.locator(".pad").waitFor();
  const m = await page.evaluate(() => {
    const nav = performance.getEntriesByType("navigation")[0];
    const js = performance.getEntriesByType("resource").find((e) => /\/assets\/index-[^/]+\.js$/.test(e.name));
    return {
      pad: window.__padAt,
      evaluation: nav.domContentLoadedEventEnd - js.responseEnd,
      wire: js.encodedBodySize,
      decoded: js.decodedBodySize,
    };
  });
  await context.close();
  return m;
}

const browser = await launchBrowser();
const rows = [];
const program = async (args) => {
  const prog = await startProgram(exe, args);
  await prog.call("POST", "/api/users", { name: "مدیر", role: "admin", pin: "1234", active: true });
  await prog.call("PUT", "/api/settings", { security: { require_login: true } });
  return prog;
};
try {
  rows.push({ label: "minimal page", prog: await program(["-web", minimal]), loads: [] });
  for (const { label, folder } of clients)
    rows.push({ label, prog: await program(folder === "-" ? [] : ["-web", folder]), loads: [] });
  // The pages take turns, so a busy moment of the machine falls on all alike.
  for (let i = 0; i < kLoads; i++) for (const row of rows) row.loads.push(await coldLoad(browser, row.prog.base));
} finally {
  for (const row of rows) await row.prog.stop();
  await browser.close();
  rmSync(minimal, { recursive: true, force: true });
}

const ms = (v) => `${Math.round(v)} ms`;
const kb = (v) => `${(v / 1024).toFixed(1)} KB`;
const floor = median(rows[0].loads.map((l) => l.pad));
for (const { label, loads } of rows) {
  const pad = median(loads.map((l) => l.pad));
  const ratios = loads.map((l, i) => l.pad / rows[0].loads[i].pad);
  console.log(`${label}: script ${kb(loads[0].wire)} over the wire, ${kb(loads[0].decoded)} decoded`);
  console.log(`  script evaluation: ${loads.map((l) => ms(l.evaluation)).join(", ")} (median ${ms(median(loads.map((l) => l.evaluation)))})`);
  console.log(`  PIN pad on screen: ${loads.map((l) => ms(l.pad)).join(", ")} (median ${ms(pad)})`);
  if (label !== rows[0].label)
    console.log(`  beside the minimal page: ${(pad / floor).toFixed(1)}x of the medians; per turn ${ratios.map((r) => r.toFixed(1)).join(", ")}`);
}
