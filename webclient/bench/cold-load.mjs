// A cold load of the client, as a phone on the shop's network makes it: a
// fresh browser profile opens the page behind a required login. Beside it, in
// the same browser and run, a minimal page served by the same program: an
// index page whose one small script draws twelve keys, the floor below which
// no page of this shape can go. For each client folder named (served through
// -web, so the loads differ in the client only; "-" is the program's own
// built-in files), seven loads, the pages taking turns.
// Reported for each, from the navigation's start: the moment the PIN pad (or
// the minimal page's keys) is in the document, and its ratio to the minimal
// page's in the same turn; the script's size; the wait from its last byte to
// DOMContentLoaded (parsed and run). On a busy machine those wall times are
// mostly waiting for a core, so Chrome's own trace also gives the CPU time
// of the work: the script's parse (on its background thread), its run (the
// module's evaluation, the first drawing with it) and the page's main thread
// in all until the pad.
//   node webclient/bench/cold-load.mjs path/to/vyratolme [label=]webdist-folder|- ...
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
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

// The minimal page: the same shape as the client's (an index page and one
// module script under assets/), with nothing behind it.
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
for (const k of ["1", "2", "3", "4", "5", "6", "7", "8", "9", "clear", "0", "back"]) {
  const b = document.createElement("button");
  b.type = "button";
  b.textContent = k;
  pad.append(b);
}
document.getElementById("root").append(pad);
`,
);

// The pad's first appearance, taken by the page itself, and marked for the
// trace.
const kWatchPad = () => {
  new MutationObserver((_, obs) => {
    if (document.querySelector(".pad")) {
      window.__padAt = performance.now();
      performance.mark("vt-pad");
      obs.disconnect();
    }
  }).observe(document, { childList: true, subtree: true });
};

const kScript = /\/assets\/index-[^/]+\.js$/;

// CPU times (ms) from the trace's thread durations: the script's parse on
// its background threads, its evaluation, and the main thread's top-level
// tasks begun before the pad was marked.
function cpuOf(events) {
  const pad = events.find((e) => e.name === "vt-pad");
  const parses = events.filter((e) => e.name === "v8.parseOnBackground" && kScript.test(e.args?.data?.url ?? ""));
  const pid = pad?.pid ?? parses[0]?.pid;
  const main = events.find((e) => e.pid === pid && e.name === "thread_name" && e.args?.name === "CrRendererMain")?.tid;
  const cpu = (list) => list.reduce((s, e) => s + (e.tdur ?? e.dur ?? 0), 0) / 1000;
  const evaluation = events.filter(
    (e) => e.pid === pid && e.tid === main && e.name === "v8.evaluateModule" && e.ph === "X",
  );
  const tasks = events.filter(
    (e) => e.pid === pid && e.tid === main && e.name === "RunTask" && e.ph === "X" && pad && e.ts <= pad.ts,
  );
  return { parseCPU: cpu(parses), runCPU: cpu(evaluation), mainCPU: cpu(tasks) };
}

// One load: a fresh profile, so nothing comes from a cache.
async function coldLoad(browser, base) {
  const context = await browser.newContext({ viewport: { width: 390, height: 844 } });
  const page = await context.newPage();
  await page.addInitScript(kWatchPad);
  const cdp = await context.newCDPSession(page);
  const events = [];
  cdp.on("Tracing.dataCollected", (d) => events.push(...d.value));
  const traced = new Promise((r) => cdp.once("Tracing.tracingComplete", r));
  await cdp.send("Tracing.start", {
    categories:
      "devtools.timeline,disabled-by-default-devtools.timeline,v8,disabled-by-default-v8.compile,blink.user_timing,__metadata",
    transferMode: "ReportEvents",
  });
  await page.goto(base);
  await page.locator(".pad").waitFor();
  const m = await page.evaluate(() => {
    const nav = performance.getEntriesByType("navigation")[0];
    const js = performance.getEntriesByType("resource").find((e) => /\/assets\/index-[^/]+\.js$/.test(e.name));
    return {
      pad: window.__padAt,
      parsedAndRun: nav.domContentLoadedEventStart - js.responseEnd,
      size: js.decodedBodySize,
    };
  });
  await cdp.send("Tracing.end");
  await traced;
  await context.close();
  return { ...m, ...cpuOf(events) };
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
const line = (loads, key) =>
  `${loads.map((l) => ms(l[key])).join(", ")} (median ${ms(median(loads.map((l) => l[key])))})`;
const floor = rows[0].loads;
for (const { label, loads } of rows) {
  console.log(`${label}: script ${(loads[0].size / 1024).toFixed(1)} KB`);
  console.log(`  PIN pad on screen: ${line(loads, "pad")}`);
  if (loads !== floor) {
    const ratios = loads.map((l, i) => l.pad / floor[i].pad);
    console.log(
      `    beside the minimal page: ${ratios.map((r) => r.toFixed(1)).join(", ")} (median ${median(ratios).toFixed(1)}x)`,
    );
  }
  console.log(`  script parsed and run (wall): ${line(loads, "parsedAndRun")}`);
  console.log(`  CPU: script parse ${line(loads, "parseCPU")}`);
  console.log(`       script run ${line(loads, "runCPU")}`);
  console.log(`       main thread until the pad ${line(loads, "mainCPU")}`);
  if (loads !== floor) {
    const ratios = loads.map((l, i) => l.mainCPU / floor[i].mainCPU);
    console.log(
      `    beside the minimal page: ${ratios.map((r) => r.toFixed(1)).join(", ")} (median ${median(ratios).toFixed(1)}x)`,
    );
  }
}
