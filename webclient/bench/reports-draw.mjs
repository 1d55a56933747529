// The reports page's first draw over a busy shop's year: the shop that
// build/bench/bench_reports seeds into a data folder it keeps (100,000 bills
// over 365 days), opened at 1366×768 with the page's first range widened to
// that year. Five loads: the server's answer to GET /api/reports (from its
// request being sent to its last byte) and the moment the overview's cards
// and charts are on screen (from the same request being sent).
//   build/bench/bench_reports 1 /tmp/year   # seeds /tmp/year once
//   node webclient/bench/reports-draw.mjs build/vyratolme /tmp/year
import { kTZ, launchBrowser, median, startProgram } from "./common.mjs";

const [exe, folder] = process.argv.slice(2);
if (!exe || !folder) {
  console.error("usage: node webclient/bench/reports-draw.mjs path/to/vyratolme seeded-data-folder");
  process.exit(2);
}
const kLoads = 5;
const kDayMs = 86_400_000;

// The seeded folder as it is, on the workspace its seeding left.
const prog = await startProgram(exe, [], "", { data: folder });
const base = prog.base;

// The chart and the cards of the overview, seen by the page itself.
const kWatchDraw = () => {
  new MutationObserver((_, obs) => {
    if (
      document.querySelector(".report-tab .chart svg rect.chart-bar") &&
      document.querySelector('.report-tab [data-figure="sales_total"]')
    ) {
      window.__drawnAt = performance.now();
      obs.disconnect();
    }
  }).observe(document, { childList: true, subtree: true });
};

const browser = await launchBrowser();
const answers = [];
const draws = [];
let bytes = 0;
for (let i = 0; i < kLoads; i++) {
  const context = await browser.newContext({
    viewport: { width: 1366, height: 768 },
    timezoneId: kTZ,
    locale: "fa-IR",
  });
  const page = await context.newPage();
  await page.addInitScript(kWatchDraw);
  const now = Date.now();
  const year = `from=${now - 366 * kDayMs}&to=${now}`;
  await page.route("**/api/reports?*", (route) =>
    route.continue({
      url: route
        .request()
        .url()
        .replace(/from=\d+&to=\d+/, year),
    }),
  );
  const done = page.waitForResponse((r) => new URL(r.url()).pathname === "/api/reports");
  await page.goto(base + "#/reports");
  const response = await done;
  bytes = (await response.body()).length;
  await page.waitForFunction(() => window.__drawnAt !== undefined, null, { timeout: 120_000 });
  const t = await page.evaluate(() => {
    const r = performance.getEntriesByType("resource").find((e) => new URL(e.name).pathname === "/api/reports");
    return { sent: r.requestStart || r.startTime, answered: r.responseEnd, drawn: window.__drawnAt };
  });
  answers.push(t.answered - t.sent);
  draws.push(t.drawn - t.sent);
  await context.close();
}
await browser.close();
await prog.stop();
console.log(`reports page over a year, median of ${kLoads} loads (answer ${bytes} bytes)`);
console.log(`  GET /api/reports answered    ${median(answers).toFixed(0).padStart(6)} ms`);
console.log(`  overview drawn               ${median(draws).toFixed(0).padStart(6)} ms  (from the request)`);
console.log(`  of which the client's draw   ${(median(draws) - median(answers)).toFixed(0).padStart(6)} ms`);
