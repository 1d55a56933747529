// A cold load of the client, as a phone on the shop's network makes it: a
// fresh browser profile opens the page behind a required login. For each
// program named, five loads, the programs taking turns: the script's first
// byte (from its request being sent) and the moment the PIN pad is on screen
// (from the navigation's start).
//   node webclient/bench/cold-load.mjs [label=]path/to/vyratolme ...
import { launchBrowser, median, startProgram } from "./common.mjs";

const kLoads = 5;
const programs = process.argv.slice(2).map((a) => {
  const eq = a.indexOf("=");
  return eq > 0 ? { label: a.slice(0, eq), exe: a.slice(eq + 1) } : { label: a, exe: a };
});
if (!programs.length) {
  console.error("usage: node webclient/bench/cold-load.mjs [label=]path/to/vyratolme ...");
  process.exit(2);
}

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
  let encoding = "";
  page.on("response", (r) => {
    if (/\/assets\/index-[^/]+\.js$/.test(r.url())) encoding = r.headers()["content-encoding"] ?? "identity";
  });
  await page.goto(base);
  await page.locator(".pad").waitFor();
  const m = await page.evaluate(() => {
    const js = performance.getEntriesByType("resource").find((e) => /\/assets\/index-[^/]+\.js$/.test(e.name));
    return { firstByte: js.responseStart - js.requestStart, pad: window.__padAt };
  });
  await context.close();
  return { ...m, encoding };
}

const browser = await launchBrowser();
const rows = [];
for (const { label, exe } of programs) {
  const prog = await startProgram(exe);
  await prog.call("POST", "/api/users", { name: "مدیر", role: "admin", pin: "1234", active: true });
  await prog.call("PUT", "/api/settings", { security: { require_login: true } });
  rows.push({ label, prog, loads: [] });
}
// The programs take turns, so a busy moment of the machine falls on all alike.
for (let i = 0; i < kLoads; i++) for (const row of rows) row.loads.push(await coldLoad(browser, row.prog.base));
for (const row of rows) await row.prog.stop();
await browser.close();

const ms = (v) => `${Math.round(v)} ms`;
for (const { label, loads } of rows) {
  console.log(`${label}: script encoding ${[...new Set(loads.map((l) => l.encoding))].join(", ")}`);
  console.log(`  script first byte: ${loads.map((l) => ms(l.firstByte)).join(", ")} (median ${ms(median(loads.map((l) => l.firstByte)))})`);
  console.log(`  PIN pad on screen: ${loads.map((l) => ms(l.pad)).join(", ")} (median ${ms(median(loads.map((l) => l.pad)))})`);
}
