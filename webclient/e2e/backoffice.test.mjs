// The back office in a real browser against the built executable: a day of
// plays, sales, an expense, two purchases at different costs and a wallet
// charge made through the API; the inventory, today, cash-day, expenses and
// reports pages read against the server's own answers; the day closed short
// of its expected cash; the day report's print frame; the five exports.
//   VT_EXE=build/vyratolme node --test webclient/e2e/backoffice.test.mjs
// (VT_SHOTS=folder keeps screenshots of every page and tab at 1366×768 and 390×844)
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";
import assert from "node:assert/strict";

import { fa, kShots as shots, openPage, settled, shopRun, toast, shot as shotOf, zonedParts } from "./helpers.mjs";

const grouped = (n) => fa(Math.round(n).toLocaleString("en-US"));
const toman = (n) => grouped(n) + " تومان";

let shop;
const run = shopRun({ ready: async ({ program }) => (shop = await buildDay(program.call)) });
const consoleErrors = run.errors;

// A day of the shop, through the API.
async function buildDay(call) {
  const tariff = (
    await call("POST", "/api/tariffs", { name: "عصر", plans: [{ id: "a", label: "۱ دسته", price: 60000 }] })
  ).tariff;
  const ps = (await call("POST", "/api/stations", { name: "پلی آزمون", kind: "ps5", tariff_id: tariff.id })).station;
  const pc = (await call("POST", "/api/stations", { name: "کامپیوتر آزمون", kind: "pc", tariff_id: tariff.id }))
    .station;
  const category = (await call("POST", "/api/categories", { name: "نوشیدنی آزمون", icon: "🥤", color: "#00e5ff" }))
    .category;
  let product = (
    await call("POST", "/api/products", {
      name: "نوشابه آزمون",
      code: "9101",
      category_id: category.id,
      kind: "goods",
      price: 25000,
      track_stock: true,
    })
  ).product;
  await call("POST", `/api/products/${product.id}/purchase`, {
    qty: 10,
    unit_cost: 15000,
    as_expense: false,
    method_id: "",
    note: "",
  });
  // A second purchase at a new cost, booked as an expense paid by card.
  product = (
    await call("POST", `/api/products/${product.id}/purchase`, {
      qty: 10,
      unit_cost: 21000,
      as_expense: true,
      method_id: "pos1",
      note: "پخش",
    })
  ).product;
  const customer = (
    await call("POST", "/api/customers", { phone: "09121112299", name: "مریم آزمون", note: "", discount_percent: 0 })
  ).customer;
  await call("POST", `/api/customers/${customer.id}/wallet`, { amount: 50000, method_id: "cash", note: "" });

  const now = (await call("GET", "/api/state")).server_time;
  const play = (
    await call("POST", "/api/sessions", {
      station_id: ps.id,
      plan_id: "a",
      customer_id: customer.id,
      started_at: now - 90 * 60_000,
    })
  ).session;
  await call("POST", `/api/sessions/${play.id}/items`, { items: [{ product_id: product.id, qty: 2 }] });
  const { quote } = await call("GET", `/api/sessions/${play.id}/quote?end_at=${now}`);
  await call("POST", `/api/sessions/${play.id}/checkout`, {
    end_at: now,
    manual_discount: 0,
    note: "",
    payments: [
      { method_id: "cash", amount: quote.total - 20000 },
      { method_id: "pos1", amount: 20000 },
    ],
    credit: 0,
  });
  const sale = (
    await call("POST", "/api/sales/quote", {
      items: [{ product_id: product.id, qty: 1 }],
      customer_id: 0,
      manual_discount: 0,
    })
  ).quote;
  await call("POST", "/api/sales", {
    items: [{ product_id: product.id, qty: 1 }],
    customer_id: 0,
    manual_discount: 0,
    payments: [{ method_id: "cash", amount: sale.total }],
    credit: 0,
    note: "",
  });
  await call("POST", "/api/expenses", { title: "", category: "قبوض", amount: 30000, method_id: "cash", note: "برق" });
  // Still running when the day closes.
  const running = (
    await call("POST", "/api/sessions", { station_id: pc.id, plan_id: "a", started_at: now - 20 * 60_000 })
  ).session;
  return { ps, pc, product, customer, play, running, started: now - 90 * 60_000, now };
}

const open = (width = 1366, height = 768) =>
  openPage(run.browser, consoleErrors, width, height, { acceptDownloads: true });

const shot = (p, name) => shotOf(p, name, { fullPage: true });

// Both sizes of one screen; on the phone nothing may widen the page.
async function shots2(p, name) {
  await shot(p, name + "-1366");
  await p.setViewportSize({ width: 390, height: 844 });
  await settled(p);
  // Right to left, a box too wide sticks out at the left, where the page
  // does not scroll: every box but those read by scrolling their own box.
  const out = await p.evaluate(() => {
    const w = document.documentElement.clientWidth;
    const scrolled = (el) => {
      for (let q = el.parentElement; q && q !== document.body; q = q.parentElement)
        if (/(auto|scroll)/.test(getComputedStyle(q).overflowX)) return true;
      return false;
    };
    return [...document.querySelectorAll("body *")]
      .filter((el) => {
        const r = el.getBoundingClientRect();
        return r.width > 0 && (r.left < -0.5 || r.right > w + 0.5) && !scrolled(el);
      })
      .slice(0, 4)
      .map(
        (el) =>
          `${el.tagName.toLowerCase()}.${String(el.className).split(" ")[0]} ${Math.round(el.getBoundingClientRect().left)}`,
      );
  });
  assert.deepEqual(out, [], `${name}: nothing sticks out at 390`);
  if (!shots) {
    await p.setViewportSize({ width: 1366, height: 768 });
    return;
  }
  await shot(p, name + "-390");
  // The phone's screens one by one, as they are read.
  const tall = await p.evaluate(() => document.documentElement.scrollHeight);
  for (let y = 0, i = 0; y < tall && i < 4; y += 844, i++)
    await p.screenshot({
      path: join(shots, `${name}-390-${i + 1}.png`),
      fullPage: true,
      clip: { x: 0, y, width: 390, height: Math.min(844, tall - y) },
    });
  await p.setViewportSize({ width: 1366, height: 768 });
  await settled(p);
}

const go = async (p, page) => {
  await p.goto(run.program.base + "#/" + page);
  await p.locator(".sidebar").waitFor();
};
const figure = (p, key) => p.locator(`[data-figure="${key}"]`).first().textContent();
const api = (p, path) =>
  p.evaluate(async (path) => (await fetch(path, { headers: { "X-Vyra-Environment": "demo" } })).json(), path);

test("the inventory shows the average cost of both purchases, the stock and its history", async () => {
  const p = await open();
  await go(p, "inventory");
  const row = p.locator(`tr[data-product="${shop.product.id}"]`);
  await row.waitFor();
  // (10 × 15,000 + 10 × 21,000) / 20
  assert.equal(await row.locator("[data-cost]").textContent(), grouped(18000));
  assert.equal(await row.locator("[data-stock]").textContent(), grouped(17), "20 bought, 3 sold");
  // The figures over every product, the demo's samples among them: a
  // negative stock counts as none.
  const products = (await api(p, "/api/products")).items ?? (await api(p, "/api/bootstrap")).products;
  const tracked = products.filter((x) => x.kind !== "service" && x.track_stock);
  assert.equal(await figure(p, "units"), grouped(tracked.reduce((n, x) => n + Math.max(0, x.stock), 0)));
  assert.equal(await figure(p, "value"), toman(tracked.reduce((n, x) => n + Math.max(0, x.stock) * x.cost, 0)));
  const codes = products
    .map((x) => String(x.code).trim())
    .filter((c) => /^\d+$/.test(c))
    .map(Number);
  await shots2(p, "inventory");

  await row.getByRole("button", { name: "گردش کالا" }).click();
  const dialog = p.getByRole("dialog", { name: /^گردش کالا: / });
  await dialog.locator("tr[data-reason]").first().waitFor();
  const reasons = await dialog
    .locator("tr[data-reason]")
    .evaluateAll((rows) => rows.map((r) => r.getAttribute("data-reason")));
  assert.deepEqual(reasons.sort(), ["purchase", "purchase", "sale", "sale"].sort());
  await shots2(p, "inventory-history");
  await dialog.locator(".modal-foot").getByRole("button", { name: "بستن" }).click();

  // The editor's new code and its focus on the name.
  await p.getByRole("button", { name: "کالای جدید" }).first().click();
  const editor = p.getByRole("dialog", { name: "تعریف کالا / خدمت جدید" });
  await editor.waitFor();
  await p.waitForFunction(() => document.activeElement?.getAttribute("placeholder") === "مثلاً نوشابه");
  assert.equal(await editor.locator("input[dir=ltr]").inputValue(), String(Math.max(...codes) + 1));
  await shots2(p, "inventory-editor");
  await p.keyboard.press("Escape");
  await p.close();
});

test("the today page shows the figures of the open day", async () => {
  const p = await open();
  await go(p, "today");
  await p.locator('[data-figure="sales_total"]').waitFor();
  const { summary } = await api(p, "/api/workday");
  for (const key of [
    "sales_total",
    "received_total",
    "expected_cash",
    "game_exact",
    "buffet_amount",
    "expenses",
    "wallet_charged",
  ])
    assert.equal(await figure(p, key), toman(summary[key]), key);
  await p.locator(`[data-play="${shop.running.id}"]`).waitFor();
  await shots2(p, "today");
  await p.close();
});

test("an expense booked with a blank title takes its category's name", async () => {
  const p = await open();
  await go(p, "expenses");
  await p.locator("tr[data-expense]").first().waitFor();
  await p.getByRole("tab", { name: "اینترنت", exact: true }).click();
  await p.locator(".field", { hasText: "مبلغ (تومان)" }).locator("input").fill("12000");
  await p.getByRole("button", { name: "ثبت هزینه" }).click();
  await toast(p, "هزینه ثبت شد");
  await p.locator("tr[data-expense]", { hasText: "اینترنت" }).first().waitFor();
  const { items, total } = await api(p, `/api/expenses?from=${shop.started - 86400000}&to=${shop.now + 86400000}`);
  assert.ok(items.some((e) => e.title === "اینترنت" && e.category === "اینترنت" && e.amount === 12000));
  assert.equal(await figure(p, "expenses_total"), grouped(total));
  await shots2(p, "expenses");
  await p.close();
});

test("the reports over today show the server's totals in every tab, the play's hours and five exports", async () => {
  const p = await open();
  const isReport = (r) => new URL(r.url()).pathname === "/api/reports" && r.ok();
  const month = p.waitForResponse(isReport);
  await go(p, "reports");
  await month;
  const answered = p.waitForResponse(isReport);
  await p.locator(".range-chooser").getByRole("tab", { name: "امروز" }).click();
  const report = await (await answered).json();
  await settled(p);
  const s = report.summary;
  for (const key of ["sales_total", "received_total", "game_exact", "buffet_amount", "expenses", "wallet_charged"])
    assert.equal(await figure(p, key), toman(s[key]), key);
  assert.equal(await figure(p, "sessions_count"), fa(s.sessions_count));
  // The chart draws inside its frame: no NaN in any path.
  const paths = await p
    .locator(".chart svg path, .chart svg rect")
    .evaluateAll((els) => els.map((e) => e.getAttribute("d") ?? e.getAttribute("height")).join(" "));
  assert.ok(!/NaN|Infinity/.test(paths));
  await shots2(p, "reports-overview");

  await p.getByRole("tab", { name: "ایستگاه‌ها و ساعات" }).click();
  const revenue = report.stations.reduce((n, r) => n + r.revenue, 0);
  assert.equal(await p.locator("[data-total-revenue]").textContent(), grouped(revenue));
  // The finished play's hours are lit in the heat map.
  const lit = await p
    .locator(".heat-cell[style]")
    .evaluateAll((cells) => cells.map((c) => Number(c.getAttribute("data-hour"))));
  const hours = new Set();
  for (let t = shop.started; t < shop.now; t += 60_000) hours.add(zonedParts(t).hour);
  for (const h of hours) assert.ok(lit.includes(h), `the play's hour ${h} is lit`);
  await shots2(p, "reports-stations");

  await p.getByRole("tab", { name: "بوفه و خدمات" }).click();
  await p.locator(`.products-report tr[data-product="${shop.product.id}"]`).waitFor();
  assert.equal(
    await p.locator(".products-report tfoot td").nth(2).textContent(),
    grouped(report.products.reduce((n, r) => n + r.revenue, 0)),
  );
  await shots2(p, "reports-buffet");

  await p.getByRole("tab", { name: "مشتریان" }).click();
  assert.equal(await figure(p, "customers_count"), fa(s.customers_count));
  assert.equal(await figure(p, "wallet_charged"), toman(s.wallet_charged));
  await p.locator(`.customers-report tr[data-customer="${shop.customer.id}"]`).waitFor();
  await shots2(p, "reports-customers");

  for (const kind of ["bills", "stations", "products", "customers", "expenses"]) {
    // The download is told to the new window, or to the page when the
    // window closes itself at once.
    let win = null;
    const waiting = new Promise((resolve) => {
      p.once("download", resolve);
      p.context().once("page", (pg) => {
        win = pg;
        pg.once("download", resolve);
      });
    });
    await p.locator(`[data-export="${kind}"]`).click();
    const download = await waiting;
    const text = readFileSync(await download.path(), "utf8").replace(/^\ufeff/, "");
    const first = text.split("\n")[0];
    assert.ok(first.length > 0 && first.includes(","), kind + ": a header row");
    assert.ok(!/^\d/.test(first), kind + ": the header, not a row");
    assert.match(download.suggestedFilename(), new RegExp(`^quorvante-${kind}-\\d{8}\\.csv$`));
    await win?.close().catch(() => undefined);
  }
  await p.close();
});

// A table's rows as a reader meets them: each row's header and cells, read
// from the accessibility tree, not from the drawing.
async function readerTable(p, name) {
  const table = p.getByRole("table", { name, exact: true });
  const head = await table.getByRole("columnheader").allTextContents();
  const rows = [];
  for (const row of await table.getByRole("row").all()) {
    const label = await row.getByRole("rowheader").allTextContents();
    if (label.length) rows.push([label[0], ...(await row.getByRole("cell").allTextContents())]);
  }
  return { head, rows };
}

test("each chart of the reports has a table of its values for a reader", async () => {
  const p = await open();
  const isReport = (r) => new URL(r.url()).pathname === "/api/reports" && r.ok();
  const month = p.waitForResponse(isReport);
  await go(p, "reports");
  await month;
  const answered = p.waitForResponse(isReport);
  await p.locator(".range-chooser").getByRole("tab", { name: "امروز" }).click();
  const report = await (await answered).json();
  await settled(p);
  const day = report.daily.find((d) => d.sales > 0);
  assert.ok(day, "the day has sales");
  // The day's point is named by its weekday and date, as the chart's tip is.
  const sales = await readerTable(p, "فروش روزانه");
  assert.deepEqual(sales.head, [
    "تاریخ",
    "بازی",
    "بوفه",
    "خدمات ویژه",
    "جمع پیش از تخفیف",
    "فروش (پس از تخفیف و گرد کردن)",
  ]);
  assert.equal(sales.rows.length, 1, "one row for the one day");
  assert.deepEqual(
    sales.rows[0].slice(1),
    [day.game, day.buffet, day.service, day.game + day.buffet + day.service, day.sales].map(toman),
  );
  const money = await readerTable(p, "دریافتی و هزینه‌ها");
  assert.deepEqual(money.head, ["تاریخ", "دریافتی", "هزینه‌ها"]);
  assert.deepEqual(money.rows, [[sales.rows[0][0], toman(day.received), toman(day.expenses)]]);
  // Drawn for the eye only: the reader meets each figure once, in its table.
  assert.deepEqual(await p.locator(".chart svg").evaluateAll((s) => s.map((e) => e.getAttribute("aria-hidden"))), [
    "true",
    "true",
  ]);
  // The rings say their totals.
  for (const ring of await p.locator(".ring svg").all()) assert.match(await ring.getAttribute("aria-label"), /[۰-۹]/);

  // The heat map: a stop of the keyboard, named, holding the week by hours,
  // each hour of the play with the hours the map's own cell says.
  await p.getByRole("tab", { name: "ایستگاه‌ها و ساعات" }).click();
  const title = "ساعات شلوغی (مجموع ساعت بازی در هر ساعت از هفته)";
  await p.getByRole("group", { name: title }).waitFor();
  assert.equal(await p.getByRole("group", { name: title }).getAttribute("tabindex"), "0");
  const heat = await readerTable(p, title);
  assert.equal(heat.head.length, 25);
  assert.equal(heat.head[1], "ساعت ۰۰:۰۰");
  assert.equal(heat.rows.length, 7, "a row a weekday");
  const lit = await p.locator(".heat-cell[title]").evaluateAll((cells) => cells.map((c) => c.getAttribute("title")));
  assert.ok(lit.length > 0, "the play lit the map");
  const hours = heat.head.slice(1);
  const drawn = new Map();
  for (const t of lit) {
    const [, weekday, hour, value] = t.match(/^(\S+) ساعت (\S+) — (.+)$/);
    drawn.set(weekday + " " + hour, value);
  }
  for (const [weekday, ...cells] of heat.rows)
    cells.forEach((v, i) =>
      assert.equal(v, drawn.get(weekday + " " + hours[i].replace("ساعت ", "")) ?? "۰ ساعت", `${weekday} ${hours[i]}`),
    );
  // Not drawn, and so never wider than the phone's page, wherever the map
  // has scrolled to.
  await p.setViewportSize({ width: 390, height: 844 });
  await settled(p);
  const wide = () => p.evaluate(() => document.documentElement.scrollWidth - document.documentElement.clientWidth);
  assert.equal(await wide(), 0, "the stations' tab within the phone");
  await p.getByRole("tab", { name: "خلاصه مالی" }).click();
  await p.getByRole("table", { name: "فروش روزانه" }).waitFor({ state: "attached" });
  assert.equal(await wide(), 0, "the summary within the phone");
  await p.close();
});

test("the cash day is printed, closed 10,000 short once, and listed; the next day is open", async () => {
  const p = await open();
  await go(p, "workday");
  await p.locator(".counted-cash").waitFor();
  const { workday, summary } = await api(p, "/api/workday");
  const state = await api(p, "/api/state");
  await p.getByText(fa(state.stations.filter((st) => st.session).length) + " میز هنوز فعال است").waitFor();

  // The live day report in the print frame.
  await p.getByRole("button", { name: "چاپ گزارش" }).click();
  const frame = p.locator("iframe.print-frame");
  await frame.waitFor({ state: "attached" });
  const printed = await frame.evaluate((f) => f.contentDocument.body.innerText);
  assert.ok(printed.includes("گزارش لحظه‌ای روز کاری"));
  for (const key of ["sales_total", "received_total", "expected_cash"])
    assert.ok(printed.includes(toman(summary[key])), key);
  await frame.waitFor({ state: "detached", timeout: 5000 });

  const counted = summary.expected_cash - 10000;
  await p.locator(".counted-cash").fill(String(counted));
  await p.locator(".close-form .diff-line", { hasText: "کسری صندوق" }).waitFor();
  await shots2(p, "workday");

  // A refused close: the toast, the typed figures kept.
  const posts = [];
  // The real close is held until the test has pressed again while it is
  // sent, so that those presses land while it is on its way on any machine.
  let sent;
  const closing = new Promise((r) => (sent = r));
  let release;
  const released = new Promise((r) => (release = r));
  await p.route("**/api/workday/close", async (route) => {
    posts.push(route.request().postDataJSON());
    if (posts.length === 1)
      return route.fulfill({
        status: 409,
        contentType: "application/json",
        body: '{"error":"بستن روز کاری ممکن نشد"}',
      });
    sent();
    await released;
    return route.continue();
  });
  const closeButton = p.locator(".close-form ~ .page-head").getByRole("button", { name: "بستن روز کاری" });
  const confirmClose = async () => {
    await closeButton.click();
    const dialog = p.getByRole("dialog", { name: "بستن روز کاری" });
    await dialog.waitFor();
    assert.ok((await dialog.textContent()).includes("میز هنوز فعال است"), "the confirmation warns of the running play");
    await dialog.locator(".modal-foot .btn-danger").click();
  };
  await confirmClose();
  await p.locator(".toast-error", { hasText: "بستن روز کاری ممکن نشد" }).waitFor();
  assert.equal(await p.locator(".counted-cash").inputValue(), grouped(counted));

  // The real close; a second press while it is sent does nothing.
  await confirmClose();
  await closing;
  await closeButton.evaluate((b) => b.click());
  await closeButton.evaluate((b) => b.click());
  release();
  const closed = p.getByRole("dialog", { name: `روز کاری #${fa(workday.id)} بسته شد` });
  await closed.waitFor();
  assert.equal(posts.length, 2, "one refused post and one close");
  assert.equal(posts[1].counted_cash, counted);
  assert.ok((await closed.textContent()).includes("کسری " + toman(10000)));
  await shots2(p, "workday-closed");
  await closed.locator(".modal-foot").getByRole("button", { name: "بستن" }).click();
  assert.equal(await p.locator(".counted-cash").inputValue(), "", "the inputs are cleared");

  const next = await api(p, "/api/workday");
  assert.equal(next.workday.id, workday.id + 1);
  assert.equal(next.workday.closed_at, 0);
  const row = p.locator(`tr[data-day="${workday.id}"]`);
  await row.waitFor();
  assert.ok((await row.textContent()).includes(grouped(-10000)));
  await row.click();
  const detail = p.getByRole("dialog", { name: new RegExp(`^روز کاری #${fa(workday.id)} — `) });
  await detail.waitFor();
  await shots2(p, "workday-history");
  await p.keyboard.press("Escape");

  // Twenty more closed days: the history comes in pages of 20, newest first.
  for (let i = 0; i < 20; i++)
    await run.program.call("POST", "/api/workday/close", { counted_cash: 0, next_opening_cash: 0, note: "" });
  const closedDays = (await api(p, "/api/workdays?limit=100")).items.length;
  assert.ok(closedDays > 20);
  await p.reload();
  await p.locator("tr[data-day]").first().waitFor();
  assert.equal(await p.locator("tr[data-day]").count(), 20);
  await p.getByRole("button", { name: "نمایش بیشتر" }).click();
  await p.locator("tr[data-day]").nth(20).waitFor();
  assert.equal(await p.locator("tr[data-day]").count(), closedDays);
  assert.equal(await p.getByRole("button", { name: "نمایش بیشتر" }).count(), closedDays % 20 === 0 ? 1 : 0);
  await p.close();
});
