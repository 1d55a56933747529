// The built client in a real browser against the built executable: the
// welcome, the shell, the lock with its first administrator, the PIN pad and
// keyboard, the broadcast to other tabs, both update screens and a reload on
// a deep route. Run by tools/dev test:
//   VT_EXE=build/vyratolme node --test webclient/e2e/client.test.mjs
// (VT_SHOTS=folder keeps screenshots at 1280 and 800 pixels of width)
import { spawn } from "node:child_process";
import { mkdtempSync, mkdirSync, rmSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, test } from "node:test";
import assert from "node:assert/strict";

import { chromium } from "playwright-core";

const kTZ = "Asia/Tehran";
const exe = process.env.VT_EXE ?? "build/vyratolme";
const shots = process.env.VT_SHOTS ?? "";

function freePort() {
  return new Promise((resolve, reject) => {
    const s = createServer();
    s.once("error", reject);
    s.listen(0, "127.0.0.1", () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
}

let server;
let browser;
let base;
let data;
const consoleErrors = [];

async function waitForServer(url) {
  for (let i = 0; i < 200; i++) {
    try {
      const r = await fetch(url + "api/ping");
      if (r.ok) return;
    } catch {
      // not yet
    }
    await new Promise((r) => setTimeout(r, 50));
  }
  throw new Error("the server did not start");
}

before(async () => {
  data = mkdtempSync(join(tmpdir(), "vt-e2e-"));
  const port = await freePort();
  base = `http://127.0.0.1:${port}/`;
  server = spawn(exe, ["-no-browser", "-data", data, "-port", String(port)], {
    env: { ...process.env, TZ: kTZ, DISPLAY: "", WAYLAND_DISPLAY: "" },
    stdio: "ignore",
  });
  await waitForServer(base);
  browser = await chromium.launch({
    executablePath: process.env.VT_CHROMIUM ?? "/usr/bin/chromium",
    args: ["--disable-quic", "--disable-sync", "--no-sandbox"],
  });
});

after(async () => {
  await browser?.close();
  if (server && server.exitCode === null) server.kill("SIGTERM");
  rmSync(data, { recursive: true, force: true });
  assert.deepEqual(consoleErrors, [], "no console error on any page");
});

async function page(context, width = 1280, height = 820) {
  const p = await (context ?? (await browser.newContext({ timezoneId: kTZ, locale: "fa-IR" }))).newPage();
  await p.setViewportSize({ width, height });
  p.on("console", (m) => {
    // A refused request is logged by the browser itself; the client shows it.
    if (m.type() === "error" && !/Failed to load resource/.test(m.text())) consoleErrors.push(m.text());
  });
  p.on("pageerror", (e) => consoleErrors.push(String(e)));
  return p;
}

async function shot(p, name) {
  if (!shots) return;
  mkdirSync(shots, { recursive: true });
  await p.screenshot({ path: join(shots, name + ".png") });
}

test("welcome, the test workspace, the lock and the PIN", async () => {
  const context = await browser.newContext({ timezoneId: kTZ, locale: "fa-IR" });
  const p = await page(context);
  await p.goto(base);
  await p.getByText("اول آشنا شوید، بعد شروع کنید.").waitFor();
  await shot(p, "welcome-1280");
  await p.getByRole("button", { name: "ورود به محیط تست" }).click();
  await p.getByText("دادهها نمونهاند؛ اینجا برای تمرین است.").waitFor();
  await p.locator(".nav-item.active", { hasText: "میزها" }).waitFor();
  await shot(p, "shell-1280");
  await p.setViewportSize({ width: 800, height: 820 });
  await shot(p, "shell-800");
  await p.setViewportSize({ width: 1280, height: 820 });

  // With logins off the lock asks for the first administrator.
  await p.getByRole("button", { name: "قفل" }).click();
  const dialog = p.getByRole("dialog", { name: "فعالسازی ورود و قفل برنامه" });
  await dialog.waitFor();
  const make = dialog.getByRole("button", { name: "ساخت مدیر و فعالسازی ورود" });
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
  await p.getByText("دادهها نمونهاند؛ اینجا برای تمرین است.").waitFor();
  assert.equal(await users(), before + 1, "one administrator, made once");

  // Locking here shows the login in the other tab at once.
  await other.keyboard.type("1234");
  await other.keyboard.press("Enter");
  await other.locator(".sidebar").waitFor();
  await p.getByRole("button", { name: "قفل" }).click();
  await other.locator(".pad").waitFor({ timeout: 3000 });
  await context.close();
});

test("a reload keeps a deep route", async () => {
  const context = await browser.newContext({ timezoneId: kTZ, locale: "fa-IR" });
  const p = await page(context);
  await p.goto(base);
  await p.locator(".pad").waitFor();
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
        body: JSON.stringify({ current: "1.3.4", release, available: true, required, checking: false, can_install: false }),
      }),
    );
    await p.goto(base);
    await p.locator(".pad").waitFor();
    await p.keyboard.type("1234");
    await p.keyboard.press("Enter");
    if (required) {
      await p.getByText("برای ادامه، بهروزرسانی ضروری است").waitFor();
      await p.getByText("برای نصب از نسخهٔ ویندوز ۶۴ بیتی استفاده کنید.").waitFor();
      await shot(p, "update-required-1280");
    } else {
      await p.getByText("نسخهٔ تازهٔ کوروانت آماده است").waitFor();
      await p.getByRole("button", { name: "بعداً" }).click();
      assert.equal(await p.getByText("نسخهٔ تازهٔ کوروانت آماده است").count(), 0);
    }
    assert.equal(await p.getByRole("button", { name: "دانلود و نصب بهروزرسانی" }).isDisabled().catch(() => true), true);
    await context.close();
  }
});
