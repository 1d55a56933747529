// The settings page in a real browser against the built executable, on the
// test workspace of a fresh data folder: the shop's name into the shell, a
// dirty tab left both ways, tariffs with special windows (one over
// midnight, one around this run's own time) and a play priced by the
// second, stations added in bulk and reordered, an operator with a PIN and
// the required login, backups made, downloaded and restored, the log in
// Persian, the shutdown; every tab at 1366×768 and 390×844.
//   VT_EXE=build/vyratolme node --test --test-concurrency=1 webclient/e2e/settings.test.mjs
// (VT_SHOTS=folder keeps the screenshots)
import { generateKeyPairSync, sign } from "node:crypto";
import { existsSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { createServer as createHTTPSServer } from "node:https";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { test } from "node:test";
import assert from "node:assert/strict";

import {
  call as callAs,
  fa,
  kShots as shots,
  kStandin as standin,
  kTZ,
  makeTLS,
  openPage,
  settled,
  shopRun,
  shot as shotOf,
  startProgram,
  toast as toastOn,
} from "./helpers.mjs";

const kTabs = [
  "update",
  "environment",
  "general",
  "stations",
  "tariffs",
  "billing",
  "payment",
  "session",
  "users",
  "backup",
  "system",
];

let program;
let browser;
let context;
let p;
let downloads;
const run = shopRun({
  ready: async (r) => {
    ({ program, browser } = r);
    downloads = mkdtempSync(join(tmpdir(), "vt-e2e-downloads-"));
    context = await browser.newContext({ timezoneId: kTZ, locale: "fa-IR", acceptDownloads: true });
    p = await openPage(context, consoleErrors);
    await p.goto(program.base);
    await p.locator(".sidebar").waitFor();
  },
  done: () => rmSync(downloads, { recursive: true, force: true }),
});
const consoleErrors = run.errors;

const shot = (name) => shotOf(p, name, { fullPage: false });

// The API as the page itself calls it, with its login once there is one.
const call = (method, path, body) => callAs(p, method, path, body);

const faMoney = (n) => fa(Math.round(n).toLocaleString("en-US"));
const toast = (text) => toastOn(p, text);
const tab = (label) => p.locator(".settings-tabs").getByRole("tab", { name: label, exact: true });
const row = (label) =>
  p.locator(".set-row").filter({
    has: p.locator(".set-label > span", { hasText: new RegExp("^" + label.replace(/[()]/g, "\\$&") + "$") }),
  });
const dialog = (name) => p.getByRole("dialog", { name });

// By its address, as a bookmark would: a tab left with unsaved changes asks
// first, and these runs leave it on purpose.
async function openTab(id) {
  const want = "#/settings/" + id;
  await p.goto(program.base + want);
  // Either the tab is there or the address is put back and the question
  // drawn; the hash alone says neither, as it changes first.
  await p.waitForFunction(
    ([want, id]) =>
      [...document.querySelectorAll('[role="dialog"]')].some((d) => d.textContent.includes("تغییرات ذخیره نشده")) ||
      (location.hash === want && !!document.querySelector(`.settings-tabs .tab.active[data-tab="${id}"]`)),
    [want, id],
    { timeout: 60_000 },
  );
  const ask = dialog("تغییرات ذخیره نشده");
  if (await ask.count()) await ask.getByRole("button", { name: "خروج بدون ذخیره" }).click();
  await p.waitForFunction((want) => location.hash === want, want);
  await p.locator(".settings-tabs .tab.active").waitFor();
}

// The local time of day in the program's zone, minutes after midnight, and the weekday.
function tehranNow() {
  const parts = Object.fromEntries(
    new Intl.DateTimeFormat("en-US", {
      timeZone: kTZ,
      hour: "2-digit",
      minute: "2-digit",
      weekday: "short",
      hourCycle: "h23",
    })
      .formatToParts(new Date())
      .map((x) => [x.type, x.value]),
  );
  const days = { Sun: 0, Mon: 1, Tue: 2, Wed: 3, Thu: 4, Fri: 5, Sat: 6 };
  return { minutes: Number(parts.hour) * 60 + Number(parts.minute), weekday: days[parts.weekday] };
}
const hm = (minutes) => {
  const m = ((minutes % 1440) + 1440) % 1440;
  return String(Math.floor(m / 60)).padStart(2, "0") + ":" + String(m % 60).padStart(2, "0");
};
const kWeekdays = ["یک‌شنبه", "دوشنبه", "سه‌شنبه", "چهارشنبه", "پنج‌شنبه", "جمعه", "شنبه"];

test("the general tab: the shop's name into the shell, the theme previewed and put back, a dirty tab left both ways", async () => {
  await p.goto(program.base + "#/settings");
  await p.locator(".settings-tabs .tab.active", { hasText: "عمومی" }).waitFor();
  assert.equal(await p.locator(".settings-tabs .tab").count(), 11);
  const name = row("نام گیم‌نت").locator("input");
  const before = await name.inputValue();
  await name.fill("گیم‌نت آزمون");
  await p.locator(".unsaved", { hasText: "ذخیره نشده" }).waitFor();
  await p.getByText("تغییرات ذخیره نشده دارید").waitFor();
  await p.locator(".theme-card", { hasText: "یاغی" }).click();
  assert.equal(await p.evaluate(() => document.documentElement.dataset.theme), "outlaw", "the theme is shown at once");

  // Staying: the question, then everything as typed.
  await tab("ایستگاه‌ها").click();
  const ask = dialog("تغییرات ذخیره نشده");
  await ask.getByText("در این بخش تغییراتی دارید که هنوز ذخیره نشده‌اند. بدون ذخیره خارج می‌شوید؟").waitFor();
  await ask.getByRole("button", { name: "انصراف" }).click();
  assert.equal(await name.inputValue(), "گیم‌نت آزمون");
  assert.match(p.url(), /#\/settings$/);

  // Leaving: the stored look comes back and nothing was saved.
  await tab("ایستگاه‌ها").click();
  await dialog("تغییرات ذخیره نشده").getByRole("button", { name: "خروج بدون ذخیره" }).click();
  await p.locator(".settings-tabs .tab.active", { hasText: "ایستگاه‌ها" }).waitFor();
  assert.match(p.url(), /#\/settings\/stations$/);
  assert.equal(await p.evaluate(() => document.documentElement.dataset.theme), "vyra");
  assert.equal((await call("GET", "/api/settings")).general.shop_name, before);
  assert.equal(await p.locator(".unsaved").count(), 0);

  // A clean tab is left without a question.
  await tab("عمومی").click();
  await p.locator(".settings-tabs .tab.active", { hasText: "عمومی" }).waitFor();
  await row("نام گیم‌نت").locator("input").fill("  ");
  await p.getByRole("button", { name: "ذخیره تغییرات" }).click();
  await p.locator(".toast-warn", { hasText: "نام مجموعه را وارد کنید" }).waitFor();
  await row("نام گیم‌نت").locator("input").fill("گیم‌نت آزمون");
  const poll = row("فاصله به‌روزرسانی صفحه (ثانیه)").locator("input");
  await poll.fill("1");
  await poll.blur();
  assert.equal(await poll.inputValue(), "۲", "held to at least 2");
  await poll.fill("99");
  await p.getByRole("button", { name: "ذخیره تغییرات" }).click();
  await toast("تنظیمات ذخیره شد ✔");
  await p.locator(".topbar .shop strong", { hasText: "گیم‌نت آزمون" }).waitFor();
  const general = (await call("GET", "/api/settings")).general;
  assert.equal(general.shop_name, "گیم‌نت آزمون");
  assert.equal(general.poll_seconds, 30);
  await p.getByText("همه تغییرات ذخیره شده است").waitFor();
});

test("the billing simulator and the payment methods work on the unsaved draft", async () => {
  await openTab("billing");
  const amount = row("پله گرد کردن مبلغ");
  await amount.getByRole("tab", { name: "بدون گرد کردن" }).click();
  await row("زمان رایگان ابتدای بازی").locator("input").fill("0");
  await p.locator(".sim-result", { hasText: faMoney(93333) }).waitFor();
  await amount.getByRole("tab", { name: faMoney(1000) }).click();
  await p.locator(".sim-result", { hasText: faMoney(94000) }).waitFor();
  await p.getByText("اختلاف با هزینه دقیق: +" + faMoney(667) + " تومان (درآمد گرد کردن)").waitFor();
  await shot("settings-billing-1366");

  await openTab("payment");
  const methods = p.locator(".method-row");
  // Every method off: refused before anything is sent.
  for (let i = 0; i < (await methods.count()); i++) {
    const box = methods.nth(i).locator(".toggle input");
    if (await box.isChecked()) await methods.nth(i).locator(".toggle .track").click();
  }
  await p.getByRole("button", { name: "ذخیره تغییرات" }).click();
  await p.locator(".toast-warn", { hasText: "حداقل یک روش پرداخت باید فعال باشد" }).waitFor();
  await p.getByRole("button", { name: "بازگردانی" }).click();
  // The default (cash) turned off: the first enabled method becomes the default.
  await methods.first().locator(".toggle .track").click();
  await methods.first().getByRole("button", { name: "حذف" }).click();
  await p.locator(".toast-warn", { hasText: "روش نقدی قابل حذف نیست" }).waitFor();
  await p.getByRole("button", { name: "روش جدید" }).click();
  assert.equal(await methods.last().locator("input.input").inputValue(), "روش جدید");
  await p.getByRole("button", { name: "ذخیره تغییرات" }).click();
  await toast("تنظیمات ذخیره شد ✔");
  const payment = (await call("GET", "/api/settings")).payment;
  const firstEnabled = payment.methods.find((m) => m.enabled);
  assert.equal(payment.default_method, firstEnabled.id);
  assert.match(payment.methods.at(-1).id, /^m_[0-9a-z]+$/);
  // Cash back on as the default, for the plays below.
  await methods.first().locator(".toggle .track").click();
  await row("روش پیش‌فرض").locator("select").selectOption("cash");
  await p.getByRole("button", { name: "ذخیره تغییرات" }).click();
  await toast("تنظیمات ذخیره شد ✔");
});

test("tariffs with special windows, stations added in bulk and reordered, a play priced by the window around now", async () => {
  await openTab("tariffs");
  await p.getByRole("button", { name: "تعرفه جدید" }).click();
  let editor = dialog("تعرفه جدید");
  await editor.getByPlaceholder("مثلاً PS5 یا بیلیارد").fill("شبانه");
  const plan = (i) => editor.locator(`tr[data-plan="${i}"]`);
  await plan(0).locator("td").nth(2).locator("input").fill("60000");
  await plan(0).getByLabel("قیمت ویژه").fill("90000");
  await editor.locator(".special-block .toggle .track").click();
  const win = (i) => editor.locator(`[data-window="${i}"]`);
  await win(0).getByRole("textbox", { name: "تا ساعت" }).fill("02:00");
  await win(0).getByRole("button", { name: "پنج‌شنبه", exact: true }).click();
  await win(0).getByRole("button", { name: "جمعه", exact: true }).click();
  await win(0).getByText("تا بامداد روز بعد").waitFor();
  await shot("settings-tariff-editor-1366");
  await editor.getByRole("button", { name: "ساخت تعرفه" }).click();
  // The second plan is still at 0: asked, and the answer keeps the save.
  await dialog("قیمت صفر").getByRole("button", { name: "انصراف" }).click();
  assert.equal(await editor.isVisible(), true);
  await editor.getByRole("button", { name: "ساخت تعرفه" }).click();
  await dialog("قیمت صفر").getByRole("button", { name: "بله، ذخیره کن" }).click();
  await toast("تعرفه ساخته شد");
  const night = (await call("GET", "/api/tariffs")).items.find((t) => t.name === "شبانه");
  assert.deepEqual(night.special.windows, [{ from: "22:00", to: "02:00", days: [4, 5] }]);

  // Its copy, with a window an hour either side of now on today.
  const card = p.locator(".tariff-card", { hasText: "شبانه" });
  await card.getByRole("button", { name: "کپی" }).click();
  editor = dialog("تعرفه جدید");
  assert.equal(await editor.getByPlaceholder("مثلاً PS5 یا بیلیارد").inputValue(), "شبانه (کپی)");
  await editor.getByPlaceholder("مثلاً PS5 یا بیلیارد").fill("اکنون");
  const { minutes, weekday } = tehranNow();
  await win(0)
    .getByRole("textbox", { name: "از ساعت" })
    .fill(hm(minutes - 60));
  await win(0)
    .getByRole("textbox", { name: "تا ساعت" })
    .fill(hm(minutes + 60));
  await win(0).getByRole("button", { name: "همه روزها" }).click();
  await win(0).getByRole("button", { name: kWeekdays[weekday], exact: true }).click();
  // An hour before now falls on yesterday before 01:00.
  if (minutes < 60)
    await win(0)
      .getByRole("button", { name: kWeekdays[(weekday + 6) % 7], exact: true })
      .click();
  await editor.locator(`tr[data-plan="1"]`).getByRole("button", { name: "حذف حالت" }).click();
  await editor.getByRole("button", { name: "ساخت تعرفه" }).click();
  await toast("تعرفه ساخته شد");
  const tariffs = (await call("GET", "/api/tariffs")).items;
  const nowTariff = tariffs.find((t) => t.name === "اکنون");
  assert.notEqual(nowTariff.plans[0].id, night.plans[0].id, "the copy's plans have new ids");
  assert.equal(tariffs.filter((t) => t.name === "شبانه").length, 1, "the original stays as it was");

  // Three stations at once on the night tariff.
  await openTab("stations");
  const existing = await p.locator(".station-row").count();
  await p.getByRole("button", { name: "افزودن چند ایستگاه یکجا" }).click();
  const bulk = dialog("افزودن چند ایستگاه یکجا");
  await bulk.getByLabel("تعداد (حداکثر ۵۰)").fill("3");
  await bulk.locator(".field", { hasText: "تعرفه" }).locator("select").selectOption(String(night.id));
  await bulk.locator(".bulk-preview .chip").nth(2).waitFor();
  await shot("settings-bulk-1366");
  await bulk.getByRole("button", { name: "ساخت ۳ ایستگاه" }).click();
  await toast("۳ ایستگاه اضافه شد");
  await p
    .locator(".station-row")
    .nth(existing + 2)
    .waitFor();
  const names = [1, 2, 3].map((k) => "PS5 " + fa(existing + k));
  const order = async () =>
    (await call("GET", "/api/stations")).items.sort((a, b) => a.sort - b.sort || a.id - b.id).map((s) => s.name);
  assert.deepEqual((await order()).slice(-3), names);

  // The last of them one up.
  const last = p.locator(".station-row", { hasText: names[2] });
  await last.getByRole("button", { name: "بالا" }).click();
  await p
    .locator(".station-row")
    .nth(existing + 1)
    .filter({ hasText: names[2] })
    .waitFor();
  assert.deepEqual((await order()).slice(-3), [names[0], names[2], names[1]]);

  // The first on the tariff of now, through the editor.
  await p.locator(".station-row", { hasText: names[0] }).getByRole("button", { name: "ویرایش" }).click();
  const edit = dialog("ویرایش ایستگاه");
  await edit.locator(".field", { hasText: "تعرفه" }).locator("select").selectOption(String(nowTariff.id));
  await edit.getByRole("button", { name: "ذخیره" }).click();
  await toast("ایستگاه ویرایش شد");
  const station = (await call("GET", "/api/stations")).items.find((s) => s.name === names[0]);
  assert.equal(station.tariff_id, nowTariff.id);

  // A play there is priced at the special rate.
  await call("POST", "/api/sessions", { station_id: station.id, plan_id: nowTariff.plans[0].id });
  await p.goto(program.base + "#/stations");
  // Polls come every 30 s here: the play is read at once.
  await p.reload();
  await p.locator(`.station-card[data-station="${station.id}"] .played`).waitFor();
  await p.locator(`.station-card[data-station="${station.id}"]`).click();
  await p.locator(".drawer .chip", { hasText: faMoney(90000) + " / ساعت" }).waitFor();
  await p.locator(".drawer .chip", { hasText: "ساعت ویژه" }).waitFor();
  await p.keyboard.press("Escape");

  // A station in play is not deleted; a tariff in use is not either.
  await openTab("stations");
  await p.locator(".station-row", { hasText: names[0] }).locator(".chip", { hasText: "در حال بازی" }).waitFor();
  await p.locator(".station-row", { hasText: names[0] }).getByRole("button", { name: "حذف" }).click();
  await p.locator(".toast-error", { hasText: "این ایستگاه جلسه فعال دارد؛ ابتدا آن را تسویه یا لغو کنید" }).waitFor();
  await openTab("tariffs");
  await p.locator(".tariff-card", { hasText: "شبانه" }).first().getByRole("button", { name: "حذف" }).click();
  await p
    .locator(".toast-error", { hasText: "این تعرفه به ۲ ایستگاه اختصاص دارد؛ ابتدا تعرفه آن ایستگاه‌ها را عوض کنید" })
    .waitFor();
  const play = (await call("GET", "/api/state")).stations.find((s) => s.id === station.id).session;
  await call("POST", `/api/sessions/${play.id}/cancel`, { reason: "آزمون" });
});

async function addUser(name, role, pin) {
  await p.getByRole("button", { name: "کاربر جدید" }).click();
  const editor = dialog("کاربر جدید");
  await editor.getByPlaceholder("مثلاً علی (شیفت شب)").fill(name);
  await editor.getByRole("radio", { name: new RegExp("^" + (role === "admin" ? "مدیر" : "اپراتور")) }).click();
  await editor.getByPlaceholder("••••").fill(pin);
  await editor.getByRole("button", { name: "افزودن کاربر" }).click();
  await toast("کاربر اضافه شد");
  await p.locator(".user-card", { hasText: name }).waitFor();
}

async function loginAs(name, pin) {
  await p.locator(".login-screen").waitFor();
  const other = p.getByRole("button", { name: "تغییر کاربر" });
  if (await other.isVisible()) await other.click();
  await p.locator(".user-pick", { hasText: name }).click();
  await p.locator(".pad").waitFor();
  await p.keyboard.type(pin);
  await p.keyboard.press("Enter");
  await p.locator(".sidebar").waitFor();
}

test("an operator with a PIN, the required login, and the operator's own login", async () => {
  await call("POST", "/api/users", { name: "رضا", role: "operator", active: true });
  await openTab("users");
  await p.locator(".user-card", { hasText: "رضا" }).getByText("بدون رمز").waitFor();
  const toggle = row("برای کار با برنامه، ورود با رمز لازم باشد").locator(".toggle .track");
  // Nobody can hold the login yet (unless the shop came with an administrator's PIN).
  const users0 = (await call("GET", "/api/users")).items;
  if (!users0.some((u) => u.active && u.role === "admin" && u.has_pin)) {
    await toggle.click();
    await p
      .locator(".toast-warn", { hasText: "برای فعال کردن ورود، ابتدا حداقل یک «مدیر» فعال با رمز بسازید" })
      .waitFor();
  }
  await addUser("مدیر آزمون", "admin", "1234");
  await addUser("سارا", "operator", "۵۶۷۸");
  // An active user without a PIN still stops it, before anything is sent.
  const sent = [];
  p.on("request", (r) => r.method() === "PUT" && r.url().endsWith("/api/settings") && sent.push(r.url()));
  await toggle.click();
  await p
    .locator(".toast-warn", { hasText: "ابتدا برای این کاربران رمز تعیین کنید یا غیرفعالشان کنید: " })
    .filter({ hasText: "رضا" })
    .waitFor();
  assert.equal(await row("برای کار با برنامه، ورود با رمز لازم باشد").locator("input").isChecked(), false);
  assert.deepEqual(sent, []);
  // رضا off, and any other user without a PIN given one through the editor.
  await p.locator(".user-card", { hasText: "رضا" }).getByRole("button", { name: "ویرایش" }).click();
  await dialog("ویرایش کاربر").locator(".toggle .track").click();
  await dialog("ویرایش کاربر").getByRole("button", { name: "ذخیره" }).click();
  await toast("کاربر ویرایش شد");
  await p.locator(".user-card.inactive", { hasText: "رضا" }).waitFor();
  for (const u of (await call("GET", "/api/users")).items.filter((u) => u.active && !u.has_pin)) {
    await p.locator(`.user-card[data-user="${u.id}"]`).getByRole("button", { name: "ویرایش" }).click();
    await dialog("ویرایش کاربر").getByPlaceholder("••••").fill("4321");
    await dialog("ویرایش کاربر").getByRole("button", { name: "ذخیره" }).click();
    await toast("کاربر ویرایش شد");
  }
  const sara = (await call("GET", "/api/users")).items.find((u) => u.name === "سارا");
  assert.deepEqual([sara.role, sara.has_pin, sara.active], ["operator", true, true]);
  // The tab judges the turn by the list it has drawn: the last edit's reload
  // may still be on its way after the toast.
  await p.locator(".callout", { hasText: "کاربران فعالِ بدون رمز" }).waitFor({ state: "detached" });

  await toggle.click();
  await p.locator(".unsaved").waitFor();
  await p.getByRole("button", { name: "ذخیره تغییرات" }).click();
  await dialog("فعال‌سازی ورود با رمز").getByRole("button", { name: "فعال شود" }).click();
  await toast("تنظیمات ذخیره شد ✔");
  await p.locator(".login-screen").waitFor();

  // The operator works, without the settings page.
  await loginAs("سارا", "5678");
  assert.equal(await p.locator(".nav-item", { hasText: "تنظیمات" }).count(), 0);
  await p.getByRole("button", { name: "خروج از حساب" }).click();
  await p.locator(".login-screen").waitFor();
  await loginAs("مدیر آزمون", "1234");
  await openTab("users");
  await p.locator(".user-card", { hasText: "مدیر آزمون (شما)" }).waitFor();
  // The only usable administrator with logins on cannot be deleted.
  const usable = (await call("GET", "/api/users")).items.filter((u) => u.active && u.role === "admin" && u.has_pin);
  if (usable.length === 1) {
    await p.locator(".user-card", { hasText: "مدیر آزمون" }).getByRole("button", { name: "حذف" }).click();
    await p
      .locator(".toast-warn", {
        hasText: "آخرین مدیر قابل حذف نیست؛ ابتدا ورود با رمز را غیرفعال کنید یا مدیر دیگری بسازید",
      })
      .waitFor();
  }
  await p.locator(".user-card", { hasText: "رضا" }).getByRole("button", { name: "حذف" }).click();
  await dialog("حذف کاربر").getByText("کاربر «رضا» حذف شود؟").waitFor();
  await dialog("حذف کاربر").getByRole("button", { name: "حذف" }).click();
  await toast("کاربر حذف شد");
  await p.locator(".user-card", { hasText: "رضا" }).waitFor({ state: "detached" });
});

test("every tab at 1366×768 and 390×844, none wider than the screen", async () => {
  for (const [w, h] of [
    [1366, 768],
    [390, 844],
  ]) {
    await p.setViewportSize({ width: w, height: h });
    for (const id of kTabs) {
      await openTab(id);
      await settled(p);
      await shot(`settings-${id}-${w}`);
      const wide = await p.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
      assert.ok(wide <= 0, `${id} at ${w}: ${wide}px wider than the screen`);
    }
  }
  await p.setViewportSize({ width: 1366, height: 768 });
});

async function restoreWith(start) {
  await start();
  const d = dialog("بازیابی اطلاعات");
  const go = d.getByRole("button", { name: "بازیابی کن" });
  const word = d.locator("input");
  assert.equal(
    await p.evaluate(() => document.activeElement?.closest('[role="dialog"]')?.getAttribute("aria-label")),
    "بازیابی اطلاعات",
  );
  await word.fill("بازیاب");
  assert.equal(await go.isDisabled(), true, "another word keeps the button off");
  await word.fill("  بازیابی ");
  await go.click();
  await toast("اطلاعات با موفقیت بازیابی شد");
  // The restore ends every login: with logins required, the login screen follows.
  if ((await call("GET", "/api/auth/me")).required) await loginAs("مدیر آزمون", "1234");
}

test("backups: made now, downloaded as a database, restored from the list and from an upload", async () => {
  await openTab("backup");
  await p.getByRole("button", { name: "تهیه نسخه پشتیبان الان" }).click();
  await toast("نسخه پشتیبان با موفقیت ساخته شد");
  const first = p.locator(".backup-table tbody tr").first();
  await first.getByText("جدیدترین").waitFor();
  const name = await first.getAttribute("data-backup");
  assert.equal(name, (await call("GET", "/api/backups")).items.sort((a, b) => b.created_at - a.created_at)[0].name);
  await shot("settings-backup-list-1366");

  const [download] = await Promise.all([
    p.waitForEvent("download"),
    first.getByRole("link", { name: "دانلود" }).click(),
  ]);
  assert.equal(download.suggestedFilename(), name);
  const file = join(downloads, name);
  await download.saveAs(file);
  assert.equal(
    readFileSync(file).subarray(0, 16).toString("latin1"),
    "SQLite format 3\0",
    "the file opens as a database",
  );

  // From the list: the shop's name of the copy comes back.
  await call("PUT", "/api/settings", { general: { shop_name: "پس از پشتیبان" } });
  await p.reload();
  await p.locator(".topbar .shop strong", { hasText: "پس از پشتیبان" }).waitFor();
  await restoreWith(() =>
    p.locator(`.backup-table tr[data-backup="${name}"]`).getByRole("button", { name: "بازیابی" }).click(),
  );
  await p.locator(".topbar .shop strong", { hasText: "گیم‌نت آزمون" }).waitFor();
  await openTab("backup");
  await p.locator(".backup-table .chip", { hasText: "قبل از بازیابی" }).first().waitFor();

  // From a file: the extension decides, in any capitals.
  const picker = p.locator('input[type="file"]');
  await picker.setInputFiles({ name: "copy.zip", mimeType: "application/zip", buffer: Buffer.from("PK") });
  await p.locator(".toast-warn", { hasText: "فقط فایل پشتیبان با پسوند .db قابل بازیابی است" }).waitFor();
  assert.equal(await dialog("بازیابی اطلاعات").count(), 0);
  await call("PUT", "/api/settings", { general: { shop_name: "دوباره تغییر" } });
  await restoreWith(() =>
    picker.setInputFiles({ name: "COPY.DB", mimeType: "application/octet-stream", buffer: readFileSync(file) }),
  );
  await p.locator(".topbar .shop strong", { hasText: "گیم‌نت آزمون" }).waitFor();

  // The automatic backups' count is held to 1..365.
  await openTab("backup");
  const keep = row("تعداد نسخه‌های نگهداری‌شده").locator("input");
  await keep.fill("0");
  await p.getByRole("button", { name: "ذخیره تغییرات" }).click();
  await toast("تنظیمات ذخیره شد ✔");
  assert.equal((await call("GET", "/api/settings")).backup.keep, 1);
  await keep.fill("1000");
  await p.getByRole("button", { name: "ذخیره تغییرات" }).click();
  await p.getByText("همه تغییرات ذخیره شده است").waitFor();
  assert.equal((await call("GET", "/api/settings")).backup.keep, 365);

  // A copy made after the restores is in the list and in the log (a copy
  // holds the log as it stood before its own row).
  const count = await p.locator(".backup-table tbody tr").count();
  await p.getByRole("button", { name: "تهیه نسخه پشتیبان الان" }).click();
  await p.locator(".backup-table tbody tr").nth(count).waitFor();
});

test("the system tab: its information, the log in Persian", async () => {
  await openTab("system");
  await p.locator(".about-card", { hasText: "ساخته شده برای گیمرها" }).waitFor();
  await p
    .locator(".kv", { hasText: "پورت" })
    .getByText(fa(new URL(program.base).port))
    .waitFor();
  const log = p.locator(".log-table tbody");
  await log.locator("tr").first().waitFor();
  for (const label of [
    "تغییر تنظیمات",
    "تعرفه",
    "ایستگاه",
    "کاربر",
    "ورود کاربر",
    "شروع بازی",
    "لغو بازی",
    "پشتیبان‌گیری",
    "بازیابی پشتیبان",
  ])
    await log
      .locator("td", { hasText: new RegExp("^" + label + "$") })
      .first()
      .waitFor();
  await log.locator("tr", { hasText: "مدیر آزمون" }).first().waitFor();
  assert.equal(
    await log.locator("td", { hasText: /^(settings|tariff|station|user|login)$/ }).count(),
    0,
    "no key shown raw",
  );
});

test("the shutdown: a refusal leaves the tab as it was, the stop shows the final screen", async () => {
  await openTab("system");
  await p.route("**/api/system/shutdown", (route) =>
    route.fulfill({ status: 403, contentType: "application/json", body: '{"error":"این کار فقط برای مدیر مجاز است"}' }),
  );
  await p.getByRole("button", { name: "خاموش کردن برنامه" }).click();
  await dialog("خروج از برنامه").getByRole("button", { name: "خاموش کن" }).click();
  await p.locator(".toast-error", { hasText: "این کار فقط برای مدیر مجاز است" }).waitFor();
  assert.equal(await p.getByText("برنامه بسته شد").count(), 0, "no final screen for a stop that did not happen");
  await p.unroute("**/api/system/shutdown");

  await p.getByRole("button", { name: "خاموش کردن برنامه" }).click();
  await dialog("خروج از برنامه").getByRole("button", { name: "خاموش کن" }).click();
  await p.getByText("برنامه بسته شد").waitFor();
  await shot("settings-shutdown-1366");
  let down = false;
  for (const until = Date.now() + 60_000; Date.now() < until && !down;) {
    try {
      await fetch(program.base + "api/ping");
      await new Promise((r) => setTimeout(r, 100));
    } catch {
      down = true;
    }
  }
  assert.ok(down, "the program stopped");
});

// The update tab against the stand-in build (vyratolme_standin, beside
// VT_EXE), whose update channel is this run's own loopback HTTPS server with
// a throw-away authority and key: a check offers a release that this
// platform cannot install.
function signedManifest(version) {
  const { publicKey, privateKey } = generateKeyPairSync("ed25519");
  const now = Math.floor(Date.now() / 1000);
  const payload = Buffer.from(
    JSON.stringify({
      version,
      filename: `Vyratolme-Setup-${version}-win64.exe`,
      sha256: "ab".repeat(32),
      size: 3 * 1048576 + 5,
      notes: ["بهبود سرعت میزها", "رفع اشکال چاپ"],
      published_at: now - 60,
      expires_at: now + 86400,
    }),
  );
  const signature = sign(null, Buffer.concat([Buffer.from("VYRATOLME-UPDATE-V1\n"), payload]), privateKey);
  return {
    key: Buffer.from(publicKey.export({ format: "jwk" }).x, "base64url").toString("hex"),
    body: JSON.stringify({ payload: payload.toString("base64"), signature: signature.toString("base64") }),
  };
}

test(
  "the update tab: a check against the stand-in channel offers a release this platform cannot install",
  { skip: !existsSync(standin) && "no stand-in build" },
  async () => {
    const folder = mkdtempSync(join(tmpdir(), "vt-e2e-update-"));
    const tls = makeTLS(folder);
    const release = signedManifest("9.1.0");
    const channel = createHTTPSServer({ key: tls.key, cert: tls.cert }, (req, res) => {
      const ok = req.method === "GET" && new URL(req.url, "https://127.0.0.1").pathname === "/updates/stable.json";
      res.writeHead(ok ? 200 : 404, { "Content-Type": "application/json" });
      res.end(ok ? release.body : "{}");
    });
    await new Promise((r) => channel.listen(0, "127.0.0.1", r));
    const env = {
      VT_STANDIN_UPDATE_ORIGIN: `https://127.0.0.1:${channel.address().port}`,
      VT_STANDIN_UPDATE_KEY: release.key,
      VT_STANDIN_CA: tls.ca,
    };
    let child = null;
    // A context of its own: the cookie of the first program's login would go along to the same host.
    const own = await browser.newContext({ timezoneId: kTZ, locale: "fa-IR" });
    const q = await own.newPage();
    try {
      child = await startProgram(standin, [], "demo", { env });
      const base = child.base;
      await q.setViewportSize({ width: 1366, height: 768 });
      q.on("pageerror", (e) => consoleErrors.push(String(e)));
      await q.goto(base + "#/settings/update");
      const tabBody = q.locator(".settings-body");
      await tabBody.getByText("نسخه نصب‌شده").waitFor();
      await tabBody.getByRole("button", { name: "بررسی به‌روزرسانی" }).click();
      await tabBody.getByText("نسخهٔ 9.1.0 آمادهٔ دریافت است.").waitFor();
      await tabBody.getByText("اندازهٔ دانلود: ۴ مگابایت").waitFor();
      await tabBody.getByText("رفع اشکال چاپ").waitFor();
      await tabBody.getByText("نصب خودکار مخصوص نسخهٔ ویندوز ۶۴ بیتی است.").waitFor();
      assert.equal(
        await tabBody.getByRole("button", { name: "دانلود و نصب نسخهٔ 9.1.0" }).isDisabled(),
        true,
        "not on this platform",
      );
      if (shots) {
        await q.screenshot({ path: join(shots, "settings-update-offer-1366.png") });
        await q.setViewportSize({ width: 390, height: 844 });
        await q.screenshot({ path: join(shots, "settings-update-offer-390.png") });
      }
    } finally {
      await own.close();
      await child?.stop();
      await new Promise((r) => channel.close(r));
      rmSync(folder, { recursive: true, force: true });
    }
  },
);
