// Where the focus is and what each control acts on, as a keyboard and a
// screen reader meet them on the test workspace of a fresh data folder: the
// names of the row buttons, swatches, tiles, cart lines, match buttons and
// forbidden rights read from the accessibility tree; the outline of a
// focused row, tile and card measured in a screenshot against what is
// beside it; and every radio group one Tab stop whose arrows move the
// choice.
//   VT_EXE=build/vyratolme node --test webclient/e2e/names.test.mjs
import { test } from "node:test";
import assert from "node:assert/strict";
import { inflateSync } from "node:zlib";

import { call, goto, kSizes, openPage, settled, shopRun, shot } from "./helpers.mjs";

// A customer with three bills (the customers, the bills and the customer's
// bills each have rows beside the focused one), and two more customers.
let customer;
const run = shopRun({
  ready: async (run) => {
    const p = await openPage(run.browser, run.errors);
    await goto(p, run.program.base, "#/bills");
    customer = (await call(p, "POST", "/api/customers", { phone: "09120000011", name: "نگار" })).customer;
    for (const phone of ["09120000012", "09120000013"]) await call(p, "POST", "/api/customers", { phone });
    for (const price of [30000, 40000, 50000])
      await call(p, "POST", "/api/sales", {
        items: [{ name: "چای", unit_price: price, qty: 1 }],
        customer_id: customer.id,
        payments: [],
      });
    await p.context().close();
  },
});
const errors = run.errors;

// The names of the controls of `role` inside `scope`, as the accessibility
// tree gives them.
async function namesOf(scope, role = "button") {
  const tree = await scope.ariaSnapshot();
  return [...tree.matchAll(new RegExp(`- ${role} "((?:[^"\\\\]|\\\\.)*)"`, "g"))].map((m) => m[1]);
}

// Tab (or Shift+Tab) pressed until the focus is on an element matching
// `selector` (with `text` in it, when given); the number of presses.
async function tabTo(p, selector, { text, back = false, max = 150 } = {}) {
  for (let i = 1; i <= max; i++) {
    await p.keyboard.press(back ? "Shift+Tab" : "Tab");
    const there = await p.evaluate(
      ([s, t]) => {
        const el = document.activeElement;
        return !!el && el.matches(s) && (!t || el.textContent.includes(t));
      },
      [selector, text ?? ""],
    );
    if (there) return i;
  }
  throw new Error(`Tab never reached ${selector} ${text ?? ""}`);
}

for (const [width, height] of kSizes)
  test(`every row, tile, line and match control is named for what it acts on at ${width}×${height}`, async () => {
    const p = await openPage(run.browser, errors, width, height);
    const base = run.program.base;
    // Every family checked, so that a miss names each that misses.
    const wrong = [];
    const soft = async (check) => {
      try {
        await check();
      } catch (e) {
        wrong.push(e.message.split("\n")[0]);
      }
    };
    // The stations' order and edit buttons name their station.
    await goto(p, base, "#/settings/stations");
    const boot = await call(p, "GET", "/api/bootstrap");
    const stationRows = p.locator(".station-row");
    await stationRows.first().waitFor();
    for (let i = 0; i < 3; i++) {
      const name = await stationRows.nth(i).locator("strong").textContent();
      await soft(async () =>
        assert.deepEqual(
          await namesOf(stationRows.nth(i)),
          ["بالا", "پایین", "ویرایش", "حذف"].map((v) => v + " " + name),
          "station row " + i,
        ),
      );
    }

    // The tariffs' cards and, in the editor, the colours by their names.
    await goto(p, base, "#/settings/tariffs");
    const cards = p.locator(".tariff-card");
    await cards.first().waitFor();
    for (const t of boot.tariffs) {
      const card = cards.filter({
        has: p.locator("strong", { hasText: new RegExp("^" + t.name.replace(/[()]/g, "\\$&") + "$") }),
      });
      await soft(async () =>
        assert.deepEqual(
          await namesOf(card),
          ["ویرایش", "کپی", "حذف"].map((v) => v + " " + t.name),
          t.name,
        ),
      );
    }
    await cards
      .first()
      .getByRole("button", { name: /^ویرایش/ })
      .click();
    const editor = p.getByRole("dialog", { name: "ویرایش تعرفه" });
    const swatches = await namesOf(editor.locator(".swatches"));
    assert.ok(swatches.length >= 9, "the swatches are there: " + swatches);
    await soft(async () =>
      assert.deepEqual(
        swatches.filter((n) => !/^رنگ [\u0600-\u06ff\u200c ]+$/.test(n)),
        [],
        "a swatch is named by its colour",
      ),
    );
    assert.equal(new Set(swatches).size, swatches.length, "each swatch its own name");
    await shot(p, `tariff-editor-${width}`);
    await p.keyboard.press("Escape");
    await editor.waitFor({ state: "detached" });

    // The payment methods' order and delete buttons name their method.
    await goto(p, base, "#/settings/payment");
    const methodRows = p.locator(".method-row");
    await methodRows.first().waitFor();
    const methods = boot.settings.payment.methods;
    assert.equal(await methodRows.count(), methods.length);
    for (let i = 0; i < methods.length; i++)
      await soft(async () =>
        assert.deepEqual(
          await namesOf(methodRows.nth(i)),
          ["بالا", "پایین", "حذف"].map((v) => v + " " + methods[i].name),
          methods[i].name,
        ),
      );

    // An operator's forbidden rights say so in words, not only by a line.
    await goto(p, base, "#/settings/users");
    const operator = p.locator(".role-card").nth(1);
    await operator.waitFor();
    await soft(async () =>
      assert.match(await operator.ariaSnapshot(), /مجاز نیست: تنظیمات، ابطال فاکتور، بازیابی پشتیبان/),
    );
    await operator.scrollIntoViewIfNeeded();
    await shot(p, `users-${width}`);

    // The inventory's row buttons name their product.
    const soda = boot.products.find((x) => x.name === "نوشابه");
    await goto(p, base, "#/inventory");
    const row = p.locator(`tr[data-product="${soda.id}"]`);
    await row.waitFor();
    await soft(async () =>
      assert.deepEqual(
        await namesOf(row),
        ["خرید / ورود کالا", "اصلاح موجودی", "گردش کالا", "ویرایش", "حذف"].map((v) => v + " نوشابه"),
      ),
    );
    await shot(p, `inventory-${width}`);

    // The sale's tiles read with words; a line of the cart names its goods.
    await goto(p, base, "#/sale");
    const tile = p.locator(`.product-tile[data-product="${soda.id}"]`);
    const stock = (await call(p, "GET", "/api/bootstrap")).products.find((x) => x.id === soda.id).stock;
    const price = await p.evaluate(() => document.querySelector(".product-tile .p-price")?.textContent);
    assert.ok(price, "a price is shown");
    const fa = (n) => String(n).replace(/[0-9]/g, (d) => "۰۱۲۳۴۵۶۷۸۹"[d]);
    // Read from what the tile holds, as a reader hears it: no name of its own
    // beside its visible words.
    const tileName = async () => (await namesOf(tile))[0];
    await soft(async () =>
      assert.match(await tileName(), new RegExp(`^نوشابه *، *قیمت ۲۵,۰۰۰ *، *موجودی ${fa(stock)}$`)),
    );
    await tile.click();
    const line = p.locator(".item-line", { hasText: "نوشابه" });
    await line.waitFor();
    await soft(async () => assert.match(await tileName(), new RegExp(`، *موجودی ${fa(stock)} *، *در سبد ۱$`)));
    await soft(async () => assert.deepEqual(await namesOf(line), ["افزایش نوشابه", "کاهش نوشابه", "حذف نوشابه"]));
    await shot(p, `sale-${width}`, { fullPage: true });

    // Each button of a match card names the match's players, or its place
    // and id while neither is known.
    const cups = (await call(p, "GET", "/api/tournaments")).items.filter((c) => c.state === "running");
    assert.ok(cups.length > 0, "the test workspace has a running tournament");
    await goto(p, base, `#/tournaments/${cups[0].id}`);
    const match = p.locator(".cup-match").filter({ has: p.locator(".cup-match-buttons") });
    await match.first().waitFor();
    let seen = 0;
    for (let i = 0; i < (await match.count()); i++) {
      const card = match.nth(i);
      const [a, b] = await card.locator(".cup-side > span").allTextContents();
      const [place, id] = await card.locator(".cup-match-head small").allTextContents();
      const waiting = "در انتظار حریف";
      const subject = a === waiting && b === waiting ? place + "، " + id.trim() : a + " و " + b;
      const shown = await card.locator(".cup-match-buttons button").allTextContents();
      const named = await namesOf(card.locator(".cup-match-buttons"));
      await soft(async () =>
        assert.deepEqual(
          named,
          shown.map((s) => s + " " + subject),
          "match card " + i,
        ),
      );
      seen += named.length;
    }
    assert.ok(seen > 0, "some match has buttons");
    await shot(p, `tournament-${width}`);
    assert.deepEqual(wrong, [], "controls not named for what they act on");
    await p.context().close();
  });

// The PNG of a screenshot as rows of [r, g, b]: 8-bit RGB or RGBA, not
// interlaced, as the browser writes it.
function pixels(png) {
  let at = 8;
  let width = 0;
  let height = 0;
  let channels = 0;
  const data = [];
  while (at < png.length) {
    const len = png.readUInt32BE(at);
    const type = png.toString("latin1", at + 4, at + 8);
    const body = png.subarray(at + 8, at + 8 + len);
    if (type === "IHDR") {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      assert.equal(body[8], 8, "8 bits a channel");
      channels = { 2: 3, 6: 4 }[body[9]];
      assert.ok(channels && body[12] === 0, "RGB(A), not interlaced");
    } else if (type === "IDAT") data.push(body);
    at += 12 + len;
  }
  const raw = inflateSync(Buffer.concat(data));
  const stride = width * channels;
  const rows = [];
  let prev = Buffer.alloc(stride);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    const line = Buffer.from(raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1)));
    for (let i = 0; i < stride; i++) {
      const a = i >= channels ? line[i - channels] : 0;
      const b = prev[i];
      const c = i >= channels ? prev[i - channels] : 0;
      let add = 0;
      if (filter === 1) add = a;
      else if (filter === 2) add = b;
      else if (filter === 3) add = (a + b) >> 1;
      else if (filter === 4) {
        const pa = Math.abs(b - c);
        const pb = Math.abs(a - c);
        const pc = Math.abs(a + b - 2 * c);
        add = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      line[i] = (line[i] + add) & 0xff;
    }
    const row = [];
    for (let x = 0; x < width; x++) row.push([line[x * channels], line[x * channels + 1], line[x * channels + 2]]);
    rows.push(row);
    prev = line;
  }
  return rows;
}

// WCAG's relative luminance and contrast ratio.
const luminance = ([r, g, b]) => {
  const lin = (v) => ((v /= 255) <= 0.04045 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4);
  return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b);
};
const contrast = (x, y) => {
  const [hi, lo] = [luminance(x), luminance(y)].sort((m, n) => n - m);
  return (hi + 0.05) / (lo + 0.05);
};

// The focus indicator of the focused element across its top edge, read
// from a screenshot of a column through the middle of that edge: the pixel
// that stands out most from what lies well outside, and its contrast with
// the colours on either side of its run (the neighbour above, the element's
// own face below). A tint alone has no run between two other colours: its
// contrast is then the tint's against the neighbour.
async function edgeContrast(p) {
  const box = await p.evaluate(() => {
    const r = document.activeElement.getBoundingClientRect();
    return { x: r.left, y: r.top, width: r.width };
  });
  const clip = { x: Math.round(box.x + box.width / 2), y: Math.max(0, Math.round(box.y) - 8), width: 1, height: 20 };
  const column = pixels(await p.screenshot({ clip })).map((row) => row[0]);
  const far = column[0];
  let peak = 0;
  for (let i = 1; i < column.length; i++) if (contrast(column[i], far) > contrast(column[peak], far)) peak = i;
  let start = peak;
  let end = peak;
  while (start > 0 && contrast(column[start - 1], column[peak]) < 1.3) start--;
  while (end < column.length - 1 && contrast(column[end + 1], column[peak]) < 1.3) end++;
  // Two pixels off the run: the one next to it may be a blend of the two.
  const before = column[Math.max(0, start - 2)];
  const after = column[Math.min(column.length - 1, end + 2)];
  return Math.min(contrast(column[peak], before), contrast(column[peak], after));
}

for (const [width, height] of kSizes) {
  test(`a focused row, tile and card stands out at least 3:1 from what is beside it at ${width}×${height}`, async (t) => {
    const p = await openPage(run.browser, errors, width, height);
    const base = run.program.base;
    const found = [];
    const measure = async (where, hash, selector, inside) => {
      await goto(p, base, hash);
      if (inside) await p.locator(inside).waitFor();
      await p.locator(selector).nth(1).waitFor();
      await settled(p);
      await tabTo(p, selector);
      // The second one, which has a neighbour on both sides.
      if (await p.locator(selector).nth(2).count()) await p.keyboard.press("Tab");
      await settled(p);
      const ratio = await edgeContrast(p);
      await shot(p, `focus-${where}-${width}`);
      found.push([where, Math.round(ratio * 100) / 100]);
    };
    await measure("bills", "#/bills", "tr.bk-row");
    await measure("customers", "#/customers", "tr.bk-row");
    await measure("customer-bills", `#/customers/${customer.id}`, ".bk-panel tr.bk-row", ".bk-panel");
    await measure("board", "#/stations", ".station-card");
    await measure("sale", "#/sale", ".product-tile");
    t.diagnostic("contrast of each focused outline: " + JSON.stringify(found));
    const low = found.filter(([, ratio]) => ratio < 3);
    assert.deepEqual(low, [], "contrast of each focused outline: " + JSON.stringify(found));
    await p.context().close();
  });
}

// The radio group reached by Tab lands on its chosen option and is one stop:
// Shift+Tab leaves and one Tab comes back; the arrows (Left onward in this
// right-to-left page, Up and Down, Home and End) move the choice and the
// focus together; one Tab leaves the group.
async function checkGroup(p, where, group) {
  const radios = `${group} [role="radio"]`;
  await tabTo(p, radios);
  const state = () =>
    p.evaluate((g) => {
      const all = [...document.querySelectorAll(g + ' [role="radio"]')];
      return {
        at: all.indexOf(document.activeElement),
        checked: all.findIndex((r) => r.getAttribute("aria-checked") === "true"),
        stops: all.filter((r) => r.tabIndex >= 0).length,
        count: all.length,
      };
    }, group);
  const first = await state();
  assert.ok(first.count >= 2, `${where}: options ${first.count}`);
  assert.equal(first.stops, 1, `${where}: one Tab stop in the group`);
  assert.equal(first.at, Math.max(first.checked, 0), `${where}: Tab lands on the chosen option`);
  await p.keyboard.press("Shift+Tab");
  assert.equal((await state()).at, -1, `${where}: Shift+Tab leaves the group`);
  await p.keyboard.press("Tab");
  assert.equal((await state()).at, first.at, `${where}: one Tab comes back`);
  const n = first.count;
  const moves = [
    ["ArrowLeft", (first.at + 1) % n],
    ["ArrowRight", first.at],
    ["ArrowDown", (first.at + 1) % n],
    ["ArrowUp", first.at],
    ["End", n - 1],
    ["ArrowLeft", 0],
    ["End", n - 1],
    ["Home", 0],
  ];
  for (const [key, to] of moves) {
    await p.keyboard.press(key);
    const s = await state();
    assert.deepEqual([s.at, s.checked, s.stops], [to, to, 1], `${where}: ${key} moves the choice to ${to}`);
  }
  await p.keyboard.press("Tab");
  assert.equal((await state()).at, -1, `${where}: one Tab leaves the group`);
  // Named, as a reader hears it on entering.
  assert.match(await p.locator(group).ariaSnapshot(), /^- radiogroup "[^"]+"/, `${where}: the group's name`);
}

test("each radio group is one Tab stop whose arrows move the choice", async () => {
  const base = run.program.base;
  const wrong = [];
  const group = async (where, selector, p) => {
    try {
      await checkGroup(p, where, selector);
    } catch (e) {
      wrong.push(e.message.split("\n")[0]);
    }
  };
  const fresh = async (hash) => {
    const p = await openPage(run.browser, errors);
    await goto(p, base, hash);
    await settled(p);
    return p;
  };
  const pressed = async (p, selector, text) => {
    await tabTo(p, selector, { text });
    await p.keyboard.press("Enter");
    await p.locator('[role="dialog"]').last().waitFor();
    await settled(p);
  };

  let p = await fresh("#/settings/stations");
  await pressed(p, "button", "ایستگاه جدید");
  await group("station kinds", '[role="dialog"] .kind-tiles', p);
  await shot(p, "station-kinds-1366");
  await p.context().close();

  p = await fresh("#/settings/users");
  await pressed(p, "button", "کاربر جدید");
  await group("roles", '[role="dialog"] .choice-cards', p);
  await p.context().close();

  p = await fresh("#/settings/general");
  await group("themes", ".theme-cards", p);
  await p.context().close();

  p = await fresh("#/settings/payment");
  await group("payment mode", ".choice-cards", p);
  await p.context().close();

  p = await fresh(`#/customers/${customer.id}`);
  await p.locator(".bk-panel").waitFor();
  await pressed(p, "button", "شارژ کیف پول");
  await group("a charge's method", '[role="dialog"][aria-label^="شارژ کیف پول"] .bk-methods', p);
  await shot(p, "charge-methods-1366");
  await p.context().close();
  assert.deepEqual(wrong, [], "radio groups");
});
