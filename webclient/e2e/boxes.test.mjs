// Times, dates and names inside the Persian screens, in a real browser
// against the built executable: a tariff's special window and a match's
// schedule in HH:MM and Jalali boxes of Persian digits (never the browser's
// own "10:00 PM" and "mm/dd/yyyy"), the schedule starting at the next quarter
// hour and an empty time refused beside its box without a request, the
// checkout's lines with the shop's names isolated from the words around
// them, and the start dialog's new-customer panel beside, not over, what
// follows it.
//   VT_EXE=build/vyratolme node --test webclient/e2e/boxes.test.mjs
// (VT_SHOTS=folder keeps screenshots at 1366×768 and 390×844)
import { test } from "node:test";
import assert from "node:assert/strict";

import { fa, kSizes, openPage, shopRun, shot, toast, until } from "./helpers.mjs";

let program;
let browser;
const run = shopRun({ ready: (r) => ({ program, browser } = r) });

const newPage = (width = 1366, height = 768) => openPage(browser, run.errors, width, height);

// The dialog at both sizes, back at the wide one afterwards; `at` is
// scrolled into sight first.
async function shotBoth(p, name, at) {
  for (const [width, height] of kSizes) {
    await p.setViewportSize({ width, height });
    await at?.scrollIntoViewIfNeeded();
    await shot(p, `${name}-${width}`);
  }
  await p.setViewportSize({ width: 1366, height: 768 });
}

// In the page's zone: the Jalali date ("1405/09/27") and the time ("18:30")
// of an instant, and the instant of a Jalali date at a time.
const jalaliOf = (p, ms) =>
  p.evaluate((ms) => {
    const parts = new Intl.DateTimeFormat("en-US-u-ca-persian-nu-latn", {
      year: "numeric",
      month: "2-digit",
      day: "2-digit",
      hour: "2-digit",
      minute: "2-digit",
      hourCycle: "h23",
    }).formatToParts(new Date(ms));
    const part = (t) => parts.find((x) => x.type === t).value;
    return { day: `${part("year")}/${part("month")}/${part("day")}`, clock: `${part("hour")}:${part("minute")}` };
  }, ms);
const localAt = (p, daysOn, hour, minute) =>
  p.evaluate(
    ([daysOn, hour, minute]) => {
      const d = new Date();
      d.setDate(d.getDate() + daysOn);
      d.setHours(hour, minute, 0, 0);
      return d.getTime();
    },
    [daysOn, hour, minute],
  );
const nextQuarter = (ms) => (Math.floor(ms / 900_000) + 1) * 900_000;

const kNoLatinClock = /AM|PM|mm|dd|yyyy|[0-9]/;

test("a match's schedule: a Jalali date and HH:MM from the next quarter hour, an empty time refused in the dialog, the time typed sent", async () => {
  const rid = (() => {
    let n = 700000;
    return () => `boxes-${++n}`;
  })();
  const tariff = (
    await program.call("POST", "/api/tariffs", { name: "جام", plans: [{ id: "a", label: "۱ دسته", price: 1 }] })
  ).tariff;
  const station = (await program.call("POST", "/api/stations", { name: "میز جام", kind: "ps5", tariff_id: tariff.id }))
    .station;
  let cup = (
    await program.call("POST", "/api/tournaments", {
      name: "جام ساعت",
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
      request_id: rid(),
    })
  ).cup;
  const command = async (action, fields = {}) =>
    (cup = (
      await program.call("POST", `/api/tournaments/${cup.id}/command`, {
        action,
        version: cup.version,
        request_id: rid(),
        ...fields,
      })
    ).cup);
  await command("entries", { entries: ["الف", "ب", "پ", "ت"].map((name) => ({ name, fee: 0, present: true })) });
  await command("draw");
  await command("start");
  const match = cup.matches.find((m) => m.state === "ready");
  assert.ok(match, "a match is ready");

  const p = await newPage();
  const commands = [];
  p.on("request", (r) => {
    if (r.method() === "POST" && r.url().endsWith(`/api/tournaments/${cup.id}/command`))
      commands.push(r.postDataJSON());
  });
  await p.goto(program.base + `#/tournaments/${cup.id}`);
  const card = p.locator(`.cup-match[data-match="${match.id}"]`);
  const before = await p.evaluate(() => Date.now());
  await card.getByRole("button", { name: /^زمان‌بندی/ }).click();
  const dialog = p.getByRole("dialog", { name: "زمان‌بندی مسابقه" });
  const dayBox = dialog.getByRole("textbox", { name: "تاریخ شروع" });
  const clockBox = dialog.getByRole("textbox", { name: "ساعت شروع" });
  await clockBox.waitFor();
  const after = await p.evaluate(() => Date.now());

  // No box of the browser's own: text in Persian digits, the next quarter
  // hour of when the dialog opened.
  assert.equal(await dialog.locator('input[type="time"], input[type="date"], input[type="datetime-local"]').count(), 0);
  const starts = await Promise.all([nextQuarter(before), nextQuarter(after)].map((ms) => jalaliOf(p, ms)));
  const shown = { day: await dayBox.inputValue(), clock: await clockBox.inputValue() };
  assert.doesNotMatch(shown.day + shown.clock, kNoLatinClock);
  assert.ok(
    starts.some((s) => fa(s.day) === shown.day && fa(s.clock) === shown.clock),
    `the dialog starts at ${shown.day} ${shown.clock}, not at ${starts.map((s) => fa(s.day + " " + s.clock))}`,
  );
  await dialog.getByRole("combobox").selectOption(String(station.id));
  await shotBoth(p, "schedule-dialog");

  // An empty time: refused beside its box, nothing sent.
  await clockBox.fill("");
  await dialog.getByRole("button", { name: "ثبت و ادامه" }).click();
  const error = dialog.getByRole("alert").filter({ hasText: "ساعت شروع را وارد کنید" });
  await error.waitFor();
  assert.equal(await clockBox.getAttribute("aria-invalid"), "true");
  assert.equal(await clockBox.getAttribute("aria-describedby"), await error.getAttribute("id"));
  assert.equal(await dialog.isVisible(), true);
  await shotBoth(p, "schedule-dialog-empty");
  // Not a time either.
  await clockBox.pressSequentially("25:00");
  await dialog.getByRole("button", { name: "ثبت و ادامه" }).click();
  await dialog.getByRole("alert").filter({ hasText: "ساعت را به شکل ۱۸:۳۰ بنویسید" }).waitFor();
  assert.deepEqual(commands, [], "no command was sent");

  // Tomorrow at 18:30, typed on a Latin keyboard: shown in Persian digits,
  // sent as that instant.
  const tomorrow = await localAt(p, 1, 18, 30);
  await dayBox.fill("");
  await dayBox.pressSequentially((await jalaliOf(p, tomorrow)).day);
  await clockBox.fill("");
  await clockBox.pressSequentially("18:30");
  assert.equal(await clockBox.inputValue(), "۱۸:۳۰");
  assert.equal(await dayBox.inputValue(), fa((await jalaliOf(p, tomorrow)).day));
  await dialog.getByRole("button", { name: "ثبت و ادامه" }).click();
  await dialog.waitFor({ state: "detached" });
  assert.equal(commands.length, 1);
  assert.equal(commands[0].action, "schedule");
  assert.equal(commands[0].scheduled_at, tomorrow);
  const kept = await until(
    async () => (await program.call("GET", `/api/tournaments/${cup.id}`)).cup.matches.find((m) => m.id === match.id),
    (m) => m.scheduled_at === tomorrow,
  );
  assert.equal(kept.scheduled_at, tomorrow);

  // Opened again, the dialog shows the time the match has.
  await card.getByRole("button", { name: /^زمان‌بندی/ }).click();
  await dialog.getByRole("textbox", { name: "ساعت شروع" }).waitFor();
  assert.equal(await dialog.getByRole("textbox", { name: "ساعت شروع" }).inputValue(), "۱۸:۳۰");
  assert.equal(
    await dialog.getByRole("textbox", { name: "تاریخ شروع" }).inputValue(),
    fa((await jalaliOf(p, tomorrow)).day),
  );
  await p.keyboard.press("Escape");
  await p.context().close();
});

test("a tournament's date in the wizard: a Jalali date and HH:MM, kept as the client writes a date", async () => {
  const p = await newPage();
  await p.goto(program.base + "#/tournaments");
  await p.getByRole("button", { name: "جام جدید" }).click();
  const wizard = p.getByRole("dialog", { name: "جام جدید" });
  await wizard.getByRole("textbox", { name: "تاریخ برگزاری" }).waitFor();
  assert.equal(await wizard.locator('input[type="datetime-local"], input[type="date"]').count(), 0);
  await wizard.locator(".field", { hasText: "نام جام" }).locator("input").fill("جام تاریخ‌دار");
  await wizard.getByRole("textbox", { name: "تاریخ برگزاری" }).pressSequentially("1405/10/05");
  await wizard.getByRole("textbox", { name: "ساعت برگزاری" }).pressSequentially("19:00");
  assert.equal(await wizard.getByRole("textbox", { name: "تاریخ برگزاری" }).inputValue(), "۱۴۰۵/۱۰/۰۵");
  await shotBoth(p, "cup-wizard-date");
  const next = wizard.getByRole("button", { name: "مرحلهٔ بعد" });
  while (await next.isVisible()) await next.click();
  await wizard.getByRole("button", { name: "ساخت جام" }).click();
  await p.locator(".cup-hero h1", { hasText: "جام تاریخ‌دار" }).waitFor();
  const made = (await program.call("GET", "/api/tournaments")).items.find((c) => c.name === "جام تاریخ‌دار");
  assert.equal(made.date, "۱۴۰۵/۱۰/۰۵ ۱۹:۰۰");
  await p.context().close();
});

test("a tariff's special window: HH:MM boxes in Persian digits, the time typed saved", async () => {
  const p = await newPage();
  await p.goto(program.base + "#/settings/tariffs");
  await p.getByRole("button", { name: "تعرفه جدید" }).click();
  const editor = p.getByRole("dialog", { name: "تعرفه جدید" });
  await editor.getByPlaceholder("مثلاً PS5 یا بیلیارد").fill("ساعت‌دار");
  for (const i of [0, 1])
    await editor.locator(`tr[data-plan="${i}"]`).locator("td").nth(2).locator("input").fill("50000");
  await editor.locator(".special-block .toggle .track").click();
  const win = editor.locator('[data-window="0"]');
  const from = win.getByRole("textbox", { name: "از ساعت" });
  const to = win.getByRole("textbox", { name: "تا ساعت" });
  await from.waitFor();
  assert.equal(await win.locator('input[type="time"]').count(), 0);
  assert.deepEqual([await from.inputValue(), await to.inputValue()], ["۲۲:۰۰", "۰۴:۰۰"]);
  await to.fill("");
  await to.pressSequentially("5:30");
  assert.equal(await to.inputValue(), "۵:۳۰");
  // A time that is none is marked once the box is left.
  await from.fill("25:00");
  assert.equal(await from.getAttribute("aria-invalid"), null, "not while it is typed");
  await p.keyboard.press("Tab");
  assert.equal(await from.getAttribute("aria-invalid"), "true");
  await from.fill("۲۳:۱۵");
  assert.equal(await from.getAttribute("aria-invalid"), null);
  await win.getByText("تا بامداد روز بعد").waitFor();
  await shotBoth(p, "tariff-window", win);
  await editor.getByRole("button", { name: "ساخت تعرفه" }).click();
  await toast(p, "تعرفه ساخته شد");
  const saved = await until(async () =>
    (await program.call("GET", "/api/tariffs")).items.find((t) => t.name === "ساعت‌دار"),
  );
  assert.deepEqual(
    saved.special.windows.map((w) => [w.from, w.to]),
    [["23:15", "05:30"]],
  );
  await p.context().close();
});

// The left edge, in the page, of the first place a text is drawn inside an
// element, whatever its nodes.
const leftOf = (scope, text) =>
  scope.evaluate((el, text) => {
    const nodes = [];
    const walk = document.createTreeWalker(el, NodeFilter.SHOW_TEXT);
    while (walk.nextNode()) nodes.push(walk.currentNode);
    for (const node of nodes) {
      const at = node.data.indexOf(text);
      if (at < 0) continue;
      const range = document.createRange();
      range.setStart(node, at);
      range.setEnd(node, at + text.length);
      return range.getBoundingClientRect().left;
    }
    return null;
  }, text);

test("the checkout's lines read right to left with the shop's names isolated: «PS5 ۱»، «۲ دسته»", async () => {
  const tariff = (
    await program.call("POST", "/api/tariffs", { name: "دو دسته", plans: [{ id: "b", label: "۲ دسته", price: 90000 }] })
  ).tariff;
  const first = (await program.call("POST", "/api/stations", { name: "PS5 ۱۱", kind: "ps5", tariff_id: tariff.id }))
    .station;
  const second = (await program.call("POST", "/api/stations", { name: "PS5 ۱۲", kind: "ps5", tariff_id: tariff.id }))
    .station;
  const now = (await program.call("GET", "/api/state")).server_time;
  const play = (
    await program.call("POST", "/api/sessions", { station_id: first.id, plan_id: "b", started_at: now - 10 * 60_000 })
  ).session;
  await program.call("POST", `/api/sessions/${play.id}/transfer`, { station_id: second.id });

  for (const [width, height] of kSizes) {
    const p = await newPage(width, height);
    await p.goto(program.base + "#/board");
    await p.locator(`.station-card[data-station="${second.id}"]`).click();
    await p.locator(".drawer").getByRole("button", { name: "تسویه حساب و پایان بازی" }).click();
    const checkout = p.getByRole("dialog", { name: "تسویه حساب PS5 ۱۲" });
    const line = checkout.locator(".kv", { hasText: "PS5 ۱۱" });
    await line.waitFor();
    const label = line.locator("span").first();
    // Right to left: the station, its number, the plan's count, its word.
    const [station, number, count, word] = await Promise.all(["PS5", "۱۱", "۲", "دسته"].map((t) => leftOf(label, t)));
    assert.ok(station > count && number > count && count > word, `drawn as ${await label.innerText()}`);
    await shot(p, `checkout-lines-${width}`);
    await p.context().close();
  }
  await program.call("POST", `/api/sessions/${play.id}/cancel`, { reason: "آزمون" });
});

test("the start dialog's new-customer panel pushes «ساعت شروع» down instead of covering it", async () => {
  const tariff = (
    await program.call("POST", "/api/tariffs", { name: "پنل", plans: [{ id: "a", label: "۱ دسته", price: 1 }] })
  ).tariff;
  const station = (await program.call("POST", "/api/stations", { name: "میز پنل", kind: "ps5", tariff_id: tariff.id }))
    .station;
  for (const [width, height] of kSizes) {
    const p = await newPage(width, height);
    await p.goto(program.base + "#/board");
    await p.locator(`.station-card[data-station="${station.id}"]`).click();
    const start = p.getByRole("dialog", { name: "شروع بازی" });
    await start.locator(".customer-picker input").fill("09351119876");
    const panel = start.locator(".picker-offer");
    await panel.getByText("ثبت مشتری جدید با شماره ۰۹۳۵۱۱۱۹۸۷۶").waitFor();
    const heading = start.getByRole("heading", { name: "ساعت شروع" });
    await heading.scrollIntoViewIfNeeded();
    const [box, head] = [await panel.boundingBox(), await heading.boundingBox()];
    assert.ok(
      box.y + box.height <= head.y + 0.5,
      `the panel ends at ${box.y + box.height}, the heading starts at ${head.y}`,
    );
    // What is drawn at the heading is the heading.
    const top = await heading.evaluate((h) => {
      const r = h.getBoundingClientRect();
      return h.contains(document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2));
    });
    assert.equal(top, true);
    await shot(p, `start-new-customer-${width}`);
    await p.context().close();
  }
});
