// axe-core inside the page over every page of the shell, every tab of the
// settings, the reports and a tournament, and every dialog the walk can open
// (the play's drawer and each of its own, a sale's checkout and its success,
// the customer's money, a closed day, a tournament's commands), at 1366×768
// and 390×844, on the test workspace of a fresh data folder; then the welcome
// screen, the setup wizard's steps and the login with its PIN pad on a work
// workspace. A finding of any impact fails.
//   VT_EXE=build/vyratolme node --test --test-concurrency=1 webclient/e2e/axe.test.mjs
import { test } from "node:test";
import assert from "node:assert/strict";

import {
  axeFindings,
  call,
  until,
  goto,
  kPages,
  kSettingsTabs,
  kSizes,
  openPage,
  settled,
  shopRun,
  shot,
  startShop,
} from "./helpers.mjs";

const run = shopRun();
const errors = run.errors;

// The findings of what is on screen, each line prefixed with where.
async function check(p, where, into) {
  for (const line of await axeFindings(p)) into.push(where + ": " + line);
}

// The names of the dialogs on screen, the lowest first.
const layers = (p) => p.locator('[role="dialog"]').evaluateAll((ds) => ds.map((d) => d.getAttribute("aria-label")));

// A dialog opened by `open` (over those open, or in place of the top one, as
// the checkout takes the place of the play's drawer), checked and drawn,
// then closed by Escape, which closes the top one only. Each one checked is
// noted in `seen`, for the run to say which it reached.
const seen = new Set();
async function dialog(p, where, open, into) {
  const under = await layers(p);
  await open();
  const now = await until(
    () => layers(p),
    (l) => l.length > under.length || (l.length > 0 && l.at(-1) !== under.at(-1)),
  );
  assert.notDeepEqual(now, under, `${where}: opened`);
  const top = await p.locator('[role="dialog"]').last().elementHandle();
  await settled(p);
  await check(p, where, into);
  seen.add(where);
  await shot(p, `dialog-${where.replace(/[ ›/]+/g, "-")}-${p.viewportSize().width}`);
  await p.keyboard.press("Escape");
  assert.equal(
    await until(
      () => top.evaluate((d) => d.isConnected),
      (on) => !on,
    ),
    false,
    `${where}: closed`,
  );
  await top.dispose();
}

// A customer with a discount, a bill of a sale, a play on the first
// station, and a station and a user switched off, so that the books, the
// board and the settings' lists have something to show.
let shop;
async function buildShop(p) {
  if (shop) return shop;
  const customer = (
    await call(p, "POST", "/api/customers", { phone: "09120000001", name: "سارا", discount_percent: 10 })
  ).customer;
  // An open bill: the one the books' bill dialog shows.
  const { bill } = await call(p, "POST", "/api/sales", {
    items: [{ name: "چای", unit_price: 30000, qty: 1 }],
    customer_id: customer.id,
    payments: [],
  });
  // A debt and a wallet, so that the customer's panel offers to settle the
  // one and pay out the other.
  await call(p, "POST", "/api/sales", {
    items: [{ name: "قهوه", unit_price: 40000, qty: 1 }],
    customer_id: customer.id,
    payments: [],
    credit: 40000,
  });
  await call(p, "POST", `/api/customers/${customer.id}/wallet`, {
    amount: 50000,
    bonus: 0,
    method_id: "cash",
    note: "",
  });
  const boot = await call(p, "GET", "/api/bootstrap");
  const station = boot.stations.find((st) => st.active);
  const tariff = boot.tariffs.find((t) => t.id === station.tariff_id);
  // Begun an hour ago: its checkout has an amount to pay, and so its
  // payment controls, whenever the run reaches it.
  const now = (await call(p, "GET", "/api/state")).server_time;
  await call(p, "POST", "/api/sessions", {
    station_id: station.id,
    plan_id: tariff.plans[0].id,
    customer_id: customer.id,
    started_at: now - 3600e3,
  });
  // A station and a user switched off, as their lists show them.
  await call(p, "POST", "/api/stations", { name: "PS5 خاموش", kind: "ps5", tariff_id: tariff.id, active: false });
  await call(p, "POST", "/api/users", { name: "کاربر خاموش", role: "operator", pin: "4321", active: false });
  // A closed day, for the history's dialog of one.
  await call(p, "POST", "/api/workday/close", { counted_cash: 0, next_opening_cash: 0, note: "" });
  shop = { customer, station, bill };
  return shop;
}

for (const [width, height] of kSizes) {
  test(`axe finds nothing on the pages, tabs and dialogs at ${width}×${height}`, async () => {
    const p = await openPage(run.browser, errors, width, height);
    const found = [];
    await goto(p, run.program.base, "#/stations");
    const s = await buildShop(p);
    await p.reload();
    await p.locator(".sidebar").waitFor();

    for (const page of kPages) {
      await goto(p, run.program.base, "#/" + page);
      await check(p, `${page} ${width}`, found);
      await shot(p, `page-${page}-${width}`);
    }
    // Each of the reports' tabs draws a report of its own.
    await goto(p, run.program.base, "#/reports");
    for (const tab of ["ایستگاه‌ها و ساعات", "بوفه و خدمات", "مشتریان", "خلاصه مالی"]) {
      await p.getByRole("tab", { name: tab, exact: true }).click();
      await p.getByRole("tab", { name: tab, exact: true, selected: true }).waitFor();
      await settled(p);
      await check(p, `reports › ${tab} ${width}`, found);
    }
    for (const tab of kSettingsTabs) {
      await goto(p, run.program.base, "#/settings/" + tab);
      await check(p, `settings/${tab} ${width}`, found);
      await shot(p, `settings-${tab}-${width}`);
    }

    // The floor's dialogs: the start (with a countdown of its own), the
    // play's drawer and its checkout, in quick style and in split style with
    // a discount in percent.
    await goto(p, run.program.base, "#/stations");
    const free = p.locator(".station-card.st-free").first();
    await dialog(
      p,
      "start dialog",
      async () => {
        await free.click();
        await p
          .locator('[role="dialog"]')
          .getByRole("tab", { name: /دلخواه/ })
          .click();
        await p.locator('[role="dialog"] .input-wrap input[inputmode="decimal"]').waitFor();
      },
      found,
    );
    // The play's drawer, and each of its dialogs over it.
    await p.locator(`.station-card[data-station="${s.station.id}"]`).click();
    const drawer = p.getByRole("dialog", { name: s.station.name });
    await drawer.waitFor();
    await settled(p);
    await check(p, "play drawer", found);
    await shot(p, `dialog-play-drawer-${width}`);
    for (const name of ["تغییر دسته", "انتقال میز", "ساعت شروع", "تایمر معکوس", "تغییر مشتری", "یادداشت", "لغو"])
      await dialog(p, "play › " + name, () => drawer.getByRole("button", { name, exact: true }).click(), found);
    await p.keyboard.press("Escape");
    await drawer.waitFor({ state: "detached" });
    const mode = (await call(p, "GET", "/api/settings")).payment.mode;
    for (const style of ["quick", "split"]) {
      await call(p, "PUT", "/api/settings", { payment: { mode: style } });
      await p.reload();
      // The card is drawn from the bootstrap before the live state shows its
      // play; a press before then opens no play to check out.
      await p.locator(`.station-card[data-station="${s.station.id}"] .played`).waitFor();
      await p.locator(`.station-card[data-station="${s.station.id}"]`).click();
      await p.locator('[role="dialog"]').last().waitFor();
      await dialog(
        p,
        "checkout " + style,
        async () => {
          await p.getByRole("button", { name: "تسویه حساب و پایان بازی" }).click();
          await p
            .locator(style === "quick" ? ".checkout .cash-box input" : ".checkout .split-row input")
            .first()
            .waitFor();
          if (style === "split") await p.locator(".discount-row").getByRole("tab", { name: "درصد" }).click();
        },
        found,
      );
      await p.keyboard.press("Escape");
    }
    await call(p, "PUT", "/api/settings", { payment: { mode } });
    await goto(p, run.program.base, "#/sale");
    await check(p, `sale ${width}`, found);
    // A sale with a line in its cart: its table choice, its checkout, and
    // once paid in cash at one touch, its success.
    await call(p, "PUT", "/api/settings", { payment: { mode: "quick" } });
    await p.reload();
    await p.locator(".product-tile:not(.out)").first().click();
    await p.locator(".cart-lines .item-line").first().waitFor();
    await check(p, `sale with a cart ${width}`, found);
    const foot = p.locator(".cart-foot");
    await dialog(p, "sale › table", () => foot.getByRole("button", { name: "افزودن به حساب میز" }).click(), found);
    await dialog(p, "sale › checkout", () => foot.getByRole("button", { name: "پرداخت", exact: true }).click(), found);
    await foot.getByRole("button", { name: "پرداخت", exact: true }).click();
    await p.locator('[role="dialog"] .method-cash:enabled').click();
    const paid = p.getByRole("dialog", { name: "فاکتور ثبت شد" });
    await paid.waitFor();
    const left = await until(
      () => layers(p),
      (l) => l.length === 1,
    );
    assert.deepEqual(left, ["فاکتور ثبت شد"], "the checkout gave way to its success");
    await settled(p);
    await check(p, "sale › paid", found);
    seen.add("sale › paid");
    await shot(p, `dialog-sale-paid-${width}`);
    await p.keyboard.press("Escape");
    await paid.waitFor({ state: "detached" });
    await call(p, "PUT", "/api/settings", { payment: { mode } });

    // The books.
    await goto(p, run.program.base, "#/customers/" + s.customer.id);
    await p.locator(".bk-panel").waitFor();
    await settled(p);
    await check(p, "customer panel", found);
    const panelFoot = p.locator(".bk-panel-foot");
    for (const name of ["شارژ کیف پول", "تسویه بدهی", "برداشت", "ویرایش"])
      await dialog(p, "customer › " + name, () => panelFoot.getByRole("button", { name, exact: true }).click(), found);
    await p.keyboard.press("Escape");
    await goto(p, run.program.base, "#/customers");
    await dialog(p, "customer editor", () => p.getByRole("button", { name: "مشتری جدید" }).click(), found);
    await goto(p, run.program.base, "#/bills/" + s.bill.id);
    await p.locator(".bk-bill").waitFor();
    await check(p, "bill dialog", found);
    await dialog(p, "pay remaining", () => p.getByRole("button", { name: /^پرداخت مانده/ }).click(), found);
    await dialog(p, "void", () => p.getByRole("button", { name: "ابطال فاکتور" }).click(), found);

    // A closed day of the cash days' history.
    await goto(p, run.program.base, "#/workday");
    await dialog(p, "closed day", () => p.getByRole("button", { name: "جزئیات" }).first().click(), found);

    // The stock's editors.
    await goto(p, run.program.base, "#/inventory");
    await dialog(p, "product editor", () => p.getByRole("button", { name: "کالای جدید" }).click(), found);
    await dialog(p, "categories", () => p.getByRole("button", { name: "دسته‌بندی‌ها" }).click(), found);
    await dialog(p, "warehouses", () => p.getByRole("button", { name: "انبارها" }).click(), found);
    await dialog(p, "purchase", () => p.getByRole("button", { name: "خرید / ورود کالا" }).first().click(), found);
    await dialog(p, "stock count", () => p.getByRole("button", { name: "اصلاح موجودی" }).first().click(), found);
    await dialog(p, "stock history", () => p.getByRole("button", { name: "گردش کالا" }).first().click(), found);

    // The settings' editors.
    await goto(p, run.program.base, "#/settings/stations");
    await dialog(p, "station editor", () => p.getByRole("button", { name: "ایستگاه جدید" }).click(), found);
    await dialog(p, "bulk add", () => p.getByRole("button", { name: "افزودن چند ایستگاه یکجا" }).click(), found);
    await goto(p, run.program.base, "#/settings/tariffs");
    await dialog(p, "tariff editor", () => p.getByRole("button", { name: "تعرفه جدید" }).click(), found);
    await goto(p, run.program.base, "#/settings/users");
    await dialog(p, "user editor", () => p.getByRole("button", { name: "کاربر جدید" }).click(), found);
    await goto(p, run.program.base, "#/settings/backup");
    await p.getByRole("button", { name: "تهیه نسخه پشتیبان الان" }).click();
    await p.locator(".backup-table tbody tr").first().waitFor();
    await dialog(
      p,
      "restore",
      () => p.locator(".backup-table").getByRole("button", { name: "بازیابی" }).first().click(),
      found,
    );
    await dialog(
      p,
      "confirmation",
      () => p.locator(".backup-table").getByRole("button", { name: "حذف" }).first().click(),
      found,
    );

    // The tournaments' wizard and a tournament.
    await goto(p, run.program.base, "#/tournaments");
    // The tournaments' wizard, step by step, once its name is typed.
    await p.getByRole("button", { name: "جام جدید" }).click();
    const wizard = p.getByRole("dialog", { name: "جام جدید" });
    await wizard.waitFor();
    await settled(p);
    await p.keyboard.type("جام بررسی");
    const steps = await wizard.locator(".cup-steps li").count();
    assert.ok(steps > 1, "the wizard has steps");
    for (let step = 1; ; step++) {
      await wizard.locator(`.cup-steps li:nth-child(${step})[aria-current="step"]`).waitFor();
      await settled(p);
      await check(p, `tournament wizard › ${step}`, found);
      await shot(p, `dialog-tournament-wizard-${step}-${width}`);
      if (step === steps) break;
      await wizard.getByRole("button", { name: "مرحلهٔ بعد" }).click();
    }
    seen.add("tournament wizard");
    await p.keyboard.press("Escape");
    await wizard.waitFor({ state: "detached" });
    // A sample tournament under way, tab by tab.
    const cups = (await call(p, "GET", "/api/tournaments")).items ?? [];
    assert.ok(cups.length > 0, "the sample shop has tournaments");
    await goto(p, run.program.base, "#/tournaments/" + cups[0].id);
    await p.locator(".page h1").waitFor();
    await settled(p);
    await check(p, "tournament page", found);
    for (const tab of ["مسابقه‌ها", "شرکت‌کننده‌ها", "جدول امتیاز", "مالی", "قوانین", "رویدادها"]) {
      const t = p.getByRole("tab", { name: tab, exact: true });
      if (!(await t.count())) continue;
      await t.click();
      await p.getByRole("tab", { name: tab, exact: true, selected: true }).waitFor();
      await settled(p);
      await check(p, `tournament › ${tab} ${width}`, found);
    }
    // One of its matches under way beside those ready, started on the last
    // station that takes it (the board's first free one stays free for the
    // start dialog), for the commands of a match in play.
    const { cup: sample } = await call(p, "GET", `/api/tournaments/${cups[0].id}`);
    const ready = sample.matches.find((m) => m.state === "ready");
    if (ready && !sample.matches.some((m) => m.state === "running")) {
      for (const st of (await call(p, "GET", "/api/bootstrap")).stations.filter((x) => x.active).reverse()) {
        const started = await call(p, "POST", `/api/tournaments/${sample.id}/command`, {
          action: "match_start",
          version: sample.version,
          request_id: `req-axe-start-${width}-${st.id}`,
          match_id: ready.id,
          reason: "",
          station_id: st.id,
          stations: [st.id],
          scheduled_at: 0,
        }).then(
          () => true,
          () => false,
        );
        if (started) break;
      }
      await p.reload();
      await p.locator(".cup-match.cup-m-running").waitFor();
    }
    // Each command of the sample's matches and of the tournament, where its
    // state offers it.
    await p.getByRole("tab", { name: "مسابقه‌ها", exact: true }).click();
    await settled(p);
    for (const [state, button] of [
      ["ready", "شروع"],
      ["ready", "زمان‌بندی"],
      ["running", "ثبت نتیجه"],
      ["running", "اعتراض"],
      ["running", "اصلاح نتیجه"],
      ["submitted", "تأیید نتیجه"],
      ["confirmed", "اصلاح نتیجه"],
    ]) {
      // The button's name may go on to say which match it acts on.
      const b = p.locator(`.cup-match.cup-m-${state}`).getByRole("button", { name: new RegExp("^" + button) });
      if (await b.count()) await dialog(p, `match ${state} › ${button}`, () => b.first().click(), found);
    }
    for (const [tab, button] of [
      ["مسابقه‌ها", "ابطال قرعه"],
      ["مسابقه‌ها", "زمان‌بندی دور آماده"],
      ["شرکت‌کننده‌ها", "انصراف"],
      ["مالی", "ثبت دریافت / پرداخت"],
      ["قوانین", "لغو جام"],
      ["قوانین", "بازگشایی جام بسته‌شده"],
    ]) {
      await p.getByRole("tab", { name: tab, exact: true }).click();
      await settled(p);
      const b = p.getByRole("button", { name: new RegExp("^" + button) });
      if (await b.count()) await dialog(p, `tournament › ${tab} › ${button}`, () => b.first().click(), found);
    }

    // A tournament of its own still taking entries: the entries' editor, with
    // its bulk import open, whose box is hidden while it is closed.
    const cup = (
      await call(p, "POST", "/api/tournaments", {
        name: "جام بررسی " + width,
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
        request_id: "req-axe-" + width,
      })
    ).cup;
    await goto(p, run.program.base, "#/tournaments/" + cup.id);
    await p.getByRole("tab", { name: "شرکت‌کننده‌ها", exact: true }).click();
    await dialog(
      p,
      "entries editor",
      async () => {
        await p.getByRole("button", { name: "ثبت و ویرایش شرکت‌کننده‌ها" }).click();
        await p.locator('[role="dialog"] .cup-import > summary').click();
        await p.locator('[role="dialog"] .cup-import textarea').waitFor();
      },
      found,
    );

    // The lock's dialog of a shop without logins.
    await goto(p, run.program.base, "#/stations");
    await dialog(p, "enable login", () => p.getByRole("button", { name: "قفل" }).click(), found);
    await shot(p, `axe-last-${width}`);
    await p.context().close();
    console.log(`dialogs checked at ${width}: ${[...seen].join(", ")}`);
    // Those the walk's shop opens only through what it built for them.
    for (const must of ["customer › تسویه بدهی", "customer › برداشت", "closed day", "match running › ثبت نتیجه"])
      assert.ok(seen.has(must), `the walk reached ${must}`);
    assert.deepEqual(found, [], "axe's findings");
  });
}

test("axe finds nothing on the welcome screen, the setup wizard's steps and the login", async () => {
  const found = [];
  const fresh = await startShop("");
  try {
    for (const [width, height] of kSizes) {
      const p = await openPage(run.browser, errors, width, height);
      await p.goto(fresh.base);
      await p.locator(".welcome").waitFor();
      await check(p, `welcome ${width}`, found);
      await p.context().close();
    }
    await fresh.call("POST", "/api/workspace/switch", { mode: "work" });
    for (const [width, height] of kSizes) {
      const p = await openPage(run.browser, errors, width, height);
      for (let step = 0; step < 6; step++) {
        await call(p, "GET", "/api/ping").catch(() => undefined);
        await fetch(fresh.base + "api/setup", {
          method: "PUT",
          headers: { "Content-Type": "application/json", "X-Vyra-Environment": "work" },
          body: JSON.stringify({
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
          }),
        });
        await p.goto(fresh.base);
        await p.locator(".setup-title").waitFor();
        await check(p, `setup step ${step + 1} ${width}`, found);
      }
      await p.context().close();
    }
  } finally {
    await fresh.stop();
  }
  // The login of the test workspace once logins are required.
  const p = await openPage(run.browser, errors, 390, 844);
  await goto(p, run.program.base, "#/stations");
  await call(p, "POST", "/api/users", { name: "مدیر آزمون", role: "admin", pin: "1234", active: true });
  const users = (await call(p, "GET", "/api/users")).items;
  for (const u of users)
    if (u.active && !u.has_pin)
      await call(p, "PUT", `/api/users/${u.id}`, { name: u.name, role: u.role, active: false });
  await call(p, "PUT", "/api/settings", { security: { require_login: true } });
  await p.reload();
  await p.locator(".login").waitFor();
  const both = async (where) => {
    for (const [width, height] of kSizes) {
      await p.setViewportSize({ width, height });
      await settled(p);
      await check(p, `${where} ${width}`, found);
      await shot(p, `${where.replace(/ /g, "-")}-${width}`);
    }
  };
  await both("login");
  // A user chosen: the PIN pad with a digit typed, and what the login offers
  // when the PIN is forgotten.
  const pick = p.locator(".user-pick");
  if (await pick.count()) await pick.first().click();
  await p.locator(".pin-dots").waitFor();
  await p.keyboard.press("1");
  await both("pin pad");
  await p.getByRole("button", { name: "پین را فراموش کرده‌ام" }).click();
  await both("forgotten pin");
  await p.context().close();
  assert.deepEqual(found, [], "axe's findings");
});
