// The built client in a real browser against the built executable: the
// welcome, the shell, the lock with its first administrator, the PIN pad and
// keyboard, the broadcast to other tabs, both update screens and a reload on
// a deep route. Run by tools/dev test:
//   VT_EXE=build/vyratolme node --test webclient/e2e/client.test.mjs
// (VT_SHOTS=folder keeps screenshots at 1280 and 800 pixels of width, and of
// the floor at 1366×768 and 390×844)
import { test } from "node:test";
import assert from "node:assert/strict";

import {
  call as callAs,
  kPages,
  kShots as shots,
  kTZ,
  openPage,
  settled,
  shopRun,
  shot,
  toast,
  until,
} from "./helpers.mjs";

// The first start's choice on screen: no workspace is chosen for it.
let browser;
let base;
const run = shopRun({ mode: "", ready: (r) => ((browser = r.browser), (base = r.program.base)) });
const consoleErrors = run.errors;

// A page of the context given, or of one of its own.
const page = (context, width = 1280, height = 820) => openPage(context ?? browser, consoleErrors, width, height);

// Where the focus is: the dialog or drawer holding it (by its name), and the
// element itself.
const focusIn = (p) =>
  p.evaluate(() => {
    const el = document.activeElement;
    return {
      dialog: el?.closest('[role="dialog"]')?.getAttribute("aria-label") ?? null,
      tag: el?.tagName ?? "",
      text: el?.textContent?.trim() ?? "",
      station: el?.getAttribute("data-station") ?? null,
      picker: !!el?.matches(".customer-picker input"),
    };
  });

test("welcome, the test workspace, the lock and the PIN", async () => {
  const context = await browser.newContext({ timezoneId: kTZ, locale: "fa-IR" });
  const p = await page(context);
  await p.goto(base);
  await p.getByText("اول آشنا شوید، بعد شروع کنید.").waitFor();
  await shot(p, "welcome-1280");
  await p.getByRole("button", { name: "ورود به محیط تست" }).click();
  await p.getByText("داده‌ها نمونه‌اند؛ اینجا برای تمرین است.").waitFor();
  await p.locator(".nav-item.active", { hasText: "میزها" }).waitFor();
  await shot(p, "shell-1280");
  await p.setViewportSize({ width: 800, height: 820 });
  await shot(p, "shell-800");
  await p.setViewportSize({ width: 1280, height: 820 });

  // With logins off the lock asks for the first administrator.
  await p.getByRole("button", { name: "قفل" }).click();
  const dialog = p.getByRole("dialog", { name: "فعال‌سازی ورود و قفل برنامه" });
  await dialog.waitFor();
  const lockFocus = await focusIn(p);
  assert.deepEqual(
    [lockFocus.dialog, lockFocus.tag],
    ["فعال‌سازی ورود و قفل برنامه", "INPUT"],
    "the dialog's first field has the focus",
  );
  const make = dialog.getByRole("button", { name: "ساخت مدیر و فعال‌سازی ورود" });
  await dialog.locator("input").nth(1).fill("۱۲۳۴");
  await dialog.locator("input").nth(2).fill("1235");
  assert.equal(await make.isDisabled(), true, "the PINs differ");
  await dialog.locator("input").nth(2).fill("1234");

  // A step after the new administrator failing: the retry makes no second one.
  const users = () => p.evaluate(async () => (await (await fetch("/api/users")).json()).items.length);
  const before = await users();
  await p.route("**/api/settings", (route) =>
    route.request().method() === "PUT"
      ? route.fulfill({ status: 500, contentType: "application/json", body: '{"error":"خطای سرور: نوشتن نشد"}' })
      : route.continue(),
  );
  await make.click();
  await p.locator(".toast-error", { hasText: "نوشتن نشد" }).waitFor();
  await p.unroute("**/api/settings");
  assert.equal(await users(), before + 1);
  await make.click();

  // The only user is chosen already: the pad, no "change user".
  await p.locator(".pad").waitFor();
  assert.equal(await p.getByRole("button", { name: "تغییر کاربر" }).count(), 0);
  await shot(p, "login-1280");
  const one = await p.locator('.pad-key[data-key="1"]').boundingBox();
  const three = await p.locator('.pad-key[data-key="3"]').boundingBox();
  assert.ok(one.x < three.x, '"1" lies left of "3"');

  // A wrong PIN on the pad: a toast, the PIN cleared.
  for (const k of ["9", "9", "9", "9"]) await p.locator(`.pad-key[data-key="${k}"]`).click();
  assert.equal(await p.locator(".dot.on").count(), 4);
  await p.getByRole("button", { name: "ورود", exact: true }).click();
  await p.locator(".toast-error", { hasText: "رمز وارد شده اشتباه است" }).waitFor();
  assert.equal(await p.locator(".dot.on").count(), 0);

  // A second tab of the same browser is at the login as well.
  const other = await page(context);
  await other.goto(base);
  await other.locator(".pad").waitFor();

  // The right PIN in Persian digits and Enter. A keyboard of another layout
  // sends the digits' own characters as its keys.
  for (const key of ["۱", "۲", "۳", "۴"])
    await p.evaluate((k) => window.dispatchEvent(new KeyboardEvent("keydown", { key: k })), key);
  assert.equal(await p.locator(".dot.on").count(), 4);
  await p.keyboard.press("Enter");
  await p.getByText("داده‌ها نمونه‌اند؛ اینجا برای تمرین است.").waitFor();
  assert.equal(await users(), before + 1, "one administrator, made once");

  // Locking here shows the login in the other tab at once.
  await other.keyboard.type("1234");
  await other.keyboard.press("Enter");
  await other.locator(".sidebar").waitFor();
  await p.getByRole("button", { name: "قفل" }).click();
  await other.locator(".pad").waitFor({ timeout: 60_000 });
  await context.close();
});

test("a cold start asks the update status and check, the login list and the bootstrap at once", async () => {
  const kStart = ["/api/auth/me", "/api/bootstrap", "/api/update/check", "/api/update/status"];
  const context = await browser.newContext({ timezoneId: kTZ, locale: "fa-IR" });
  const p = await page(context);
  const asked = [];
  let allAsked;
  const all = new Promise((r) => (allAsked = r));
  let waitedInVain = false;
  // No request of the start is answered before every one of them is out: a
  // start that waits for one answer before it asks the next never gets there.
  await p.route("**/api/**", async (route) => {
    const path = new URL(route.request().url()).pathname;
    asked.push(path);
    if (kStart.every((k) => asked.includes(k))) allAsked();
    if (kStart.includes(path))
      await Promise.race([all, new Promise((r) => setTimeout(r, 60_000)).then(() => (waitedInVain = true))]);
    await route.continue();
  });
  await p.goto(base);
  await p.locator(".pad").waitFor();
  assert.equal(waitedInVain, false, `asked before the first answer: ${asked.join(", ")}`);
  assert.deepEqual([...new Set(asked.filter((a) => kStart.includes(a)))].sort(), kStart);
  await context.close();
});

test("a reload keeps a deep route", async () => {
  const context = await browser.newContext({ timezoneId: kTZ, locale: "fa-IR" });
  const p = await page(context);
  await p.goto(base);
  await p.locator(".pad").waitFor();
  // No bootstrap can be read before the login: the pad shows Persian digits,
  // the default, all the same.
  assert.deepEqual(
    await p
      .locator('.pad-key[data-key="1"]')
      .evaluate((k) => [document.body.classList.contains("fa-digits"), getComputedStyle(k).fontFeatureSettings]),
    [true, '"ss01"'],
  );
  await p.keyboard.type("1234");
  await p.keyboard.press("Enter");
  await p.locator(".sidebar").waitFor();
  await p.goto(base + "#/bills/7");
  await p.reload();
  await p.locator(".nav-item.active", { hasText: "فاکتورها" }).waitFor();
  assert.equal(new URL(p.url()).hash, "#/bills/7");
  await context.close();
});

test("the required update and the announcement", async () => {
  const release = {
    version: "9.1.0",
    filename: "Vyratolme-Setup-9.1.0-win64.exe",
    sha256: "0".repeat(64),
    size: 1000,
    notes: ["بهبود سرعت"],
    published_at: 1,
    expires_at: 2,
  };
  for (const required of [true, false]) {
    const context = await browser.newContext({ timezoneId: kTZ, locale: "fa-IR" });
    const p = await page(context);
    await p.route(/\/api\/update\/(status|check)$/, (route) =>
      route.fulfill({
        contentType: "application/json",
        body: JSON.stringify({
          current: "1.3.4",
          release,
          available: true,
          required,
          checking: false,
          can_install: false,
        }),
      }),
    );
    await p.goto(base);
    await p.locator(".pad").waitFor();
    await p.keyboard.type("1234");
    await p.keyboard.press("Enter");
    if (required) {
      await p.getByText("برای ادامه، به‌روزرسانی ضروری است").waitFor();
      await p.getByText("برای نصب از نسخهٔ ویندوز ۶۴ بیتی استفاده کنید.").waitFor();
      await shot(p, "update-required-1280");
    } else {
      await p.getByText("نسخهٔ تازهٔ کوروانت آماده است").waitFor();
      await p.getByRole("button", { name: "بعداً" }).click();
      assert.equal(await p.getByText("نسخهٔ تازهٔ کوروانت آماده است").count(), 0);
    }
    assert.equal(
      await p
        .getByRole("button", { name: "دانلود و نصب به‌روزرسانی" })
        .isDisabled()
        .catch(() => true),
      true,
    );
    await context.close();
  }
});

// The floor: a shop built through the API (a tariff, stations of two kinds, a
// category and a tracked product), then the board, the drawer, the checkout,
// the receipt and the sale page in the browser.
const fa = (n) =>
  Math.round(Math.abs(n))
    .toLocaleString("en-US")
    .replace(/[0-9]/g, (d) => "۰۱۲۳۴۵۶۷۸۹"[d]);
const toman = (n) => `${fa(n)} تومان`;

const call = (p, method, path, body) => callAs(p, method, path, body, "");

async function login(p) {
  await p.goto(base);
  await p.locator(".pad").waitFor();
  await p.keyboard.type("1234");
  await p.keyboard.press("Enter");
  await p.locator(".sidebar").waitFor();
}

let shop;
async function floorShop(p) {
  if (shop) return shop;
  const tariff = (
    await call(p, "POST", "/api/tariffs", {
      name: "آزمون",
      plans: [
        { id: "a", label: "۱ دسته", price: 60000 },
        { id: "b", label: "۲ دسته", price: 90000 },
      ],
    })
  ).tariff;
  const station = async (name, kind) =>
    (await call(p, "POST", "/api/stations", { name, kind, tariff_id: tariff.id })).station;
  const ps = await station("پلی ۱", "ps5");
  const vr = await station("هدست ۱", "vr");
  const pc = await station("کامپیوتر ۱", "pc");
  const category = (await call(p, "POST", "/api/categories", { name: "نوشیدنی", icon: "🥤" })).category;
  let product = (
    await call(p, "POST", "/api/products", {
      name: "نوشابه",
      code: "101",
      category_id: category.id,
      kind: "goods",
      price: 25000,
      track_stock: true,
    })
  ).product;
  product = (await call(p, "POST", `/api/products/${product.id}/purchase`, { qty: 5, unit_cost: 15000 })).product;
  await call(p, "PUT", "/api/settings", { general: { poll_seconds: 30 } });
  shop = { tariff, ps, vr, pc, product };
  return shop;
}

const card = (p, s) => p.locator(`.station-card[data-station="${s.id}"]`);

// Every station free again, whatever an earlier test left playing.
async function clearFloor(p) {
  for (const s of (await call(p, "GET", "/api/state")).stations)
    if (s.session) await call(p, "POST", `/api/sessions/${s.session.id}/cancel`, { reason: "آزمون" });
}

test("the floor's main road: start, count, pause, items, cash checkout, receipt", async () => {
  const context = await browser.newContext({ timezoneId: kTZ, locale: "fa-IR" });
  const p = await page(context);
  await login(p);
  const { ps, product } = await floorShop(p);
  await p.reload();
  await card(p, ps).waitFor();
  await shot(p, "board-1280");

  // Start in the dialog: a 30-minute countdown and a phone nobody has.
  await card(p, ps).click();
  const start = p.getByRole("dialog", { name: "شروع بازی" });
  await start.getByRole("tab", { name: "۳۰ دقیقه" }).click();
  await start.locator(".customer-picker input").fill("09351112233");
  await start.getByText("شماره ۰۹۳۵۱۱۱۲۲۳۳ هنگام شروع بازی برای مشتری ثبت می‌شود.").waitFor();
  await start.getByRole("button", { name: "شروع بازی" }).click();
  await toast(p, "بازی روی «پلی ۱» شروع شد 🎮");
  await card(p, ps).locator(".played").waitFor();
  const state0 = await call(p, "GET", "/api/state");
  const play = state0.stations.find((s) => s.id === ps.id).session;
  assert.equal(play.planned_minutes, 30);
  assert.equal(play.customer.phone, "09351112233");

  // Polls come every 30 s; the card counts on by the clock alone.
  // Waited for well inside the poll's 30 s: the clock's tick alone moves it.
  const t1 = await card(p, ps).locator(".played").textContent();
  const t2 = await until(
    () => card(p, ps).locator(".played").textContent(),
    (t) => t !== t1,
    20_000,
  );
  assert.notEqual(t1, t2, "the time counts between polls");

  // Pause: for 3 s the card holds what the state says.
  await card(p, ps).click();
  const drawer = p.locator(".drawer");
  await drawer.getByRole("button", { name: "توقف موقت" }).click();
  await toast(p, "بازی متوقف شد");
  const paused = (await call(p, "GET", "/api/state")).stations.find((s) => s.id === ps.id).session;
  assert.equal(paused.status, "paused");
  const held = toman(paused.quote.game_exact + paused.quote.buffet_amount + paused.quote.service_amount);
  for (let i = 0; i < 6; i++) {
    assert.equal((await card(p, ps).locator(".cost").textContent()).replace(" تخمینی", "").trim(), held);
    await p.waitForTimeout(500);
  }
  await drawer.getByRole("button", { name: "ادامه بازی" }).click();
  await toast(p, "بازی ادامه یافت");

  // A product from the drawer's picker.
  await drawer.getByRole("button", { name: "افزودن" }).click();
  await drawer.locator(`.product-tile[data-product="${product.id}"]`).click();
  await drawer.locator(".item-line", { hasText: "نوشابه" }).waitFor();
  await shot(p, "drawer-1280");

  // Checkout in cash, quick style; the split style looked at on the way.
  await drawer.getByRole("button", { name: "تسویه حساب و پایان بازی" }).click();
  const checkout = p.getByRole("dialog", { name: "تسویه حساب پلی ۱" });
  const cash = checkout.locator(".method-cash");
  await cash.and(p.locator(":enabled")).waitFor();
  await shot(p, "checkout-quick-1280");
  await checkout.getByRole("button", { name: "پرداخت ترکیبی" }).click();
  await checkout.locator('.split-row[data-method="cash"]').waitFor();
  await shot(p, "checkout-split-1280");
  await checkout.getByRole("button", { name: "پرداخت سریع" }).click();
  const amount = Number(await checkout.locator(".amount-box strong").getAttribute("data-amount"));
  assert.ok(amount >= 25000, "the play and the drink");
  await cash.click();
  const success = p.getByRole("dialog", { name: "فاکتور ثبت شد" });
  await success.waitFor();
  const number = (await success.locator("p").first().textContent()).replace("فاکتور شماره ", "");
  assert.equal(await success.locator(".success-total").textContent(), toman(amount));

  // The receipt, read from the print frame and looked at 80 mm wide.
  await success.getByRole("button", { name: "چاپ فاکتور" }).click();
  const frame = p.locator("iframe.print-frame");
  await frame.waitFor({ state: "attached" });
  const receipt = await frame.evaluate((f) => f.contentDocument.documentElement.outerHTML);
  assert.match(receipt, /@page\{size:80mm \d+mm;margin:4mm 4mm\}/);
  assert.ok(receipt.includes("فاکتور " + number), "titled by its number");
  assert.ok(receipt.includes("پلی ۱") && receipt.includes("نوشابه") && receipt.includes("نقدی"));
  assert.ok(receipt.includes(fa(amount)));
  await frame.waitFor({ state: "detached", timeout: 5000 });
  if (shots) {
    const view = await page(context, 303, 700);
    await view.setContent(
      receipt
        .replace(/<link[^>]*>/g, "")
        .replace(
          "<style>",
          `<style>${await p.evaluate(() => [...document.styleSheets].map((s) => [...s.cssRules].map((r) => r.cssText).join("")).join(""))}`,
        ),
    );
    await shot(view, "receipt-80mm");
    await view.close();
  }
  await success.locator(".modal-foot").getByRole("button", { name: "بستن" }).click();

  // The board, the state, the bill and the stock agree.
  await card(p, ps).locator(".free-word").waitFor();
  const state = await call(p, "GET", "/api/state");
  assert.equal(state.stations.find((s) => s.id === ps.id).session, null);
  assert.equal(state.today.sales, amount);
  const bills = await call(p, "GET", "/api/bills");
  const listed = (bills.items ?? bills.bills ?? []).find((b) => b.session_id === play.id);
  const bill = (await call(p, "GET", `/api/bills/${listed.id}`)).bill;
  assert.equal(bill.status, "paid");
  assert.equal(bill.total, amount);
  assert.equal(bill.payments[0].method_id, "cash");
  const stock = (await call(p, "GET", "/api/products")).items.find((x) => x.id === product.id).stock;
  assert.equal(stock, product.stock - 1);
  await context.close();
});

test("the sale cart survives a reload and goes to a table", async () => {
  const context = await browser.newContext({ timezoneId: kTZ, locale: "fa-IR" });
  const p = await page(context);
  await login(p);
  const { vr, product } = await floorShop(p);
  // Half an hour played, so a customer's discount on the game shows.
  const now = (await call(p, "GET", "/api/state")).server_time;
  const play = (
    await call(p, "POST", "/api/sessions", { station_id: vr.id, plan_id: "a", started_at: now - 30 * 60 * 1000 })
  ).session;
  await p.goto(base + "#/sale");
  await p.reload();
  await p.locator(`.product-tile[data-product="${product.id}"]`).click();
  await p.getByRole("button", { name: "افزودن آیتم دلخواه / خدمات" }).click();
  await p.getByPlaceholder("نام آیتم (مثلاً اجاره هدست)").fill("اجاره هدست");
  const free = p.locator(".free-form");
  await free.locator(".input-wrap input").fill("۱۵۰۰۰");
  await free.locator(".input-wrap input").press("Enter");
  await p.locator('.item-line[data-line="c1"]').waitFor();
  await shot(p, "sale-1280");
  await p.reload();
  await p.locator('.item-line[data-line="p' + product.id + '"]').waitFor();
  assert.equal(await p.locator(".cart-lines .item-line").count(), 2, "both lines after the reload");
  const stored = JSON.parse(await p.evaluate(() => sessionStorage.getItem("ma_kpwt_hxcl_t8")));
  assert.deepEqual(
    stored.lines.map((l) => l.key),
    ["p" + product.id, "c1"],
  );

  await p.getByRole("button", { name: "افزودن به حساب میز" }).click();
  const choice = p.getByRole("dialog", { name: "افزودن سفارش به حساب میز" });
  await choice.locator(".table-tile", { hasText: "هدست ۱" }).click();
  await toast(p, "سفارش به حساب «هدست ۱» اضافه شد");
  await p.getByText("سبد خالی است").waitFor();
  const items = (await call(p, "GET", `/api/sessions/${play.id}`)).session.items;
  assert.deepEqual(
    items.map((i) => [i.name, i.qty, i.unit_price]),
    [
      ["نوشابه", 1, 25000],
      ["اجاره هدست", 1, 15000],
    ],
  );

  // A counter sale in split style: the cash row filled with what is left,
  // the change counted, the cart emptied once settled.
  await p.locator(`.product-tile[data-product="${product.id}"]`).click();
  await p.locator(".cart-foot").getByRole("button", { name: "پرداخت" }).click();
  const sale = p.getByRole("dialog", { name: "پرداخت فروش بوفه" });
  await sale.locator(".method-cash:enabled").waitFor();
  await sale.getByRole("button", { name: "پرداخت ترکیبی" }).click();
  await sale.locator('.split-row[data-method="cash"]').getByRole("button", { name: "باقی‌مانده" }).click();
  await sale.locator(".cash-box input").fill("30000");
  await sale.getByText("باقی پول: " + toman(5000)).waitFor();
  await sale.getByRole("button", { name: "ثبت پرداخت" }).click();
  await p
    .getByRole("dialog", { name: "فاکتور ثبت شد" })
    .locator(".modal-foot")
    .getByRole("button", { name: "بستن" })
    .click();
  await p.getByText("سبد خالی است").waitFor();
  assert.deepEqual(JSON.parse(await p.evaluate(() => sessionStorage.getItem("ma_kpwt_hxcl_t8"))), {
    lines: [],
    customer: null,
  });
  const direct = (await call(p, "GET", "/api/bills")).items.find((b) => b.type === "direct");
  assert.equal(direct.status, "paid");
  assert.equal(direct.total, 25000);

  await p.goto(base + "#/stations");
  await card(p, vr).locator(".chip", { hasText: "🍽️ ۲" }).waitFor();

  // A customer chosen in the checkout of a play: the quote is asked only
  // after the play's customer was changed on the server.
  const customer = (
    await call(p, "POST", "/api/customers", { phone: "09127654321", name: "مریم", note: "", discount_percent: 20 })
  ).customer;
  const log = [];
  p.on("request", (r) => /\/quote|\/customer$/.test(r.url()) && log.push(["sent", new URL(r.url()).pathname]));
  // The customer's change is held until the test has seen the checkout wait
  // for it: on its way for as long as the test looks, on any machine.
  let held;
  const onItsWay = new Promise((r) => (held = r));
  let release;
  const released = new Promise((r) => (release = r));
  await p.route("**/api/sessions/*/customer", async (route) => {
    held();
    await released;
    const res = await route.fetch();
    log.push(["answered", "customer"]);
    await route.fulfill({ response: res });
  });
  await card(p, vr).click();
  await p.locator(".drawer").getByRole("button", { name: "تسویه حساب و پایان بازی" }).click();
  const checkout = p.getByRole("dialog", { name: "تسویه حساب هدست ۱" });
  await checkout.locator(".method-cash:enabled").waitFor();
  log.length = 0;
  await checkout.getByRole("button", { name: /انتخاب مشتری/ }).click();
  await checkout.locator(".customer-picker input").fill("09127654321");
  await checkout.locator(".picker-row", { hasText: "مریم" }).click();
  await onItsWay;
  assert.equal(
    await until(
      () => checkout.locator(".method-cash").isDisabled(),
      (d) => d,
      30_000,
    ),
    true,
    "no paying while the customer is on its way",
  );
  release();
  await checkout.locator(".method-cash:enabled").waitFor();
  const answered = log.findIndex((e) => e[0] === "answered");
  const quotes = log.map((e, i) => [e, i]).filter(([e]) => e[1].endsWith("/quote"));
  assert.ok(answered >= 0 && quotes.length > 0, JSON.stringify(log));
  assert.ok(
    quotes.every(([, i]) => i > answered),
    "every quote after the customer's answer: " + JSON.stringify(log),
  );
  await checkout.locator(".kv", { hasText: "تخفیف مشتری" }).waitFor();
  await checkout.locator(".customer-chip", { hasText: "مریم" }).waitFor();
  await p.unroute("**/api/sessions/*/customer");
  await checkout.locator(".modal-head").getByRole("button", { name: "بستن" }).click();
  await call(p, "POST", `/api/sessions/${play.id}/cancel`, { reason: "آزمون" });
  await context.close();
});

test("a countdown near its end: the near toast at load, then the end", async () => {
  const context = await browser.newContext({ timezoneId: kTZ, locale: "fa-IR" });
  const p = await page(context);
  await login(p);
  const { pc } = await floorShop(p);
  const now = (await call(p, "GET", "/api/state")).server_time;
  await call(p, "POST", "/api/sessions", {
    station_id: pc.id,
    plan_id: "a",
    planned_minutes: 30,
    // Ending 20 s on: time for a slow machine's reload to draw the near
    // toast before the end comes.
    started_at: now - (29 * 60 + 40) * 1000,
  });
  await p.reload();
  await toast(p, "⏳ ۱ دقیقه تا پایان زمان «کامپیوتر ۱»", 60_000);
  await card(p, pc)
    .locator(".badge", { hasText: /رو به اتمام|زمان تمام شد/ })
    .first()
    .waitFor({ timeout: 60_000 });
  await toast(p, "⏰ زمان «کامپیوتر ۱» تمام شد", 90_000);
  await card(p, pc).locator(".badge", { hasText: "زمان تمام شد" }).waitFor();
  assert.equal((await p.locator(".toast", { hasText: "⏳" }).count()) <= 1, true, "the near alert came once");
  await context.close();
});

test("with automatic printing a settled sale prints at once and shows no success dialog", async () => {
  const context = await browser.newContext({ timezoneId: kTZ, locale: "fa-IR" });
  const p = await page(context);
  await login(p);
  const { product } = await floorShop(p);
  await call(p, "PUT", "/api/settings", { print: { auto_print: true, paper: "58mm" } });
  await p.goto(base + "#/sale");
  await p.reload();
  await p.locator(`.product-tile[data-product="${product.id}"]`).click();
  // A line of 150,000: its price and its total side by side on 58 mm.
  await p.getByRole("button", { name: "افزودن آیتم دلخواه / خدمات" }).click();
  // A long name takes the width a column would spare.
  await p.getByPlaceholder("نام آیتم (مثلاً اجاره هدست)").fill("اجاره فرمان و صندلی شبیه‌ساز مسابقه");
  await p.locator(".free-form .input-wrap input").fill("150000");
  await p.locator(".free-form").getByRole("button", { name: "افزودن" }).click();
  await p.locator(".cart-foot").getByRole("button", { name: "پرداخت" }).click();
  const sale = p.getByRole("dialog", { name: "پرداخت فروش بوفه" });
  await sale.locator(".method-cash:enabled").click();
  const frame = p.locator("iframe.print-frame");
  await frame.waitFor({ state: "attached" });
  const printed = await frame.evaluate((f) => f.contentDocument.documentElement.outerHTML);
  assert.match(printed, /@page\{size:58mm \d+mm;margin:4mm 5mm\}/);

  // Every cell of the receipt's tables, as the frame lays it out: neighbours
  // apart, and numbers and headings on one line.
  const rows = await frame.evaluate(async (f) => {
    const doc = f.contentDocument;
    await doc.fonts.ready;
    return [...doc.querySelectorAll(".receipt table tr")].map((tr) =>
      [...tr.children].map((cell) => {
        const range = doc.createRange();
        range.selectNodeContents(cell);
        const box = range.getBoundingClientRect();
        const lines = new Set([...range.getClientRects()].map((r) => Math.round(r.top))).size;
        return {
          text: cell.textContent,
          left: box.left,
          right: box.right,
          lines,
          oneLine: cell.tagName === "TH" || cell.classList.contains("num"),
        };
      }),
    );
  });
  assert.ok(
    rows.some((r) => r.filter((c) => c.text === "۱۵۰,۰۰۰").length === 2),
    "the 150,000 line is printed",
  );
  for (const cells of rows)
    for (let i = 0; i < cells.length; i++) {
      if (cells[i].oneLine) assert.equal(cells[i].lines, 1, `"${cells[i].text}" on one line`);
      // Right to left: the next cell lies to the left.
      if (i > 0)
        assert.ok(
          cells[i - 1].left - cells[i].right >= 4,
          `"${cells[i - 1].text}" and "${cells[i].text}" apart: ${cells[i - 1].left - cells[i].right}`,
        );
    }
  if (shots) {
    const view = await page(context, 219, 700);
    await view.setContent(
      printed
        .replace(/<link[^>]*>/g, "")
        .replace(
          "<style>",
          `<style>${await p.evaluate(() => [...document.styleSheets].map((s) => [...s.cssRules].map((r) => r.cssText).join("")).join(""))}`,
        ),
    );
    await shot(view, "receipt-58mm");
    await view.close();
  }
  await p.getByText("سبد خالی است").waitFor();
  assert.equal(await p.getByRole("dialog", { name: "فاکتور ثبت شد" }).count(), 0);
  assert.equal(await sale.count(), 0, "the checkout closed");
  await call(p, "PUT", "/api/settings", { print: { auto_print: false, paper: "80mm" } });
  await context.close();
});

test("registering a phone the search missed chooses the customer who has it, and makes no second one", async () => {
  const context = await browser.newContext({ timezoneId: kTZ, locale: "fa-IR" });
  const p = await page(context);
  await login(p);
  const { ps } = await floorShop(p);
  const phone = "09134567890";
  const existing = (await call(p, "POST", "/api/customers", { phone, name: "سارا", note: "", discount_percent: 0 }))
    .customer;
  await p.reload();
  await card(p, ps).waitFor();

  // The search misses her, as a search running against a list written a
  // moment later would: the list and the search's own lookup answer nothing.
  let hidden = 0;
  let hideLookup = true;
  await p.route(
    (url) => url.pathname === "/api/customers" && url.searchParams.get("q") === phone,
    (route) => {
      if (route.request().method() !== "GET") return route.continue();
      hidden++;
      return route.fulfill({ contentType: "application/json", body: JSON.stringify({ items: [] }) });
    },
  );
  await p.route(
    (url) => url.pathname === "/api/customers/lookup",
    (route) => {
      if (!hideLookup) return route.continue();
      hidden++;
      return route.fulfill({ contentType: "application/json", body: JSON.stringify({ customer: null }) });
    },
  );
  const sent = [];
  p.on("response", (r) => {
    const path = new URL(r.url()).pathname;
    if ((path === "/api/customers" && r.request().method() === "POST") || path === "/api/customers/lookup")
      sent.push([r.request().method(), path, r.status()]);
  });

  await card(p, ps).click();
  const start = p.getByRole("dialog", { name: "شروع بازی" });
  await start.locator(".customer-picker input").fill(phone);
  await start.getByText("ثبت مشتری جدید با شماره ۰۹۱۳۴۵۶۷۸۹۰").waitFor();
  assert.equal(hidden, 2, "the list and the search's lookup were both answered empty");
  hideLookup = false;
  sent.length = 0;
  // A name typed for the new customer does not rename the one who has the phone.
  await start.getByPlaceholder("نام (اختیاری)").fill("نیما");
  await start.getByRole("button", { name: "ثبت و انتخاب" }).click();
  await start.locator(".customer-chip", { hasText: "سارا" }).waitFor();
  await start.locator(".customer-chip", { hasText: "۰۹۱۳۴۵۶۷۸۹۰" }).waitFor();
  assert.equal(await start.locator(".customer-picker input").count(), 0, "the chip replaced the search box");
  assert.deepEqual(sent, [
    ["POST", "/api/customers", 409],
    ["GET", "/api/customers/lookup", 200],
  ]);
  assert.equal(await p.locator(".toast", { hasText: "مشتری جدید ثبت شد" }).count(), 0, "nothing new to announce");
  assert.equal(await p.locator(".toast-error").count(), 0, "the refusal is not shown as a fault");
  await p.unrouteAll();

  // Still one customer with that phone, under her own name.
  const found = (await call(p, "GET", `/api/customers/lookup?phone=${phone}`)).customer;
  assert.equal(found.id, existing.id);
  assert.equal(found.name, "سارا");
  const listed = (await call(p, "GET", `/api/customers?q=${phone}`)).items;
  assert.deepEqual(
    listed.map((c) => c.id),
    [existing.id],
  );

  // The play starts for her.
  await start.getByRole("button", { name: "شروع بازی" }).click();
  await toast(p, "بازی روی «پلی ۱» شروع شد 🎮");
  const play = (await call(p, "GET", "/api/state")).stations.find((s) => s.id === ps.id).session;
  assert.equal(play.customer.id, existing.id);
  await call(p, "POST", `/api/sessions/${play.id}/cancel`, { reason: "آزمون" });
  await context.close();
});

test("the keyboard alone starts a play: each dialog takes the focus, keeps Tab inside and gives it back", async () => {
  const context = await browser.newContext({ timezoneId: kTZ, locale: "fa-IR" });
  const p = await page(context, 1366, 768);
  await login(p);
  const { ps } = await floorShop(p);
  await clearFloor(p);
  await p.reload();
  await card(p, ps).waitFor();

  // Enter on the card: the start dialog has the focus, on its first field.
  await card(p, ps).focus();
  await p.keyboard.press("Enter");
  const start = p.getByRole("dialog", { name: "شروع بازی" });
  await start.waitFor();
  let f = await focusIn(p);
  assert.deepEqual([f.dialog, f.picker], ["شروع بازی", true], "the customer box has the focus");
  await shot(p, "start-1366");

  // Tab and Shift+Tab go round the dialog's own controls only.
  const seen = new Set();
  for (let i = 1; i <= 40; i++) {
    await p.keyboard.press("Tab");
    f = await focusIn(p);
    assert.equal(f.dialog, "شروع بازی", `Tab ${i} stays in the dialog`);
    seen.add(f.text);
  }
  assert.ok(seen.has("شروع بازی") && seen.has("انصراف"), "the foot's buttons are reached");
  for (let i = 1; i <= 5; i++) {
    await p.keyboard.press("Shift+Tab");
    assert.equal((await focusIn(p)).dialog, "شروع بازی", `Shift+Tab ${i} stays in the dialog`);
  }
  await p.keyboard.press("Escape");
  await start.waitFor({ state: "detached" });
  assert.equal((await focusIn(p)).station, String(ps.id), "Escape gives the focus back to the card");

  // Again, Tab to "شروع بازی" and Enter.
  await p.keyboard.press("Enter");
  await start.waitFor();
  for (let i = 0; (await focusIn(p)).text !== "شروع بازی"; i++) {
    assert.ok(i < 40, "the start button is reached by Tab");
    await p.keyboard.press("Tab");
  }
  await p.keyboard.press("Enter");
  await toast(p, "بازی روی «پلی ۱» شروع شد 🎮");
  await start.waitFor({ state: "detached" });
  assert.equal((await focusIn(p)).station, String(ps.id), "after the start the card has the focus");
  const play = (await call(p, "GET", "/api/state")).stations.find((s) => s.id === ps.id).session;
  assert.ok(play, "the play runs");

  // Enter on the busy card: the drawer, modal, with the focus inside.
  await p.keyboard.press("Enter");
  const drawer = p.getByRole("dialog", { name: "پلی ۱" });
  await drawer.waitFor();
  assert.equal(await drawer.getAttribute("aria-modal"), "true");
  assert.equal((await focusIn(p)).dialog, "پلی ۱");
  for (let i = 1; i <= 30; i++) {
    await p.keyboard.press("Tab");
    assert.equal((await focusIn(p)).dialog, "پلی ۱", `Tab ${i} stays in the drawer`);
  }
  await p.keyboard.press("Escape");
  await drawer.waitFor({ state: "detached" });
  assert.equal((await focusIn(p)).station, String(ps.id), "the drawer gives the focus back to the card");
  await call(p, "POST", `/api/sessions/${play.id}/cancel`, { reason: "آزمون" });

  // The confirmation takes the focus on its button, and gives it back.
  const leave = p.locator(".env-bar").getByRole("button", { name: "رفتن به محیط کاری" });
  await leave.click();
  const confirm = p.getByRole("dialog", { name: "ورود به محیط کاری" });
  await confirm.waitFor();
  await p.waitForFunction(() => document.activeElement?.textContent?.trim() === "تغییر محیط");
  assert.equal((await focusIn(p)).dialog, "ورود به محیط کاری");
  await p.keyboard.press("Escape");
  await confirm.waitFor({ state: "detached" });
  assert.equal((await focusIn(p)).text, "رفتن به محیط کاری");
  await context.close();
});

// A box drawn after the page loaded (the checkout's picker after its button)
// or opened while a button keeps the focus (the drawer's customer dialog)
// gets no focus from the autofocus attribute; the dialogs give it.
test("the customer boxes take the focus: the drawer's customer dialog and the checkout's after «انتخاب مشتری»", async () => {
  const context = await browser.newContext({ timezoneId: kTZ, locale: "fa-IR" });
  const p = await page(context, 1366, 768);
  await login(p);
  const { ps } = await floorShop(p);
  await clearFloor(p);
  const now = (await call(p, "GET", "/api/state")).server_time;
  const play = (
    await call(p, "POST", "/api/sessions", { station_id: ps.id, plan_id: "a", started_at: now - 30 * 60 * 1000 })
  ).session;
  await p.reload();
  await card(p, ps).click();
  const drawer = p.getByRole("dialog", { name: "پلی ۱" });
  await drawer.getByRole("button", { name: "افزودن مشتری" }).click();
  const who = p.getByRole("dialog", { name: "مشتری این میز" });
  await who.waitFor();
  let f = await until(
    () => focusIn(p),
    (f) => f.picker,
  );
  assert.deepEqual([f.dialog, f.picker], ["مشتری این میز", true], "the dialog's customer box has the focus");
  // Escape closes the dialog only, and the focus is back on its button.
  await p.keyboard.press("Escape");
  await who.waitFor({ state: "detached" });
  f = await focusIn(p);
  assert.deepEqual([f.dialog, f.text], ["پلی ۱", "افزودن مشتری"]);

  await drawer.getByRole("button", { name: "تسویه حساب و پایان بازی" }).click();
  const checkout = p.getByRole("dialog", { name: "تسویه حساب پلی ۱" });
  await checkout.locator(".method-cash:enabled").waitFor();
  await checkout.getByRole("button", { name: /انتخاب مشتری/ }).click();
  f = await until(
    () => focusIn(p),
    (f) => f.picker,
  );
  assert.deepEqual([f.dialog, f.picker], ["تسویه حساب پلی ۱", true], "the checkout's customer box has the focus");
  await checkout.locator(".modal-head").getByRole("button", { name: "بستن" }).click();
  await checkout.waitFor({ state: "detached" });
  assert.equal(
    (await focusIn(p)).station,
    String(ps.id),
    "the checkout gives the focus back to the card the drawer was opened from",
  );
  await call(p, "POST", `/api/sessions/${play.id}/cancel`, { reason: "آزمون" });
  await context.close();
});

// Inside the element's own box, and inside the dialog body's visible part
// when it lies in one.
const inView = (locator) =>
  locator.evaluate((el) => {
    const r = el.getBoundingClientRect();
    const body = el.closest(".modal-body")?.getBoundingClientRect() ?? { top: 0, bottom: innerHeight };
    return r.width > 0 && r.top >= Math.max(0, body.top) - 0.5 && r.bottom <= Math.min(innerHeight, body.bottom) + 0.5;
  });

test("at 1366×768 the checkout fits: its title, every method, the cash box and the settle button in view", async () => {
  const context = await browser.newContext({ timezoneId: kTZ, locale: "fa-IR" });
  const p = await page(context, 1366, 768);
  await login(p);
  const { ps, product } = await floorShop(p);
  await clearFloor(p);
  const now = (await call(p, "GET", "/api/state")).server_time;
  const play = (
    await call(p, "POST", "/api/sessions", { station_id: ps.id, plan_id: "a", started_at: now - 95 * 60 * 1000 })
  ).session;
  await call(p, "POST", `/api/sessions/${play.id}/items`, {
    items: [
      { product_id: product.id, qty: 1 },
      { name: "اجاره فرمان", unit_price: 150000, qty: 2 },
    ],
  });
  await p.reload();
  await card(p, ps).click();
  await p.locator(".drawer").getByRole("button", { name: "تسویه حساب و پایان بازی" }).click();
  const checkout = p.getByRole("dialog", { name: "تسویه حساب پلی ۱" });
  await checkout.locator(".method-cash:enabled").waitFor();
  await shot(p, "checkout-quick-1366");

  const head = checkout.locator(".modal-head");
  const inTheHead = [head.locator("h2"), head.getByRole("button", { name: "بستن" })];
  for (const el of [...inTheHead, checkout.locator(".cash-box input")])
    assert.ok(await inView(el), await el.evaluate((e) => e.outerHTML.slice(0, 80)));
  const methods = checkout.locator(".method");
  assert.ok((await methods.count()) >= 5);
  for (const m of await methods.all()) assert.ok(await inView(m), (await m.textContent()) + " in view");
  assert.ok(await inView(checkout.getByRole("button", { name: /پرداخت بعداً/ })));

  // The details keep each amount on one line.
  const broken = await checkout
    .locator(".checkout-col")
    .first()
    .evaluate((col) =>
      [...col.querySelectorAll(".kv > :last-child")]
        .filter((v) => {
          const range = document.createRange();
          range.selectNodeContents(v);
          return new Set([...range.getClientRects()].map((r) => Math.round(r.top))).size > 1;
        })
        .map((v) => v.textContent),
    );
  assert.deepEqual(broken, [], "no amount wraps");

  // Split style: "ثبت پرداخت" in the foot, in view; the body scrolls alone.
  await checkout.getByRole("button", { name: "پرداخت ترکیبی" }).click();
  const submit = checkout.locator(".modal-foot").getByRole("button", { name: "ثبت پرداخت" });
  await submit.waitFor();
  assert.ok(await inView(submit));
  assert.ok(await inView(checkout.locator(".cash-box input")));
  await checkout.locator(".modal-body").evaluate((b) => (b.scrollTop = b.scrollHeight));
  for (const el of [...inTheHead, submit]) assert.ok(await inView(el), "still in view with the body scrolled");
  await shot(p, "checkout-split-1366");
  await head.getByRole("button", { name: "بستن" }).click();
  await call(p, "POST", `/api/sessions/${play.id}/cancel`, { reason: "آزمون" });
  await context.close();
});

// Whatever is wider than the view, or lies outside it, as the page stands.
const overflow = (p) =>
  p.evaluate(() => {
    const w = document.documentElement.clientWidth;
    // A wide table inside a box that scrolls sideways is read by scrolling
    // that box; the box itself must still fit.
    const scrolled = (el) => {
      for (let p = el.parentElement; p && p !== document.body; p = p.parentElement)
        if (/(auto|scroll)/.test(getComputedStyle(p).overflowX)) return true;
      return false;
    };
    const out = [...document.querySelectorAll("body *")]
      .filter((el) => {
        const r = el.getBoundingClientRect();
        return r.width > 0 && (r.left < -0.5 || r.right > w + 0.5) && !scrolled(el);
      })
      .map(
        (el) =>
          `${el.tagName.toLowerCase()}.${String(el.className).split(" ")[0]} ${Math.round(el.getBoundingClientRect().left)}..${Math.round(el.getBoundingClientRect().right)}`,
      );
    return { extra: document.documentElement.scrollWidth - w, out: out.slice(0, 6) };
  });

test("at 390×844 no page, dialog or drawer is wider than the screen", async () => {
  const context = await browser.newContext({ timezoneId: kTZ, locale: "fa-IR" });
  const p = await page(context, 390, 844);
  await p.goto(base);
  await p.locator(".pad").waitFor();
  assert.deepEqual(await overflow(p), { extra: 0, out: [] }, "the login");
  await shot(p, "login-390");
  await p.keyboard.type("1234");
  await p.keyboard.press("Enter");
  await p.locator(".sidebar").waitFor();
  const { vr, ps, product } = await floorShop(p);
  await clearFloor(p);
  const play = (await call(p, "POST", "/api/sessions", { station_id: vr.id, plan_id: "a", planned_minutes: 60 }))
    .session;
  await call(p, "POST", `/api/sessions/${play.id}/items`, { items: [{ product_id: product.id, qty: 1 }] });

  for (const id of kPages) {
    await p.goto(base + "#/" + id);
    // The page's own item is marked, though on a phone a page past the
    // navigation bar's few is in its menu, out of sight.
    await p.locator(".nav-item.active").first().waitFor({ state: "attached" });
    await settled(p);
    assert.deepEqual(await overflow(p), { extra: 0, out: [] }, "#/" + id);
  }
  // The sale with a line in the cart and the free-text form open.
  await p.goto(base + "#/sale");
  await p.locator(`.product-tile[data-product="${product.id}"]`).click();
  await p.getByRole("button", { name: "افزودن آیتم دلخواه / خدمات" }).click();
  assert.deepEqual(await overflow(p), { extra: 0, out: [] }, "the sale with its cart");
  await shot(p, "sale-390");
  await p.locator(".cart-foot").getByRole("button", { name: "پرداخت" }).click();
  const sale = p.getByRole("dialog", { name: "پرداخت فروش بوفه" });
  await sale.locator(".method-cash:enabled").waitFor();
  await sale.getByRole("button", { name: "پرداخت ترکیبی" }).click();
  assert.deepEqual(await overflow(p), { extra: 0, out: [] }, "the sale's split checkout");
  await sale.locator(".modal-head").getByRole("button", { name: "بستن" }).click();
  await p.locator(".sale-cart").getByRole("button", { name: "پاک کردن", exact: true }).click();

  // The board, a start dialog, a play's drawer and its checkout in both styles.
  await p.goto(base + "#/stations");
  await card(p, vr).locator(".played").waitFor();
  assert.deepEqual(await overflow(p), { extra: 0, out: [] }, "the board");
  await shot(p, "board-390");
  await card(p, ps).click();
  await p.getByRole("dialog", { name: "شروع بازی" }).waitFor();
  assert.deepEqual(await overflow(p), { extra: 0, out: [] }, "the start dialog");
  await shot(p, "start-390");
  await p.keyboard.press("Escape");
  await card(p, vr).click();
  const drawer = p.locator(".drawer");
  await drawer.waitFor();
  assert.deepEqual(await overflow(p), { extra: 0, out: [] }, "the drawer");
  await shot(p, "drawer-390");
  await drawer.getByRole("button", { name: "تسویه حساب و پایان بازی" }).click();
  const checkout = p.getByRole("dialog", { name: "تسویه حساب هدست ۱" });
  await checkout.locator(".method-cash:enabled").waitFor();
  assert.deepEqual(await overflow(p), { extra: 0, out: [] }, "the checkout, quick");
  await shot(p, "checkout-quick-390");
  await checkout.getByRole("button", { name: "پرداخت ترکیبی" }).click();
  for (const row of await checkout.locator(".split-row").all()) {
    const inside = await row.evaluate((r) => {
      const box = r.closest(".modal").getBoundingClientRect();
      return [...r.querySelectorAll("input, button")].every((el) => {
        const e = el.getBoundingClientRect();
        return e.left >= box.left - 0.5 && e.right <= box.right + 0.5;
      });
    });
    assert.ok(inside, "every box and button of a split row lies inside the dialog");
  }
  assert.ok(await inView(checkout.getByRole("button", { name: "ثبت پرداخت" })));
  assert.deepEqual(await overflow(p), { extra: 0, out: [] }, "the checkout, split");
  await shot(p, "checkout-split-390");
  await checkout.locator(".modal-head").getByRole("button", { name: "بستن" }).click();
  await call(p, "POST", `/api/sessions/${play.id}/cancel`, { reason: "آزمون" });
  await context.close();
});

test("the board: cards contained and glowing without filters, the kind pills, the drawer's badge, and a transfer that keeps the drawer", async () => {
  const context = await browser.newContext({ timezoneId: kTZ, locale: "fa-IR" });
  const p = await page(context, 1366, 768);
  await login(p);
  const { ps, vr } = await floorShop(p);
  await clearFloor(p);
  const play = (await call(p, "POST", "/api/sessions", { station_id: ps.id, plan_id: "a" })).session;
  await p.reload();
  await card(p, ps).locator(".played").waitFor();

  // "PS5" and its count are two words: the count lies apart, after the label.
  const pill = p.locator(".pills .tab", { hasText: "PS5" });
  const [label, count] = await Promise.all([
    pill.locator(":scope > :first-child").boundingBox(),
    pill.locator(".count").boundingBox(),
  ]);
  assert.ok(
    count.x + count.width <= label.x - 2,
    `the count left of the label, apart: ${JSON.stringify({ label, count })}`,
  );

  // The cards keep their per-second layout and paint to themselves, and no
  // glow is a filter, which would be laid out and painted again every second.
  const cost = await p.locator(".board").evaluate((board) => ({
    filtered: [...board.querySelectorAll("*")].filter((el) => getComputedStyle(el).filter !== "none").length,
    loose: [...board.querySelectorAll(".station-card")].filter(
      (c) => !/layout/.test(getComputedStyle(c).contain) || !/paint/.test(getComputedStyle(c).contain),
    ).length,
  }));
  assert.deepEqual(cost, { filtered: 0, loose: 0 });

  await card(p, ps).click();
  const drawer = p.getByRole("dialog", { name: "پلی ۱" });
  await drawer.waitFor();
  const colour = (loc) => loc.evaluate((el) => getComputedStyle(el).color);
  const plain = await p.evaluate(() => getComputedStyle(document.body).color);
  const onCard = await colour(card(p, ps).locator(".badge"));
  assert.notEqual(onCard, plain);
  assert.equal(await colour(drawer.locator(".drawer-head .badge")), onCard, "the drawer's badge has the card's colour");
  await shot(p, "drawer-1366");

  await drawer.getByRole("button", { name: "انتقال میز" }).click();
  const move = p.getByRole("dialog", { name: "انتقال بازی به میز دیگر" });
  await move.locator(".tile", { hasText: "هدست ۱" }).click();
  await move.getByRole("button", { name: "انتقال", exact: true }).click();
  await toast(p, "بازی منتقل شد");
  await move.waitFor({ state: "detached" });
  const moved = p.getByRole("dialog", { name: "هدست ۱" });
  await moved.waitFor();
  await p.waitForTimeout(500);
  assert.equal(await moved.isVisible(), true, "the drawer follows the play");
  assert.equal((await call(p, "GET", "/api/state")).stations.find((s) => s.id === vr.id).session.id, play.id);
  assert.equal((await focusIn(p)).text, "انتقال میز", "the focus is back on the drawer's button");
  await p.keyboard.press("Escape");
  await call(p, "POST", `/api/sessions/${play.id}/cancel`, { reason: "آزمون" });
  await context.close();
});

test("a toast leaves the quick start of the lowest card usable", async () => {
  const context = await browser.newContext({ timezoneId: kTZ, locale: "fa-IR" });
  const p = await page(context, 390, 500);
  await login(p);
  await floorShop(p);
  await clearFloor(p);
  await p.reload();
  await p.locator(".pills .tab", { hasText: "آزاد" }).click();
  const cards = p.locator(".station-card");
  assert.ok((await cards.count()) >= 2, "two free cards");
  // A refused start: an error toast for 4.5 s, the station still free.
  await p.route("**/api/sessions", (route) =>
    route.request().method() === "POST"
      ? route.fulfill({
          status: 409,
          contentType: "application/json",
          body: '{"error":"این میز در حال حاضر قابل شروع نیست"}',
        })
      : route.continue(),
  );
  await p.locator(".card-slot").first().locator(".quick").click();
  await p.locator(".toast-error").waitFor();
  await p.evaluate(() => window.scrollTo(0, document.documentElement.scrollHeight));
  await p.waitForFunction(
    () => window.scrollY + window.innerHeight >= document.documentElement.scrollHeight - 1,
    null,
    { timeout: 60_000 },
  );
  const quick = p.locator(".card-slot").last().locator(".quick");
  const free = await quick.evaluate((b) => {
    const r = b.getBoundingClientRect();
    const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
    const covered = [...document.querySelectorAll(".toast")].some((t) => {
      const q = t.getBoundingClientRect();
      return q.left < r.right && q.right > r.left && q.top < r.bottom && q.bottom > r.top;
    });
    return { pressable: !!hit && b.contains(hit), covered };
  });
  assert.deepEqual(free, { pressable: true, covered: false });
  await p.unrouteAll();
  await context.close();
});
