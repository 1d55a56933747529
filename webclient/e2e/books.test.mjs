// The books in a real browser against the built executable: a day of bills
// filtered by range, status and text, a reprint, a void that refunds the
// wallet, an open bill paid later in two methods; a customer charged with a
// gift, paid out, owing after a sale on credit, half settled from the debts
// page and kept from deletion; every money button pressed twice sends once.
//   VT_EXE=build/vyratolme node --test webclient/e2e/books.test.mjs
// (VT_SHOTS=folder keeps screenshots at 1366×768 and 390×844)
import { test } from "node:test";
import assert from "node:assert/strict";

import jalaali from "jalaali-js";

import { call as callAs, openPage, shopRun, shot, toast, zonedParts } from "./helpers.mjs";

// The demo workspace before any page is open: a page built for the first
// start would reload itself on the switch.
const run = shopRun();
const consoleErrors = run.errors;

const page = (width = 1366, height = 768) => openPage(run.browser, consoleErrors, width, height);

const call = (p, method, path, body) => callAs(p, method, path, body, "");

const fa = (n) =>
  Math.round(Math.abs(n))
    .toLocaleString("en-US")
    .replace(/[0-9]/g, (d) => "۰۱۲۳۴۵۶۷۸۹"[d]);
const toman = (n) => `${n < 0 ? "-" : ""}${fa(n)} تومان`;

// How many requests of a method went to paths matching the pattern.
function counter(p, method, pattern) {
  const seen = { n: 0 };
  p.on("request", (r) => {
    if (r.method() === method && pattern.test(new URL(r.url()).pathname)) seen.n++;
  });
  return seen;
}

// A station of our own beside the demo's sample shop, which is left alone:
// every figure below is read beside what the server says.
let shop;
async function open(p, hash = "") {
  await p.goto(run.program.base);
  if (!shop) {
    await call(p, "PUT", "/api/settings", { general: { poll_seconds: 30 } });
    const tariff = (
      await call(p, "POST", "/api/tariffs", { name: "دفتر", plans: [{ id: "a", label: "۱ دسته", price: 60000 }] })
    ).tariff;
    const station = (await call(p, "POST", "/api/stations", { name: "پلی دفتر", kind: "ps5", tariff_id: tariff.id }))
      .station;
    shop = { station };
  }
  await p.goto(run.program.base + hash);
  await p.locator(".sidebar").waitFor();
}

const sale = (p, body) => call(p, "POST", "/api/sales", body).then((r) => r.bill);
const customer = (p, id) => call(p, "GET", `/api/customers/${id}`).then((r) => r.customer);
const summary = (p) => call(p, "GET", "/api/workday").then((r) => r.summary);

// The bill ids the list shows once the load that the action starts has
// answered.
async function listedAfter(p, action) {
  const answered = p.waitForResponse(
    (r) => new URL(r.url()).pathname === "/api/bills" && r.request().method() === "GET",
  );
  await action();
  const response = await answered;
  // The rows once the table has drawn this answer, however long a loaded
  // machine takes to draw it.
  const sent = ((await response.json()).items ?? []).map((b) => b.id);
  const drawn = await p.waitForFunction((want) => {
    const got = [...document.querySelectorAll(".bk-table tbody tr[data-bill]")].map((r) =>
      Number(r.getAttribute("data-bill")),
    );
    return got.length === want.length && want.every((id) => got.includes(id)) && got;
  }, sent);
  return { ids: await drawn.jsonValue(), query: new URL(response.url()).searchParams };
}

// Midnight of a local date in the browser's zone (the shop's).
const localMidnight = (p, gy, gm, gd) => p.evaluate(([y, m, d]) => new Date(y, m - 1, d).getTime(), [gy, gm, gd]);

let bills;
test("a day of bills: range, status and text; a reprint; a void that refunds the wallet; an open bill paid later in two methods", async () => {
  const p = await page();
  await open(p);
  const mina = (await call(p, "POST", "/api/customers", { phone: "09120001111", name: "مینا دفتری" })).customer;
  await call(p, "POST", `/api/customers/${mina.id}/wallet`, { amount: 100000, bonus: 0, method_id: "cash", note: "" });
  const coffee = (unit_price) => [{ name: "قهوه دفتر", unit_price, qty: 1 }];
  const paid = await sale(p, { items: coffee(30000), payments: [{ method_id: "cash", amount: 30000 }] });
  const byWallet = await sale(p, {
    items: coffee(60000),
    customer_id: mina.id,
    payments: [
      { method_id: "wallet", amount: 40000 },
      { method_id: "cash", amount: 20000 },
    ],
  });
  const unpaid = await sale(p, { items: coffee(45000), payments: [] });
  const onCredit = await sale(p, { items: coffee(25000), customer_id: mina.id, credit: 25000 });
  const play = (await call(p, "POST", "/api/sessions", { station_id: shop.station.id, plan_id: "a" })).session;
  const quote = (await call(p, "GET", `/api/sessions/${play.id}/quote`)).quote;
  const played = (
    await call(p, "POST", `/api/sessions/${play.id}/checkout`, {
      payments: quote.total > 0 ? [{ method_id: "pos1", amount: quote.total }] : [],
    })
  ).bill;
  bills = { paid, byWallet, unpaid, onCredit, played, mina };
  assert.deepEqual([paid.status, byWallet.status, unpaid.status, onCredit.status], ["paid", "paid", "open", "credit"]);
  const ours = [paid, byWallet, unpaid, onCredit, played].map((b) => b.id);

  // Today, every bill of ours; the figures are the server's for the same query.
  const first = await listedAfter(p, () => p.goto(run.program.base + "#/bills"));
  for (const id of ours) assert.ok(first.ids.includes(id), `bill ${id} listed today`);
  const today = await call(p, "GET", "/api/bills?" + first.query.toString());
  assert.deepEqual(
    first.ids,
    today.items.map((b) => b.id),
  );
  const sales = Number(await p.locator("[data-sales]").getAttribute("data-sales"));
  assert.equal(
    sales,
    today.items.filter((b) => b.status !== "void").reduce((s, b) => s + b.total, 0),
    "all loaded: the local sum",
  );
  assert.equal(
    await p
      .locator('.bk-row[data-bill="' + played.id + '"] td')
      .nth(2)
      .textContent(),
    "پلی دفتر",
  );
  assert.equal(
    await p
      .locator('.bk-row[data-bill="' + paid.id + '"] td')
      .nth(2)
      .textContent(),
    "بوفه (مستقیم)",
  );
  await shot(p, "bills-1366");

  // Yesterday: the day before, to the last millisecond before today.
  const midnight = Number(first.query.get("from"));
  const yesterday = await listedAfter(p, () => p.getByRole("tab", { name: "دیروز" }).click());
  assert.equal(Number(yesterday.query.get("to")), midnight - 1);
  assert.ok(Number(yesterday.query.get("from")) < midnight - 22 * 3600 * 1000);
  for (const id of ours) assert.ok(!yesterday.ids.includes(id), "none of today's bills yesterday");

  // A custom span: it keeps yesterday until chosen; "from" a year back on
  // that Jalali day, then "to" today's end.
  await p.getByRole("tab", { name: "دلخواه" }).click();
  const jalaliOf = (ms) => {
    const { year, month, day } = zonedParts(ms);
    return jalaali.toJalaali(year, month, day);
  };
  const j = jalaliOf(Date.now());
  const y = jalaliOf(midnight - 1);
  const custom = await listedAfter(p, () => p.getByRole("combobox", { name: "از سال" }).selectOption(String(y.jy - 1)));
  const back = jalaali.toGregorian(y.jy - 1, y.jm, Math.min(y.jd, jalaali.jalaaliMonthLength(y.jy - 1, y.jm)));
  assert.equal(Number(custom.query.get("from")), await localMidnight(p, back.gy, back.gm, back.gd));
  assert.equal(Number(custom.query.get("to")), midnight - 1, "'to' kept from yesterday's range until chosen");
  // "To" holds yesterday: today's month first when yesterday closed the last one.
  const toMonth = p.getByRole("combobox", { name: "تا ماه" });
  if ((await toMonth.inputValue()) !== String(j.jm)) await listedAfter(p, () => toMonth.selectOption(String(j.jm)));
  const toToday = await listedAfter(p, () => p.getByRole("combobox", { name: "تا روز" }).selectOption(String(j.jd)));
  assert.equal(Number(toToday.query.get("to")), Number(first.query.get("to")), "'to' is the end of its day");
  for (const id of ours) assert.ok(toToday.ids.includes(id));
  assert.deepEqual(
    await p.getByRole("combobox", { name: "از سال" }).locator("option").allTextContents(),
    Array.from({ length: 8 }, (_, i) => fa(j.jy + 1 - i).replace(/,/g, "")),
    "years from next year down to six years ago",
  );
  await shot(p, "bills-custom-1366");
  await listedAfter(p, () => p.getByRole("tab", { name: "امروز" }).click());

  // Status and text.
  const openOnly = await listedAfter(p, () =>
    p.locator(".bk-filters").getByRole("tab", { name: "باز", exact: true }).click(),
  );
  assert.equal(openOnly.query.get("status"), "open");
  assert.ok(openOnly.ids.includes(unpaid.id) && !openOnly.ids.includes(paid.id));
  const credit = await listedAfter(p, () => p.locator(".bk-filters").getByRole("tab", { name: "نسیه" }).click());
  assert.ok(credit.ids.includes(onCredit.id) && !credit.ids.includes(unpaid.id));
  await listedAfter(p, () => p.locator(".bk-filters").getByRole("tab", { name: "همه" }).click());
  const found = await listedAfter(p, () =>
    p.getByPlaceholder("جستجو: شماره فاکتور، مشتری، ایستگاه…").fill("مینا دفتری"),
  );
  assert.equal(found.query.get("q"), "مینا دفتری");
  assert.deepEqual([...found.ids].sort(), [byWallet.id, onCredit.id].sort());
  await listedAfter(p, () => p.getByPlaceholder("جستجو: شماره فاکتور، مشتری، ایستگاه…").fill(""));

  // The reprint of the paid bill, read from the print frame.
  await p.locator(`.bk-row[data-bill="${paid.id}"]`).click();
  const dialog = p.getByRole("dialog", { name: "جزئیات فاکتور" });
  await dialog.getByText("قهوه دفتر", { exact: false }).waitFor();
  await shot(p, "bill-dialog-1366");
  await dialog.getByRole("button", { name: "چاپ" }).click();
  const frame = p.locator("iframe.print-frame");
  await frame.waitFor({ state: "attached" });
  const receipt = await frame.evaluate((f) => f.contentDocument.body.innerText);
  for (const text of [
    "شماره فاکتور",
    "#" + fa(paid.id).replace(/,/g, ""),
    "فروش مستقیم بوفه",
    "قهوه دفتر",
    fa(30000),
    "نقدی",
    "ممنون از حضورتان",
  ])
    assert.ok(receipt.includes(text), `the receipt holds ${text}`);
  assert.equal(await frame.evaluate((f) => f.contentDocument.title), "فاکتور " + fa(paid.id).replace(/,/g, ""));
  await frame.waitFor({ state: "detached", timeout: 5000 });
  await dialog.locator(".modal-foot").getByRole("button", { name: "بستن" }).click();

  // The void of the bill paid partly from the wallet, pressed twice.
  const before = { wallet: (await customer(p, mina.id)).wallet, summary: await summary(p) };
  const voids = counter(p, "POST", /^\/api\/bills\/\d+\/void$/);
  await p.locator(`.bk-row[data-bill="${byWallet.id}"]`).click();
  await dialog.getByRole("button", { name: "ابطال فاکتور" }).click();
  const voidBox = p.getByRole("dialog", { name: "ابطال فاکتور" });
  assert.equal(
    await voidBox.locator("textarea").evaluate((t) => t === document.activeElement),
    true,
    "the reason has the focus",
  );
  const voidButton = voidBox.getByRole("button", { name: "باطل کن" });
  assert.equal(await voidButton.isDisabled(), true, "no reason, no void");
  await voidBox.locator("textarea").fill("  ثبت اشتباه  ");
  await voidButton.dblclick();
  await toast(p, "فاکتور باطل شد");
  await dialog.getByText("این فاکتور باطل شده است — ثبت اشتباه").waitFor();
  assert.equal(voids.n, 1, "a double press voids once");
  assert.equal(await dialog.getByRole("button", { name: "ابطال فاکتور" }).count(), 0);
  const voided = (await call(p, "GET", `/api/bills/${byWallet.id}`)).bill;
  assert.equal(voided.void_reason, "ثبت اشتباه");
  assert.equal((await customer(p, mina.id)).wallet, before.wallet + 40000, "the wallet's part goes back to the wallet");
  const afterVoid = await summary(p);
  assert.equal(afterVoid.void_count, before.summary.void_count + 1);
  assert.equal(afterVoid.void_total, before.summary.void_total + 60000);
  assert.equal(afterVoid.sales_total, before.summary.sales_total - 60000);
  assert.equal(afterVoid.wallet_used, before.summary.wallet_used - 40000);
  await shot(p, "bill-void-1366");
  await dialog.locator(".modal-foot").getByRole("button", { name: "بستن" }).click();
  await p.locator(`.bk-row[data-bill="${byWallet.id}"] .bk-struck`).waitFor();

  // The open bill paid later: part in cash, the rest by card, pressed twice.
  const pays = counter(p, "POST", /^\/api\/bills\/\d+\/pay$/);
  await p.locator(`.bk-row[data-bill="${unpaid.id}"]`).click();
  await dialog.getByRole("button", { name: "پرداخت مانده (" + toman(45000) + ")" }).click();
  const checkout = p.getByRole("dialog", { name: "پرداخت فاکتور " + fa(unpaid.id).replace(/,/g, "") });
  await checkout.getByRole("button", { name: "پرداخت ترکیبی" }).click();
  await checkout.locator('.split-row[data-method="cash"] input').fill("20000");
  await checkout.locator('.split-row[data-method="pos1"]').getByRole("button", { name: "باقی‌مانده" }).click();
  await checkout.getByText("مبلغ کامل شد ✓").waitFor();
  await checkout.getByRole("button", { name: "ثبت پرداخت" }).dblclick();
  const success = p.getByRole("dialog", { name: "فاکتور ثبت شد" });
  await success.waitFor();
  assert.equal(pays.n, 1, "a double press pays once");
  await success.locator(".modal-foot").getByRole("button", { name: "بستن" }).click();
  await dialog.locator(".bk-badge", { hasText: "پرداخت‌شده" }).waitFor();
  const settled = (await call(p, "GET", `/api/bills/${unpaid.id}`)).bill;
  assert.equal(settled.status, "paid");
  assert.deepEqual(
    settled.payments.map((x) => [x.method_id, x.amount]),
    [
      ["cash", 20000],
      ["pos1", 25000],
    ],
  );
  assert.equal(await dialog.getByRole("button", { name: /پرداخت مانده/ }).count(), 0);
  await dialog.locator(".modal-foot").getByRole("button", { name: "بستن" }).click();
  await p.locator(`.bk-row[data-bill="${unpaid.id}"] .bk-badge`, { hasText: "پرداخت‌شده" }).waitFor();

  // "#/bills/<id>" opens that bill.
  await p.goto(run.program.base + "#/bills/" + onCredit.id);
  await dialog.getByText("نسیه (به حساب مشتری)").waitFor();
  await p.keyboard.press("Escape");
  await p.waitForFunction(() => location.hash === "#/bills");
  await p.context().close();
});

test("a customer: made, charged with a gift, paid out, owing after a sale on credit, half settled from the debts page, kept from deletion", async () => {
  const p = await page();
  await open(p, "#/customers");
  const box = p.getByPlaceholder("جستجو با شماره موبایل یا نام…");
  await box.waitFor();
  assert.equal(await box.evaluate((b) => b === document.activeElement), true, "the search has the focus");

  await p.getByRole("button", { name: "مشتری جدید", exact: true }).click();
  const editor = p.getByRole("dialog", { name: "مشتری جدید" });
  const save = editor.getByRole("button", { name: "ذخیره" });
  assert.equal(await save.isDisabled(), true, "nothing typed, nothing saved");
  await editor.locator("input.phone").fill("09124445566");
  await editor.getByPlaceholder("مثلاً: سارا احمدی").fill("سارا دفتری");
  await save.click();
  await toast(p, "مشتری جدید ثبت شد");
  const panel = p.locator(".drawer.bk-panel");
  await panel.locator(".bk-customer-head", { hasText: "سارا دفتری" }).waitFor();
  const id = Number((await p.evaluate(() => location.hash)).split("/")[2]);
  assert.ok(id > 0, "the address names the open customer");
  await shot(p, "customer-panel-1366");

  // The charge with a gift, pressed twice.
  const charges = counter(p, "POST", /^\/api\/customers\/\d+\/wallet$/);
  await panel.getByRole("button", { name: "شارژ کیف پول" }).click();
  const charge = p.getByRole("dialog", { name: "شارژ کیف پول — سارا دفتری" });
  const amount = charge.locator("input").first();
  assert.equal(await amount.evaluate((i) => i === document.activeElement), true, "the amount has the focus");
  await amount.fill("200000");
  await charge.locator("input").nth(1).fill("20000");
  await charge
    .getByText("اعتبار اضافه‌شده به کیف پول: " + toman(220000) + " — موجودی جدید: " + toman(220000))
    .waitFor();
  assert.equal(await charge.locator('[role="radio"][aria-checked="true"]').getAttribute("data-method"), "cash");
  await shot(p, "wallet-charge-1366");
  await charge.getByRole("button", { name: "شارژ کن" }).dblclick();
  await toast(p, "کیف پول شارژ شد");
  assert.equal(charges.n, 1, "a double press charges once");
  assert.equal((await customer(p, id)).wallet, 220000);
  await panel.locator(".stat", { hasText: "کیف پول" }).getByText(toman(220000)).waitFor();

  // A payout of part of it, pressed twice; above the balance it cannot go.
  const payouts = counter(p, "POST", /^\/api\/customers\/\d+\/wallet-withdraw$/);
  await panel.getByRole("button", { name: "برداشت" }).click();
  const payout = p.getByRole("dialog", { name: "برداشت از کیف پول — سارا دفتری" });
  const back = payout.locator("input").first();
  assert.equal(await back.inputValue(), fa(220000), "starts at the whole balance");
  await back.fill("230000");
  await payout.getByText("بیشتر از موجودی کیف پول است").waitFor();
  assert.equal(await payout.getByRole("button", { name: "برگشت وجه" }).isDisabled(), true);
  await back.fill("50000");
  await payout.getByRole("button", { name: "برگشت وجه" }).dblclick();
  await toast(p, "مبلغ از کیف پول برگشت داده شد");
  assert.equal(payouts.n, 1, "a double press pays out once");
  assert.equal((await customer(p, id)).wallet, 170000);
  await panel.getByRole("tab", { name: "گردش حساب" }).click();
  await panel.locator('tr[data-ledger="wallet_withdraw"]').waitFor();
  assert.deepEqual(
    await panel.locator("tr[data-ledger]").evaluateAll((r) => r.map((x) => x.getAttribute("data-ledger")).sort()),
    ["wallet_bonus", "wallet_charge", "wallet_withdraw"],
  );

  // A sale on credit gives her a debt; the panel shows it once reloaded.
  const credit = await sale(p, {
    items: [{ name: "پیتزا دفتر", unit_price: 90000, qty: 1 }],
    customer_id: id,
    credit: 90000,
  });
  assert.equal(credit.status, "credit");
  await p.keyboard.press("Escape");
  await p.waitForFunction(() => location.hash === "#/customers");

  // The debts page: found by name, half settled in cash, pressed twice.
  await p.goto(run.program.base + "#/debts");
  await p.locator(`tr[data-customer="${id}"]`).waitFor();
  const debts = await call(p, "GET", "/api/debts");
  assert.equal(await p.locator("[data-total]").getAttribute("data-total"), String(debts.total));
  await p.getByPlaceholder("جستجو در بدهکاران با نام یا موبایل…").fill("سارا دفتری");
  assert.equal(await p.locator("tbody tr[data-customer]").count(), 1);
  await p.getByPlaceholder("جستجو در بدهکاران با نام یا موبایل…").fill("۴۴۴۵۵");
  assert.equal(await p.locator("tbody tr[data-customer]").count(), 1, "Persian digits find the phone");
  await shot(p, "debts-1366");
  const settles = counter(p, "POST", /^\/api\/customers\/\d+\/settle$/);
  await p.locator(`tr[data-customer="${id}"]`).getByRole("button", { name: "تسویه" }).click();
  const settle = p.getByRole("dialog", { name: "تسویه بدهی — سارا دفتری" });
  assert.equal(await settle.locator("input").first().inputValue(), fa(90000), "starts at the whole debt");
  assert.equal(await settle.locator('[data-method="wallet"]').count(), 1, "the wallet is offered: she has money in it");
  await settle.getByRole("button", { name: "نصف بدهی" }).click();
  await settle.getByText(toman(45000), { exact: true }).waitFor();
  await settle.locator('[data-method="cash"]').click();
  await shot(p, "settle-1366");
  await settle.getByRole("button", { name: "ثبت پرداخت" }).dblclick();
  await toast(p, "بخشی از بدهی پرداخت شد");
  assert.equal(settles.n, 1, "a double press settles once");
  const after = await customer(p, id);
  assert.deepEqual([after.debt, after.wallet], [45000, 170000]);
  await p.locator(`tr[data-customer="${id}"] .bk-debt strong`, { hasText: fa(45000) }).waitFor();

  // "مشاهده" opens her on the customers page; deleting her is refused there.
  const deletes = counter(p, "DELETE", /^\/api\/customers\/\d+$/);
  await p.locator(`tr[data-customer="${id}"]`).getByRole("button", { name: "مشاهده" }).click();
  await panel.locator(".bk-customer-head", { hasText: "سارا دفتری" }).waitFor();
  assert.equal(await p.evaluate(() => location.hash), "#/customers/" + id);
  await panel.getByRole("button", { name: "حذف مشتری" }).click();
  await p.locator(".toast-warn", { hasText: "برای حذف، کیف پول و بدهی مشتری باید صفر باشد" }).waitFor();
  assert.equal(await p.getByRole("dialog", { name: "حذف مشتری" }).count(), 0, "no confirmation asked");
  assert.equal(deletes.n, 0, "nothing sent");
  await p.keyboard.press("Escape");

  // The sorts: debt and wallet show only those they are about.
  await p.getByRole("tab", { name: "بدهکار" }).click();
  await p.locator(`tr[data-customer="${id}"]`).waitFor();
  const shownDebts = await p.locator("tr[data-customer] td:nth-child(6)").allTextContents();
  assert.ok(shownDebts.length > 0 && shownDebts.every((t) => t !== toman(0)), "no row without a debt");
  await shot(p, "customers-1366");
  await p.context().close();
});

test("a failed money request keeps its dialog open with the server's text", async () => {
  const p = await page();
  const { mina } = bills;
  await open(p, "#/customers/" + mina.id);
  const panel = p.locator(".drawer.bk-panel");
  await panel.locator(".bk-customer-head", { hasText: "مینا دفتری" }).waitFor();
  let tries = 0;
  await p.route("**/api/customers/*/wallet", (route) => {
    tries++;
    return route.fulfill({ status: 400, contentType: "application/json", body: '{"error":"مبلغ شارژ نامعتبر است"}' });
  });
  await panel.getByRole("button", { name: "شارژ کیف پول" }).click();
  const charge = p.getByRole("dialog", { name: "شارژ کیف پول — مینا دفتری" });
  await charge.locator("input").first().fill("50000");
  await charge.getByRole("button", { name: "شارژ کن" }).click();
  await p.locator(".toast-error", { hasText: "مبلغ شارژ نامعتبر است" }).waitFor();
  assert.equal(await charge.isVisible(), true, "the dialog stays open");
  assert.equal(await charge.locator("input").first().inputValue(), fa(50000), "with what was typed");
  assert.equal(tries, 1);
  await p.unroute("**/api/customers/*/wallet");
  await charge.getByRole("button", { name: "شارژ کن" }).click();
  await p.locator(".toast-success", { hasText: "کیف پول شارژ شد" }).waitFor();
  await charge.waitFor({ state: "detached" });
  await p.context().close();
});

// Whatever is wider than the view, or lies outside it, as the page stands.
const overflow = (p) =>
  p.evaluate(() => {
    const w = document.documentElement.clientWidth;
    const out = [...document.querySelectorAll("body *")]
      .filter((el) => {
        if (el.closest(".bk-scroll")) return false;
        const r = el.getBoundingClientRect();
        return r.width > 0 && (r.left < -0.5 || r.right > w + 0.5);
      })
      .map(
        (el) =>
          `${el.tagName.toLowerCase()}.${String(el.className).split(" ")[0]} ${Math.round(el.getBoundingClientRect().left)}..${Math.round(el.getBoundingClientRect().right)}`,
      );
    return { extra: document.documentElement.scrollWidth - w, out: out.slice(0, 6) };
  });

test("at 390×844 the books' pages and dialogs stay within the screen", async () => {
  const p = await page(390, 844);
  const { mina, onCredit } = bills;
  await open(p);
  const today = await listedAfter(p, () => p.goto(run.program.base + "#/bills"));
  assert.ok(today.ids.includes(onCredit.id), "today's bills listed");
  assert.deepEqual(await overflow(p), { extra: 0, out: [] }, "the bills page");
  await shot(p, "bills-390");
  await p.getByRole("tab", { name: "دلخواه" }).click();
  assert.deepEqual(await overflow(p), { extra: 0, out: [] }, "the custom range");
  await shot(p, "bills-custom-390");
  await p.locator(`.bk-row[data-bill="${onCredit.id}"]`).click();
  await p.getByRole("dialog", { name: "جزئیات فاکتور" }).getByText("قهوه دفتر", { exact: false }).waitFor();
  assert.deepEqual(await overflow(p), { extra: 0, out: [] }, "the bill dialog");
  await shot(p, "bill-dialog-390");
  await p.keyboard.press("Escape");

  await p.goto(run.program.base + "#/customers");
  await p.locator("tr[data-customer]").first().waitFor();
  assert.deepEqual(await overflow(p), { extra: 0, out: [] }, "the customers page");
  await shot(p, "customers-390");
  await p.goto(run.program.base + "#/customers/" + mina.id);
  const panel = p.locator(".drawer.bk-panel");
  await panel.locator(".bk-customer-head").waitFor();
  assert.deepEqual(await overflow(p), { extra: 0, out: [] }, "the customer's panel");
  await shot(p, "customer-panel-390");
  await panel.getByRole("button", { name: "تسویه بدهی" }).click();
  await p.getByRole("dialog", { name: /^تسویه بدهی — / }).waitFor();
  assert.deepEqual(await overflow(p), { extra: 0, out: [] }, "the settlement");
  await shot(p, "settle-390");
  await p.keyboard.press("Escape");
  await panel.getByRole("button", { name: "شارژ کیف پول" }).click();
  await p.getByRole("dialog", { name: /^شارژ کیف پول — / }).waitFor();
  assert.deepEqual(await overflow(p), { extra: 0, out: [] }, "the wallet charge");
  await shot(p, "wallet-charge-390");
  await p.keyboard.press("Escape");

  await p.goto(run.program.base + "#/debts");
  await p.locator("tr[data-customer]").first().waitFor();
  assert.deepEqual(await overflow(p), { extra: 0, out: [] }, "the debts page");
  await shot(p, "debts-390");
  await p.context().close();
});

// Last: it turns logins on for the rest of the server's life.
test("an operator sees no void button; an administrator does", async () => {
  const p = await page();
  const { paid } = bills;
  await open(p);
  await call(p, "POST", "/api/users", { name: "مدیر دفتر", role: "admin", pin: "1234", active: true });
  await call(p, "POST", "/api/users", { name: "صندوق دفتر", role: "operator", pin: "5678", active: true });
  await call(p, "PUT", "/api/settings", { security: { require_login: true } });
  const voidButton = async (pin, who) => {
    await p.goto(run.program.base);
    await p.locator(".user-pick", { hasText: who }).click();
    await p.keyboard.type(pin);
    await p.keyboard.press("Enter");
    await p.locator(".sidebar").waitFor();
    await p.goto(run.program.base + "#/bills/" + paid.id);
    const dialog = p.getByRole("dialog", { name: "جزئیات فاکتور" });
    await dialog.getByRole("button", { name: "چاپ" }).waitFor();
    const n = await dialog.getByRole("button", { name: "ابطال فاکتور" }).count();
    await call(p, "POST", "/api/auth/logout");
    return n;
  };
  assert.equal(await voidButton("5678", "صندوق دفتر"), 0, "the operator");
  assert.equal(await voidButton("1234", "مدیر دفتر"), 1, "the administrator");
  await p.context().close();
});
