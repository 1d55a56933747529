// The client's faults found by use, each driven as a shop's owner or
// operator meets it, on the test workspace of a fresh data folder (and the
// setup wizard on a work workspace of its own): a station switched off stays
// in the settings, two windows saving the same settings, a dirty tab left
// every way, numbers typed in Arabic-Indic digits, duplicate station names
// in the wizard, every toggle by keyboard, Enter on a row, Tab to a
// scrolling dialog's foot, a double click on a button that asks first, and
// no text box wider than its field on any page at either size.
//   VT_EXE=build/vyratolme node --test --test-concurrency=1 webclient/e2e/use.test.mjs
import { test } from "node:test";
import assert from "node:assert/strict";

import {
  call,
  fa,
  goto,
  kPages,
  kSettingsTabs,
  kSizes,
  openPage,
  overflowOf,
  shopRun,
  shot,
  startShop,
  toast,
  wideBoxes,
} from "./helpers.mjs";

const run = shopRun();
const errors = run.errors;

const dialogNamed = (p, name) => p.getByRole("dialog", { name });
const tab = (p, label) => p.locator(".settings-tabs").getByRole("tab", { name: label, exact: true });
const row = (p, label) =>
  p.locator(".set-row").filter({ has: p.locator(".set-label > span", { hasText: new RegExp("^" + label + "$") }) });

test("a station switched off stays in the list with its badge, in its tariff's count, and in the reorder", async () => {
  const p = await openPage(run.browser, errors);
  await goto(p, run.program.base, "#/settings/stations");
  const boot = await call(p, "GET", "/api/bootstrap");
  const tariff = (
    await call(p, "POST", "/api/tariffs", { name: "تعرفه خاموش", plans: [{ id: "a", label: "۱ دسته", price: 50000 }] })
  ).tariff;
  const off = (await call(p, "POST", "/api/stations", { name: "PS5 خاموش", kind: "ps5", tariff_id: tariff.id }))
    .station;
  await p.reload();
  const line = p.locator(`.station-row[data-station="${off.id}"]`);
  await line.getByRole("button", { name: "ویرایش" }).click();
  const editor = dialogNamed(p, "ویرایش ایستگاه");
  await editor.locator(".toggle").click();
  await editor.getByText("غیرفعال", { exact: true }).waitFor();
  await editor.getByRole("button", { name: "ذخیره" }).click();
  await toast(p, "ایستگاه ویرایش شد");
  await editor.waitFor({ state: "detached" });
  assert.equal((await call(p, "GET", "/api/bootstrap")).stations.find((s) => s.id === off.id).active, false);
  await line.locator(".chip", { hasText: "غیرفعال" }).waitFor({ timeout: 3000 });
  await shot(p, "use-station-off-1366");

  // It can be switched on again from its row.
  assert.equal(await line.getByRole("button", { name: "ویرایش" }).count(), 1);

  // The tariff it alone uses counts it, and refuses its delete on the spot.
  await tab(p, "تعرفه‌ها").click();
  const card = p.locator(`.tariff-card[data-tariff="${tariff.id}"]`);
  await card.locator(".chip", { hasText: "۱ ایستگاه" }).waitFor({ timeout: 3000 });
  await card.getByRole("button", { name: "حذف" }).click();
  await p.locator(".toast-error", { hasText: "این تعرفه به ۱ ایستگاه اختصاص دارد" }).waitFor();
  assert.equal(await dialogNamed(p, "حذف تعرفه").count(), 0, "no question before the refusal");

  // A move sends every station of the shop, the switched-off one among them.
  await tab(p, "ایستگاه‌ها").click();
  const sent = p.waitForRequest((r) => r.url().endsWith("/api/stations/reorder"));
  await p.locator(".station-row").first().getByRole("button", { name: "پایین" }).click();
  const ids = JSON.parse((await sent).postData()).ids;
  assert.equal(ids.length, boot.stations.length + 1);
  assert.ok(ids.includes(off.id));
  await p.waitForLoadState("networkidle");
  const sorts = (await call(p, "GET", "/api/bootstrap")).stations.map((s) => s.sort);
  assert.equal(new Set(sorts).size, sorts.length, "no two stations share a place");
  await p.context().close();
});

test("two windows saving the same settings keep each other's changes, and ask before overwriting the same one", async () => {
  const a = await openPage(run.browser, errors);
  const b = await openPage(run.browser, errors);
  await goto(a, run.program.base, "#/settings/general");
  await goto(b, run.program.base, "#/settings/general");
  await row(a, "نام گیم‌نت").locator("input").fill("گیم‌نت پنجره اول");
  await a.getByRole("button", { name: "ذخیره تغییرات" }).click();
  await toast(a, "تنظیمات ذخیره شد ✔");
  await row(b, "تلفن").locator("input").fill("021-5555");
  await b.getByRole("button", { name: "ذخیره تغییرات" }).click();
  await toast(b, "تنظیمات ذخیره شد ✔");
  let general = (await call(b, "GET", "/api/settings")).general;
  assert.deepEqual([general.shop_name, general.phone], ["گیم‌نت پنجره اول", "021-5555"]);

  // The same key changed in both: the second window asks first.
  await row(a, "آدرس").locator("input").fill("خیابان اول");
  await a.getByRole("button", { name: "ذخیره تغییرات" }).click();
  await toast(a, "تنظیمات ذخیره شد ✔");
  await row(b, "آدرس").locator("input").fill("خیابان دوم");
  await b.getByRole("button", { name: "ذخیره تغییرات" }).click();
  const ask = dialogNamed(b, "تغییر در جای دیگر");
  await ask.waitFor();
  await shot(b, "use-two-windows-1366");
  await ask.getByRole("button", { name: "انصراف" }).click();
  general = (await call(b, "GET", "/api/settings")).general;
  assert.equal(general.address, "خیابان اول", "kept when not confirmed");
  await b.getByRole("button", { name: "ذخیره تغییرات" }).click();
  await dialogNamed(b, "تغییر در جای دیگر").getByRole("button", { name: "جایگزین کن" }).click();
  await toast(b, "تنظیمات ذخیره شد ✔");
  general = (await call(b, "GET", "/api/settings")).general;
  assert.deepEqual([general.shop_name, general.phone, general.address], ["گیم‌نت پنجره اول", "021-5555", "خیابان دوم"]);
  await a.context().close();
  await b.context().close();
});

test("a dirty settings tab asks before the sidebar, the browser's Back and a reload take it away", async () => {
  const p = await openPage(run.browser, errors);
  await goto(p, run.program.base, "#/stations");
  await p.locator(".sidebar").getByRole("button", { name: "تنظیمات" }).click();
  await p.locator(".settings-tabs .tab.active").waitFor();
  const name = row(p, "نام گیم‌نت").locator("input");
  await name.click();
  await p.keyboard.type(" تغییر");
  const typed = await name.inputValue();
  await p.locator(".unsaved").waitFor();

  // The sidebar.
  await p.locator(".sidebar").getByRole("button", { name: "میزها" }).click();
  const ask = dialogNamed(p, "تغییرات ذخیره نشده");
  await ask.waitFor({ timeout: 3000 });
  await ask.getByRole("button", { name: "انصراف" }).click();
  assert.match(p.url(), /#\/settings/);
  assert.equal(await name.inputValue(), typed);

  // The browser's Back.
  await p.goBack();
  await dialogNamed(p, "تغییرات ذخیره نشده").waitFor({ timeout: 60_000 });
  await shot(p, "use-leave-back-1366");
  await dialogNamed(p, "تغییرات ذخیره نشده").getByRole("button", { name: "انصراف" }).click();
  assert.match(p.url(), /#\/settings/);
  assert.equal(await name.inputValue(), typed);

  // A reload: the browser's own question.
  const asked = new Promise((resolve) => p.once("dialog", (d) => (resolve(d.type()), void d.dismiss())));
  // A reload turned down never ends: the question is what is waited for.
  void p.reload({ timeout: 60_000 }).catch(() => undefined);
  assert.equal(await Promise.race([asked, new Promise((r) => setTimeout(() => r("none"), 60_000))]), "beforeunload");
  assert.equal(await name.inputValue(), typed);

  // Leaving on purpose goes, and the stored name stands.
  await p.locator(".sidebar").getByRole("button", { name: "میزها" }).click();
  await dialogNamed(p, "تغییرات ذخیره نشده").getByRole("button", { name: "خروج بدون ذخیره" }).click();
  await p.waitForFunction(() => location.hash === "#/stations");
  await p.locator(".station-grid").waitFor();
  await p.context().close();
});

test("Arabic-Indic digits count in the bulk add and in the bill search", async () => {
  const p = await openPage(run.browser, errors);
  await goto(p, run.program.base, "#/settings/stations");
  await p.getByRole("button", { name: "افزودن چند ایستگاه یکجا" }).click();
  const bulk = dialogNamed(p, "افزودن چند ایستگاه یکجا");
  await bulk.getByLabel("تعداد (حداکثر ۵۰)").fill("٣");
  await bulk.getByLabel("شماره شروع").fill("٧");
  const chips = await bulk.locator(".bulk-preview .chip").allTextContents();
  assert.deepEqual(chips, ["PS5 ۷", "PS5 ۸", "PS5 ۹"]);
  await bulk.getByRole("button", { name: "ساخت ۳ ایستگاه" }).waitFor();
  await p.keyboard.press("Escape");

  // Bills up to #4 at least, then "۴" in Persian and in Arabic-Indic digits.
  for (let i = 0; i < 4; i++)
    await call(p, "POST", "/api/sales", {
      items: [{ name: "چای", unit_price: 10000, qty: 1 }],
      payments: [{ method_id: "cash", amount: 10000 }],
    });
  await goto(p, run.program.base, "#/bills");
  for (const typed of ["۴", "٤"]) {
    // The cleared box's own list answered first: typed within the search's
    // pause after the clearing, the next number would be no change at all.
    const cleared =
      (await p.locator(".bk-search input").inputValue()) === ""
        ? null
        : p.waitForResponse(
            (r) => new URL(r.url()).pathname === "/api/bills" && new URL(r.url()).searchParams.get("q") === null,
          );
    await p.locator(".bk-search input").fill("");
    await cleared;
    await p.waitForLoadState("networkidle");
    const answered = p.waitForResponse(
      (r) => new URL(r.url()).pathname === "/api/bills" && new URL(r.url()).searchParams.get("q") !== null,
    );
    await p.locator(".bk-search input").fill(typed);
    const q = new URL((await answered).url()).searchParams.get("q");
    assert.equal(q, "4", "sent in ASCII digits");
    await p
      .locator('.bk-table tbody tr[data-bill] td[data-label="شماره"]', { hasText: "#۴" })
      .first()
      .waitFor({ timeout: 60_000 });
  }
  await p.context().close();
});

test("the wizard refuses duplicate station names on step 5 with the server's words", async () => {
  const work = await startShop("work");
  try {
    await work.call("PUT", "/api/setup", {
      step: 4,
      shop: "گیم‌نت آزمون",
      admin: "مدیر",
      currency: "تومان",
      warehouses: [],
      categories: [],
      products: [],
      tariffs: [
        {
          name: "PS5",
          color: "#00e5ff",
          plans: [{ label: "یک دسته", price: 80000 }],
          special: { enabled: false, windows: [] },
        },
      ],
      stations: [
        { name: "PS5 ۱", kind: "ps5", tariff: 0 },
        { name: "PS5 ۱ ", kind: "ps5", tariff: 0 },
      ],
    });
    const p = await openPage(run.browser, errors, 390, 844);
    await p.goto(work.base);
    await p.locator(".setup-title", { hasText: "میزها" }).waitFor();
    await p.getByRole("button", { name: "ذخیره و مرحلهٔ بعد" }).click();
    await p.locator(".callout-danger", { hasText: "نام میزها باید مشخص و غیرتکراری باشد" }).waitFor({ timeout: 3000 });
    assert.equal(await p.locator(".setup-title", { hasText: "میزها" }).count(), 1, "still on step 5");
    await shot(p, "use-wizard-duplicates-390");

    // An 80-character shop name on the review stays within the phone's width.
    await work.call("PUT", "/api/setup", {
      step: 5,
      shop: "گیم‌نت".repeat(16),
      admin: "مدیر",
      currency: "تومان",
      warehouses: [],
      categories: [],
      products: [],
      tariffs: [],
      stations: [],
    });
    await p.reload();
    await p.locator(".setup-title", { hasText: "مرور" }).waitFor();
    assert.deepEqual(await overflowOf(p), [], "the review fits at 390");
    await shot(p, "use-wizard-review-390");
    await p.context().close();
  } finally {
    await work.stop();
  }
});

// Tab from the top of the page or dialog until every toggle was reached;
// then Space turns the last one reached.
async function togglesByKeyboard(p, scope, where) {
  const boxes = p.locator(scope + " .toggle input");
  const count = await boxes.count();
  assert.ok(count > 0, where + ": toggles shown");
  const reached = new Set();
  for (let i = 0; i < 120 && reached.size < count; i++) {
    await p.keyboard.press("Tab");
    const at = await p.evaluate((scope) => {
      const el = document.activeElement;
      if (!el?.matches(".toggle input")) return -1;
      return [...document.querySelectorAll(scope + " .toggle input")].indexOf(el);
    }, scope);
    if (at >= 0) reached.add(at);
  }
  assert.equal(reached.size, count, `${where}: every toggle is reached by Tab (${[...reached].join(",")} of ${count})`);
  const before = await p.evaluate(() => document.activeElement.checked);
  await p.keyboard.press("Space");
  assert.equal(await p.evaluate(() => document.activeElement.checked), !before, where + ": Space turns it");
  // And back, so that nothing is left unsaved.
  await p.keyboard.press("Space");
  assert.equal(await p.evaluate(() => document.activeElement.checked), before);
}

test("every toggle is reached by Tab and turned by Space", async () => {
  const p = await openPage(run.browser, errors);
  for (const id of ["general", "payment", "session", "backup"]) {
    await goto(p, run.program.base, "#/settings/" + id);
    await p.locator(".settings-tabs .tab.active").focus();
    await togglesByKeyboard(p, ".settings-body", "settings/" + id);
  }
  await goto(p, run.program.base, "#/settings/stations");
  await p.locator(".station-row").first().getByRole("button", { name: "ویرایش" }).click();
  await togglesByKeyboard(p, '[role="dialog"]', "the station editor");
  await p.keyboard.press("Escape");
  await goto(p, run.program.base, "#/settings/users");
  await p.getByRole("button", { name: "کاربر جدید" }).click();
  await togglesByKeyboard(p, '[role="dialog"]', "the user editor");
  await p.keyboard.press("Escape");
  await goto(p, run.program.base, "#/inventory");
  await p.getByRole("button", { name: "کالای جدید" }).click();
  await togglesByKeyboard(p, '[role="dialog"]', "the product editor");
  await shot(p, "use-toggle-focus-1366");
  await p.keyboard.press("Escape");
  await goto(p, run.program.base, "#/settings/tariffs");
  await p.getByRole("button", { name: "تعرفه جدید" }).click();
  await togglesByKeyboard(p, '[role="dialog"]', "the tariff editor");
  await p.context().close();
});

test("Enter on a bill's or a customer's row opens its dialog and leaves it open", async () => {
  const p = await openPage(run.browser, errors);
  await goto(p, run.program.base, "#/bills");
  await call(p, "POST", "/api/sales", {
    items: [{ name: "چای", unit_price: 10000, qty: 1 }],
    payments: [{ method_id: "cash", amount: 10000 }],
  });
  await p.reload();
  await p.locator(".bk-table tbody tr[data-bill]").first().focus();
  await p.keyboard.press("Enter");
  const bill = dialogNamed(p, "جزئیات فاکتور");
  await bill.waitFor();
  await p.waitForTimeout(400);
  assert.equal(await bill.count(), 1, "the bill stays open");
  await p.keyboard.press("Escape");

  await call(p, "POST", "/api/customers", { phone: "09121110000", name: "مشتری کلید" });
  await goto(p, run.program.base, "#/customers");
  await p.locator(".bk-table tbody tr[data-customer]").first().focus();
  await p.keyboard.press("Enter");
  await p.locator(".bk-panel").waitFor();
  await p.waitForTimeout(400);
  assert.equal(await p.locator(".bk-panel").count(), 1, "the customer stays open");
  await p.context().close();
});

test("Tab reaches the foot of a dialog whose body scrolls", async () => {
  const p = await openPage(run.browser, errors, 390, 844);
  await goto(p, run.program.base, "#/bills");
  const items = Array.from({ length: 9 }, (_, i) => ({ name: "کالای " + fa(i + 1), unit_price: 10000, qty: 1 }));
  const bill = (await call(p, "POST", "/api/sales", { items, payments: [] })).bill;
  await goto(p, run.program.base, "#/bills/" + bill.id);
  const box = dialogNamed(p, "جزئیات فاکتور");
  await box.locator(".bk-bill").waitFor();
  assert.ok(await box.locator(".modal-body").evaluate((b) => b.scrollHeight > b.clientHeight), "the body scrolls");
  const seen = new Set();
  for (let i = 0; i < 12; i++) {
    await p.keyboard.press("Tab");
    const f = await p.evaluate(() => ({
      inside: !!document.activeElement?.closest('[role="dialog"]'),
      foot: !!document.activeElement?.closest(".modal-foot"),
      text: document.activeElement?.textContent?.trim() ?? "",
    }));
    assert.ok(f.inside, `Tab ${i + 1} stays in the dialog`);
    if (f.foot) seen.add(f.text);
  }
  await shot(p, "use-dialog-foot-390");
  for (const text of ["چاپ", "ابطال فاکتور", "بستن"]) assert.ok(seen.has(text), `Tab reaches «${text}»`);
  assert.ok(
    [...seen].some((t) => t.startsWith("پرداخت مانده")),
    "Tab reaches «پرداخت مانده»",
  );
  await p.context().close();
});

test("a double click on a button that asks first leaves its question open", async () => {
  const p = await openPage(run.browser, errors);
  await goto(p, run.program.base, "#/settings/stations");
  const made = (
    await call(p, "POST", "/api/stations", {
      name: "دوبار کلیک",
      kind: "pc",
      tariff_id: (await call(p, "GET", "/api/bootstrap")).tariffs[0].id,
    })
  ).station;
  await p.reload();
  await p.locator(`.station-row[data-station="${made.id}"]`).getByRole("button", { name: "حذف" }).dblclick();
  const ask = dialogNamed(p, "حذف ایستگاه");
  await ask.waitFor();
  await p.waitForTimeout(300);
  assert.equal(await ask.count(), 1, "the question stays");
  await ask.getByRole("button", { name: "انصراف" }).click();
  await p.context().close();
});

test("no text box is wider than its field on any page or editor at either size", async () => {
  const found = [];
  for (const [width, height] of kSizes) {
    const p = await openPage(run.browser, errors, width, height);
    const look = async (where) => {
      for (const line of await wideBoxes(p)) found.push(`${where} ${width}: ${line}`);
    };
    for (const page of kPages) {
      await goto(p, run.program.base, "#/" + page);
      await look(page);
    }
    for (const id of kSettingsTabs) {
      await goto(p, run.program.base, "#/settings/" + id);
      await look("settings/" + id);
    }
    for (const [hash, button, where] of [
      ["#/expenses", null, "expenses form"],
      ["#/inventory", "کالای جدید", "product editor"],
      ["#/inventory", "دسته‌بندی‌ها", "categories"],
      ["#/settings/stations", "ایستگاه جدید", "station editor"],
      ["#/settings/stations", "افزودن چند ایستگاه یکجا", "bulk add"],
      ["#/settings/tariffs", "تعرفه جدید", "tariff editor"],
      ["#/settings/users", "کاربر جدید", "user editor"],
      ["#/customers", "مشتری جدید", "customer editor"],
    ]) {
      await goto(p, run.program.base, hash);
      if (button) {
        await p.getByRole("button", { name: button, exact: true }).first().click();
        await p.locator('[role="dialog"]').waitFor();
      }
      await look(where);
      if (width === 390) await shot(p, "use-fit-" + where.replace(/ /g, "-") + "-390");
      if (button) await p.keyboard.press("Escape");
    }
    await p.context().close();
  }

  // The setup wizard's steps, on a work workspace of its own.
  const work = await startShop("work");
  try {
    for (const [width, height] of kSizes) {
      const p = await openPage(run.browser, errors, width, height);
      for (let step = 0; step < 6; step++) {
        await work.call("PUT", "/api/setup", {
          step,
          shop: "گیم‌نت آزمون",
          admin: "مدیر",
          currency: "تومان",
          warehouses: ["انبار"],
          categories: ["نوشیدنی"],
          products: [
            {
              name: "آب",
              code: "1",
              category: "نوشیدنی",
              warehouse: "انبار",
              price: 10000,
              cost: 5000,
              stock: 10,
              kind: "goods",
            },
          ],
          tariffs: [
            {
              name: "PS5",
              color: "#00e5ff",
              plans: [{ label: "یک دسته", price: 80000 }],
              special: { enabled: false, windows: [] },
            },
          ],
          stations: [{ name: "PS5 ۱", kind: "ps5", tariff: 0 }],
        });
        await p.goto(work.base);
        await p.locator(".setup-title").waitFor();
        for (const line of await wideBoxes(p)) found.push(`setup step ${step + 1} ${width}: ${line}`);
      }
      await p.context().close();
    }
  } finally {
    await work.stop();
  }

  assert.deepEqual(found, [], "boxes wider than their fields");
});

test("long names wrap: a user's name is held to its bound and the users page stays within the phone", async () => {
  const p = await openPage(run.browser, errors, 390, 844);
  await goto(p, run.program.base, "#/settings/users");
  await p.getByRole("button", { name: "کاربر جدید" }).click();
  const editor = dialogNamed(p, "کاربر جدید");
  await editor.getByPlaceholder("مثلاً علی (شیفت شب)").fill("ن".repeat(300));
  assert.equal(
    (await editor.getByPlaceholder("مثلاً علی (شیفت شب)").inputValue()).length,
    60,
    "held to the server's 60",
  );
  await editor.getByPlaceholder("••••").fill("4321");
  await editor.getByRole("button", { name: "افزودن کاربر" }).click();
  await toast(p, "کاربر اضافه شد");
  await p.locator(".user-card", { hasText: "ن".repeat(60) }).waitFor();
  assert.deepEqual(await overflowOf(p), [], "the users page fits at 390");
  await shot(p, "use-long-user-390");
  await p.context().close();
});

test("the customers' debt sort with nobody owing says so; the default method shown is the one payments fall back to", async () => {
  const p = await openPage(run.browser, errors);
  await goto(p, run.program.base, "#/customers");
  await p.locator(".bk-filters").getByRole("tab", { name: "بدهکار" }).click();
  await p.locator(".empty h2", { hasText: "مشتری بدهکاری پیدا نشد" }).waitFor({ timeout: 3000 });
  assert.equal(await p.getByRole("button", { name: "ثبت مشتری جدید" }).count(), 0);

  // The default (cash, the first method) switched off in the draft.
  await goto(p, run.program.base, "#/settings/payment");
  const methods = (await call(p, "GET", "/api/settings")).payment.methods;
  assert.equal(methods[0].id, "cash");
  const cash = p.locator(".method-row").nth(0);
  await cash.locator(".toggle").click();
  const first = methods.findIndex((m) => m.enabled && m.id !== "cash");
  const select = row(p, "روش پیش‌فرض").locator("select");
  assert.equal(await select.inputValue(), methods[first].id, "the select shows the fallback");
  assert.equal(await cash.locator(".badge").count(), 0, "no default badge on the disabled method");
  await p.locator(".method-row").nth(first).locator(".badge", { hasText: "پیش‌فرض" }).waitFor();
  await p.getByRole("button", { name: "بازگردانی" }).click();
  await p.context().close();
});

test("the update tab says a failed check checked nothing; the restore warns of the logout; today's played time is hours and minutes", async () => {
  const p = await openPage(run.browser, errors);
  // A check the server could not make.
  await goto(p, run.program.base, "#/settings/update");
  await p.route("**/api/update/check", (route) =>
    route.fulfill({
      status: 502,
      contentType: "application/json",
      body: JSON.stringify({ error: "سرور به‌روزرسانی در دسترس نیست" }),
    }),
  );
  await p.getByRole("button", { name: "بررسی به‌روزرسانی" }).click();
  await p.locator(".callout-danger", { hasText: "سرور به‌روزرسانی در دسترس نیست" }).waitFor();
  await p.unrouteAll();
  assert.equal(await p.getByText("آخرین نسخهٔ منتشرشده را دارید.").count(), 0);
  await p.getByText("وجود نسخهٔ تازه بررسی نشد").waitFor();

  await goto(p, run.program.base, "#/settings/backup");
  await p.getByRole("button", { name: "تهیه نسخه پشتیبان الان" }).click();
  await p.locator(".backup-table").getByRole("button", { name: "بازیابی" }).first().click();
  await dialogNamed(p, "بازیابی اطلاعات").getByText("همهٔ کاربران در همهٔ دستگاه‌ها از حساب خود خارج می‌شوند").waitFor();
  await p.keyboard.press("Escape");

  // A play of 4 hours 24 minutes settled today, which read "۴.۴ ساعت".
  const boot = await call(p, "GET", "/api/bootstrap");
  const station = (
    await call(p, "POST", "/api/stations", { name: "PS5 ساعت‌ها", kind: "ps5", tariff_id: boot.tariffs[0].id })
  ).station;
  const now = (await call(p, "GET", "/api/state")).server_time;
  const play = (
    await call(p, "POST", "/api/sessions", {
      station_id: station.id,
      plan_id: boot.tariffs[0].plans[0].id,
      started_at: now - 264 * 60e3,
    })
  ).session;
  const { quote } = await call(p, "GET", `/api/sessions/${play.id}/quote?end_at=${now}`);
  await call(p, "POST", `/api/sessions/${play.id}/checkout`, {
    end_at: now,
    manual_discount: 0,
    note: "",
    payments: [{ method_id: "cash", amount: quote.total }],
    credit: 0,
  });
  await goto(p, run.program.base, "#/today");
  const seconds = (await call(p, "GET", "/api/workday")).summary.played_seconds;
  assert.ok(seconds >= 264 * 60, "the play is in today's figures");
  const minutes = Math.floor(seconds / 60);
  const played = p.locator(".figure", { hasText: "تعداد بازی‌ها" }).locator(".figure-sub");
  assert.equal(
    (await played.textContent()).trim(),
    fa(Math.floor(minutes / 60)) + " ساعت" + (minutes % 60 ? " و " + fa(minutes % 60) + " دقیقه" : ""),
  );
  // No figure repeats the currency under its amount, and no line uses the dot that reads as a zero.
  for (const sub of await p.locator(".figure-sub").allTextContents()) assert.notEqual(sub.trim(), "تومان");
  assert.doesNotMatch(await p.locator(".bo-page").textContent(), /·/);
  await p.context().close();
});

// The figures of a text written in Persian digits and the thousands' comma.
const amountOf = (text) => Number(text.replace(/[۰-۹]/g, (d) => "۰۱۲۳۴۵۶۷۸۹".indexOf(d)).replace(/[^0-9]/g, ""));

test("today's running play counts up from poll to poll and never runs back", async () => {
  const p = await openPage(run.browser, errors);
  await goto(p, run.program.base, "#/stations");
  // A quote rounded up to a large step, a fast price and a short poll: the
  // rounded total with the rate laid over it fell back at each poll.
  const { billing, general } = await call(p, "GET", "/api/settings");
  await call(p, "PUT", "/api/settings", {
    billing: { amount_step: 50000, amount_mode: "up" },
    general: { poll_seconds: 2 },
  });
  const tariff = (
    await call(p, "POST", "/api/tariffs", { name: "تعرفه تند", plans: [{ id: "a", label: "تند", price: 3600000 }] })
  ).tariff;
  const station = (await call(p, "POST", "/api/stations", { name: "PC تند", kind: "pc", tariff_id: tariff.id }))
    .station;
  const now = (await call(p, "GET", "/api/state")).server_time;
  const play = (
    await call(p, "POST", "/api/sessions", { station_id: station.id, plan_id: "a", started_at: now - 600e3 })
  ).session;
  try {
    await goto(p, run.program.base, "#/today");
    const live = p.locator(`.play-row[data-play="${play.id}"] [data-live-total]`);
    await live.waitFor();
    const seen = [];
    for (let i = 0; i < 40; i++) {
      seen.push(amountOf(await live.textContent()));
      await p.waitForTimeout(200);
    }
    const back = seen.findIndex((v, i) => i > 0 && v < seen[i - 1]);
    assert.equal(back, -1, `the total ran back: ${seen.join(", ")}`);
    assert.ok(seen[seen.length - 1] > seen[0], `the total counted up: ${seen.join(", ")}`);
  } finally {
    await call(p, "POST", `/api/sessions/${play.id}/cancel`, {});
    await call(p, "PUT", "/api/settings", { billing, general: { poll_seconds: general.poll_seconds } });
    await p.context().close();
  }
});

test("an operator is not offered a customer's delete", async () => {
  const p = await openPage(run.browser, errors);
  await goto(p, run.program.base, "#/stations");
  const customer = (await call(p, "POST", "/api/customers", { phone: "09125550000", name: "بی‌بدهی" })).customer;
  const op = (
    await call(p, "POST", "/api/users", { name: "اپراتور آزمون", role: "operator", pin: "5678", active: true })
  ).user;
  const admin = (
    await call(p, "POST", "/api/users", { name: "مدیر آزمون دوم", role: "admin", pin: "8765", active: true })
  ).user;
  for (const u of (await call(p, "GET", "/api/users")).items)
    if (u.active && !u.has_pin)
      await call(p, "PUT", `/api/users/${u.id}`, { name: u.name, role: u.role, active: false });
  await call(p, "PUT", "/api/settings", { security: { require_login: true } });
  await call(p, "POST", "/api/auth/login", { user_id: op.id, pin: "5678" });
  await p.goto(run.program.base + "#/customers/" + customer.id);
  await p.reload();
  await p.locator(".bk-panel-foot").getByRole("button", { name: "ویرایش" }).waitFor();
  assert.equal(await p.getByRole("button", { name: "حذف مشتری" }).count(), 0);
  await call(p, "POST", "/api/auth/login", { user_id: admin.id, pin: "8765" });
  await p.reload();
  await p.getByRole("button", { name: "حذف مشتری" }).waitFor();
  await call(p, "PUT", "/api/settings", { security: { require_login: false } });
  await p.context().close();
});

test("a tournament dialog opens without the error the page showed before it", async () => {
  const p = await openPage(run.browser, errors);
  await goto(p, run.program.base, "#/tournaments");
  const cup = (
    await call(p, "POST", "/api/tournaments", {
      name: "جام خطا",
      game: "FC",
      rules: {
        format: "knockout",
        capacity: 4,
        team_size: 1,
        minutes: 20,
        rest_minutes: 0,
        fee: 0,
        win_points: 3,
        draw_points: 1,
      },
      request_id: "req-use-1",
    })
  ).cup;
  await goto(p, run.program.base, "#/tournaments/" + cup.id);
  await p.getByRole("tab", { name: "شرکت‌کننده‌ها" }).click();
  // A refused request: its text in the page's error bar.
  await p.route("**/api/tournaments/*/display", (route) =>
    route.fulfill({
      status: 503,
      contentType: "application/json",
      body: JSON.stringify({ error: "خطای آزمایشی جام" }),
    }),
  );
  await p.getByRole("button", { name: "خروجی عمومی" }).click();
  await p.locator(".cup-error", { hasText: "خطای آزمایشی جام" }).first().waitFor();
  await p.unrouteAll();
  await p.getByRole("button", { name: "ثبت و ویرایش شرکت‌کننده‌ها" }).click();
  const editor = p.locator('[role="dialog"]');
  await editor.waitFor();
  await p.waitForTimeout(200);
  assert.equal(await editor.locator(".cup-error").count(), 0, "the dialog shows no earlier error");
  await p.context().close();
});

test("each page has one h1 in the shell's main beside its nav; tab strips answer the arrow keys and name their panels", async () => {
  const p = await openPage(run.browser, errors);
  const found = [];
  for (const page of kPages) {
    await goto(p, run.program.base, "#/" + page);
    const marks = await p.evaluate(() => ({
      h1: document.querySelectorAll("h1").length,
      inMain: document.querySelectorAll("main h1").length,
      main: document.querySelectorAll("main").length,
      nav: document.querySelectorAll("nav").length,
    }));
    if (marks.h1 !== 1 || marks.inMain !== 1 || marks.main !== 1 || marks.nav !== 1)
      found.push(page + " " + JSON.stringify(marks));
  }
  assert.deepEqual(found, [], "one h1 in main, one main, one nav");

  // The page runs right to left: the left arrow goes to the next tab.
  const chosen = () =>
    p.evaluate(() => {
      const t = document.activeElement;
      const panel = document.getElementById(t?.getAttribute("aria-controls") ?? "");
      return {
        focused:
          t?.getAttribute("role") === "tab" && t.getAttribute("aria-selected") === "true" ? t.textContent.trim() : null,
        panel: panel?.getAttribute("role") === "tabpanel" && panel.getAttribute("aria-labelledby") === t.id,
        hash: location.hash,
      };
    });
  await goto(p, run.program.base, "#/settings/general");
  await tab(p, "عمومی").focus();
  const steps = [
    ["ArrowLeft", "ایستگاه‌ها", "#/settings/stations"],
    ["ArrowRight", "عمومی", "#/settings/general"],
    ["End", "سیستم", "#/settings/system"],
    ["Home", "به‌روزرسانی", "#/settings/update"],
    ["ArrowRight", "سیستم", "#/settings/system"],
  ];
  for (const [key, label, hash] of steps) {
    await p.keyboard.press(key);
    await p.waitForFunction((hash) => location.hash === hash, hash, { timeout: 3000 });
    await p.waitForFunction((label) => document.activeElement?.textContent.trim() === label, label, { timeout: 3000 });
    assert.deepEqual(await chosen(), { focused: label, panel: true, hash }, key);
  }
  await goto(p, run.program.base, "#/reports");
  await p.getByRole("tab", { name: "خلاصه مالی" }).focus();
  await p.keyboard.press("ArrowLeft");
  await p.waitForFunction(() => document.activeElement?.textContent.trim() === "ایستگاه‌ها و ساعات", null, {
    timeout: 3000,
  });
  await p.locator("#report-panel").waitFor();
  assert.equal((await chosen()).panel, true, "the reports' tab names its panel");
  await p.context().close();
});

// The lines an element's text is laid out on.
function linesOf(el) {
  const range = document.createRange();
  range.selectNodeContents(el);
  // A run of text in its own element may stand a pixel or two off its line's top.
  const tops = [...range.getClientRects()]
    .filter((r) => r.width > 0)
    .map((r) => r.top)
    .sort((a, b) => a - b);
  return tops.filter((t, i) => i === 0 || t - tops[i - 1] > 4).length;
}

test("small frictions: the phone's settings strip, a clean save bar, a backup's name, a discounted customer, the editors' rows in line, the daily sales' total", async () => {
  const p = await openPage(run.browser, errors, 390, 844);
  // The strip is one row that scrolls, with the chosen tab in it.
  await goto(p, run.program.base, "#/settings/system");
  const strip = await p.evaluate(() => {
    const box = document.querySelector(".settings-tabs .tabs").getBoundingClientRect();
    const tabs = [...document.querySelectorAll(".settings-tabs .tab")].map((t) => t.getBoundingClientRect());
    const on = document.querySelector(".settings-tabs .tab.active").getBoundingClientRect();
    return {
      rows: new Set(tabs.map((r) => Math.round(r.top))).size,
      shown: on.left >= box.left - 2 && on.right <= box.right + 2,
    };
  });
  assert.deepEqual(strip, { rows: 1, shown: true }, "one row, the chosen tab in view");

  // With nothing to save the bar stays at the end of the tab; an edit brings it into sight.
  await goto(p, run.program.base, "#/settings/general");
  const barTop = () =>
    p.locator(".settings-body > .save-bar").evaluate((b) => b.getBoundingClientRect().top < innerHeight);
  assert.equal(await barTop(), false, "a clean save bar is not held on screen");
  await row(p, "نام گیم‌نت").locator("input").fill("گیم‌نت تازه");
  await p.locator(".settings-body > .save-bar.dirty").waitFor();
  await p.evaluate(() => scrollTo(0, 0));
  assert.equal(await barTop(), true, "a dirty save bar stays in sight");
  await p.getByRole("button", { name: "بازگردانی" }).click();

  // A backup's name in a few lines, not a letter column.
  await call(p, "POST", "/api/backups", {});
  await goto(p, run.program.base, "#/settings/backup");
  await p.locator(".backup-table tbody tr").first().waitFor();
  const lines = await p.locator(".backup-table tbody tr td:nth-child(2)").first().evaluate(linesOf);
  assert.ok(lines <= 3, `a backup's name takes ${lines} lines`);
  await shot(p, "use-backups-390");

  // A discounted customer's name on one line with its badge.
  await call(p, "POST", "/api/customers", { phone: "09120000077", name: "سارا محمدی نژاد", discount_percent: 10 });
  await goto(p, run.program.base, "#/customers");
  const who = p.locator(".bk-table tr[data-customer]", { hasText: "سارا محمدی نژاد" }).locator(".bk-who");
  await who.waitFor();
  const name = await who.locator(":scope > *", { hasText: /^سارا محمدی نژاد$/ }).evaluate(linesOf);
  assert.equal(name, 1, `the name takes ${name} lines`);
  await who.scrollIntoViewIfNeeded();
  await shot(p, "use-discounted-390");

  // The categories' and the warehouses' rows, the add row and the head among
  // them, put each box under the same box of the row above, at both sizes.
  await call(p, "POST", "/api/warehouses", { name: "انبار آزمون" });
  await p.reload();
  const inLine = (rows) =>
    p.evaluate((rows) => {
      const boxes = [...document.querySelectorAll(rows)].map((r) =>
        [...r.querySelectorAll("input")].map((i) => i.getBoundingClientRect()),
      );
      const out = [];
      for (const row of boxes.slice(1))
        row.forEach((b, i) => {
          const a = boxes[0][i];
          if (Math.abs(a.left - b.left) > 1 || Math.abs(a.right - b.right) > 1)
            out.push(
              `box ${i + 1}: ${Math.round(b.left)}–${Math.round(b.right)} under ${Math.round(a.left)}–${Math.round(a.right)}`,
            );
        });
      return out;
    }, rows);
  for (const [width, height] of kSizes) {
    await p.setViewportSize({ width, height });
    const rows = '[role="dialog"] .editor-rows > .editor-row:not(.editor-head)';
    for (const button of ["دسته‌بندی‌ها", "انبارها"]) {
      await goto(p, run.program.base, "#/inventory");
      await p.getByRole("button", { name: button, exact: true }).click();
      await p.locator(rows).nth(1).waitFor({ timeout: 3000 });
      assert.deepEqual(await inLine(rows), [], `${button} at ${width}`);
      if (button === "دسته‌بندی‌ها" && width > 1000) {
        const heads = await p.evaluate(() => {
          const head = [...document.querySelectorAll('[role="dialog"] .editor-head > span')].map((s) =>
            s.getBoundingClientRect(),
          );
          const first = document.querySelector('[role="dialog"] .editor-rows > .editor-row:not(.editor-head)').children;
          return head.map((h, i) => Math.abs(h.right - first[i].getBoundingClientRect().right) <= 1);
        });
        assert.deepEqual(heads, [true, true, true, true], "each heading over its column");
      }
      await shot(p, `use-editor-rows-${button === "انبارها" ? "warehouses" : "categories"}-${width}`);
      await p.keyboard.press("Escape");
    }
  }

  // The daily sales' tip: the bars' sum is named as before the discount, and the sales after it are there too.
  await p.setViewportSize({ width: 1366, height: 768 });
  await call(p, "POST", "/api/sales", {
    items: [{ name: "چای", unit_price: 30000, qty: 1 }],
    manual_discount: 5000,
    payments: [{ method_id: "cash", amount: 25000 }],
  });
  await goto(p, run.program.base, "#/reports");
  await p.reload();
  const chart = p.locator(".panel", { hasText: "فروش روزانه" });
  // The bar over its slot takes the pointer just the same.
  await chart.locator(".chart-slot").last().hover({ force: true });
  const tip = await chart.locator(".chart-tip").innerText();
  assert.match(tip, /جمع پیش از تخفیف/);
  assert.match(tip, /فروش \(پس از تخفیف و گرد کردن\)/);
  await p.context().close();
});
