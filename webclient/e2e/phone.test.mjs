// The client on a phone: 390×844 with touch, as an operator holds it at the
// desk. Every control of every page, settings tab and the dialogs of a shift
// is at least 44×44 pixels under the finger; the navigation says its pages in
// words; the board begins near the top; the sale's total and its "پرداخت"
// stay in view with a long cart; and a dialog does not open the phone's
// keyboard by putting the focus in a text box. With a mouse at 1366×768 the
// start dialog still puts the focus in the customer box.
//   VT_EXE=build/vyratolme node --test webclient/e2e/phone.test.mjs
// (VT_SHOTS=folder keeps screenshots of every page, tab and dialog at 390×844)
import { test } from "node:test";
import assert from "node:assert/strict";

import { call, goto, kPages, kSettingsTabs, openPage, settled, shopRun, shot, until } from "./helpers.mjs";

const run = shopRun();
const errors = run.errors;
const kTouch = { hasTouch: true, isMobile: true };
const phone = () => openPage(run.browser, errors, 390, 844, kTouch);

// The controls a finger presses on what is on screen (only the newest dialog
// when one is open: the overlay covers the rest), each smaller than 44×44. A
// box hidden from sight inside its label (a switch, a radio tile) is pressed
// through the label, so the label is what is measured.
function smallTargets(p) {
  return p.evaluate(() => {
    const layers = document.querySelectorAll('[role="dialog"]');
    const root = layers.length ? layers[layers.length - 1] : document;
    const selector =
      'button, a[href], input:not([type="hidden"]), select, textarea, [role="button"], [role="tab"], [role="radio"], [role="switch"], [role="checkbox"]';
    const out = [];
    for (const el of root.querySelectorAll(selector)) {
      if (!el.getClientRects().length || getComputedStyle(el).visibility === "hidden") continue;
      let r = el.getBoundingClientRect();
      const label = el.closest("label");
      if (
        label &&
        el.matches("input") &&
        (el.type === "checkbox" || el.type === "radio" || r.width < 2 || r.height < 2)
      )
        r = label.getBoundingClientRect();
      if (r.width >= 43.5 && r.height >= 43.5) continue;
      const name = (
        el.getAttribute("aria-label") ||
        el.getAttribute("title") ||
        el.textContent ||
        el.getAttribute("placeholder") ||
        ""
      )
        .trim()
        .slice(0, 24);
      out.push(
        `${el.tagName.toLowerCase()}.${String(el.className).split(" ")[0]} «${name}» ${Math.round(r.width)}×${Math.round(r.height)}`,
      );
    }
    return [...new Set(out)];
  });
}

// What is too small, each line prefixed with where.
async function measure(p, where, into) {
  await settled(p);
  for (const line of await smallTargets(p)) into.push(where + ": " + line);
}

// The page as the phone shows it, a screen at a time down to its end (at
// most four): a full-page screenshot resizes the emulated screen, and with it
// loses the touch screen's coarse pointer for the rest of the page's life.
async function screens(p, name) {
  const tall = await p.evaluate(() => document.documentElement.scrollHeight);
  for (let i = 0; i < Math.min(4, Math.ceil(tall / 844)); i++) {
    await p.evaluate((y) => scrollTo(0, y), i * 844);
    await shot(p, `${name}-${i + 1}`);
  }
  await p.evaluate(() => scrollTo(0, 0));
}

// The dialog or drawer of `name` opened by `open` (on a page that stands
// still, so that a press lands where it is aimed), measured and drawn, then
// closed by Escape.
async function dialog(p, name, open, into) {
  await settled(p);
  await open();
  const box = p.getByRole("dialog", { name, exact: true });
  await box.waitFor();
  const where = String(name)
    .replace(/[^\p{L}\p{N} ]/gu, "")
    .trim();
  await measure(p, where, into);
  await shot(p, "dialog-" + where.replace(/ /g, "-"));
  await p.keyboard.press("Escape");
  await box.waitFor({ state: "detached" });
}

// A customer, twelve goods, a free station and a play begun an hour ago on
// another, so that every page and dialog has its controls to show.
let shop;
async function buildShop(p) {
  if (shop) return shop;
  const tariff = (
    await call(p, "POST", "/api/tariffs", {
      name: "تلفن",
      plans: [
        { id: "a", label: "۱ دسته", price: 60000 },
        { id: "b", label: "۲ دسته", price: 90000 },
      ],
    })
  ).tariff;
  const station = async (name) =>
    (await call(p, "POST", "/api/stations", { name, kind: "ps5", tariff_id: tariff.id })).station;
  const free = await station("پلی آزاد");
  const busy = await station("پلی روشن");
  const category = (await call(p, "POST", "/api/categories", { name: "خوراکی تلفن", icon: "🍫" })).category;
  const goods = [];
  for (let i = 1; i <= 12; i++) {
    const product = (
      await call(p, "POST", "/api/products", {
        name: "کالای " + i,
        code: String(7100 + i),
        category_id: category.id,
        kind: "goods",
        price: 10000 * i,
        track_stock: false,
      })
    ).product;
    goods.push(product);
  }
  const customer = (
    await call(p, "POST", "/api/customers", { phone: "09120007777", name: "نگار", discount_percent: 0 })
  ).customer;
  const now = (await call(p, "GET", "/api/state")).server_time;
  await call(p, "POST", "/api/sessions", {
    station_id: busy.id,
    plan_id: "a",
    customer_id: customer.id,
    started_at: now - 3600e3,
  });
  await call(p, "POST", "/api/sales", {
    items: [{ name: "چای", unit_price: 30000, qty: 1 }],
    customer_id: customer.id,
    payments: [],
  });
  shop = { free, busy, goods, customer };
  return shop;
}

const card = (p, station) => p.locator(`.station-card[data-station="${station.id}"]`);

test("at 390×844 with touch every control of the pages, tabs and dialogs is at least 44×44", async () => {
  const p = await phone();
  await goto(p, run.program.base, "#/stations");
  const s = await buildShop(p);
  // The shop's new tariff and goods are read at load.
  await p.reload();
  await p.locator(".sidebar").waitFor();
  assert.equal(await p.evaluate(() => matchMedia("(pointer: coarse)").matches), true, "a touch screen's pointer");
  const found = [];
  for (const page of kPages) {
    await goto(p, run.program.base, "#/" + page);
    await measure(p, page, found);
    await screens(p, "page-" + page);
  }
  await goto(p, run.program.base, "#/reports");
  for (const tab of ["ایستگاه‌ها و ساعات", "بوفه و خدمات", "مشتریان", "خلاصه مالی"]) {
    await p.getByRole("tab", { name: tab, exact: true }).tap();
    await p.getByRole("tab", { name: tab, exact: true, selected: true }).waitFor();
    await measure(p, "reports › " + tab, found);
  }
  for (const tab of kSettingsTabs) {
    await goto(p, run.program.base, "#/settings/" + tab);
    await measure(p, "settings/" + tab, found);
    await screens(p, "settings-" + tab);
  }

  // The navigation's menu, the board's start dialog, a play's drawer and its
  // checkout in both styles, the sale's checkout and a station's editor.
  await goto(p, run.program.base, "#/stations");
  await dialog(p, "شروع بازی", () => card(p, s.free).tap(), found);
  await card(p, s.busy).locator(".played").waitFor();
  await dialog(p, s.busy.name, () => card(p, s.busy).tap(), found);
  // The checkout in quick style, then switched to split rows with a
  // discount in percent.
  for (const split of [false, true]) {
    await card(p, s.busy).tap();
    await p.getByRole("dialog", { name: s.busy.name }).waitFor();
    await dialog(
      p,
      "تسویه حساب " + s.busy.name,
      async () => {
        await p.getByRole("button", { name: "تسویه حساب و پایان بازی" }).tap();
        await p.locator('[role="dialog"] .method-cash:enabled').waitFor();
        if (!split) return;
        await p.getByRole("button", { name: "پرداخت ترکیبی" }).tap();
        await p.locator(".checkout .split-row input").first().waitFor();
        await p.locator(".discount-row").getByRole("tab", { name: "درصد" }).tap();
      },
      found,
    );
  }
  await goto(p, run.program.base, "#/sale");
  await p.locator(`.product-tile[data-product="${s.goods[0].id}"]`).tap();
  await dialog(
    p,
    "پرداخت فروش بوفه",
    () => p.locator(".cart-foot").getByRole("button", { name: "پرداخت" }).tap(),
    found,
  );
  await p.locator(".sale-cart").getByRole("button", { name: "پاک کردن سبد" }).tap();
  await goto(p, run.program.base, "#/settings/stations");
  await dialog(p, "ایستگاه جدید", () => p.getByRole("button", { name: "ایستگاه جدید" }).tap(), found);
  await dialog(
    p,
    "ویرایش ایستگاه",
    () =>
      p
        .getByRole("button", { name: /^ویرایش/ })
        .first()
        .tap(),
    found,
  );
  await goto(p, run.program.base, "#/settings/tariffs");
  await dialog(p, "تعرفه جدید", () => p.getByRole("button", { name: "تعرفه جدید" }).tap(), found);
  await goto(p, run.program.base, "#/customers");
  await dialog(p, "مشتری جدید", () => p.getByRole("button", { name: "مشتری جدید" }).first().tap(), found);
  await goto(p, run.program.base, "#/inventory");
  await dialog(p, "تعریف کالا / خدمت جدید", () => p.getByRole("button", { name: "کالای جدید" }).first().tap(), found);
  await dialog(
    p,
    /^خرید \/ ورود کالا: /,
    () =>
      p
        .getByRole("button", { name: /^خرید \/ ورود کالا/ })
        .first()
        .tap(),
    found,
  );
  assert.deepEqual(found, [], "every control at least 44×44");
});

test("at 390×844 the navigation says its pages in words and the board begins near the top", async () => {
  const p = await phone();
  await goto(p, run.program.base, "#/stations");
  const s = await buildShop(p);
  await card(p, s.free).waitFor();
  await settled(p);
  await shot(p, "board");
  const nav = p.getByRole("navigation", { name: "بخش‌های برنامه" });
  // Each item on screen shows its word, not an icon alone whose title a
  // finger never brings up.
  const items = await nav.locator("button:visible").evaluateAll((els) =>
    els.map((el) => {
      const r = el.getBoundingClientRect();
      const words = [...el.querySelectorAll("span")].filter((sp) => sp.getClientRects().length && sp.offsetWidth > 0);
      return {
        text: words.map((w) => w.textContent.trim()).join(" "),
        inView: r.top >= 0 && r.bottom <= innerHeight && r.left >= 0 && r.right <= innerWidth,
      };
    }),
  );
  assert.ok(items.length >= 4, "the navigation's items on screen: " + JSON.stringify(items));
  for (const item of items) assert.ok(item.text && item.inView, "a word on screen: " + JSON.stringify(item));
  assert.ok(
    items.some((i) => i.text.includes("میزها")),
    "the page on screen is among them",
  );
  // The open bill's count, on a page in the menu, is a sign on the menu's button.
  assert.ok(await nav.locator(".nav-all .badge").isVisible(), "a sign of the open bill on the menu's button");
  // The menu has every page by its word.
  await nav.getByRole("button", { name: "همهٔ بخش‌ها" }).tap();
  const menu = p.getByRole("dialog", { name: "همهٔ بخش‌ها" });
  for (const label of ["میزها", "فروش بوفه", "فاکتورها", "انبار بوفه", "پایان روز", "گزارشات", "جام‌ها", "تنظیمات"])
    assert.ok(await menu.getByRole("button", { name: label }).isVisible(), label + " in the menu");
  await shot(p, "menu");
  const small = [];
  await measure(p, "menu", small);
  assert.deepEqual(small, [], "the menu's items at least 44×44");
  await menu.getByRole("button", { name: "انبار بوفه" }).tap();
  await p.locator(".bk-page, .inventory, main h1, main h2").first().waitFor();
  assert.match(await p.evaluate(() => location.hash), /^#\/inventory/, "the menu's page is opened");
  assert.equal(await menu.count(), 0, "and the menu closed");

  await goto(p, run.program.base, "#/stations");
  const top = await p
    .locator(".station-card")
    .first()
    .evaluate((el) => el.getBoundingClientRect().top);
  assert.ok(top < 330, `the board's first card at y ${Math.round(top)}`);
});

test("at 390×844 the sale shows its goods in two columns and keeps the total and «پرداخت» in view with twelve goods in the cart", async () => {
  const p = await phone();
  await goto(p, run.program.base, "#/sale");
  const s = await buildShop(p);
  await p.reload();
  await p.locator(".product-tile").first().waitFor();
  const tops = await p
    .locator(".product-tile")
    .evaluateAll((els) => els.slice(0, 2).map((el) => Math.round(el.getBoundingClientRect().top)));
  assert.equal(tops[0], tops[1], "the first two goods side by side");
  for (const product of s.goods) {
    const tile = p.locator(`.product-tile[data-product="${product.id}"]`);
    await tile.scrollIntoViewIfNeeded();
    await tile.tap();
  }
  await until(
    () => p.locator(".sale-cart .item-line").count(),
    (n) => n === 12,
  );
  await settled(p);
  // The total and its button on screen and not under anything, wherever the
  // page is scrolled to.
  const seen = () =>
    p.evaluate(() => {
      const on = (el) => {
        const r = el.getBoundingClientRect();
        const x = r.left + r.width / 2;
        const y = r.top + r.height / 2;
        const hit = y >= 0 && y <= innerHeight ? document.elementFromPoint(x, y) : null;
        return r.top >= 0 && r.bottom <= innerHeight && !!hit && el.contains(hit);
      };
      const foot = document.querySelector(".cart-foot");
      const pay = [...foot.querySelectorAll("button")].find((b) => b.textContent.trim() === "پرداخت");
      return { total: on(foot.querySelector(".amount-box strong")), pay: on(pay) };
    });
  const scrolls = [0, 0.5, 1];
  for (const at of scrolls) {
    await p.evaluate((at) => scrollTo(0, at * (document.documentElement.scrollHeight - innerHeight)), at);
    await settled(p);
    await shot(p, "sale-twelve-" + at * 100);
    assert.deepEqual(await seen(), { total: true, pay: true }, `scrolled to ${at * 100}%`);
  }
  await p.locator(".sale-cart").getByRole("button", { name: "پاک کردن سبد" }).tap();
});

// On a touch screen the start dialog's focus is in it, on no text box (the
// phone's keyboard would cover the plans); with a mouse it is in the
// customer box, ready for a phone number typed at the desk.
test("the start dialog's first focus: no text box on touch, the customer box with a mouse", async () => {
  for (const [width, height, options, picker] of [
    [390, 844, kTouch, false],
    [1366, 768, {}, true],
  ]) {
    const p = await openPage(run.browser, errors, width, height, options);
    await goto(p, run.program.base, "#/stations");
    const s = await buildShop(p);
    await card(p, s.free).waitFor();
    await (options.hasTouch ? card(p, s.free).tap() : card(p, s.free).click());
    const box = p.getByRole("dialog", { name: "شروع بازی" });
    await box.waitFor();
    const focus = await until(
      () =>
        p.evaluate(() => {
          const el = document.activeElement;
          return {
            inDialog: !!el?.closest('[role="dialog"]'),
            text: !!el?.matches("textarea, input:not([type=checkbox]):not([type=radio]):not([type=button])"),
            picker: !!el?.matches(".customer-picker input"),
          };
        }),
      (f) => f.inDialog,
    );
    assert.deepEqual(focus, { inDialog: true, text: picker, picker }, `${width}×${height}`);
    await p.keyboard.press("Escape");
    await p.context().close();
  }
});
