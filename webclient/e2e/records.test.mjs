// The client's record types against real answers: a shop with a play on its
// floor, a settled bill partly on credit, a customer with a wallet and a
// debt, a cash day and a finished tournament; each answer, as the client in
// the browser reads it, held to the shape that src/lib/records.ts keeps
// beside its type: every declared key present with its kind, none undeclared.
//   VT_EXE=build/vyratolme node --test webclient/e2e/records.test.mjs
import { readFileSync } from "node:fs";
import { before, test } from "node:test";
import assert from "node:assert/strict";

import { transformWithEsbuild } from "vite";

import { kTZ, shopRun } from "./helpers.mjs";

// The module imports nothing, so its compiled text loads on its own.
async function loadRecords() {
  const path = new URL("../src/lib/records.ts", import.meta.url);
  const { code } = await transformWithEsbuild(readFileSync(path, "utf8"), path.pathname, {
    loader: "ts",
    format: "esm",
  });
  return import("data:text/javascript;base64," + Buffer.from(code).toString("base64"));
}

let program;
let browser;
let records;

before(async () => {
  records = await loadRecords();
});
shopRun({ ready: (r) => ({ program, browser } = r) });

// The shop the answers come from, built through the API.
async function buildShop(call) {
  const tariff = (
    await call("POST", "/api/tariffs", {
      name: "عصر",
      plans: [{ id: "a", label: "۱ دسته", price: 60000, special_price: 80000 }],
      special: { enabled: true, label: "شب", windows: [{ from: "00:00", to: "06:00", days: [0, 1, 2, 3, 4, 5, 6] }] },
    })
  ).tariff;
  const ps = (await call("POST", "/api/stations", { name: "پلی ۱", kind: "ps5", tariff_id: tariff.id })).station;
  const pc = (await call("POST", "/api/stations", { name: "کامپیوتر ۱", kind: "pc", tariff_id: tariff.id })).station;
  const category = (await call("POST", "/api/categories", { name: "نوشیدنی", icon: "🥤" })).category;
  let product = (
    await call("POST", "/api/products", {
      name: "نوشابه",
      code: "101",
      category_id: category.id,
      kind: "goods",
      price: 25000,
      track_stock: true,
    })
  ).product;
  product = (await call("POST", `/api/products/${product.id}/purchase`, { qty: 5, unit_cost: 15000 })).product;
  const customer = (
    await call("POST", "/api/customers", { phone: "09121112233", name: "مریم", note: "", discount_percent: 10 })
  ).customer;
  await call("POST", `/api/customers/${customer.id}/wallet`, { amount: 50000, method_id: "cash", note: "" });

  const now = (await call("GET", "/api/state")).server_time;
  const play = (
    await call("POST", "/api/sessions", {
      station_id: ps.id,
      plan_id: "a",
      customer_id: customer.id,
      planned_minutes: 60,
      started_at: now - 40 * 60_000,
    })
  ).session;
  await call("POST", `/api/sessions/${play.id}/items`, {
    items: [
      { product_id: product.id, qty: 1 },
      { name: "اجاره هدست", unit_price: 15000, qty: 2 },
    ],
  });
  return { tariff, ps, pc, product, customer, play, now };
}

// A league of three played to its end and closed: its tables, its results
// and the ranking over closed tournaments all have rows.
async function playCup(call, station) {
  const rid = (() => {
    let n = 100000;
    return () => `req-${++n}`;
  })();
  const rules = {
    format: "league",
    capacity: 3,
    team_size: 1,
    win_points: 3,
    draw_points: 1,
    minutes: 20,
    rest_minutes: 0,
  };
  let cup = (await call("POST", "/api/tournaments", { name: "جام پاییز", game: "FC 25", rules, request_id: rid() }))
    .cup;
  const run = async (body) =>
    (cup = (
      await call("POST", `/api/tournaments/${cup.id}/command`, { version: cup.version, request_id: rid(), ...body })
    ).cup);
  await run({
    action: "entries",
    entries: ["آرش", "بردیا", "کیان"].map((name, i) => ({ id: `e${i + 1}`, name, seed: i + 1, present: true })),
  });
  await run({ action: "draw" });
  await run({ action: "start" });
  for (const m of [...cup.matches]) {
    await run({ action: "match_start", match_id: m.id, station_id: station.id });
    // The lower entry id wins, so the table has no tie to decide.
    await run({ action: "submit", match_id: m.id, result: m.a < m.b ? { a: 2, b: 1 } : { a: 1, b: 2 } });
    await run({ action: "confirm", match_id: m.id });
  }
  await run({ action: "close" });
  return cup;
}

test("every answer the client reads has each declared key with its kind, and none undeclared", async () => {
  const context = await browser.newContext({ timezoneId: kTZ, locale: "fa-IR" });
  const p = await context.newPage();
  await p.setViewportSize({ width: 1366, height: 768 });
  const shop = await buildShop(program.call);

  // The bootstrap and the live state as the client itself asked for them,
  // with a play on the floor.
  // The first of each is taken as it arrives and its body read after: the
  // card can be on screen before the body of the answer it came from is read.
  const answers = new Map();
  const reading = new Map();
  p.on("response", (r) => {
    const path = new URL(r.url()).pathname;
    if ((path === "/api/bootstrap" || path === "/api/state") && r.ok() && !reading.has("GET " + path))
      reading.set("GET " + path, r.json());
  });
  await p.goto(program.base);
  await p.locator(`.station-card[data-station="${shop.ps.id}"] .played`).waitFor();
  for (const route of ["GET /api/bootstrap", "GET /api/state"]) {
    assert.ok(reading.has(route), route + " was read");
    answers.set(route, await reading.get(route));
  }
  assert.ok(
    answers.get("GET /api/state").stations.some((s) => s.session),
    "a play on the floor",
  );

  // The rest through the page, as the pages read them.
  const get = (path) =>
    p.evaluate(async (path) => (await fetch(path, { headers: { "X-Vyra-Environment": "demo" } })).json(), path);
  answers.set("GET /api/sessions/{id}", await get(`/api/sessions/${shop.play.id}`));
  answers.set(
    "GET /api/sessions/{id}/quote",
    await get(`/api/sessions/${shop.play.id}/quote?end_at=${shop.now}&manual_discount=1000`),
  );
  answers.set(
    "POST /api/sales/quote",
    await program.call("POST", "/api/sales/quote", {
      items: [{ product_id: shop.product.id, qty: 1 }],
      customer_id: shop.customer.id,
      manual_discount: 0,
    }),
  );
  answers.set("GET /api/customers", await get("/api/customers?q=0912&limit=8"));
  answers.set("GET /api/auth/me", await get("/api/auth/me"));
  answers.set("GET /api/update/status", await get("/api/update/status"));

  // The play settled: part in cash, the rest on the customer's debt.
  const { quote } = answers.get("GET /api/sessions/{id}/quote");
  assert.ok(quote.total > 20000 && quote.lines.length > 0, "a priced play");
  const { bill } = await program.call("POST", `/api/sessions/${shop.play.id}/checkout`, {
    end_at: shop.now,
    manual_discount: 1000,
    note: "",
    payments: [{ method_id: "cash", amount: 20000 }],
    credit: quote.total - 20000,
  });
  answers.set("GET /api/bills/{id}", await get(`/api/bills/${bill.id}`));
  const billed = answers.get("GET /api/bills/{id}").bill;
  assert.ok(
    billed.items?.length && billed.lines?.length && billed.payments?.length && billed.customer,
    "a bill with every part",
  );
  answers.set("GET /api/customers/{id}", await get(`/api/customers/${shop.customer.id}`));
  assert.ok(answers.get("GET /api/customers/{id}").ledger.length >= 2, "the wallet's charge and the debt");
  answers.set("GET /api/workday", await get("/api/workday"));
  assert.ok(answers.get("GET /api/workday").summary.methods.length > 0);

  const cup = await playCup(program.call, shop.pc);
  answers.set("GET /api/tournaments", await get("/api/tournaments"));
  assert.ok(answers.get("GET /api/tournaments").rankings.length > 0, "a closed tournament ranks its players");
  answers.set("GET /api/tournaments/{id}", await get(`/api/tournaments/${cup.id}`));
  assert.ok(
    answers.get("GET /api/tournaments/{id}").cup.matches.every((m) => m.result),
    "every match has its result",
  );
  answers.set("GET /api/tournaments/{id}/display", await get(`/api/tournaments/${cup.id}/display`));

  // The back office's answers: the stock history, an expense, the report
  // of the day, and the day once closed.
  await program.call("POST", "/api/expenses", {
    title: "",
    category: "قبوض",
    amount: 30000,
    method_id: "cash",
    note: "برق",
  });
  answers.set("GET /api/products/{id}/moves", await get(`/api/products/${shop.product.id}/moves`));
  answers.set("GET /api/expenses", await get(`/api/expenses?from=${shop.now - 86400000}&to=${shop.now + 86400000}`));
  answers.set("GET /api/reports", await get(`/api/reports?from=${shop.now - 86400000}&to=${shop.now + 60000}`));
  assert.ok(
    answers.get("GET /api/reports").stations.length > 0 && answers.get("GET /api/reports").products.length > 0,
    "a report with rows",
  );
  await program.call("POST", "/api/workday/close", { counted_cash: 1000, next_opening_cash: 0, note: "" });
  answers.set("GET /api/workdays", await get("/api/workdays?limit=20&offset=0"));
  const [closed] = answers.get("GET /api/workdays").items;
  assert.ok(closed?.closed_at > 0, "a closed day");
  answers.set("GET /api/workdays/{id}", await get(`/api/workdays/${closed.id}`));

  // The settings page's lists, each with a row.
  await program.call("POST", "/api/backups", {});
  answers.set("GET /api/backups", await get("/api/backups"));
  assert.ok(answers.get("GET /api/backups").items.length > 0, "a backup to list");
  answers.set("GET /api/logs", await get("/api/logs?limit=200"));
  assert.ok(answers.get("GET /api/logs").items.length > 0, "the actions above logged");
  answers.set("GET /api/users", await get("/api/users"));
  answers.set("GET /api/system", await get("/api/system"));

  assert.deepEqual([...answers.keys()].sort(), Object.keys(records.kAnswers).sort(), "every declared answer is read");
  for (const [route, answer] of answers)
    assert.deepEqual(records.mismatches(answer, records.kAnswers[route]), [], route);
  await context.close();
});
