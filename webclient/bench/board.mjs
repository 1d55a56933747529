// The station board of a big shop on a slow device: 50 stations, first all
// free, then with 30 plays, each left alone for 30 s with the CPU slowed four
// times (Chrome's own throttling). Reported: the long tasks (over 50 ms) of
// those 30 s and the main thread's busy time, then the slowest of five
// clicks, each opening a card's dialog or drawer (closed again with Escape).
// Each client folder is served by the same program through -web, so the runs
// differ in the client only; a folder named more than once is also summed up
// by medians.
//   node webclient/bench/board.mjs path/to/vyratolme [label=]webdist-folder ...
import { launchBrowser, median, startProgram } from "./common.mjs";

const kStations = 50;
const kPlays = 30;
const kWindowMs = 30_000;
const kRate = 4;
const kKinds = ["ps5", "ps4", "pc", "vr", "xbox", "billiard", "sim", "board"];

const [exe, ...folders] = process.argv.slice(2);
if (!exe || !folders.length) {
  console.error("usage: node webclient/bench/board.mjs path/to/vyratolme [label=]webdist-folder ...");
  process.exit(2);
}

// Long tasks and the event timing of clicks, gathered by the page.
const kObserve = () => {
  window.__long = [];
  window.__clicks = [];
  new PerformanceObserver((l) => window.__long.push(...l.getEntries().map((e) => e.duration))).observe({
    type: "longtask",
  });
  new PerformanceObserver((l) => {
    for (const e of l.getEntries()) if (e.name === "click") window.__clicks.push(e.duration);
  }).observe({ type: "event", durationThreshold: 16 });
};

// A quiet window first, for the board's own cost; then the clicks, whose
// long tasks are the dialogs' and not counted with the board's.
// The main thread's time by kind, from Chrome's own counters, in ms.
async function busy(cdp) {
  const { metrics } = await cdp.send("Performance.getMetrics");
  const get = (name) => 1000 * (metrics.find((m) => m.name === name)?.value ?? 0);
  return {
    task: get("TaskDuration"),
    script: get("ScriptDuration"),
    layout: get("LayoutDuration"),
    style: get("RecalcStyleDuration"),
  };
}

async function watch(page, cdp, clickOn) {
  const take = () => page.evaluate(() => ({ long: window.__long.splice(0), clicks: window.__clicks.splice(0) }));
  await take();
  const from = await busy(cdp);
  await page.waitForTimeout(kWindowMs);
  const to = await busy(cdp);
  const { long } = await take();
  for (let i = 0; i < 5; i++) {
    await clickOn(i).click();
    await page.locator(".overlay").first().waitFor();
    await page.waitForTimeout(500);
    await page.keyboard.press("Escape");
    await page.locator(".overlay").first().waitFor({ state: "detached" });
    await page.waitForTimeout(500);
  }
  const { clicks } = await take();
  return {
    count: long.length,
    max: Math.round(Math.max(0, ...long)),
    total: Math.round(long.reduce((a, b) => a + b, 0)),
    click: Math.round(Math.max(0, ...clicks)),
    busy: Object.fromEntries(Object.keys(to).map((k) => [k, Math.round(to[k] - from[k])])),
  };
}

const browser = await launchBrowser();
const results = [];
for (const arg of folders) {
  const eq = arg.indexOf("=");
  const label = eq > 0 ? arg.slice(0, eq) : arg;
  const folder = eq > 0 ? arg.slice(eq + 1) : arg;
  const prog = await startProgram(exe, ["-web", folder]);
  const tariff = (
    await prog.call("POST", "/api/tariffs", { name: "ساعتی", plans: [{ id: "a", label: "۱ دسته", price: 60000 }] })
  ).tariff;
  const stations = [];
  for (let i = 0; i < kStations; i++)
    stations.push(
      (
        await prog.call("POST", "/api/stations", {
          name: `میز ${i + 1}`,
          kind: kKinds[i % kKinds.length],
          tariff_id: tariff.id,
        })
      ).station,
    );

  const context = await browser.newContext({
    viewport: { width: 1366, height: 768 },
    timezoneId: "Asia/Tehran",
    locale: "fa-IR",
  });
  const page = await context.newPage();
  await page.addInitScript(kObserve);
  await page.goto(prog.base + "#/stations");
  await page
    .locator(".station-card")
    .nth(kStations - 1)
    .waitFor();
  const cdp = await context.newCDPSession(page);
  await cdp.send("Emulation.setCPUThrottlingRate", { rate: kRate });
  await cdp.send("Performance.enable");
  const card = (i) => page.locator(`.station-card[data-station="${stations[i].id}"]`);

  const free = await watch(page, cdp, (i) => card(kPlays + i));
  const now = (await prog.call("GET", "/api/state")).server_time;
  for (let i = 0; i < kPlays; i++)
    await prog.call("POST", "/api/sessions", {
      station_id: stations[i].id,
      plan_id: "a",
      started_at: now - (i + 1) * 60_000,
      ...(i % 3 === 0 ? { planned_minutes: 120 } : {}),
    });
  await page
    .locator(".station-card .played")
    .nth(kPlays - 1)
    .waitFor({ timeout: 20_000 });
  const plays = await watch(page, cdp, (i) => card(i));
  await context.close();
  await prog.stop();
  results.push({ label, free, plays });
}
await browser.close();

console.log(`long tasks in ${kWindowMs / 1000} s at ${kRate}x CPU slowdown, ${kStations} stations:`);
for (const { label, free, plays } of results) {
  const line = (name, r) =>
    `  ${name}: ${r.count} long tasks, longest ${r.max} ms, ${r.total} ms in all; slowest click ${r.click} ms; ` +
    `main thread busy ${r.busy.task} ms (script ${r.busy.script}, style ${r.busy.style}, layout ${r.busy.layout})`;
  console.log(label);
  console.log(line("free board", free));
  console.log(line(`${kPlays} plays `, plays));
}

// A folder named more than once (before=a after=b before=a after=b ...) is
// summed up by medians, so a busy moment of the machine weighs on one run only.
const labels = [...new Set(results.map((r) => r.label))];
if (labels.length < results.length) {
  console.log("medians:");
  for (const label of labels) {
    const runs = results.filter((r) => r.label === label);
    for (const [part, name] of [
      ["free", "free board"],
      ["plays", `${kPlays} plays`],
    ]) {
      const m = (f) => Math.round(median(runs.map((r) => f(r[part]))));
      console.log(
        `  ${label}, ${name}: long tasks ${runs.map((r) => r[part].count).join(", ")} (median ${m((r) => r.count)}), ` +
          `longest ${m((r) => r.max)} ms, main thread busy ${m((r) => r.busy.task)} ms, layout ${m((r) => r.busy.layout)} ms, ` +
          `slowest click ${m((r) => r.click)} ms`,
      );
    }
  }
}
