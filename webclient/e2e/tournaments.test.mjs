// The tournaments pages in a real browser against the built executable: the
// list with the demo's samples, the creation wizard (one tournament however
// often "ساخت جام" is pressed), a groups tournament of eight played through
// the result dialog from the draw to the podium with a forfeit, penalties and
// a tie decided by hand, a match holding its station on the board, the
// display view and the results file read back.
//   VT_EXE=build/vyratolme node --test webclient/e2e/tournaments.test.mjs
// (VT_SHOTS=folder keeps screenshots at 1366×768 and 390×844)
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { test } from "node:test";
import assert from "node:assert/strict";

import { kShots as shots, kTZ, openPage, shopRun, shot } from "./helpers.mjs";
import { marginInk, pdfPages } from "./pdf.mjs";

let program;
let browser;
const run = shopRun({ ready: (r) => ({ program, browser } = r) });
const consoleErrors = run.errors;

const newPage = (context, width = 1366, height = 768) => openPage(context, consoleErrors, width, height);

// The page at both sizes, back at the wide one afterwards; `at` is scrolled
// into sight first.
async function shotBoth(p, name, at) {
  if (!shots) return;
  for (const [width, height] of [
    [1366, 768],
    [390, 844],
  ]) {
    await p.setViewportSize({ width, height });
    if (at) await at.first().scrollIntoViewIfNeeded();
    await shot(p, `${name}-${width}`);
  }
  await p.setViewportSize({ width: 1366, height: 768 });
}

// A field of a form by its exact label.
const field = (scope, text) =>
  scope.locator(".field").filter({ has: scope.page().locator(`.field-label:text-is("${text}")`) });

async function shop() {
  const tariff = (
    await program.call("POST", "/api/tariffs", { name: "جام", plans: [{ id: "a", label: "۱ دسته", price: 60000 }] })
  ).tariff;
  const one = (await program.call("POST", "/api/stations", { name: "پلی مسابقه", kind: "ps5", tariff_id: tariff.id }))
    .station;
  const two = (await program.call("POST", "/api/stations", { name: "پلی دوم", kind: "ps5", tariff_id: tariff.id }))
    .station;
  return { one, two };
}

const cupsNamed = async (name) => (await program.call("GET", "/api/tournaments")).items.filter((c) => c.name === name);

test("the list, the wizard, and a groups tournament of eight from the draw to the podium", async () => {
  const { one } = await shop();
  const context = await browser.newContext({ timezoneId: kTZ, locale: "fa-IR", acceptDownloads: true });
  const p = await newPage(context);
  await p.goto(program.base + "#/tournaments");

  // The list: the demo's four samples and its notice.
  await p.getByText("جام‌های ثبت‌شده").waitFor();
  assert.equal(await p.locator(".cup-card", { hasText: "نمونه — " }).count(), 4);
  await p.getByText("محیط آزمایشی جام؛ اطلاعات و پرداخت‌ها نمونه هستند").waitFor();
  assert.equal(
    await p.locator(".cup-card", { hasText: "نمونه — پیش‌نویس لیگ" }).getByText("قهرمان: در انتظار حریف").count(),
    1,
  );
  await p.locator(".cup-rankings summary").click();
  await p.getByRole("button", { name: "آشنایی با امکانات" }).click();
  await p.getByRole("tab", { name: "نمونه جدول" }).click();
  assert.equal(await p.locator(".cup-intro .cup-match").count(), 7);
  await shotBoth(p, "cups-list", p.locator(".cup-intro"));
  await p.getByRole("button", { name: "بستن معرفی" }).click();

  // The wizard: the name has the focus; a groups tournament of eight in two
  // groups, no rest between matches.
  await p.getByRole("button", { name: "جام جدید" }).click();
  const wizard = p.getByRole("dialog", { name: "جام جدید" });
  await wizard.waitFor();
  assert.equal(
    await p.evaluate(() => document.activeElement?.closest(".field")?.querySelector(".field-label")?.textContent),
    "نام جام",
  );
  const next = wizard.getByRole("button", { name: "مرحلهٔ بعد" });
  assert.equal(await next.isDisabled(), true, "no name, no next step");
  await field(wizard, "نام جام").locator("input").fill("جام زمستان");
  await next.click();
  await wizard.getByRole("button", { name: "۴ گروه چهارنفره" }).click();
  await field(wizard, "ظرفیت ورودی‌ها").locator("input").fill("8");
  await field(wizard, "تعداد گروه").locator("input").fill("۲");
  await shotBoth(p, "cups-wizard");
  await next.click();
  await next.click();
  await field(wizard, "حداقل استراحت بازیکن (دقیقه)").locator("input").fill("0");
  for (let i = 0; i < 4; i++) await next.click();
  await wizard.getByText("آمادهٔ ثبت‌نام شرکت‌کننده‌ها").waitFor();

  // The settings command fails once after the creation: the error bar shows
  // the server's text and the wizard stays; then two quick presses.
  await p.route("**/api/tournaments/*/command", (route) =>
    route.fulfill({ status: 500, contentType: "application/json", body: '{"error":"خطای سرور: نوشتن نشد"}' }),
  );
  const create = wizard.getByRole("button", { name: "ساخت جام" });
  await create.click();
  await wizard.locator(".cup-error", { hasText: "نوشتن نشد" }).waitFor();
  await p.unroute("**/api/tournaments/*/command");
  assert.equal((await cupsNamed("جام زمستان")).length, 1, "created once before the failure");
  await create.evaluate((b) => {
    b.click();
    b.click();
  });
  await p.locator(".cup-hero h1", { hasText: "جام زمستان" }).waitFor();
  const made = await cupsNamed("جام زمستان");
  assert.equal(made.length, 1, "one tournament however often it was pressed");
  const id = made[0].id;
  assert.equal(new URL(p.url()).hash, `#/tournaments/${id}`);
  const cup = () => program.call("GET", `/api/tournaments/${id}`);
  assert.deepEqual(
    (({ format, capacity, groups, rest_minutes }) => ({ format, capacity, groups, rest_minutes }))(
      (await cup()).cup.rules,
    ),
    { format: "groups", capacity: 8, groups: 2, rest_minutes: 0 },
  );

  // Entries from text with every separator, then each checked in.
  await p.getByRole("tab", { name: "شرکت‌کننده‌ها" }).click();
  await p.getByRole("button", { name: "ثبت و ویرایش شرکت‌کننده‌ها" }).click();
  const editor = p.getByRole("dialog", { name: "ثبت‌نام شرکت‌کننده‌ها" });
  await editor.locator(".cup-import summary").click();
  const names = ["آرش", "بردیا", "کیان", "دنیا", "سارا", "هومن", "یاسمن", "نیما"];
  const text = names.map((n, i) => [n, "0912000000" + i, "تیم " + i].join(["\t", ",", "،", ";"][i % 4])).join("\r\n");
  await editor.locator(".cup-import textarea").fill(text);
  await editor.getByRole("button", { name: "افزودن سطرها" }).click();
  assert.equal(await editor.locator(".cup-entry").count(), 8);
  assert.equal(await editor.getByRole("button", { name: "افزودن شرکت‌کننده" }).isDisabled(), true, "at capacity");
  await shotBoth(p, "cups-entries-editor");
  await editor.getByRole("button", { name: "ذخیرهٔ ثبت‌نام" }).click();
  await editor.waitFor({ state: "detached" });
  for (const n of names) {
    // The box is drawn from the document, which is read again after the
    // command: it shows ticked once the server has it.
    const box = p.getByRole("checkbox", { name: "حضور " + n });
    await box.click();
    await p.waitForFunction(
      async ([id, n]) => {
        const r = await (await fetch(`/api/tournaments/${id}`, { headers: { "X-Vyra-Environment": "demo" } })).json();
        return r.cup.entries.find((e) => e.name === n)?.present === true;
      },
      [id, n],
    );
  }
  // The server has every entry; the page shows them once its read after the
  // last command is drawn (while it runs, the boxes are drawn from the
  // document before it).
  await p.waitForFunction(() => document.querySelectorAll(".cup-table input:checked:not(:disabled)").length === 8);
  assert.equal(await p.locator(".cup-table input:checked").count(), 8);
  await shotBoth(p, "cups-entries", p.locator(".cup-table"));
  assert.deepEqual(
    (await cup()).cup.entries.map((e) => [e.name, e.phone, e.team]),
    names.map((n, i) => [n, "0912000000" + i, "تیم " + i]),
  );

  // Draw and start.
  await p.getByRole("tab", { name: "مسابقه‌ها" }).click();
  await p.getByRole("button", { name: "قرعه‌کشی و ساخت جدول" }).click();
  await p.getByRole("button", { name: "شروع جام" }).click();
  await p.getByRole("button", { name: "زمان‌بندی دور آماده" }).waitFor();

  // Ticking no station is refused by the server, in the error bar.
  await p.getByRole("button", { name: "زمان‌بندی دور آماده" }).click();
  const auto = p.getByRole("dialog", { name: "زمان‌بندی دور آماده" });
  for (const box of await auto.locator(".cup-ticks input").all()) await box.uncheck();
  await auto.getByRole("button", { name: "ثبت و ادامه" }).click();
  await auto.locator(".cup-error", { hasText: "دستگاه و زمان آینده را مشخص کنید" }).waitFor();
  assert.equal(
    await p.locator(".cup-page > .cup-error").innerText(),
    "دستگاه و زمان آینده را مشخص کنید",
    "and at the top of the page",
  );
  await auto.getByRole("button", { name: "بستن", exact: true }).click();
  await p.getByRole("button", { name: "بستن خطا" }).click();

  const card = (mid) => p.locator(`.cup-match[data-match="${mid}"]`);
  const dialogButton = async (dialogName, button = "ثبت و ادامه") => {
    const d = p.getByRole("dialog", { name: dialogName });
    await d.getByRole("button", { name: button }).click();
    await d.waitFor({ state: "detached" });
  };
  // One match: started on the station, its result through the dialog,
  // confirmed.
  let checkedBoard = false;
  const play = async (m, result) => {
    await card(m.id)
      .getByRole("button", { name: /^شروع / })
      .click();
    const start = p.getByRole("dialog", { name: "شروع مسابقه" });
    await field(start, "دستگاه").locator("select").selectOption(String(one.id));
    await dialogButton("شروع مسابقه");
    if (!checkedBoard) {
      // The floor sees the station held by the match.
      const board = await newPage(context);
      await board.goto(program.base + "#/stations");
      await board.locator(`.station-card[data-station="${one.id}"]`, { hasText: "در اختیار جام" }).waitFor();
      await board.close();
      checkedBoard = true;
    }
    await card(m.id).getByRole("button", { name: "ثبت نتیجه" }).click();
    const dialog = p.getByRole("dialog", { name: "ثبت نتیجهٔ مسابقه" });
    if (result.kind === "forfeit") {
      await field(dialog, "نوع نتیجه").locator("select").selectOption("forfeit");
      await field(dialog, "برنده").locator("select").selectOption(m.b);
    } else {
      const boxes = dialog.locator(".cup-grid input");
      await boxes.nth(0).fill(String(result.a));
      await boxes.nth(1).fill(String(result.b));
      if (result.pen_a !== undefined) {
        await field(dialog, "پنالتی طرف اول").locator("input").fill(String(result.pen_a));
        await field(dialog, "پنالتی طرف دوم").locator("input").fill(String(result.pen_b));
      } else if (m.stage === "league") {
        assert.equal(await field(dialog, "پنالتی طرف اول").count(), 0, "no penalties in a group");
      }
    }
    if (result.pen_a !== undefined) await shotBoth(p, "cups-result-dialog");
    await dialogButton("ثبت نتیجهٔ مسابقه", "ثبت برای تأیید مدیر");
    await card(m.id).getByRole("button", { name: "تأیید نتیجه" }).click();
    await dialogButton("تأیید نتیجه");
    await card(m.id).locator(".cup-match-state", { hasText: "نهایی" }).waitFor();
  };

  // The group stage: group 1 won by side a, one of its matches a forfeit;
  // group 2 all drawn, so its table needs a decision by hand.
  let forfeit = false;
  for (const m of (await cup()).cup.matches) {
    assert.equal(m.stage, "league");
    if (m.group === 2) await play(m, { a: 1, b: 1 });
    else if (!forfeit) {
      await play(m, { kind: "forfeit" });
      forfeit = true;
    } else await play(m, { a: 2, b: 0 });
  }
  const stored = (await cup()).cup;
  const forfeited = stored.matches.find((m) => m.result?.kind === "forfeit");
  assert.deepEqual([forfeited.result.a, forfeited.result.b, forfeited.winner], [0, 3, forfeited.b]);
  assert.ok(stored.pending, "the tie holds the knockout back");
  await p.locator(".callout", { hasText: stored.pending }).waitFor();

  // Each tied table decided by hand, one row moved up on the way.
  await p.getByRole("tab", { name: "جدول امتیاز" }).click();
  await shotBoth(p, "cups-tables", p.locator(".cup-tables"));
  for (let i = 0; i < 4 && (await p.getByRole("button", { name: "تعیین رتبهٔ مساوی" }).count()) > 0; i++) {
    await p.getByRole("button", { name: "تعیین رتبهٔ مساوی" }).first().click();
    const tie = p.getByRole("dialog", { name: "تعیین رتبهٔ مساوی" });
    const firstName = (await tie.locator(".cup-order li").nth(1).locator("span").textContent()).split(" — ")[1];
    await tie.getByRole("button", { name: "بالاتر" }).first().click();
    assert.equal((await tie.locator(".cup-order li").first().locator("span").textContent()).split(" — ")[1], firstName);
    await field(tie, "دلیل / شرح ثبت‌شونده در سوابق").locator("textarea").fill("قرعهٔ ثبت‌شده میان مساوی‌ها");
    await dialogButton("تعیین رتبهٔ مساوی");
  }
  assert.equal(await p.getByRole("button", { name: "تعیین رتبهٔ مساوی" }).count(), 0, "no tie left");
  const knockout = (await cup()).cup.matches.filter((m) => m.stage !== "league");
  assert.ok(knockout.length >= 3, "the knockout is built");

  // The knockout: the first semifinal settled on penalties.
  await p.getByRole("tab", { name: "مسابقه‌ها" }).click();
  let penalties = false;
  for (let round = 0; round < 5; round++) {
    const ready = (await cup()).cup.matches.filter((m) => m.state === "ready");
    if (!ready.length) break;
    for (const m of ready) {
      if (!penalties && m.stage === "knockout") {
        await play(m, { a: 1, b: 1, pen_a: 4, pen_b: 3 });
        penalties = true;
      } else await play(m, { a: 2, b: 0 });
    }
  }
  const done = (await cup()).cup;
  assert.equal(done.state, "finished");
  assert.ok(done.champion && done.runner_up && done.third && done.fourth, "the podium");
  const shoot = done.matches.find((m) => m.result?.pen_a === 4);
  assert.equal(shoot.winner, shoot.a);
  await card(shoot.id).getByText("پنالتی: ۴ — ۳").waitFor();
  const entryName = (eid) => done.entries.find((e) => e.id === eid).name;
  await p.locator(".cup-podium", { hasText: "قهرمان: " + entryName(done.champion) }).waitFor();
  await shotBoth(p, "cups-podium", p.locator(".cup-bracket"));

  // The results file, read back.
  const download = p.waitForEvent("download");
  await p.getByRole("button", { name: "خروجی عمومی" }).click();
  const file = await download;
  assert.equal(file.suggestedFilename(), `cup-${id}-results.csv`);
  const bytes = readFileSync(await file.path());
  assert.deepEqual([...bytes.subarray(0, 3)], [0xef, 0xbb, 0xbf], "the byte-order mark");
  const rows = bytes.toString("utf8").slice(1).split("\r\n");
  assert.equal(rows[0], '"مسابقه","مرحله","طرف اول","طرف دوم","گل اول","گل دوم","برنده"');
  assert.equal(rows.length, done.matches.length + 1);
  assert.ok(!rows.at(-1).endsWith("\n"));
  const final = done.matches.find((m) => m.stage === "final");
  assert.ok(
    rows.includes(
      `"${final.id}","فینال","${entryName(final.a)}","${entryName(final.b)}","2","0","${entryName(final.winner)}"`,
    ),
    "the final's row",
  );

  // The display view: the same matches and podium, no buttons, no tabs, no
  // notice, no phones.
  const boardText = await p.locator(".cup-bracket").innerText();
  const podium = await p.locator(".cup-podium").innerText();
  await p.getByRole("button", { name: "نمای نمایشگر" }).click();
  await p.getByRole("button", { name: "بازگشت به مدیریت" }).waitFor();
  await p.locator(".cup-display").waitFor();
  assert.equal(await p.locator(".cup-match-buttons").count(), 0);
  assert.equal(await p.getByRole("tablist").count(), 0);
  assert.equal(await p.getByRole("button", { name: "کپی تنظیمات جام" }).count(), 0);
  assert.equal(await p.locator(".cup-podium").innerText(), podium);
  assert.equal(await p.locator(".cup-bracket").innerText(), boardText.replace(/\n?(اصلاح نتیجه)/g, ""));
  assert.ok(!(await p.locator(".cup-page").innerText()).includes("09120000000"));
  await shotBoth(p, "cups-display");
  // As printed: black on white, without the shell and the tools, and white
  // around the body too: printed with backgrounds, the margins stay white.
  await p.emulateMedia({ media: "print" });
  assert.equal(await p.locator(".sidebar").isVisible(), false);
  assert.equal(await p.locator(".cup-toolbar").isVisible(), false);
  if (shots) await p.screenshot({ path: join(shots, "cups-print-1366.png"), fullPage: true });
  const paper = await p.evaluate(() =>
    [document.documentElement, document.body].map((e) => getComputedStyle(e).backgroundColor),
  );
  assert.deepEqual(paper, ["rgb(255, 255, 255)", "rgb(255, 255, 255)"], "the page and the body print white");
  const pdfDir = mkdtempSync(join(tmpdir(), "vt-cups-"));
  try {
    const file = join(pdfDir, "board.pdf");
    await p.pdf({
      path: file,
      format: "A4",
      printBackground: true,
      margin: { top: "10mm", right: "10mm", bottom: "10mm", left: "10mm" },
    });
    const edges = { left: 10, right: 10, top: 10, bottom: 10 };
    for (let i = 1; i <= pdfPages(file).length; i++)
      assert.ok(marginInk(file, i, edges) >= 230, `page ${i}: white margins`);
  } finally {
    rmSync(pdfDir, { recursive: true, force: true });
  }
  await p.emulateMedia({ media: "screen" });
  // A reload keeps the display view.
  await p.getByRole("button", { name: "تازه‌سازی" }).click();
  await p.locator(".cup-display").waitFor();
  await p.getByRole("button", { name: "بازگشت به مدیریت" }).click();
  await p.getByRole("tablist").waitFor();

  // Closed: read only.
  await p.getByRole("button", { name: "بستن نهایی جام" }).click();
  await p.locator(".cup-hero", { hasText: "بسته شده" }).waitFor();
  assert.equal(await p.locator(".cup-match-buttons").count(), 0);
  await p.getByRole("tab", { name: "قوانین" }).click();
  await p.getByRole("button", { name: "بازگشایی جام بسته‌شده" }).waitFor();
  assert.equal(await p.getByRole("button", { name: "لغو جام با ثبت دلیل" }).count(), 0);
  await p.getByRole("tab", { name: "رویدادها" }).click();
  await shotBoth(p, "cups-audit", p.locator(".cup-tab"));

  // Back to the list, which is read again.
  await p.getByRole("button", { name: "همهٔ جام‌ها" }).click();
  await p
    .locator(".cup-card", { hasText: "جام زمستان" })
    .getByText("قهرمان: " + entryName(done.champion))
    .waitFor();
  await context.close();
});

test("the demo's sample tournaments open", async () => {
  const context = await browser.newContext({ timezoneId: kTZ, locale: "fa-IR" });
  const p = await newPage(context);
  await p.goto(program.base + "#/tournaments");
  for (const name of ["نمونه — پیش‌نویس لیگ", "نمونه — جام گروهی", "نمونه — قهرمان حذفی", "نمونه — دوحذفی"]) {
    await p.locator(".cup-card", { hasText: name }).click();
    await p.locator(".cup-hero h1", { hasText: name }).waitFor();
    if (name === "نمونه — قهرمان حذفی") {
      await p.locator(".cup-podium", { hasText: "قهرمان: " }).waitFor();
      await shotBoth(p, "cups-sample-knockout");
    }
    if (name === "نمونه — جام گروهی") {
      assert.ok((await p.locator(".cup-column").count()) > 1, "its group rounds in columns");
      await shotBoth(p, "cups-sample-groups");
    }
    if (name === "نمونه — پیش‌نویس لیگ") await p.getByText("جدول هنوز ساخته نشده").waitFor();
    await p.getByRole("button", { name: "همهٔ جام‌ها" }).click();
    await p.getByText("جام‌های ثبت‌شده").waitFor();
  }
  await context.close();
});

test("the command dialogs: seeds, a draw annulled, schedule, dispute, pause, a disputed confirm, reopen, money, withdrawal, cancel", async () => {
  const { one } = await shop();
  const rid = (() => {
    let n = 500000;
    return () => `e2e-${++n}`;
  })();
  let made = (
    await program.call("POST", "/api/tournaments", {
      name: "جام دستورها",
      game: "FC",
      rules: {
        format: "knockout",
        capacity: 4,
        team_size: 1,
        minutes: 20,
        rest_minutes: 0,
        fee: 500,
        win_points: 3,
        draw_points: 1,
      },
      request_id: rid(),
    })
  ).cup;
  made = (
    await program.call("POST", `/api/tournaments/${made.id}/command`, {
      action: "entries",
      version: made.version,
      request_id: rid(),
      entries: ["الف", "ب", "پ", "ت"].map((name) => ({ name, fee: 500, present: true })),
    })
  ).cup;
  const id = made.id;
  const cup = async () => (await program.call("GET", `/api/tournaments/${id}`)).cup;
  const context = await browser.newContext({ timezoneId: kTZ, locale: "fa-IR" });
  const p = await newPage(context, 390, 844);
  await p.goto(program.base + `#/tournaments/${id}`);
  await p.locator(".cup-hero h1", { hasText: "جام دستورها" }).waitFor();

  // Its settings copied into the wizard: the name, the game and the rules.
  await p.getByRole("button", { name: "کپی تنظیمات جام" }).click();
  const copy = p.getByRole("dialog", { name: "جام جدید" });
  assert.equal(await field(copy, "نام جام").locator("input").inputValue(), "کپی جام دستورها");
  assert.equal(await field(copy, "بازی").locator("input").inputValue(), "FC");
  for (let i = 0; i < 6; i++) await copy.getByRole("button", { name: "مرحلهٔ بعد" }).click();
  await copy.getByText("FC، PS5، تک‌حذفی").waitFor();
  await copy.getByText("ورودی: ۵۰۰، زمان مسابقه: ۲۰ دقیقه").waitFor();
  await p.keyboard.press("Escape");
  await copy.waitFor({ state: "detached" });

  const send = async (name, reason) => {
    const d = p.getByRole("dialog", { name });
    await d.waitFor();
    if (reason !== undefined) await field(d, "دلیل / شرح ثبت‌شونده در سوابق").locator("textarea").fill(reason);
    await d.getByRole("button", { name: "ثبت و ادامه" }).click();
    await d.waitFor({ state: "detached" });
  };

  await p.getByRole("tab", { name: "شرکت‌کننده‌ها" }).click();
  await p.getByRole("button", { name: "سید از رتبه‌بندی قبلی" }).click();
  await p.getByRole("tab", { name: "مسابقه‌ها" }).click();
  await p.getByRole("button", { name: "قرعه‌کشی و ساخت جدول" }).click();
  const seed = (
    await (async () => {
      await p.getByRole("button", { name: "شروع جام" }).waitFor();
      return cup();
    })()
  ).draw_seed;
  // Annulled: a short reason is refused in the dialog, a proper one keeps
  // the old draw in the log.
  await p.getByRole("button", { name: "ابطال قرعه" }).click();
  const annul = p.getByRole("dialog", { name: "ابطال قرعه" });
  await field(annul, "دلیل / شرح ثبت‌شونده در سوابق").locator("textarea").fill("نه");
  await annul.getByRole("button", { name: "ثبت و ادامه" }).click();
  await annul.locator(".cup-error", { hasText: "دلیل این تغییر را بنویسید" }).waitFor();
  await send("ابطال قرعه", "ثبت اشتباه حضور");
  await p.getByText("جدول هنوز ساخته نشده").waitFor();
  await p.getByRole("tab", { name: "رویدادها" }).click();
  await p.getByText("قرعهٔ قبلی محفوظ است").click();
  await p.locator(".cup-log", { hasText: seed }).waitFor();
  await p.getByRole("tab", { name: "مسابقه‌ها" }).click();
  await p.getByRole("button", { name: "قرعه‌کشی و ساخت جدول" }).click();
  await p.getByRole("button", { name: "شروع جام" }).click();
  await p.getByRole("button", { name: "زمان‌بندی دور آماده" }).waitFor();

  const [first, second] = (await cup()).matches.filter((m) => m.state === "ready");
  const card = (m) => p.locator(`.cup-match[data-match="${m.id}"]`);
  // Scheduled for tomorrow on the station.
  await card(second)
    .getByRole("button", { name: /^زمان‌بندی / })
    .click();
  const sched = p.getByRole("dialog", { name: "زمان‌بندی مسابقه" });
  await field(sched, "دستگاه").locator("select").selectOption(String(one.id));
  // Its Jalali date and its time, in the page's zone.
  const tomorrow = await p.evaluate(() => {
    const parts = new Intl.DateTimeFormat("en-US-u-ca-persian-nu-latn", {
      year: "numeric",
      month: "2-digit",
      day: "2-digit",
    }).formatToParts(new Date(Date.now() + 86_400_000));
    const part = (t) => parts.find((x) => x.type === t).value;
    return `${part("year")}/${part("month")}/${part("day")}`;
  });
  await sched.getByRole("textbox", { name: "تاریخ شروع" }).fill(tomorrow);
  await sched.getByRole("textbox", { name: "ساعت شروع" }).fill("18:30");
  await send("زمان‌بندی مسابقه");
  await card(second)
    .locator(".cup-match-state", { hasText: "دستگاه " + new Intl.NumberFormat("fa-IR").format(one.id) })
    .waitFor();
  assert.ok((await cup()).matches.find((m) => m.id === second.id).scheduled_at > Date.now());

  // Disputed, started, paused and resumed, submitted, and confirmed with a reason.
  await card(first).getByRole("button", { name: "اعتراض" }).click();
  await send("ثبت اعتراض", "حضور دیرهنگام");
  await card(first).getByText("اعتراض: حضور دیرهنگام").waitFor();
  await card(first)
    .getByRole("button", { name: /^شروع / })
    .click();
  await send("شروع مسابقه");
  await card(first).getByRole("button", { name: "توقف" }).click();
  await card(first).getByRole("button", { name: "ادامه" }).click();
  await card(first).getByRole("button", { name: "ثبت نتیجه" }).click();
  const result = p.getByRole("dialog", { name: "ثبت نتیجهٔ مسابقه" });
  await result.locator(".cup-grid input").nth(0).fill("3");
  await result.getByRole("button", { name: "ثبت برای تأیید مدیر" }).click();
  await result.waitFor({ state: "detached" });
  await card(first).getByRole("button", { name: "تأیید نتیجه" }).click();
  const confirm = p.getByRole("dialog", { name: "تأیید نتیجه" });
  await confirm.getByRole("button", { name: "ثبت و ادامه" }).click();
  await confirm.locator(".cup-error", { hasText: "دلیل این تغییر را بنویسید" }).waitFor();
  await send("تأیید نتیجه", "فیلم بازی بررسی شد");
  await card(first).locator(".cup-match-state", { hasText: "نهایی" }).waitFor();
  // Reopened: back to ready, its result gone.
  await card(first).getByRole("button", { name: "اصلاح نتیجه" }).click();
  await p
    .getByRole("dialog", { name: "بازگشایی نتیجه" })
    .getByText("سوابق مالی حفظ می‌شوند", { exact: false })
    .waitFor();
  await send("بازگشایی نتیجه", "نتیجه اشتباه ثبت شد");
  await card(first).locator(".cup-match-state", { hasText: "آماده" }).waitFor();
  assert.equal((await cup()).matches.find((m) => m.id === first.id).result, undefined);

  // An entry fee: the figure and the row.
  await p.getByRole("tab", { name: "مالی" }).click();
  await p.getByRole("button", { name: "ثبت دریافت / پرداخت" }).click();
  const pay = p.getByRole("dialog", { name: "ثبت مالی جام" });
  await field(pay, "مبلغ").locator("input").fill("۵۰۰");
  await send("ثبت مالی جام", "ورودی نقدی");
  await p.locator(".stat", { hasText: "دریافت ورودی" }).getByText("۵۰۰").waitFor();
  await p.locator(".cup-table td", { hasText: "ورودی نقدی" }).waitFor();
  await shotBoth(p, "cups-finance", p.locator(".cup-figures"));

  // A withdrawal during play.
  await p.getByRole("tab", { name: "شرکت‌کننده‌ها" }).click();
  const firstEntry = (await cup()).entries[0];
  await p.locator(`tr[data-entry="${firstEntry.id}"]`).getByRole("button", { name: "انصراف" }).click();
  await send("انصراف شرکت‌کننده", "بیماری بازیکن");
  await p.locator(`tr[data-entry="${firstEntry.id}"]`).getByText("انصراف").waitFor();
  assert.equal((await cup()).entries[0].status, "withdrawn");

  // Cancelled: read only everywhere.
  await p.getByRole("tab", { name: "قوانین" }).click();
  await p.getByRole("button", { name: "لغو جام با ثبت دلیل" }).click();
  await send("لغو جام", "تعطیلی مجموعه");
  await p.locator(".cup-hero", { hasText: "لغو شده" }).waitFor();
  assert.equal(await p.getByRole("button", { name: "لغو جام با ثبت دلیل" }).count(), 0);
  await p.getByRole("tab", { name: "مسابقه‌ها" }).click();
  assert.equal(await p.locator(".cup-match-buttons").count(), 0);
  assert.equal(await p.locator(".cup-actions").count(), 0);
  assert.equal((await cup()).state, "cancelled");
  await context.close();
});
