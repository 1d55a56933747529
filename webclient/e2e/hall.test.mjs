// What a whole day of a billiard hall met, each driven in the browser against
// the built executable on the test workspace of a fresh data folder: the
// login naming the shop that is open (on a fresh browser, and after a restore
// onto a fresh installation), a tournament match's start after a round (why
// it is refused and from when it can start, a free table of the cup's
// platform offered first), the tournament pages' numbers written as on every
// other page, and "باقی‌مانده" pressed at once after a discount is typed.
//   VT_EXE=build/vyratolme node --test webclient/e2e/hall.test.mjs
// (VT_SHOTS=folder keeps screenshots at 1366×768 and 390×844)
import { test } from "node:test";
import assert from "node:assert/strict";

import { axeFindings, call, fa, kTZ, openPage, settled, shopRun, shot, startShop, toast, until } from "./helpers.mjs";

const run = shopRun();
const errors = run.errors;

const grouped = (n) => fa(Math.round(n).toLocaleString("en-US"));

// Both sizes of what is on screen, back at the wide one afterwards.
// `at` is scrolled into sight first.
async function shots2(p, name, at) {
  for (const [w, h] of [
    [390, 844],
    [1366, 768],
  ]) {
    await p.setViewportSize({ width: w, height: h });
    await settled(p);
    await at?.scrollIntoViewIfNeeded();
    await shot(p, `${name}-${w}`);
  }
}

// HH:MM in Tehran of an instant, rounded up to its minute, in Persian digits.
const clock = (ms) =>
  fa(
    new Intl.DateTimeFormat("en-GB", { timeZone: kTZ, hour: "2-digit", minute: "2-digit", hourCycle: "h23" }).format(
      new Date(Math.ceil(ms / 60_000) * 60_000),
    ),
  );

test("the login names the shop that is open: on a fresh browser, and after a restore onto a fresh installation", async () => {
  const hall = await startShop();
  const fresh = await startShop();
  try {
    // The hall: its name, an administrator with a PIN, logins required, and
    // a copy of its database.
    const p = await openPage(run.browser, errors);
    await p.goto(hall.base);
    await p.locator(".sidebar").waitFor();
    await call(p, "PUT", "/api/settings", { general: { shop_name: "بیلیارد ستاره" } });
    for (const u of (await call(p, "GET", "/api/users")).items.filter((u) => u.active && !u.has_pin))
      await call(p, "PUT", `/api/users/${u.id}`, { name: u.name, role: u.role, active: false });
    const admin = (await call(p, "POST", "/api/users", { name: "مدیر سالن", role: "admin", active: true, pin: "1234" }))
      .user;
    await call(p, "PUT", "/api/settings", { security: { require_login: true } });
    await call(p, "POST", "/api/auth/login", { user_id: admin.id, pin: "1234" });
    const { name } = (await call(p, "POST", "/api/backups")).item;
    const copy = Buffer.from(
      await p.evaluate(async (name) => {
        const r = await fetch("/api/backups/" + encodeURIComponent(name), {
          headers: { "X-Vyra-Environment": "demo" },
        });
        return [...new Uint8Array(await r.arrayBuffer())];
      }, name),
    );
    assert.equal(copy.subarray(0, 15).toString("latin1"), "SQLite format 3", copy.toString("utf8").slice(0, 200));
    await p.context().close();

    // A browser that never opened the program before: the hall's name, not
    // the product's.
    const first = await openPage(run.browser, errors);
    await first.goto(hall.base);
    await first.locator(".login-screen").waitFor();
    await first.locator(".login-head h1", { hasText: "بیلیارد ستاره" }).waitFor({ timeout: 60_000 });
    await shots2(first, "hall-login-fresh-browser");
    await first.context().close();

    // The copy restored onto a fresh installation, whose own name the page
    // has read: the login that follows names the hall.
    const q = await openPage(run.browser, errors);
    await q.goto(fresh.base + "#/settings/backup");
    await q.locator(".sidebar").waitFor();
    const before = (await call(q, "GET", "/api/settings")).general.shop_name;
    assert.notEqual(before, "بیلیارد ستاره");
    await q.locator(".topbar .shop strong", { hasText: before }).waitFor();
    await q
      .locator('input[type="file"]')
      .setInputFiles({ name: "hall.db", mimeType: "application/octet-stream", buffer: copy });
    const ask = q.getByRole("dialog", { name: "بازیابی اطلاعات" });
    await ask.locator("input").fill("بازیابی");
    await ask.getByRole("button", { name: "بازیابی کن" }).click();
    await toast(q, "اطلاعات با موفقیت بازیابی شد");
    await q.locator(".login-screen").waitFor();
    const shown = await until(
      () => q.locator(".login-head h1").textContent(),
      (t) => t === "بیلیارد ستاره",
      10_000,
    );
    assert.equal(shown, "بیلیارد ستاره", "the restored shop's name, not " + before);
    await shots2(q, "hall-login-after-restore");
    await q.context().close();
  } finally {
    await hall.stop();
    await fresh.stop();
  }
});

// A knockout of four on the hall's billiard tables, its semi-finals played
// and confirmed on the second table while a play of the board holds the
// first: the final is ready and both its players rest.
let hallCup;
async function billiardCup() {
  if (hallCup) return hallCup;
  const program = run.program;
  const tariff = (
    await program.call("POST", "/api/tariffs", { name: "بیلیارد", plans: [{ id: "a", label: "ساعتی", price: 90000 }] })
  ).tariff;
  const table = async (name) =>
    (await program.call("POST", "/api/stations", { name, kind: "billiard", tariff_id: tariff.id })).station;
  const one = await table("میز بیلیارد ۱");
  const two = await table("میز بیلیارد ۲");
  // Every other billiard table of the shop in play, the shop's own before ours.
  const { tariffs } = await program.call("GET", "/api/bootstrap");
  for (const s of (await program.call("GET", "/api/state")).stations)
    if (s.kind === "billiard" && s.active && !s.session && s.id !== two.id) {
      const plan = tariffs.find((t) => t.id === s.tariff_id).plans[0].id;
      await program.call("POST", "/api/sessions", { station_id: s.id, plan_id: plan });
    }
  let n = 700000;
  const rid = () => `hall-${++n}`;
  let cup = (
    await program.call("POST", "/api/tournaments", {
      name: "جام بیلیارد عصر",
      game: "هشت‌توپ",
      platform: "بیلیارد",
      rules: {
        format: "knockout",
        capacity: 4,
        team_size: 1,
        minutes: 20,
        rest_minutes: 10,
        fee: 25000,
        third_place: false,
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
  await command("settings", {
    name: cup.name,
    game: cup.game,
    platform: "بیلیارد",
    date: "",
    prize: "",
    rules: cup.rules,
  });
  await command("entries", {
    entries: [
      ["آرش", "09121234567"],
      ["بهرام", "09351112233"],
      ["پویا", ""],
      ["تینا", ""],
    ].map(([name, phone]) => ({ name, phone, fee: 25000, present: true })),
  });
  await command("draw");
  await command("start");
  for (const e of cup.entries)
    await command("payment", { kind: "entry", entry_id: e.id, amount: 25000, method: "cash", reason: "ورودی بازیکن" });
  for (const m of cup.matches.filter((m) => m.state === "ready")) {
    await command("match_start", { match_id: m.id, station_id: two.id });
    await command("submit", { match_id: m.id, result: { a: 2, b: 1 } });
    await command("confirm", { match_id: m.id });
  }
  const final = cup.matches.find((m) => m.state === "ready");
  assert.ok(final, "the final is ready");
  hallCup = { cup, one, two, final };
  return hallCup;
}

test("a match's start after a round says whose rest stands in the way and from when it can start, on a free table of the cup's platform", async () => {
  const { cup, two, final } = await billiardCup();
  const p = await openPage(run.browser, errors);
  await p.goto(run.program.base + `#/tournaments/${cup.id}`);
  await p.locator(".cup-hero h1", { hasText: "جام بیلیارد عصر" }).waitFor();
  await p.getByRole("tab", { name: "مسابقه‌ها" }).click();
  const card = p.locator(`.cup-match[data-match="${final.id}"]`);
  await card.getByRole("button", { name: /^شروع/ }).click();
  const d = p.getByRole("dialog", { name: "شروع مسابقه" });
  await d.waitFor();

  // The free table of the platform first and chosen, not the one in play.
  const box = d.locator("select");
  assert.equal(await box.inputValue(), String(two.id), "the free billiard table is proposed");
  assert.equal(await box.locator("option").first().getAttribute("value"), String(two.id), "and offered first");

  // The players rest ten minutes from the last confirmation; the first of
  // the semi-finals is the one the server tests first.
  const semis = cup.matches.filter((m) => m.id !== final.id);
  const names = new Map(cup.entries.map((e) => [e.id, e.name]));
  const from = Math.max(...semis.map((m) => m.ended_at)) + 10 * 60_000;
  const first = semis[0];
  const why = d.locator(".cup-clash");
  await why.waitFor();
  assert.equal(
    (await why.locator("p").first().textContent()).trim(),
    `استراحت ${names.get(first.winner)} پس از مسابقهٔ ${first.id} تا ساعت ${clock(first.ended_at + 10 * 60_000)}`,
  );
  assert.equal(
    (await why.locator("strong").textContent()).trim(),
    `این مسابقه از ساعت ${clock(from)} می‌تواند شروع شود`,
  );

  // Refused with the server's one text, the reason beside it.
  await d.getByRole("button", { name: "ثبت و ادامه" }).click();
  await d.locator(".cup-error", { hasText: "زمان دستگاه یا استراحت بازیکن تداخل دارد" }).waitFor();
  assert.equal(await why.count(), 1, "the reason stays beside the refusal");
  assert.deepEqual(await axeFindings(p), [], "axe on the dialog with its reason");
  await shots2(p, "hall-match-start-rest");
  await p.context().close();
});

test("the tournament pages write amounts, instants and phones as every other page does", async () => {
  const { cup } = await billiardCup();
  const p = await openPage(run.browser, errors);
  await p.goto(run.program.base + `#/tournaments/${cup.id}`);
  await p.locator(".cup-hero h1", { hasText: "جام بیلیارد عصر" }).waitFor();
  const tab = async (name) => {
    await p.getByRole("tab", { name }).click();
    await settled(p);
  };
  const kInstant = /^[۰-۹]{4}\/[۰-۹]{2}\/[۰-۹]{2} [۰-۹]{2}:[۰-۹]{2}$/;

  await tab("مالی");
  const figures = await p.locator(".cup-figures .stat-value").allTextContents();
  assert.equal(figures[0], grouped(100000), "the entries' sum grouped with ','");
  const rows = p.locator(".cup-table tbody tr");
  assert.equal(await rows.count(), 4);
  for (const cells of await rows.evaluateAll((trs) => trs.map((tr) => [...tr.cells].map((c) => c.textContent)))) {
    assert.equal(cells[2], grouped(25000));
    assert.match(cells[4], kInstant);
  }
  await shots2(p, "hall-cup-finance", rows.first());

  await tab("شرکت‌کننده‌ها");
  const phone = p.locator('.cup-table tbody tr td[dir="ltr"]').first();
  assert.equal(await phone.textContent(), "۰۹۱۲۱۲۳۴۵۶۷");
  await shots2(p, "hall-cup-entries", phone);

  await tab("رویدادها");
  const at = await p.locator(".cup-table tbody tr td:first-child").first().textContent();
  assert.match(at, kInstant);

  for (const name of ["مسابقه‌ها", "شرکت‌کننده‌ها", "مالی", "رویدادها"]) {
    await tab(name);
    const text = await p.locator(".cup-page").innerText();
    assert.ok(!text.includes("٬"), `${name}: no «٬» of a formatter of its own`);
  }
  await p.context().close();
});

test("a discount typed and «باقی‌مانده» pressed at once fill the amount after the discount", async () => {
  const p = await openPage(run.browser, errors);
  await p.goto(run.program.base + "#/stations");
  await p.locator(".sidebar").waitFor();
  const state = await call(p, "GET", "/api/state");
  const station = state.stations.find((s) => s.active && !s.session && !s.cup_busy);
  const boot = await call(p, "GET", "/api/bootstrap");
  const tariff = boot.tariffs.find((t) => t.id === station.tariff_id);
  const play = (
    await call(p, "POST", "/api/sessions", {
      station_id: station.id,
      plan_id: tariff.plans[0].id,
      started_at: state.server_time - 90 * 60_000,
    })
  ).session;
  // Once the gate is shut, each quote waits there until it is let through, as
  // on a busy evening the answer comes late: the press then comes before the
  // discount's price, whatever the machine's speed.
  let shut = false;
  let waiting = [];
  let arrived = () => {};
  const held = new Promise((r) => (arrived = r));
  await p.route("**/quote**", async (route) => {
    if (shut) {
      await new Promise((r) => {
        waiting.push(r);
        arrived();
      });
    }
    await route.continue();
  });
  const letThrough = () => {
    shut = false;
    for (const r of waiting) r();
    waiting = [];
  };
  await p.reload();
  await p.locator(`.station-card[data-station="${station.id}"]`).click();
  await p.getByRole("dialog", { name: station.name }).getByRole("button", { name: "تسویه حساب و پایان بازی" }).click();
  const d = p.getByRole("dialog", { name: "تسویه حساب " + station.name });
  const amountOf = async () => Number(await d.locator(".amount-box strong").getAttribute("data-amount"));
  await d.locator(".method-cash:enabled, .split-row input").first().waitFor();
  if (await d.getByRole("button", { name: "پرداخت ترکیبی" }).count())
    await d.getByRole("button", { name: "پرداخت ترکیبی" }).click();
  const whole = await amountOf();
  assert.ok(whole > 20000, "a play worth a discount");

  shut = true;
  await d.getByPlaceholder("بدون تخفیف").fill("20000");
  await held;
  const row = d.locator('.split-row[data-method="cash"]');
  await row.getByRole("button", { name: "باقی‌مانده" }).click();
  letThrough();
  const after = await until(amountOf, (a) => a !== whole);
  assert.ok(after < whole, "the discount is priced");
  const filled = await until(
    async () =>
      Number(
        (await row.locator("input").inputValue())
          .replace(/[^0-9۰-۹]/g, "")
          .replace(/[۰-۹]/g, (x) => "۰۱۲۳۴۵۶۷۸۹".indexOf(x)),
      ),
    (v) => v === after,
    10_000,
  );
  assert.equal(filled, after, "the cash row holds the amount after the discount");
  await d.locator(".remaining", { hasText: "مبلغ کامل شد ✓" }).waitFor();
  await shots2(p, "hall-discount-remaining");
  await p.keyboard.press("Escape");
  await d.waitFor({ state: "detached" });
  await p.unroute("**/quote**");
  await call(p, "POST", `/api/sessions/${play.id}/cancel`, { reason: "آزمون" });
  await p.context().close();
});
