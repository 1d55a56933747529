// A new user's two roads from the first start, in a real browser against the
// built executable: the work workspace set up through the wizard (left and
// resumed on the way), its login and a first play; and the test workspace
// with its sample shop, reached from the welcome and from the wizard's
// header. Run by tools/dev test:
//   VT_EXE=build/vyratolme node --test webclient/e2e/setup.test.mjs
// (VT_SHOTS=folder keeps screenshots at 1366x768 and 390x844)
import { test } from "node:test";
import assert from "node:assert/strict";

import { kShots as shots, openPage, shopRun, shot as shotOf, startShop, toast } from "./helpers.mjs";

const run = shopRun({ program: false, done: () => Promise.all(servers.map((s) => s.stop())) });
const servers = [];
const consoleErrors = run.errors;

// Each road starts the program on a data folder of its own, as a first start.
async function freshServer() {
  const program = await startShop("");
  servers.push(program);
  return program.base;
}

const newPage = () => openPage(run.browser, consoleErrors);

// The page as it stands, wide and narrow, whole.
async function shot(p, name) {
  if (!shots) return;
  await shotOf(p, name + "-1366", { fullPage: true });
  await p.setViewportSize({ width: 390, height: 844 });
  await shotOf(p, name + "-390", { fullPage: true });
  await p.setViewportSize({ width: 1366, height: 768 });
}

async function call(p, method, path, body) {
  return p.evaluate(
    async ([method, path, body]) => {
      const r = await fetch(path, {
        method,
        headers: { "Content-Type": "application/json" },
        body: body === undefined ? undefined : JSON.stringify(body),
      });
      return { status: r.status, body: await r.json() };
    },
    [method, path, body],
  );
}

const fa = (n) =>
  Math.round(Math.abs(n))
    .toLocaleString("en-US")
    .replace(/[0-9]/g, (d) => "۰۱۲۳۴۵۶۷۸۹"[d]);
const title = (p, text) => p.locator("h2.setup-title", { hasText: text });
const next = (p) => p.getByRole("button", { name: "ذخیره و مرحلهٔ بعد" }).click();
const field = (scope, label) => scope.locator(`label.field:has(> .field-label:text-is("${label}"))`);

async function atStep(p, text) {
  await title(p, text).waitFor();
  // The heading takes the focus once the step is drawn.
  await p.waitForFunction(
    (t) => document.activeElement?.matches("h2.setup-title") && document.activeElement.textContent.includes(t),
    text,
    { timeout: 3000 },
  );
}

test("a new shop set up through the wizard, left at the goods and resumed, then its first play", async () => {
  const base = await freshServer();
  const p = await newPage();
  await p.goto(base);
  await p.getByRole("button", { name: "راه‌اندازی محیط کاری" }).click();
  await atStep(p, "مجموعه");
  // Writes other than the wizard's wait for the setup.
  const held = await call(p, "POST", "/api/customers", { phone: "09120000001", name: "سارا" });
  assert.equal(held.status, 409);
  assert.equal(held.body.error, "ابتدا راه‌اندازی اولیه را کامل کنید");
  await shot(p, "setup-1-shop");

  // Step 1: forward needs both names.
  await next(p);
  await p.locator(".callout-danger", { hasText: "نام مجموعه و نام مدیر را وارد کنید." }).waitFor();
  await field(p, "نام مجموعه").locator("input").fill("گیم‌نت ستاره");
  await field(p, "نام مدیر").locator("input").fill("نیلوفر");
  await field(p, "تلفن مجموعه (اختیاری)").locator("input").fill("02112345678");
  await p.locator(".callout-danger").waitFor({ state: "detached" }); // an edit clears the message
  await next(p);

  // Step 2: two warehouses, a category; a renamed warehouse follows into the goods later.
  await atStep(p, "انبارها و دسته‌ها");
  const stores = p.locator(".setup-panel", { hasText: "انبارها" }).first();
  const kinds = p.locator(".setup-panel", { hasText: "دسته‌بندی کالاها" });
  await stores.getByRole("button", { name: "افزودن انبار" }).click();
  await stores.getByRole("button", { name: "افزودن انبار" }).click();
  await stores.locator("input").nth(0).fill("یخچال");
  await stores.locator("input").nth(1).fill(" یخچال ");
  await kinds.getByRole("button", { name: "افزودن دسته‌بندی" }).click();
  await kinds.locator("input").fill("نوشیدنی");
  await next(p);
  await p
    .locator(".callout-danger", { hasText: "نام‌های خالی یا تکراری را در انبارها و دسته‌بندی‌ها اصلاح کنید." })
    .waitFor();
  await stores.locator("input").nth(1).fill("انبار پشتی");
  await shot(p, "setup-2-places");
  await next(p);

  // Step 3: two goods with stock, each in a warehouse.
  await atStep(p, "کالا و موجودی");
  await p.getByText("هنوز کالایی ثبت نشده. می‌توانید بدون کالا هم ادامه دهید.").waitFor();
  const goods = [
    { name: "نوشابه", cost: "15000", price: "25000", stock: "24", store: "یخچال" },
    { name: "چیپس", cost: "20000", price: "30000", stock: "۱۰", store: "انبار پشتی" },
  ];
  for (const [i, g] of goods.entries()) {
    await p.getByRole("button", { name: "افزودن کالا یا خدمت" }).click();
    const card = p.locator(".setup-panel").nth(i);
    await field(card, "نام کالا یا خدمت").locator("input").fill(g.name);
    await field(card, "انبار").locator("select").selectOption(g.store);
    await field(card, "قیمت خرید (تومان)").locator("input").fill(g.cost);
    await field(card, "قیمت فروش (تومان)").locator("input").fill(g.price);
    await field(card, "موجودی اولیه (عدد)").locator("input").fill(g.stock);
  }
  assert.equal(await field(p.locator(".setup-panel").nth(0), "دسته‌بندی").locator("select").inputValue(), "نوشیدنی");
  await shot(p, "setup-3-goods");

  // Leaving with unsaved answers asks first; staying keeps them.
  const asked = new Promise((resolve) =>
    p.once("dialog", (d) => {
      resolve(d.type());
      void d.dismiss();
    }),
  );
  await p.evaluate(() => location.reload());
  assert.equal(
    await Promise.race([asked, new Promise((r) => setTimeout(() => r("none"), 60_000))]),
    "beforeunload",
    "the browser asks before leaving",
  );
  assert.equal(await field(p.locator(".setup-panel").nth(1), "نام کالا یا خدمت").locator("input").inputValue(), "چیپس");

  // Saved for later, then back after a reload: the same draft at the same step.
  await p.getByRole("button", { name: "ذخیره و ادامه در فرصت بعد" }).click();
  await toast(p, "پیش‌نویس ذخیره شد؛ می‌توانید بعداً ادامه دهید.");
  await p.getByText("پیش‌نویس ذخیره شده").waitFor();
  await p.reload();
  await atStep(p, "کالا و موجودی");
  assert.equal(await p.locator(".setup-panel").count(), 2);
  assert.equal(await field(p.locator(".setup-panel").nth(1), "موجودی اولیه (عدد)").locator("input").inputValue(), "۱۰");
  assert.equal(await field(p.locator(".setup-panel").nth(1), "انبار").locator("select").inputValue(), "انبار پشتی");
  assert.equal(await field(p, "نام کالا یا خدمت").first().locator("input").inputValue(), "نوشابه");

  // Back a step (no checks), a warehouse renamed: its goods follow.
  await p.getByRole("button", { name: "قبلی" }).click();
  await atStep(p, "انبارها و دسته‌ها");
  await stores.locator("input").nth(0).fill("یخچال ویترین");
  await next(p);
  await atStep(p, "کالا و موجودی");
  assert.equal(await field(p.locator(".setup-panel").nth(0), "انبار").locator("select").inputValue(), "یخچال ویترین");
  await next(p);

  // Step 4: a tariff of two plans; a second one made and deleted again.
  await atStep(p, "تعرفه‌های بازی");
  await p.getByRole("button", { name: "افزودن تعرفه" }).click();
  await next(p);
  await p.locator(".callout-danger", { hasText: "برای هر تعرفه، نام و حداقل یک حالت بازی بنویسید." }).waitFor();
  const tariff = p.locator(".setup-panel").first();
  await field(tariff, "نام تعرفه").locator("input").fill("پلی‌استیشن ۵");
  await field(tariff, "قیمت هر ساعت (تومان)").locator("input").fill("80000");
  await tariff.getByRole("button", { name: "حالت بازی دیگر" }).click();
  await field(tariff, "حالت بازی").nth(1).locator("input").fill("دو دسته");
  await field(tariff, "قیمت هر ساعت (تومان)").nth(1).locator("input").fill("100000");
  await shot(p, "setup-4-tariffs");
  await next(p);

  // Step 5: three stations on the tariff.
  await atStep(p, "میزها");
  await p.getByText("هنوز میزی ثبت نشده؛ بعداً از تنظیمات هم می‌توانید اضافه کنید.").waitFor();
  const rows = p.locator(".setup-station");
  const stations = [
    ["PS5 یک", "ps5"],
    ["PS5 دو", "ps5"],
    ["کامپیوتر یک", "pc"],
  ];
  for (const [i, [name, kind]] of stations.entries()) {
    await p.getByRole("button", { name: "افزودن میز" }).click();
    await field(rows.nth(i), "نام میز").locator("input").fill(name);
    await field(rows.nth(i), "نوع دستگاه").locator("select").selectOption(kind);
    assert.equal(await field(rows.nth(i), "تعرفه").locator("select").inputValue(), "0", "the first tariff");
  }
  await shot(p, "setup-5-stations");
  await next(p);

  // Step 6: the review with the stock's worth, the PIN typed twice in Persian digits.
  await atStep(p, "مرور و شروع");
  await p
    .locator(".kv", { hasText: "ارزش موجودی اولیه (تومان)" })
    .getByText(fa(24 * 15000 + 10 * 20000))
    .waitFor();
  await p.locator(".kv", { hasText: "میزها" }).getByText("۳").waitFor();
  await p.getByRole("button", { name: "ثبت نهایی و شروع کار" }).click();
  await p.locator(".callout-danger", { hasText: "رمز مدیر باید بین ۴ تا ۸ رقم باشد." }).waitFor();
  await field(p, "رمز مدیر (۴ تا ۸ رقم)").locator("input").pressSequentially("۲۴۶۸");
  await field(p, "تکرار رمز مدیر").locator("input").pressSequentially("۲۴۶۹");
  await p.getByRole("button", { name: "ثبت نهایی و شروع کار" }).click();
  await p.locator(".callout-danger", { hasText: "تکرار رمز با رمز مدیر یکسان نیست." }).waitFor();
  await field(p, "تکرار رمز مدیر").locator("input").fill("");
  await field(p, "تکرار رمز مدیر").locator("input").pressSequentially("۲۴۶۸");
  assert.equal(await field(p, "رمز مدیر (۴ تا ۸ رقم)").locator("input").inputValue(), "2468", "converted as typed");
  await shot(p, "setup-6-review");
  const draft = (await call(p, "GET", "/api/setup")).body.draft;
  assert.equal("pin" in draft, false, "the PIN is never in the draft");
  assert.equal(draft.step, 5);

  await p.getByRole("button", { name: "ثبت نهایی و شروع کار" }).click();
  const confirm = p.getByRole("dialog", { name: "شروع محیط کاری" });
  await confirm
    .getByText(
      "اطلاعات «گیم‌نت ستاره» ثبت می‌شود و پس از آن با رمز مدیر وارد می‌شوید. هیچ اطلاعات نمونه‌ای به این محیط اضافه نمی‌شود.",
    )
    .waitFor();
  await shot(p, "setup-7-confirm");
  await confirm.getByRole("button", { name: "ثبت و ورود" }).click();

  // The page starts again on the login of the new shop: its one administrator on the pad.
  await p.locator(".pad").waitFor();
  await p.getByText("نیلوفر").waitFor();
  await shot(p, "setup-8-login");
  await p.keyboard.type("2468");
  await p.keyboard.press("Enter");
  await p.locator(".sidebar").waitFor();
  await p.getByText("اطلاعات واقعی مجموعه").waitFor();

  // Its stations on the board; a play started on one.
  const boot = (await call(p, "GET", "/api/bootstrap")).body;
  assert.deepEqual(
    boot.stations.map((s) => [s.name, s.kind]),
    stations,
  );
  assert.deepEqual(
    boot.warehouses.map((w) => w.name),
    ["یخچال ویترین", "انبار پشتی"],
  );
  assert.deepEqual(
    boot.products.map((x) => [x.name, x.stock]),
    [
      ["نوشابه", 24],
      ["چیپس", 10],
    ],
  );
  assert.equal(boot.settings.general.shop_name, "گیم‌نت ستاره");
  assert.equal(boot.settings.security.require_login, true);
  const first = boot.stations[0];
  const card = p.locator(`.station-card[data-station="${first.id}"]`);
  await card.waitFor();
  assert.equal(await p.locator(".station-card").count(), 3);
  await shot(p, "setup-9-board");
  await card.click();
  const start = p.getByRole("dialog", { name: "شروع بازی" });
  await start.getByText("دو دسته").waitFor();
  await start.getByRole("button", { name: "شروع بازی" }).click();
  await toast(p, "بازی روی «PS5 یک» شروع شد 🎮");
  const state = (await call(p, "GET", "/api/state")).body;
  assert.equal(state.stations.find((s) => s.id === first.id).session.status, "active");
  await p.context().close();
});

test("the test workspace holds its sample shop, from the welcome and from the wizard", async () => {
  const base = await freshServer();
  const p = await newPage();
  await p.goto(base);
  await p.getByRole("button", { name: "ورود به محیط تست" }).click();
  await p.getByText("داده‌ها نمونه‌اند؛ اینجا برای تمرین است.").waitFor();
  await p.locator(".station-card").first().waitFor();
  assert.equal(await p.locator(".station-card").count(), 8);
  for (const name of ["PS5 ۱", "PS5 VIP", "PS4 ۲", "PC ۱", "بیلیارد ۱"])
    await p.locator(".station-card", { hasText: name }).first().waitFor();
  await shot(p, "demo-board");

  // To the work workspace and its wizard, then back through the header's
  // switch: the answers so far are saved before it leaves.
  await p.getByRole("button", { name: "رفتن به محیط کاری" }).click();
  await p.getByRole("dialog", { name: "ورود به محیط کاری" }).getByRole("button", { name: "تغییر محیط" }).click();
  await atStep(p, "مجموعه");
  await field(p, "نام مجموعه").locator("input").fill("گیم‌نت آینده");
  await p.getByRole("button", { name: "محیط تست" }).click();
  await p.getByRole("dialog", { name: "ورود به محیط تست" }).getByRole("button", { name: "تغییر محیط" }).click();
  await p.getByText("داده‌ها نمونه‌اند؛ اینجا برای تمرین است.").waitFor();
  await p.locator(".station-card").first().waitFor();
  assert.equal(await p.locator(".station-card").count(), 8, "the same eight, not eight more");
  const switched = await p.evaluate(async () => {
    const r = await fetch("/api/workspace/switch", {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: '{"mode":"work"}',
    });
    const d = await (await fetch("/api/setup")).json();
    return [r.status, d.draft.shop];
  });
  assert.deepEqual(switched, [200, "گیم‌نت آینده"], "the draft was saved before the switch");
  await p.context().close();
});
