// The client by keyboard alone: after each action that writes, closes a
// dialog or opens another screen the focus stays where the work goes on, never
// dropped to the page (whose next Tab starts again at the sidebar's top): a
// counter sale and its success dialog, an expense, every settings save, a
// backup, the closed day, a tournament's check-ins, draw, start, a match's
// start, result and confirmation, the login's choice of user and the
// welcome's way into the test workspace. The PIN pad says how many digits
// were typed and that a PIN was wrong; a question that throws work away
// opens on "انصراف"; a row deleted leaves the focus at the row in its place.
// Every step is a key press: no click, no focus() call; but the touch
// screen's, whose kept focus is on no text box.
//   VT_EXE=build/vyratolme node --test webclient/e2e/keyboard.test.mjs
import { test } from "node:test";
import assert from "node:assert/strict";

import { call, goto, kSizes, openPage, shopRun, shot, startShop, toast, until } from "./helpers.mjs";

const run = shopRun();
const errors = run.errors;

// Where the focus is, in words: "body", or the control's tag and name, with
// "sidebar" before it when it is the sidebar's.
const focusAt = (p) =>
  p.evaluate(() => {
    const el = document.activeElement;
    if (!el || el === document.body) return "body";
    const name = (
      el.getAttribute("aria-label") ||
      el.innerText ||
      el.getAttribute("placeholder") ||
      el.closest(".field")?.querySelector(".field-label")?.textContent ||
      ""
    )
      .trim()
      .slice(0, 60);
    return (el.closest(".sidebar") ? "sidebar " : "") + el.tagName.toLowerCase() + " " + name;
  });

// Whether the focused control is the one described: inside `within`, of
// `name` (its own label, its text, its placeholder or its field's label;
// `exact` false for a part of it), matching `is` (a selector).
function focusedIs({ within, name, exact = true, is }) {
  const el = document.activeElement;
  if (!el || el === document.body) return false;
  if (within && !el.closest(within)) return false;
  if (is && !el.matches(is)) return false;
  if (name === undefined) return true;
  const names = [
    el.getAttribute("aria-label"),
    el.innerText,
    el.getAttribute("placeholder"),
    el.closest(".field")?.querySelector(".field-label")?.textContent,
  ]
    .filter(Boolean)
    .map((n) => n.trim());
  return names.some((n) => (exact ? n === name : n.includes(name)));
}

// Tab (or Shift+Tab) pressed until the focus is on the control described;
// the presses it took.
async function tabTo(p, target, { back = false, max = 300 } = {}) {
  for (let i = 1; i <= max; i++) {
    await p.keyboard.press(back ? "Shift+Tab" : "Tab");
    if (await p.evaluate(focusedIs, target)) return i;
  }
  await shot(p, "missed", { fullPage: true });
  assert.fail(`no ${JSON.stringify(target)} within ${max} presses; the focus is at ${await focusAt(p)}`);
}

// The focus, once the action's answer is drawn, on a control of the page
// and not the page itself nor the sidebar; or on the control described.
async function heldAfter(p, action, target) {
  const ok = (at) => at !== "body" && !at.startsWith("sidebar");
  const at = await until(
    async () => [await focusAt(p), target ? await p.evaluate(focusedIs, target) : true],
    ([at, is]) => ok(at) && is,
  );
  assert.ok(ok(at[0]), `after ${action} the focus is at ${at[0]}`);
  if (target) assert.ok(at[1], `after ${action} the focus is at ${at[0]}, not ${JSON.stringify(target)}`);
}

// The focus, once drawn, on the control described.
async function focusReaches(p, target, what) {
  const on = await until(() => p.evaluate(focusedIs, target));
  assert.ok(on, `${what}: the focus is at ${await focusAt(p)}`);
}

// Where the focus stayed, at both sizes, back at the first afterwards.
async function shots(p, name) {
  for (const [width, height] of kSizes) {
    await p.setViewportSize({ width, height });
    await p.evaluate(() => document.activeElement?.scrollIntoView({ block: "center" }));
    await shot(p, `${name}-${width}`);
  }
  await p.setViewportSize({ width: kSizes[0][0], height: kSizes[0][1] });
}

const dialog = (name) => `[role=dialog][aria-label="${name}"]`;

test("a sale, an expense, every settings save, a backup and the closed day leave the focus on the page's work", async () => {
  const p = await openPage(run.browser, errors);
  await goto(p, run.program.base, "#/sale");

  // A counter sale: a good, "پرداخت", the first method, then the success
  // dialog closed: the next sale starts at the goods' search.
  await tabTo(p, { is: ".product-tile" });
  await p.keyboard.press("Enter");
  await p.locator(".cart-lines .item-line").first().waitFor();
  await tabTo(p, { name: "پرداخت", within: ".cart-foot" });
  await p.keyboard.press("Enter");
  await p.locator(".checkout-modal .method").first().waitFor();
  await focusReaches(p, { is: ".method" }, "the checkout opens on a method");
  await p.keyboard.press("Enter");
  await p.locator(dialog("فاکتور ثبت شد")).waitFor();
  await p.keyboard.press("Escape");
  await p.locator(dialog("فاکتور ثبت شد")).waitFor({ state: "detached" });
  await heldAfter(p, "a sale's success dialog", { is: ".product-picker input" });
  // The next sale's first good is a Tab or two away, not past the sidebar.
  const toGoods = await tabTo(p, { is: ".product-tile" });
  assert.ok(toGoods <= 3, `the next sale's first good ${toGoods} presses away`);
  await tabTo(p, { is: ".product-picker input" }, { back: true });
  await shots(p, "sale-after-success");

  // An expense.
  await goto(p, run.program.base, "#/expenses");
  await tabTo(p, { name: "مبلغ", exact: false, is: "input" });
  await p.keyboard.type("15000");
  await tabTo(p, { name: "ثبت هزینه" });
  await p.keyboard.press("Enter");
  await toast(p, "هزینه ثبت شد");
  await heldAfter(p, "an expense's save");

  // Every settings tab with a save bar: its first switch turned (the
  // billing's free minutes typed), saved, turned back and saved again.
  const aSwitch = { within: "main", is: "input[role=switch]:not([disabled])" };
  const turn = () => p.keyboard.press("Space");
  let was = "";
  const retype = async (round) => {
    if (round === 0) was = await p.evaluate(() => document.activeElement.value);
    await p.keyboard.type(round === 0 ? "7" : was);
  };
  const saves = [
    ["general", aSwitch, turn],
    ["billing", { within: "main", name: "زمان رایگان" }, retype],
    ["payment", aSwitch, turn],
    ["session", aSwitch, turn],
    ["backup", aSwitch, turn],
  ];
  for (const [tab, control, change] of saves) {
    await goto(p, run.program.base, "#/settings/" + tab);
    for (let round = 0; round < 2; round++) {
      await tabTo(p, control);
      const which = await focusAt(p);
      await change(round);
      await p.locator(".save-bar.dirty").waitFor();
      await tabTo(p, { name: "ذخیره تغییرات" });
      await p.keyboard.press("Enter");
      // Logins turned on ask first.
      if (await p.locator(dialog("فعال‌سازی ورود با رمز")).count()) await p.keyboard.press("Enter");
      await toast(p, "تنظیمات ذخیره شد");
      await p.locator(".save-bar:not(.dirty)").waitFor();
      await heldAfter(p, `the ${tab} tab's save (${which})`, { name: "ذخیره تغییرات" });
      if (tab === "general" && round === 0) await shots(p, "settings-after-save");
      // Drawn anew, the same first switch turns back.
      await goto(p, run.program.base, "#/settings/" + tab);
    }
  }

  // A backup made now.
  await goto(p, run.program.base, "#/settings/backup");
  await tabTo(p, { name: "تهیه نسخه پشتیبان الان" });
  await p.keyboard.press("Enter");
  await toast(p, "نسخه پشتیبان با موفقیت ساخته شد");
  await heldAfter(p, "a backup made now", { name: "تهیه نسخه پشتیبان الان" });

  // The day closed without a count: two questions, then the closed day's
  // dialog, closed again.
  await goto(p, run.program.base, "#/workday");
  await tabTo(p, { name: "بستن روز کاری", is: ".btn-danger" });
  await p.keyboard.press("Enter");
  await focusReaches(p, { within: dialog("مبلغ صندوق شمرده نشده"), name: "بله، ببند" }, "the count's question");
  await p.keyboard.press("Enter");
  // A question that throws work away opens on "no".
  await focusReaches(p, { within: dialog("بستن روز کاری"), name: "انصراف" }, "the day's close");
  await tabTo(p, { within: dialog("بستن روز کاری"), name: "بستن روز کاری", is: "button" }, { back: true });
  await p.keyboard.press("Enter");
  const closed = p.locator(".closed-day");
  await closed.waitFor();
  await p.keyboard.press("Escape");
  await closed.waitFor({ state: "detached" });
  await heldAfter(p, "the closed day's dialog", { name: "بستن روز کاری", is: ".btn-danger" });
  await shots(p, "workday-after-close");
  await p.context().close();
});

// The tab strip's tab of `name` chosen by the arrow keys, from the strip's
// chosen tab that Tab reaches.
async function chooseTab(p, within, name) {
  await tabTo(p, { within, is: "[role=tab]" });
  for (let i = 0; i < 12 && !(await p.evaluate(focusedIs, { within, name })); i++) {
    // The strip moves the focus to the next tab once that is drawn.
    const was = await focusAt(p);
    await p.keyboard.press("ArrowLeft");
    await until(
      () => focusAt(p),
      (at) => at !== was,
      5000,
    );
  }
  assert.ok(await p.evaluate(focusedIs, { within, name }), `the tab ${name}`);
}

test("a tournament by keyboard: each check-in, the draw, the start, a match's start, result and confirmation", async () => {
  const program = run.program;
  const tariff = (
    await program.call("POST", "/api/tariffs", {
      name: "جام کلید",
      plans: [{ id: "a", label: "۱ دسته", price: 60000 }],
    })
  ).tariff;
  const station = (await program.call("POST", "/api/stations", { name: "پلی کلید", kind: "ps5", tariff_id: tariff.id }))
    .station;
  let rid = 700000;
  const names = ["آرمان", "بهار", "پویا", "ترانه"];
  let made = (
    await program.call("POST", "/api/tournaments", {
      name: "جام کلیدها",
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
      request_id: "kb-" + ++rid,
    })
  ).cup;
  made = (
    await program.call("POST", `/api/tournaments/${made.id}/command`, {
      action: "entries",
      version: made.version,
      request_id: "kb-" + ++rid,
      entries: names.map((name) => ({ name, fee: 0, present: false })),
    })
  ).cup;
  const cup = async () => (await program.call("GET", `/api/tournaments/${made.id}`)).cup;

  const p = await openPage(run.browser, errors);
  await goto(p, program.base, `#/tournaments/${made.id}`);
  await p.locator(".cup-hero h1", { hasText: "جام کلیدها" }).waitFor();

  // Each check-in: the box keeps the focus while its command runs.
  await chooseTab(p, ".cup-page", "شرکت‌کننده‌ها");
  for (const n of names) {
    await tabTo(p, { name: "حضور " + n });
    await p.keyboard.press("Space");
    assert.ok(await until(async () => (await cup()).entries.find((e) => e.name === n).present), n + " present");
    await p.locator(`.cup-table input[aria-label="حضور ${n}"]:checked:not([aria-disabled])`).waitFor();
    await heldAfter(p, "the check-in of " + n, { name: "حضور " + n });
  }

  // The draw and the start: each button gives way to the next step's.
  await chooseTab(p, ".cup-page", "مسابقه‌ها");
  await tabTo(p, { name: "قرعه‌کشی و ساخت جدول" });
  await p.keyboard.press("Enter");
  await p.getByRole("button", { name: "شروع جام" }).waitFor();
  await heldAfter(p, "the draw");
  await tabTo(p, { name: "شروع جام" });
  await p.keyboard.press("Enter");
  assert.ok(await until(async () => (await cup()).started_at > 0), "started");
  await p
    .locator(".cup-match")
    .getByRole("button", { name: /^شروع / })
    .first()
    .waitFor();
  await heldAfter(p, "the tournament's start");

  // The first match started on the station, its result given and confirmed:
  // the focus stays at the bracket, on the way to the next press.
  const first = (await cup()).matches.find((m) => m.state === "ready");
  const card = `.cup-match[data-match="${first.id}"]`;
  await tabTo(p, { within: card, name: "شروع" });
  await p.keyboard.press("Enter");
  const start = dialog("شروع مسابقه");
  await p.locator(start).waitFor();
  await focusReaches(p, { within: start, is: "select" }, "the match's start dialog");
  const at = await p.evaluate(
    (id) => [...document.activeElement.options].findIndex((o) => o.value === String(id)),
    station.id,
  );
  await p.keyboard.press("Home");
  for (let i = 0; i < at; i++) await p.keyboard.press("ArrowDown");
  await tabTo(p, { within: start, name: "ثبت و ادامه" });
  await p.keyboard.press("Enter");
  await p.locator(start).waitFor({ state: "detached" });
  await heldAfter(p, "a match's start", { within: ".cup-bracket" });

  await tabTo(p, { within: card, name: "ثبت نتیجه" });
  await p.keyboard.press("Enter");
  const result = dialog("ثبت نتیجهٔ مسابقه");
  await p.locator(result).waitFor();
  await tabTo(p, { within: result, is: ".cup-grid input" });
  await p.keyboard.type("2");
  await tabTo(p, { within: result, name: "ثبت برای تأیید مدیر" });
  await p.keyboard.press("Enter");
  await p.locator(result).waitFor({ state: "detached" });
  await heldAfter(p, "a match's result", { within: ".cup-bracket" });
  await shots(p, "cup-after-result");

  await tabTo(p, { within: card, name: "تأیید نتیجه" });
  await p.keyboard.press("Enter");
  const confirm = dialog("تأیید نتیجه");
  await p.locator(confirm).waitFor();
  await tabTo(p, { within: confirm, name: "ثبت و ادامه" });
  await p.keyboard.press("Enter");
  await p.locator(confirm).waitFor({ state: "detached" });
  assert.equal(
    await until(
      async () => (await cup()).matches.find((m) => m.id === first.id).state,
      (s) => s === "confirmed",
    ),
    "confirmed",
  );
  await heldAfter(p, "a result's confirmation", { within: ".cup-bracket" });
  // The next match is a few presses away, not past the sidebar and the page.
  const toNext = await tabTo(p, { within: ".cup-match", name: "شروع" });
  assert.ok(toNext <= 12, `the next match's start ${toNext} presses away`);
  await p.context().close();
});

test("a question that throws work away opens on انصراف, which Enter answers", async () => {
  const p = await openPage(run.browser, errors);
  await goto(p, run.program.base, "#/expenses");
  const before = (await call(p, "GET", "/api/expenses")).items.length;
  assert.ok(before > 0, "an expense to offer for deletion");
  const cases = [
    // An expense's delete: the row stays.
    [
      "حذف هزینه",
      () => tabTo(p, { within: ".expenses-table", name: "حذف" }),
      async () => assert.equal((await call(p, "GET", "/api/expenses")).items.length, before),
    ],
    // A dirty settings tab left by the sidebar: the tab stays, unsaved.
    [
      "تغییرات ذخیره نشده",
      async () => {
        await goto(p, run.program.base, "#/settings/general");
        await tabTo(p, { within: "main", is: "input[role=switch]" });
        await p.keyboard.press("Space");
        await p.locator(".save-bar.dirty").waitFor();
        await tabTo(p, { within: ".sidebar", name: "میزها" }, { back: true });
      },
      async () => {
        assert.equal(await p.evaluate(() => location.hash), "#/settings/general");
        await p.locator(".save-bar.dirty").waitFor();
      },
    ],
  ];
  for (const [title, reach, kept] of cases) {
    await reach();
    await p.keyboard.press("Enter");
    const asked = dialog(title);
    await p.locator(asked).waitFor();
    const on = await until(() => p.evaluate(focusedIs, { within: asked, name: "انصراف" }), Boolean, 5000);
    assert.ok(on, `«${title}» opens with the focus at ${await focusAt(p)}`);
    await p.keyboard.press("Enter");
    await p.locator(asked).waitFor({ state: "detached" });
    await kept();
  }
  await p.context().close();
});

test("a row deleted through its question leaves the focus on the list, at the row now in its place", async () => {
  const p = await openPage(run.browser, errors);
  await goto(p, run.program.base, "#/expenses");
  for (const title of ["قبض آب", "قبض گاز"])
    await call(p, "POST", "/api/expenses", { title, category: "قبوض", amount: 20000, method_id: "cash", note: "" });
  await p.reload();
  await p.locator(".expenses-table tbody tr").nth(1).waitFor();
  const rows = await p.locator(".expenses-table tbody tr").count();
  await tabTo(p, { within: ".expenses-table", name: "حذف" });
  await p.keyboard.press("Enter");
  const asked = dialog("حذف هزینه");
  await focusReaches(p, { within: asked, name: "انصراف" }, "the delete's question");
  await tabTo(p, { within: asked, name: "حذف", is: ".btn-danger" }, { back: true });
  await p.keyboard.press("Enter");
  await toast(p, "هزینه حذف شد");
  assert.equal(
    await until(
      () => p.locator(".expenses-table tbody tr").count(),
      (n) => n === rows - 1,
    ),
    rows - 1,
  );
  await heldAfter(p, "a row's delete", { within: ".expenses-table" });
  await p.context().close();
});

test("the login by keyboard: logins turned on, a user chosen puts the focus on the pad, which says what was typed", async () => {
  const program = await startShop();
  try {
    const p = await openPage(run.browser, errors);
    await goto(p, program.base, "#/settings/users");
    await call(p, "POST", "/api/users", { name: "مدیر کلید", role: "admin", pin: "2468", active: true });
    await call(p, "POST", "/api/users", { name: "صندوق‌دار کلید", role: "operator", pin: "1357", active: true });
    for (const u of (await call(p, "GET", "/api/users")).items)
      if (u.active && !u.has_pin)
        await call(p, "PUT", `/api/users/${u.id}`, { name: u.name, role: u.role, active: false });
    await p.reload();
    await p.locator(".sidebar").waitFor();
    await p.waitForLoadState("networkidle");

    // The users tab's save: logins turned on, asked first; the login follows.
    await tabTo(p, { within: "main", is: "input[role=switch]" });
    await p.keyboard.press("Space");
    await tabTo(p, { name: "ذخیره تغییرات" });
    await p.keyboard.press("Enter");
    await focusReaches(p, { within: dialog("فعال‌سازی ورود با رمز"), name: "فعال شود" }, "the logins' question");
    await p.keyboard.press("Enter");
    await p.locator(".login .user-pick").first().waitFor();
    await heldAfter(p, "the users tab's save");

    // A user chosen: the pad has the focus.
    await tabTo(p, { is: ".user-pick", name: "مدیر کلید", exact: false });
    await p.keyboard.press("Enter");
    await heldAfter(p, "choosing a user on the login", { is: ".pad-key" });
    await shots(p, "login-pad");

    // What the dots show, said politely: the count, never the digits; a
    // wrong PIN in the pad's words.
    const said = () => p.locator(".login [aria-live=polite]").first().innerText();
    assert.equal(await p.locator(".login [aria-live=polite]").count(), 1);
    await p.keyboard.type("24");
    assert.equal(await until(said, (t) => t === "۲ رقم وارد شد"), "۲ رقم وارد شد");
    await p.keyboard.type("99");
    assert.equal(await until(said, (t) => t === "۴ رقم وارد شد"), "۴ رقم وارد شد");
    await p.keyboard.press("Enter");
    const refused = await p.locator(".toast", { hasText: "اشتباه" }).first().innerText();
    assert.equal(await until(said, (t) => t === refused), refused);
    await p.keyboard.type("2468");
    assert.equal(await said(), "۴ رقم وارد شد");
    await p.keyboard.press("Enter");
    await p.locator(".sidebar").waitFor();
    await heldAfter(p, "the login");
    await p.context().close();
  } finally {
    await program.stop();
  }
});

test("the welcome's «ورود به محیط تست» opens the board with the focus on it", async () => {
  const program = await startShop("");
  try {
    const p = await openPage(run.browser, errors);
    await p.goto(program.base);
    await tabTo(p, { name: "ورود به محیط تست" });
    await p.keyboard.press("Enter");
    await p.locator(".station-card").first().waitFor();
    await heldAfter(p, "«ورود به محیط تست»");
    await shots(p, "demo-arrival");
    await p.context().close();
  } finally {
    await program.stop();
  }
});

test("on a touch screen the focus kept after a sale is on no text box, whose keyboard would cover the goods", async () => {
  const p = await openPage(run.browser, errors, 390, 844, { hasTouch: true, isMobile: true });
  await goto(p, run.program.base, "#/sale");
  await p.locator(".product-tile:not([disabled])").first().tap();
  await p.locator(".cart-lines .item-line").first().waitFor();
  await p.locator(".cart-foot").getByRole("button", { name: "پرداخت" }).tap();
  await p.locator(".checkout-modal .method").first().tap();
  const done = p.locator(dialog("فاکتور ثبت شد"));
  await done.getByRole("button", { name: "بستن", exact: true }).last().tap();
  await done.waitFor({ state: "detached" });
  const at = await until(
    () => p.evaluate(() => [document.activeElement?.tagName.toLowerCase(), document.activeElement?.type ?? ""]),
    ([tag]) => tag !== "body",
  );
  assert.notEqual(at[0], "body", "the focus is kept");
  assert.ok(at[0] !== "textarea" && !(at[0] === "input" && at[1] === "text"), `the focus is on ${at.join(" ")}`);
  await p.context().close();
});
