// The client's screens that reach the maker's online services, in a real
// browser against the stand-in build of the program (vyratolme_standin,
// beside VT_EXE), whose update channel and account service are this run's
// own loopback HTTPS servers: a throw-away certificate authority made with
// the openssl tool, throw-away Ed25519 keys signing the manifests and the
// proofs here. Nothing leaves this machine. Run by tools/dev test:
//   VT_EXE=build/vyratolme node --test webclient/e2e/recovery_updates.test.mjs
// (VT_SHOTS=folder keeps screenshots at 1366x768 and 390x844)
import { generateKeyPairSync, randomBytes, randomInt, sign } from "node:crypto";
import { mkdtempSync, mkdirSync, rmSync, writeFileSync } from "node:fs";
import { createServer as createHTTPSServer } from "node:https";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { test } from "node:test";
import assert from "node:assert/strict";

import {
  axeFindings,
  kSizes,
  kStandin as exe,
  kTZ,
  makeTLS,
  openPage,
  shopRun,
  shot,
  startProgram as start,
  toast,
  wideBoxes,
} from "./helpers.mjs";

// The prefixes the program puts in front of what it verifies.
const kUpdatePrefix = "VYRATOLME-UPDATE-V1\n";
const kProofPrefix = "VYRATOLME-PIN-RESET-V01\n";

function ed25519() {
  const { publicKey, privateKey } = generateKeyPairSync("ed25519");
  const hex = Buffer.from(publicKey.export({ format: "jwk" }).x, "base64url").toString("hex");
  return { hex, sign: (prefix, bytes) => sign(null, Buffer.concat([Buffer.from(prefix), bytes]), privateKey) };
}

const updateKey = ed25519();
const accountKey = ed25519();
const nowSeconds = () => Math.floor(Date.now() / 1000);

function manifest(version, minVersion) {
  const release = {
    version,
    filename: `Vyratolme-Setup-${version}-win64.exe`,
    sha256: "ab".repeat(32),
    size: 1000,
    notes: ["بهبود سرعت میزها", "رفع اشکال چاپ"],
    published_at: nowSeconds() - 60,
    expires_at: nowSeconds() + 86400,
  };
  if (minVersion) release.min_version = minVersion;
  const payload = Buffer.from(JSON.stringify(release));
  return JSON.stringify({
    payload: payload.toString("base64"),
    signature: updateKey.sign(kUpdatePrefix, payload).toString("base64"),
  });
}

// The maker's two services as this run plays them.
const services = {
  manifest: manifest("9.1.0"),
  mailbox: [], // the codes "sent" to the owner's e-mail
  requests: [],
  pending: null,
};

function answer(res, status, body) {
  res.writeHead(status, { "Content-Type": "application/json" });
  res.end(JSON.stringify(body));
}

function serveStandIns(req, res) {
  const url = new URL(req.url, "https://127.0.0.1");
  if (req.method === "GET" && url.pathname === "/updates/stable.json") {
    res.writeHead(200, { "Content-Type": "application/json" });
    res.end(services.manifest);
    return;
  }
  if (req.method !== "POST" || url.pathname !== "/account/" || url.searchParams.get("qrv_pin_recovery") !== "1") {
    answer(res, 404, {});
    return;
  }
  let text = "";
  req.on("data", (d) => (text += d));
  req.on("end", () => {
    const body = JSON.parse(text);
    services.requests.push(body);
    if (body.action === "request") {
      if (body.token !== "owner-token") return answer(res, 403, { error: "unknown account" });
      const code = String(randomInt(0, 1000000)).padStart(6, "0");
      services.pending = { ...body, code, challenge: randomBytes(32).toString("hex") };
      services.mailbox.push(code);
      return answer(res, 200, { challenge: services.pending.challenge });
    }
    const p = services.pending;
    if (body.action !== "verify" || !p || body.challenge !== p.challenge || body.code !== p.code)
      return answer(res, 403, { error: "wrong code" });
    const payload = Buffer.from(
      JSON.stringify({
        purpose: "pin-reset",
        machine_id: p.machine_id,
        nonce: p.nonce,
        user_id: p.user_id,
        expires: nowSeconds() + 300,
        environment: p.environment,
      }),
    );
    const proof = payload.toString("base64url") + "." + accountKey.sign(kProofPrefix, payload).toString("base64url");
    return answer(res, 200, { proof });
  });
}

let folder;
let data;
let tls;
let standIns;
let origin;
let program;
let serverPort;
let base;
let browser;

// The stand-in on the run's own data folder, so a start after a stop finds
// the same shop, at the same address unless another process took its port
// meanwhile: `base` is the address of the start.
async function startProgram() {
  program = await start(exe, [], "", {
    data,
    port: serverPort,
    env: {
      VT_STANDIN_UPDATE_ORIGIN: origin,
      VT_STANDIN_UPDATE_KEY: updateKey.hex,
      VT_STANDIN_ACCOUNT_ORIGIN: origin,
      VT_STANDIN_ACCOUNT_KEY: accountKey.hex,
      VT_STANDIN_CA: tls.ca,
    },
  });
  serverPort = program.port;
  base = program.base;
}

async function stopProgram() {
  await program?.stop();
}

const run = shopRun({
  program: false,
  ready: async (r) => {
    browser = r.browser;
    folder = mkdtempSync(join(tmpdir(), "vt-e2e-services-"));
    data = join(folder, "data");
    mkdirSync(data);
    // The owner's credential at the account service, as an installation holds it.
    writeConfig("owner-token");
    tls = makeTLS(folder);
    standIns = createHTTPSServer({ key: tls.key, cert: tls.cert }, serveStandIns);
    await new Promise((r) => standIns.listen(0, "127.0.0.1", r));
    origin = `https://127.0.0.1:${standIns.address().port}`;
    await startProgram();
  },
  done: async () => {
    await stopProgram();
    await new Promise((r) => (standIns ? standIns.close(r) : r()));
    rmSync(folder, { recursive: true, force: true });
  },
});
const consoleErrors = run.errors;

const page = (context, width = 1366, height = 768) => openPage(context, consoleErrors, width, height);

// Both sizes the client is checked at.
async function shots2(p, name) {
  if (!process.env.VT_SHOTS) return;
  await shot(p, name + "-1366");
  await p.setViewportSize({ width: 390, height: 844 });
  await shot(p, name + "-390");
  await p.setViewportSize({ width: 1366, height: 768 });
}

async function api(method, path, body) {
  const r = await fetch(base.slice(0, -1) + path, {
    method,
    headers: { "Content-Type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const out = await r.json();
  if (!r.ok) throw new Error(`${method} ${path}: ${r.status} ${JSON.stringify(out)}`);
  return out;
}

const context = () => browser.newContext({ timezoneId: kTZ, locale: "fa-IR" });

// The login screen's recovery, opened from the PIN pad of the only user.
async function openRecovery(p) {
  await p.goto(base);
  await p.locator(".pad").waitFor();
  await p.getByRole("button", { name: "پین را فراموش کرده‌ام" }).click();
  return p.locator(".recovery");
}

test("an optional release is announced in the shell and can wait", async () => {
  const c = await context();
  const p = await page(c);
  await p.goto(base);
  await p.getByRole("button", { name: "ورود به محیط تست" }).click();
  const banner = p.locator(".update-banner");
  await banner.getByText("نسخهٔ تازهٔ کوروانت آماده است").waitFor();
  await banner.getByText("نسخهٔ 9.1.0 — می‌توانید همین حالا نصب کنید یا بعداً از تنظیمات به‌روزرسانی کنید").waitFor();
  assert.deepEqual(await banner.locator(".notes li").allTextContents(), ["بهبود سرعت میزها", "رفع اشکال چاپ"]);
  await banner.getByText("برای نصب از نسخهٔ ویندوز ۶۴ بیتی استفاده کنید.").waitFor();
  assert.equal(
    await banner.getByRole("button", { name: "دانلود و نصب به‌روزرسانی" }).isDisabled(),
    true,
    "not on this system",
  );
  await shots2(p, "update-announced");
  assert.deepEqual(await axeFindings(p), [], "axe: the announcement of a release");
  await banner.getByRole("button", { name: "بعداً" }).click();
  await banner.waitFor({ state: "detached" });
  await p.locator(".sidebar").waitFor();
  await p.reload();
  await p.locator(".update-banner").waitFor();
  const status = await api("GET", "/api/update/status");
  assert.equal(status.available, true);
  assert.equal(status.required, false);
  assert.equal(status.release.version, "9.1.0");
  await c.close();
});

test("a forgotten PIN is set anew through the account service", async () => {
  const admin = (await api("POST", "/api/users", { name: "مدیر", role: "admin", pin: "1234", active: true })).user;
  await api("PUT", "/api/settings", { security: { require_login: true } });
  assert.equal((await api("GET", "/api/auth/me")).recovery, true, "offered with the owner's credential");
  const c = await context();
  const p = await page(c);
  const recovery = await openRecovery(p);
  await recovery.getByText("کد بازیابی فقط به ایمیل تأییدشدهٔ حساب مالک مجموعه فرستاده می‌شود").waitFor();
  await shots2(p, "recovery-open");

  await recovery.getByRole("button", { name: "ارسال کد بازیابی به ایمیل" }).click();
  await recovery
    .locator(".status-line", { hasText: "کد بازیابی به ایمیل مالک مجموعه فرستاده شد و تا ۱۰ دقیقه معتبر است" })
    .waitFor();
  assert.equal(services.mailbox.length, 1);
  const asked = services.requests.at(-1);
  assert.equal(asked.user_id, admin.id);
  assert.equal(asked.environment, "demo");
  assert.match(asked.machine_id, /^[0-9a-f]{64}$/);
  // A second press within its ten minutes sends nothing.
  await recovery.getByRole("button", { name: "ارسال کد بازیابی به ایمیل" }).click();
  await recovery.locator(".status-line", { hasText: "پیش‌تر فرستاده شده" }).waitFor();
  assert.equal(services.mailbox.length, 1);

  const code = recovery.getByLabel("کد شش‌رقمی ایمیل");
  const pin = recovery.getByLabel("پین جدید (۴ تا ۸ رقم)");
  const submit = recovery.getByRole("button", { name: "ثبت پین جدید" });
  // The form's boxes keep inside their fields at both sizes.
  const wide = [];
  for (const [width, height] of kSizes) {
    await p.setViewportSize({ width, height });
    for (const line of await wideBoxes(p)) wide.push(`recovery ${width}: ${line}`);
  }
  await p.setViewportSize({ width: 1366, height: 768 });
  assert.deepEqual(wide, [], "boxes wider than their fields");
  const wrong = services.mailbox[0] === "000000" ? "111111" : "000000";
  await code.fill(wrong);
  await pin.fill("5678");
  await submit.click();
  await recovery
    .locator(".status-line", { hasText: "بازیابی انجام نشد؛ کد و اتصال را بررسی کنید یا با پشتیبانی تماس بگیرید" })
    .waitFor();
  await shots2(p, "recovery-refused");

  // The code as the owner reads it, typed in Persian digits.
  await code.fill(services.mailbox[0].replace(/[0-9]/g, (d) => "۰۱۲۳۴۵۶۷۸۹"[d]));
  assert.equal(await code.inputValue(), services.mailbox[0]);
  await submit.click();
  await toast(p, "پین تغییر کرد؛ با پین جدید وارد شوید");
  await p.locator(".pad").waitFor();
  await p.keyboard.type("1234");
  await p.keyboard.press("Enter");
  await p
    .locator(".toast-error", { hasText: "رمز اشتباه است" })
    .or(p.locator(".toast-error", { hasText: "رمز وارد شده اشتباه است" }))
    .first()
    .waitFor();
  await p.keyboard.type("5678");
  await p.keyboard.press("Enter");
  await p.locator(".sidebar").waitFor();
  await c.close();
});

// config.json as an installation holds it: with the owner's credential at
// the account service, or without one (the default).
function writeConfig(token) {
  const config = { port: 7777, lan: false, open_browser: false };
  if (token) config.account_token = token;
  writeFileSync(join(data, "config.json"), JSON.stringify(config));
}

test("without the owner's credential, recovery says what to do instead and asks for no code", async () => {
  await stopProgram();
  writeConfig("");
  await startProgram();
  try {
    assert.equal((await api("GET", "/api/auth/me")).recovery, false);
    const asked = services.requests.length;
    const c = await context();
    const p = await page(c);
    const recovery = await openRecovery(p);
    await recovery
      .getByText(
        "بازیابی رمز برای این نصب فعال نیست؛ برای تعیین رمز تازه با مدیر دیگری وارد شوید یا با پشتیبانی تماس بگیرید",
      )
      .waitFor();
    assert.equal(await recovery.locator("input").count(), 0, "no code fields");
    assert.equal(await recovery.getByRole("button", { name: "ارسال کد بازیابی به ایمیل" }).count(), 0);
    await shots2(p, "recovery-not-offered");
    await recovery.getByRole("button", { name: "بازگشت به ورود" }).click();
    await p.locator(".pad").waitFor();
    assert.equal(services.requests.length, asked, "nothing asked of the account service");
    await c.close();
  } finally {
    await stopProgram();
    writeConfig("owner-token");
    await startProgram();
  }
});

test("a required release holds the client on its screen, from the start", async () => {
  services.manifest = manifest("9.2.0", "9.0.0");
  // The program starts afresh and checks at once.
  await stopProgram();
  await startProgram();
  const c = await context();
  const p = await page(c);
  await p.goto(base);
  await p.locator(".pad").waitFor();
  await p.keyboard.type("5678");
  await p.keyboard.press("Enter");
  const screen = p.locator(".update-screen");
  await screen.getByText("برای ادامه، به‌روزرسانی ضروری است").waitFor();
  await screen.getByText("نسخهٔ 9.2.0 — نصب این نسخه برای ورود به محیط کاری لازم است").waitFor();
  await screen.getByText("بازی‌های باز حفظ می‌شوند و زمان آن‌ها در فاصلهٔ نصب ادامه دارد.", { exact: false }).waitFor();
  assert.equal(await screen.getByRole("button", { name: "دانلود و نصب به‌روزرسانی" }).isDisabled(), true);
  await shots2(p, "update-required");
  assert.deepEqual(await axeFindings(p), [], "axe: the screen of a required release");

  // Another route, a reload and a check again: still the same screen.
  await p.goto(base + "#/bills");
  await p.reload();
  await screen.getByText("برای ادامه، به‌روزرسانی ضروری است").waitFor();
  await screen.getByRole("button", { name: "بررسی دوباره" }).click();
  await screen.getByText("برای ادامه، به‌روزرسانی ضروری است").waitFor();
  assert.equal(await p.locator(".sidebar").count(), 0);
  const held = await fetch(base + "api/customers");
  assert.equal(held.status, 426);
  assert.equal((await held.json()).update_required, true);

  // Even after another start, before the channel is asked again.
  services.manifest = "{}";
  await stopProgram();
  await startProgram();
  const status = await api("GET", "/api/update/status");
  assert.equal(status.required, true);
  assert.equal(status.release.version, "9.2.0");
  await c.close();
});
