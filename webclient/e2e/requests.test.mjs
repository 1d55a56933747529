// Writes whose answer is lost, and a server that goes away, in a real
// browser against the built executable: a sale, a wallet charge and a
// checkout whose first answer is cut after the server took it say the outcome
// is unknown, keep the dialog and its focus, and pressed again are in the
// books once; a server stopped under the page brings up the lasting bar and
// the board's stale clocks, which go once it is started again on the same
// data folder.
//   VT_EXE=build/vyratolme node --test webclient/e2e/requests.test.mjs
// (VT_SHOTS=folder keeps screenshots at 1366×768 and 390×844)
import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

import { call, kExe, kSizes, openPage, shopRun, shot, startProgram, toast } from "./helpers.mjs";

const run = shopRun();
const errors = run.errors;

const kUncertain = "معلوم نیست ثبت شد یا نه؛ دوباره بزنید، دوبار ثبت نمی‌شود";
const kBar = "ارتباط با سرور قطع است…";
const dialogNamed = (p, name) => p.getByRole("dialog", { name });
// The focus back in the dialog once its operation is over.
const focusInDialog = (p, name) =>
  p.waitForFunction(
    (name) => document.activeElement?.closest('[role="dialog"]')?.getAttribute("aria-label") === name,
    name,
  );
const inDialog = (p, name) =>
  p.evaluate((name) => document.activeElement?.closest('[role="dialog"]')?.getAttribute("aria-label") === name, name);

// The first answer of a POST to `pattern` is taken by the server and then
// cut before the page sees it; later ones pass. The request ids sent, in
// order.
async function cutFirstAnswer(p, pattern) {
  const ids = [];
  let cut = false;
  await p.route(pattern, async (route) => {
    const request = route.request();
    if (request.method() !== "POST") return route.continue();
    ids.push(JSON.parse(request.postData() ?? "{}").request_id);
    if (cut) return route.continue();
    cut = true;
    await route.fetch();
    await route.abort("connectionreset");
  });
  return ids;
}

// A play started `minutes` ago on a free station of the shop.
async function freePlay(p, minutes) {
  const boot = await call(p, "GET", "/api/bootstrap");
  const state = await call(p, "GET", "/api/state");
  const station = state.stations.find((s) => s.active && !s.session && !s.cup_busy);
  const tariff = boot.tariffs.find((t) => t.id === station.tariff_id);
  const play = (
    await call(p, "POST", "/api/sessions", {
      station_id: station.id,
      plan_id: tariff.plans[0].id,
      started_at: state.server_time - minutes * 60e3,
    })
  ).session;
  return { station, play };
}

// Both sizes of what is on screen.
async function shots2(p, name) {
  const size = p.viewportSize();
  for (const [width, height] of kSizes) {
    await p.setViewportSize({ width, height });
    await p.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    await shot(p, `${name}-${width}`);
  }
  await p.setViewportSize(size);
}

test("a sale, a wallet charge and a checkout whose answer was lost are in the books once after the second press", async () => {
  const p = await openPage(run.browser, errors);
  await p.goto(run.program.base);
  await p.locator(".sidebar").waitFor();
  // One press settles in the quick style: the press the user repeats.
  await call(p, "PUT", "/api/settings", { payment: { mode: "quick" } });

  // A counter sale.
  const before = (await call(p, "GET", "/api/bills?limit=500")).items.filter((b) => b.type === "direct").length;
  await p.goto(run.program.base + "#/sale");
  await p.reload();
  const sales = await cutFirstAnswer(p, "**/api/sales");
  await p.locator(".product-tile:enabled").first().click();
  await p.getByRole("button", { name: "پرداخت", exact: true }).click();
  const sale = dialogNamed(p, "پرداخت فروش بوفه");
  await sale.locator(".method-cash:enabled").click();
  await toast(p, kUncertain);
  await focusInDialog(p, "پرداخت فروش بوفه");
  await shots2(p, "requests-sale-uncertain");
  await sale.locator(".method-cash:enabled").click();
  await dialogNamed(p, "فاکتور ثبت شد").waitFor();
  assert.equal(sales.length, 2);
  assert.match(sales[0], /^[a-zA-Z0-9_-]{8,64}$/);
  assert.equal(sales[1], sales[0], "the second press is sent under the first one's id");
  const direct = (await call(p, "GET", "/api/bills?limit=500")).items.filter((b) => b.type === "direct");
  assert.equal(direct.length, before + 1, "one sale in the books");
  await p.keyboard.press("Escape");
  await p.unrouteAll();

  // A wallet charge, by keyboard.
  const customer = (await call(p, "POST", "/api/customers", { phone: "09121112233", name: "نیما شبکه", note: "" }))
    .customer;
  await p.goto(run.program.base + "#/customers/" + customer.id);
  const panel = p.locator(".drawer.bk-panel");
  await panel.locator(".bk-customer-head", { hasText: "نیما شبکه" }).waitFor();
  const charges = await cutFirstAnswer(p, "**/api/customers/*/wallet");
  await panel.getByRole("button", { name: "شارژ کیف پول" }).click();
  const chargeName = "شارژ کیف پول — نیما شبکه";
  const charge = dialogNamed(p, chargeName);
  await charge.locator("input").first().fill("50000");
  const press = charge.getByRole("button", { name: "شارژ کن" });
  await press.focus();
  await p.keyboard.press("Enter");
  await toast(p, kUncertain);
  // Back on the button pressed, so Enter presses it again.
  await p.waitForFunction(() => document.activeElement?.textContent?.trim() === "شارژ کن");
  await p.keyboard.press("Enter");
  await toast(p, "کیف پول شارژ شد");
  assert.deepEqual(charges.length, 2);
  assert.equal(charges[1], charges[0]);
  assert.equal((await call(p, "GET", `/api/customers/${customer.id}`)).customer.wallet, 50000, "charged once");
  await p.unrouteAll();

  // A checkout of a play.
  await p.goto(run.program.base + "#/stations");
  const { station, play } = await freePlay(p, 30);
  const checkouts = await cutFirstAnswer(p, `**/api/sessions/${play.id}/checkout`);
  const card = p.locator(`.station-card[data-station="${station.id}"]`);
  // The play on the card once a poll brought it.
  await card.locator(".played").waitFor();
  await card.click();
  await dialogNamed(p, station.name).getByRole("button", { name: "تسویه حساب و پایان بازی" }).click();
  const checkout = dialogNamed(p, "تسویه حساب " + station.name);
  await checkout.locator(".method-cash:enabled").click();
  await toast(p, kUncertain);
  await focusInDialog(p, "تسویه حساب " + station.name);
  await checkout.locator(".method-cash:enabled").click();
  await dialogNamed(p, "فاکتور ثبت شد").waitFor();
  assert.equal(checkouts.length, 2);
  assert.equal(checkouts[1], checkouts[0]);
  const played = (await call(p, "GET", "/api/bills?limit=500")).items.filter((b) => b.session_id === play.id);
  assert.equal(played.length, 1, "one bill for the play");
  assert.equal((await call(p, "GET", `/api/sessions/${play.id}`)).session.status, "closed");
  await p.close();
});

test("a server stopped under the page brings up the lasting bar and stale clocks, gone once it is back on the same data", async () => {
  const data = mkdtempSync(join(tmpdir(), "vt-requests-"));
  const args = process.env.VT_WEB ? ["-web", process.env.VT_WEB] : [];
  let program = await startProgram(kExe, args, "demo", { data });
  try {
    const p = await openPage(run.browser, errors);
    await p.goto(program.base);
    await p.locator(".sidebar").waitFor();
    await call(p, "PUT", "/api/settings", { general: { poll_seconds: 2 } });
    await p.goto(program.base + "#/stations");
    await p.reload();
    const { station } = await freePlay(p, 12);
    const card = p.locator(`.station-card[data-station="${station.id}"]`);
    await card.locator(".played").waitFor();
    await card.focus();

    const port = new URL(program.base).port;
    await program.stop();
    const bar = p.locator(".server-bar");
    await bar.waitFor();
    assert.equal((await bar.textContent()).includes(kBar), true);
    assert.equal(await p.locator('[role="status"]', { has: bar }).count(), 1, "the bar is read out, not focused");
    await card.locator(".played.stale").waitFor();
    await card.locator(".stale-note").waitFor();
    assert.equal(await card.evaluate((c) => c === document.activeElement), true, "the focus stays where it was");
    await shots2(p, "requests-server-away");
    // The bar over an open dialog, which keeps its focus.
    await p.keyboard.press("Enter");
    const drawer = dialogNamed(p, station.name);
    await drawer.waitFor();
    await drawer.locator(".stale-note").waitFor();
    assert.equal(await inDialog(p, station.name), true);
    await shots2(p, "requests-server-away-drawer");
    await p.keyboard.press("Escape");

    program = await startProgram(kExe, args, "", { data, port: Number(port) });
    assert.equal(new URL(program.base).port, port, "back on the port the page knows");
    await bar.waitFor({ state: "detached" });
    await card.locator(".played:not(.stale)").waitFor();
    assert.equal(await card.locator(".stale-note").count(), 0);
    await shot(p, "requests-server-back-1366");
    await p.close();
  } finally {
    await program.stop();
    rmSync(data, { recursive: true, force: true });
  }
});
