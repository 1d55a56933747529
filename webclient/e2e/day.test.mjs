// What a whole day through the screens showed, each driven as the owner or
// a cashier meets it, on the test workspace of a fresh data folder: the
// owner's phone reading the reports, the stock after a void and after a
// cancelled play, where the checkout puts the focus, the one decimal
// separator, the difference of the close where the count is typed, and the
// page a new user lands on.
//   VT_EXE=build/vyratolme node --test --test-concurrency=1 webclient/e2e/day.test.mjs
import { test } from "node:test";
import assert from "node:assert/strict";

import { axeFindings, call, fa, goto, openPage, settled, shopRun, shot, toast } from "./helpers.mjs";

const run = shopRun();
const errors = run.errors;

const grouped = (n) => fa(Math.round(n).toLocaleString("en-US"));
const toman = (n) => grouped(n) + " تومان";
const dialogNamed = (p, name) => p.getByRole("dialog", { name });
const sidebar = (p, label) => p.locator(`.sidebar button[title="${label}"]`);

// Both sizes of what is on screen, scrolled to `at` when given.
async function shots2(p, name, at) {
  const size = p.viewportSize();
  for (const [w, h] of [
    [1366, 768],
    [390, 844],
  ]) {
    await p.setViewportSize({ width: w, height: h });
    await settled(p);
    await at?.scrollIntoViewIfNeeded();
    await shot(p, `${name}-${w}`);
  }
  await p.setViewportSize(size);
  await settled(p);
}

// A play started `minutes` ago on a free station of the shop.
async function freePlay(p, minutes) {
  const boot = await call(p, "GET", "/api/bootstrap");
  const state = await call(p, "GET", "/api/state");
  const station = state.stations.find((s) => s.active && !s.session && !s.cup_busy);
  const tariff = boot.tariffs.find((t) => t.id === station.tariff_id);
  const now = state.server_time;
  const play = (
    await call(p, "POST", "/api/sessions", {
      station_id: station.id,
      plan_id: tariff.plans[0].id,
      started_at: now - minutes * 60e3,
    })
  ).session;
  return { boot, station, play, now };
}

// The play priced and paid whole at `end`.
async function settle(p, play, end, method = "cash") {
  const { quote } = await call(p, "GET", `/api/sessions/${play.id}/quote?end_at=${end}`);
  await call(p, "POST", `/api/sessions/${play.id}/checkout`, {
    end_at: end,
    manual_discount: 0,
    note: "",
    payments: [{ method_id: method, amount: quote.total }],
    credit: 0,
  });
}

const kLongStation = "پلی‌استیشن ۵ شماره ۲ سالن ویژه طبقه دوم";
const kLongPlan = "چهار دسته با هدست و فرمان (دو نفره)";

// An afternoon or evening of plays within the last day, on stations and
// plans whose names are long, so the busy hour is far from midnight.
let evening;
async function eveningPlays(p) {
  if (evening) return evening;
  const tariff = (
    await call(p, "POST", "/api/tariffs", {
      name: "عصرانه",
      plans: [
        { id: "a", label: kLongPlan, price: 120000 },
        { id: "b", label: "یک دسته", price: 80000 },
      ],
    })
  ).tariff;
  const stations = [];
  for (const name of [kLongStation, "پلی‌استیشن ۵ شماره ۳", "میز بیلیارد بزرگ سالن"])
    stations.push(
      (
        await call(p, "POST", "/api/stations", {
          name,
          kind: name.includes("بیلیارد") ? "billiard" : "ps5",
          tariff_id: tariff.id,
        })
      ).station,
    );
  const now = (await call(p, "GET", "/api/state")).server_time;
  const day = 86400e3;
  const midnight = now - ((now + 3.5 * 3600e3) % day);
  const fits = (t) => t >= now - day + 10 * 60e3 && t + 2 * 3600e3 <= now - 60e3;
  const at = [19, 12].flatMap((h) => [midnight + h * 3600e3, midnight - day + h * 3600e3]).find(fits);
  for (let k = 0; k < 6; k++) {
    const station = stations[k % stations.length];
    const start = at + (k % 2) * 15 * 60e3;
    const end = start + (60 + (k % 3) * 15) * 60e3;
    const play = (
      await call(p, "POST", "/api/sessions", { station_id: station.id, plan_id: k % 2 ? "b" : "a", started_at: start })
    ).session;
    await settle(p, play, end, k % 2 ? "cash" : "pos1");
  }
  evening = { stations, tariff };
  return evening;
}

// The cells of a table that lie outside the box it is read through.
const clippedCells = (p, table) =>
  p.evaluate((table) => {
    const t = document.querySelector(table);
    if (!t) return ["no " + table];
    const box = t.closest(".table-wrap").getBoundingClientRect();
    return [...t.querySelectorAll("tbody td, tfoot td")]
      .filter((td) => {
        const r = td.getBoundingClientRect();
        return r.width > 0 && (r.left < box.left - 0.5 || r.right > box.right + 0.5);
      })
      .map((td) => (td.getAttribute("data-label") || td.textContent.trim()).slice(0, 24));
  }, table);

test("the owner's phone reads which station and plan earned what, every table whole, and the busy hours in view", async () => {
  const p = await openPage(run.browser, errors, 390, 844);
  await goto(p, run.program.base, "#/stations");
  await eveningPlays(p);
  await goto(p, run.program.base, "#/reports");
  await p.getByRole("tab", { name: "ایستگاه‌ها و ساعات" }).click();
  await p.locator(".stations-table tr[data-station]").first().waitFor();
  await settled(p);

  // Every station and plan named whole in the ranked bars.
  const labels = await p.locator(".ranked-label").evaluateAll((els) =>
    els.map((e) => ({
      text: e.textContent,
      cut: e.scrollWidth > e.clientWidth + 1 || e.scrollHeight > e.clientHeight + 1,
    })),
  );
  for (const name of [kLongStation, kLongPlan])
    assert.ok(
      labels.some((l) => l.text === name),
      `«${name}» is listed`,
    );
  assert.deepEqual(
    labels.filter((l) => l.cut).map((l) => l.text),
    [],
    "no name is cut short",
  );

  // The stations' table is read whole, without scrolling it sideways.
  assert.deepEqual(await clippedCells(p, ".stations-table"), [], "every figure of the stations' table is in view");
  const named = await p
    .locator(".stations-table tr[data-station]", { hasText: kLongStation })
    .locator("td")
    .evaluateAll((tds) => tds.map((td) => getComputedStyle(td, "::before").content));
  assert.ok(named.includes('"درآمد"'), "each figure is named beside it");

  // The busy-hours map opens on its busiest hour, its weekdays beside it.
  const { hourly } = await p.evaluate(async () => {
    const from = Date.now() - 2 * 86400e3;
    const r = await fetch(`/api/reports?from=${from}&to=${Date.now() + 86400e3}`, {
      headers: { "X-Vyra-Environment": "demo" },
    });
    return r.json();
  });
  const sums = Array.from({ length: 24 }, (_, h) => hourly.reduce((n, d) => n + (d[h] ?? 0), 0));
  const peak = sums.indexOf(Math.max(...sums));
  assert.ok(peak >= 8, `the plays' busiest hour (${peak}) is far from midnight`);
  const heat = await p.evaluate((peak) => {
    const box = (document.querySelector(".heat-scroll") ?? document.querySelector(".heat")).getBoundingClientRect();
    const day = document.querySelector(".heat-day").getBoundingClientRect();
    const lit = [...document.querySelectorAll(`.heat-cell[data-hour="${peak}"][style]`)].map((c) =>
      c.getBoundingClientRect(),
    );
    return {
      lit: lit.length,
      shown: lit.every((r) => r.left >= box.left - 0.5 && r.right <= day.left + 0.5),
      day: day.left >= box.left - 0.5 && day.right <= box.right + 0.5,
    };
  }, peak);
  assert.ok(heat.lit > 0, "the busiest hour is lit");
  assert.ok(heat.shown, "the busiest hour is in view when the map opens");
  assert.ok(heat.day, "the weekdays stay in view");
  assert.deepEqual(await axeFindings(p), [], "axe: the stations' tab as cards");
  await shots2(p, "day-reports-stations", p.locator(".stations-table tr[data-station]").first());
  await shots2(p, "day-reports-ranked", p.locator(".ranked-label", { hasText: kLongPlan }));
  await shots2(p, "day-reports-heat", p.locator(".heat"));

  // The money by payment method: every column in view.
  await p.getByRole("tab", { name: "خلاصه مالی" }).click();
  await p.locator(".method-table tr[data-method]").first().waitFor();
  assert.deepEqual(await clippedCells(p, ".method-table"), [], "every figure of the methods' table is in view");
  assert.deepEqual(await axeFindings(p), [], "axe: the summary's tables as cards");
  await shots2(p, "day-reports-overview", p.locator(".method-table"));
  await p.getByRole("tab", { name: "بوفه و خدمات" }).click();
  await p.locator("#report-panel.tab-buffet").waitFor();
  await settled(p);
  await shots2(p, "day-reports-buffet");

  // A wide screen keeps the tables as tables.
  await p.setViewportSize({ width: 1366, height: 768 });
  await p.getByRole("tab", { name: "ایستگاه‌ها و ساعات" }).click();
  assert.ok(await p.locator(".stations-table thead").isVisible(), "the head of the table shows at 1366");
  assert.deepEqual(await clippedCells(p, ".stations-table"), []);
  await p.context().close();
});

test("a void and a cancelled play put their goods back on the stock page without a reload", async () => {
  const p = await openPage(run.browser, errors);
  await goto(p, run.program.base, "#/inventory");
  const boot = await call(p, "GET", "/api/bootstrap");
  const product = boot.products.find((x) => x.kind === "goods" && x.track_stock && x.active && x.stock >= 3);
  const stockCell = p.locator(`tr[data-product="${product.id}"] [data-stock]`);
  const bill = (await call(p, "POST", "/api/sales", { items: [{ product_id: product.id, qty: 2 }], payments: [] }))
    .bill;
  await p.reload();
  await stockCell.waitFor();
  assert.equal(await stockCell.textContent(), grouped(product.stock - 2));

  // The void, from the bills page reached by the sidebar.
  await sidebar(p, "فاکتورها").click();
  await p.evaluate((id) => (location.hash = "#/bills/" + id), bill.id);
  const box = dialogNamed(p, "جزئیات فاکتور");
  await box.getByRole("button", { name: "ابطال فاکتور" }).click();
  const voiding = dialogNamed(p, "ابطال فاکتور");
  await voiding.locator("textarea").fill("ثبت اشتباه");
  await voiding.getByRole("button", { name: "باطل کن" }).click();
  await toast(p, "فاکتور باطل شد");
  await box.locator(".modal-foot").getByRole("button", { name: "بستن" }).click();
  await sidebar(p, "انبار بوفه").click();
  await stockCell.waitFor();
  assert.equal(await stockCell.textContent(), grouped(product.stock), "the voided sale's goods are back");

  // A play with the same goods, cancelled from its drawer.
  const station = boot.stations.find((s) => s.active);
  const state = await call(p, "GET", "/api/state");
  if (state.stations.find((s) => s.id === station.id)?.session)
    await call(p, "POST", `/api/sessions/${state.stations.find((s) => s.id === station.id).session.id}/cancel`, {
      reason: "آزمون",
    });
  const tariff = boot.tariffs.find((t) => t.id === station.tariff_id);
  const play = (await call(p, "POST", "/api/sessions", { station_id: station.id, plan_id: tariff.plans[0].id }))
    .session;
  await call(p, "POST", `/api/sessions/${play.id}/items`, { items: [{ product_id: product.id, qty: 1 }] });
  await p.reload();
  await stockCell.waitFor();
  assert.equal(await stockCell.textContent(), grouped(product.stock - 1));
  await sidebar(p, "میزها").click();
  await p.locator(`.station-card[data-station="${station.id}"]`).click();
  const drawer = dialogNamed(p, station.name);
  await drawer.getByRole("button", { name: "لغو", exact: true }).click();
  const cancel = dialogNamed(p, "لغو بازی بدون فاکتور");
  await cancel.locator("input").fill("اشتباه در انتخاب میز");
  await cancel.getByRole("button", { name: "بله، لغو شود" }).click();
  await toast(p, "بازی لغو شد");
  await sidebar(p, "انبار بوفه").click();
  await stockCell.waitFor();
  assert.equal(await stockCell.textContent(), grouped(product.stock), "the cancelled play's goods are back");
  await shots2(p, "day-inventory", stockCell);
  // The sale page's tile counts what is there too.
  await sidebar(p, "فروش بوفه").click();
  assert.equal(await p.locator(`.product-tile[data-product="${product.id}"] .stock`).textContent(), fa(product.stock));
  await p.context().close();
});

// Where the focus is: the dialog holding it and what the element is.
const focused = (p) =>
  p.evaluate(() => {
    const el = document.activeElement;
    return {
      dialog: el?.closest('[role="dialog"]')?.getAttribute("aria-label") ?? null,
      first: !!el?.matches(".method-grid .method:first-child"),
      amount: el === document.querySelector(".split-row input"),
      discount: !!el?.closest(".discount-row"),
      station: el?.getAttribute("data-station") ?? null,
    };
  });

test("the checkout opens on what settles: the first method, or the first amount in split style; the focus held and given back", async () => {
  const p = await openPage(run.browser, errors);
  await goto(p, run.program.base, "#/stations");
  const { boot, station, play } = await freePlay(p, 40);
  const mode = boot.settings.payment.mode;
  const card = p.locator(`.station-card[data-station="${station.id}"]`);
  const open = async () => {
    await card.click();
    await dialogNamed(p, station.name).getByRole("button", { name: "تسویه حساب و پایان بازی" }).click();
    const checkout = dialogNamed(p, "تسویه حساب " + station.name);
    await checkout.waitFor();
    return checkout;
  };

  for (const split of [false, true]) {
    await call(p, "PUT", "/api/settings", { payment: { mode: split ? "split" : "quick" } });
    await p.reload();
    const checkout = await open();
    await checkout
      .locator(split ? ".split-row input" : ".method-cash:enabled")
      .first()
      .waitFor();
    await p
      .waitForFunction(
        (split) => {
          const el = document.activeElement;
          return split
            ? el === document.querySelector(".split-row input")
            : !!el?.matches(".method-grid .method:first-child");
        },
        split,
        { timeout: 3000 },
      )
      .catch(() => undefined);
    const f = await focused(p);
    assert.equal(f.discount, false, "not the discount box");
    assert.equal(
      split ? f.amount : f.first,
      true,
      split ? "the first amount has the focus" : "the first method has the focus",
    );
    await shots2(p, split ? "day-checkout-split" : "day-checkout-quick");
    for (let i = 1; i <= 25; i++) {
      await p.keyboard.press("Tab");
      assert.equal((await focused(p)).dialog, "تسویه حساب " + station.name, `Tab ${i} stays in the checkout`);
    }
    await p.keyboard.press("Escape");
    await checkout.waitFor({ state: "detached" });
    assert.equal((await focused(p)).station, String(station.id), "the focus is back on the card");
  }
  await call(p, "POST", `/api/sessions/${play.id}/cancel`, { reason: "آزمون" });

  // A counter sale in quick style: the same.
  await call(p, "PUT", "/api/settings", { payment: { mode: "quick" } });
  await goto(p, run.program.base, "#/sale");
  await p.reload();
  await p.locator(".product-tile:enabled").first().click();
  await p.getByRole("button", { name: "پرداخت", exact: true }).click();
  const sale = dialogNamed(p, "پرداخت فروش بوفه");
  await sale.locator(".method-cash:enabled").waitFor();
  await p
    .waitForFunction(() => !!document.activeElement?.matches(".method-grid .method:first-child"), null, {
      timeout: 3000,
    })
    .catch(() => undefined);
  assert.equal((await focused(p)).first, true, "the sale's checkout opens on the first method");
  await p.keyboard.press("Escape");
  await sale.waitFor({ state: "detached" });
  await call(p, "PUT", "/api/settings", { payment: { mode } });
  await p.context().close();
});

test("every figure with a fraction is written with «٫», never with a dot", async () => {
  const p = await openPage(run.browser, errors);
  await goto(p, run.program.base, "#/stations");
  await eveningPlays(p);
  // A play of an hour and a half, closed today: "۱٫۵ ساعت".
  const { station, play, now } = await freePlay(p, 100);
  await settle(p, play, now - 10 * 60e3);
  await call(p, "POST", "/api/backups", {}).catch(() => undefined);

  // The text a reader sees, without what was typed or a file's own name; a
  // version ("۱.۳.۴") is no fraction.
  const dotted = () =>
    p.evaluate(() => {
      const walk = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
      const out = [];
      for (let n = walk.nextNode(); n; n = walk.nextNode()) {
        if (n.parentElement?.closest(".as-typed, script, style")) continue;
        const text = n.textContent.replace(/[0-9۰-۹]+(\.[0-9۰-۹]+){2,}/g, "");
        if (/[0-9۰-۹]\.[0-9۰-۹]/.test(text)) out.push(text.trim().slice(0, 40));
      }
      return out;
    });
  const seen = [];
  const look = async (hash, tabs = []) => {
    await goto(p, run.program.base, hash);
    await settled(p);
    seen.push(...(await dotted()).map((t) => hash + ": " + t));
    for (const tab of tabs) {
      await p.getByRole("tab", { name: tab }).click();
      await p.getByRole("tab", { name: tab, selected: true }).waitFor();
      await settled(p);
      seen.push(...(await dotted()).map((t) => hash + " " + tab + ": " + t));
    }
  };
  await look("#/reports", ["ایستگاه‌ها و ساعات", "بوفه و خدمات", "مشتریان"]);
  await look("#/today");
  await look("#/workday");
  await look("#/settings/backup");
  // A customer's discount may have a fraction: on the customers' list, in
  // the customer's panel and on the play drawer's customer chip.
  const regular = (
    await call(p, "POST", "/api/customers", { phone: "09127775500", name: "مشتری نیم‌درصدی", discount_percent: 12.5 })
  ).customer;
  await look("#/customers");
  await look("#/customers/" + regular.id);
  const served = await freePlay(p, 20);
  await call(p, "POST", `/api/sessions/${served.play.id}/customer`, { customer_id: regular.id });
  await goto(p, run.program.base, "#/stations");
  // The board as it is now, with the play just started.
  await p.reload();
  await p.locator(`.station-card[data-station="${served.station.id}"]`).click();
  const chip = dialogNamed(p, served.station.name).locator(".customer-chip");
  await chip.waitFor();
  seen.push(...(await dotted()).map((t) => "the play drawer: " + t));
  const chipText = await chip.innerText();
  await p.keyboard.press("Escape");
  await call(p, "POST", `/api/sessions/${served.play.id}/cancel`, { reason: "آزمون" });
  assert.deepEqual(seen, [], "no figure written with a dot");
  assert.ok(chipText.includes("۱۲٫۵٪"), "the chip writes the discount with «٫»");
  // The hour and a half is there, with the Persian separator.
  await goto(p, run.program.base, "#/reports");
  await p.getByRole("tab", { name: "ایستگاه‌ها و ساعات" }).click();
  await p
    .locator(`.stations-table tr[data-station="${station.id}"]`, { hasText: "۱٫۵ ساعت" })
    .waitFor({ timeout: 3000 });
  await p.context().close();
});

test("closing the day shows the difference beside the counted cash and in the question", async () => {
  const p = await openPage(run.browser, errors);
  await goto(p, run.program.base, "#/workday");
  await p.locator(".counted-cash").waitFor();
  const { summary } = await call(p, "GET", "/api/workday");
  const expected = summary.expected_cash;
  const beside = p.locator(".close-form .diff-line");
  const cases = [
    [expected - 5000, "کسری صندوق", "کسری صندوق: " + toman(5000)],
    [expected + 2000, "اضافه صندوق", "اضافه صندوق: " + toman(2000)],
    [expected, "صندوق تراز است ✓", "صندوق تراز است ✓"],
  ];
  assert.equal(await beside.count(), 0, "nothing before a count is typed");
  for (const [counted, line, asked] of cases) {
    await p.locator(".counted-cash").fill(String(counted));
    await beside.waitFor({ timeout: 3000 });
    const text = await beside.innerText();
    assert.ok(text.includes(line), `beside the box: ${line}`);
    if (counted !== expected) assert.ok(text.includes(toman(Math.abs(counted - expected))), "with the amount");
    if (counted === expected - 5000) await shots2(p, "day-workday-short", p.locator(".close-form"));
    await p.locator(".close-form ~ .page-head").getByRole("button", { name: "بستن روز کاری" }).click();
    const question = dialogNamed(p, "بستن روز کاری");
    await question.waitFor();
    assert.ok((await question.innerText()).includes(asked), `the question says «${asked}»`);
    if (counted === expected - 5000) await shots2(p, "day-workday-question");
    await question.getByRole("button", { name: "انصراف" }).click();
    await question.waitFor({ state: "detached" });
  }
  // Emptied, the box shows no difference; nothing was closed.
  await p.locator(".counted-cash").fill("");
  assert.equal(await beside.count(), 0);
  assert.equal((await call(p, "GET", "/api/workday")).workday.closed_at, 0);
  await p.context().close();
});

// Last: it turns logins on and leaves the PIN-less users switched off.
test("after a change of user the new user lands on the board, or on their own last page", async () => {
  const p = await openPage(run.browser, errors);
  await goto(p, run.program.base, "#/stations");
  const admin = (await call(p, "POST", "/api/users", { name: "مدیر روز", role: "admin", pin: "2468", active: true }))
    .user;
  const op = (
    await call(p, "POST", "/api/users", { name: "صندوق‌دار روز", role: "operator", pin: "1357", active: true })
  ).user;
  for (const u of (await call(p, "GET", "/api/users")).items)
    if (u.active && !u.has_pin)
      await call(p, "PUT", `/api/users/${u.id}`, { name: u.name, role: u.role, active: false });
  await call(p, "PUT", "/api/settings", { security: { require_login: true } });
  await p.reload();

  const logIn = async (user, pin) => {
    await p.locator(".login").waitFor();
    if (await p.getByRole("button", { name: "تغییر کاربر" }).count())
      await p.getByRole("button", { name: "تغییر کاربر" }).click();
    await p.locator(".user-pick", { hasText: user.name }).click();
    await p.keyboard.type(pin);
    await p.keyboard.press("Enter");
    await p.locator(".sidebar").waitFor();
    await p.waitForLoadState("networkidle");
  };
  const leave = async () => {
    await p.getByRole("button", { name: "خروج از حساب" }).click();
    await p.locator(".login").waitFor();
  };
  const where = () => p.evaluate(() => location.hash);

  await logIn(admin, "2468");
  await sidebar(p, "انبار بوفه").click();
  await p.waitForFunction(() => location.hash === "#/inventory");
  await leave();
  await logIn(op, "1357");
  assert.equal(await where(), "#/stations", "the operator lands on the board");
  await p.locator(".station-grid").waitFor();
  await shots2(p, "day-switch-board");
  await sidebar(p, "نسیه‌ها").click();
  await p.waitForFunction(() => location.hash === "#/debts");
  await leave();
  await logIn(admin, "2468");
  assert.equal(await where(), "#/inventory", "the administrator finds their own last page");
  // The same user back after a lock keeps the page.
  await p.getByRole("button", { name: "قفل" }).click();
  await logIn(admin, "2468");
  assert.equal(await where(), "#/inventory");
  await leave();
  await logIn(op, "1357");
  assert.equal(await where(), "#/debts", "the operator finds theirs");
  await leave();
  await logIn(admin, "2468");
  await call(p, "PUT", "/api/settings", { security: { require_login: false } });
  await p.context().close();
});
