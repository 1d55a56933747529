// What the print frame puts on paper: a play's receipt (moved between two
// stations, with items, a discount and split payments), a counter sale of nine
// lines, the day report and the financial report, with the paper set to
// 80 mm, 58 mm and A4 in turn (the financial report is printed on A4 under
// every setting). Each is taken from the frame at the moment the client
// prints it and printed to PDF by Chromium itself, on the page's own size and
// at the paper's width, and read back with poppler: the page as wide as the
// paper, a roll one page as long as its content, every word inside the
// printable area, every figure whole, the margins white, and on A4 the
// report's two columns equal with the methods across both.
//   VT_EXE=build/vyratolme node --test webclient/e2e/print.test.mjs
// (VT_SHOTS=folder keeps the PDFs and a picture of every page under print/;
// VT_WEB=folder serves that build of the client instead of the embedded one)
import { execFileSync } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { test } from "node:test";
import assert from "node:assert/strict";

import { fa, kShots as shots, kTZ, openPage, shopRun } from "./helpers.mjs";
import { marginInk, pdfLines, pdfPages, pt } from "./pdf.mjs";

// The currency word of the shop the run builds.
const kCurrency = "تومان";
const grouped = (n) => fa(Math.round(n).toLocaleString("en-US"));

// The paper in millimetres, and the part of it a printer prints on: a roll
// printer about 72 mm of 80 mm and 48 mm of 58 mm, centred; A4 as an office
// printer, 10 mm clear at every edge. `edge` is what stays clear at the top
// and the bottom.
const kPapers = {
  "80mm": { width: 80, body: 72, edge: 3 },
  "58mm": { width: 58, body: 48, edge: 3 },
  A4: { width: 210, height: 297, body: 190, edge: 10 },
};

let program;
let browser;
let shop;
let work;
const run = shopRun({
  ready: async (r) => {
    ({ program, browser } = r);
    work = shots || mkdtempSync(join(tmpdir(), "vt-print-"));
    mkdirSync(work, { recursive: true });
    shop = await buildDay(program.call);
  },
  done: () => {
    if (!shots && work) rmSync(work, { recursive: true, force: true });
  },
});
const consoleErrors = run.errors;

// A day whose figures run to eight digits, through the API: long names,
// a long address, a play that moved, a sale of nine lines, a wallet charged,
// used and paid out, a debt half settled, an open bill and an expense.
async function buildDay(call) {
  await call("PUT", "/api/settings", {
    general: {
      shop_name: "گیم نت بزرگ آزمون",
      phone: "02188776655",
      currency: kCurrency,
      address: "تهران، خیابان ولیعصر، بالاتر از میدان ونک، کوچه نیلوفر، پلاک ۱۲۳۴، طبقه همکف",
      receipt_footer: "ممنون از حضورتان؛ منتظر دیدار دوباره شما هستیم",
    },
  });
  const tariff = (
    await call("POST", "/api/tariffs", { name: "عصر", plans: [{ id: "a", label: "۲ دسته با هدست", price: 380000 }] })
  ).tariff;
  const first = (
    await call("POST", "/api/stations", { name: "پلی استیشن ۵ سالن اصلی", kind: "ps5", tariff_id: tariff.id })
  ).station;
  const second = (await call("POST", "/api/stations", { name: "واقعیت مجازی ۲", kind: "vr", tariff_id: tariff.id }))
    .station;
  const category = (await call("POST", "/api/categories", { name: "کافه آزمون", icon: "☕" })).category;
  const goods = [
    ["پیتزا مخصوص قارچ و گوشت", 1250000],
    ["اجاره فرمان و صندلی شبیه‌ساز مسابقه", 2450000],
    ["نوشابه خانواده", 125000],
    ["قهوه", 95000],
    ["چیپس", 45000],
    ["آب معدنی", 30000],
    ["کیک شکلاتی", 185000],
    ["بستنی", 75000],
    ["ساندویچ مرغ و قارچ", 680000],
  ];
  const products = [];
  for (const [i, [name, price]] of goods.entries())
    products.push(
      (
        await call("POST", "/api/products", {
          name,
          code: "46" + i,
          category_id: category.id,
          kind: "goods",
          price,
          track_stock: false,
        })
      ).product,
    );
  const customer = (
    await call("POST", "/api/customers", {
      phone: "09121234567",
      name: "محمدرضا کریمی‌نژاد",
      note: "",
      discount_percent: 0,
    })
  ).customer;
  // A charge of nine digits: the card reader's net is the widest amount.
  await call("POST", `/api/customers/${customer.id}/wallet`, { amount: 125000000, method_id: "pos1", note: "" });

  const now = (await call("GET", "/api/state")).server_time;
  const play = (
    await call("POST", "/api/sessions", {
      station_id: first.id,
      plan_id: "a",
      customer_id: customer.id,
      started_at: now - 155 * 60_000,
    })
  ).session;
  await call("POST", `/api/sessions/${play.id}/items`, {
    items: [
      { product_id: products[0].id, qty: 3 },
      { product_id: products[1].id, qty: 2 },
    ],
  });
  await call("POST", `/api/sessions/${play.id}/transfer`, { station_id: second.id });
  // A second on the new station by the program's own clock, so its line has
  // time of its own.
  const moved = (await call("GET", "/api/state")).server_time;
  let end = moved;
  for (const until = Date.now() + 60_000; end < moved + 1100 && Date.now() < until;) {
    await new Promise((r) => setTimeout(r, 100));
    end = (await call("GET", "/api/state")).server_time;
  }
  assert.ok(end >= moved + 1100, "the program's clock went on");
  const discount = 125000;
  const { quote } = await call("GET", `/api/sessions/${play.id}/quote?end_at=${end}&manual_discount=${discount}`);
  const payments = [
    { method_id: "cash", amount: 2000000 },
    { method_id: "wallet", amount: 3000000 },
    { method_id: "pos1", amount: quote.total - 6500000 },
  ];
  const played = (
    await call("POST", `/api/sessions/${play.id}/checkout`, {
      end_at: end,
      manual_discount: discount,
      note: "مشتری دائمی، بخشی نسیه",
      payments,
      credit: 1500000,
    })
  ).bill;
  await call("POST", `/api/customers/${customer.id}/settle`, { amount: 750000, method_id: "cash", note: "" });
  await call("POST", `/api/customers/${customer.id}/wallet-withdraw`, { amount: 400000, method_id: "cash", note: "" });

  const lines = products.map((p, i) => ({ product_id: p.id, qty: [4, 2, 12, 3, 5, 9, 2, 6, 11][i] }));
  const priced = (
    await call("POST", "/api/sales/quote", { items: lines, customer_id: customer.id, manual_discount: 250000 })
  ).quote;
  const sale = (
    await call("POST", "/api/sales", {
      items: lines,
      customer_id: customer.id,
      manual_discount: 250000,
      note: "",
      payments: [
        { method_id: "cash", amount: 10000000 },
        { method_id: "pos1", amount: priced.total - 10000000 },
      ],
      credit: 0,
    })
  ).bill;
  // A second card reader named as one long word (a shop's bank, joined to
  // "کارت‌خوان"), and a sale of nine digits on it: the widest name and
  // amounts of the day's methods.
  const { payment } = await call("GET", "/api/settings");
  await call("PUT", "/api/settings", {
    payment: {
      ...payment,
      methods: payment.methods.map((m) => (m.id === "pos2" ? { ...m, name: "کارت‌خوان‌پاسارگاد", enabled: true } : m)),
    },
  });
  const rigs = [{ product_id: products[1].id, qty: 50 }];
  const rigsTotal = (await call("POST", "/api/sales/quote", { items: rigs, customer_id: 0, manual_discount: 0 })).quote
    .total;
  await call("POST", "/api/sales", {
    items: rigs,
    customer_id: 0,
    manual_discount: 0,
    note: "",
    payments: [{ method_id: "pos2", amount: rigsTotal }],
    credit: 0,
  });
  // Left open: the day has a bill still due.
  const open = (
    await call("POST", "/api/sales/quote", {
      items: [{ product_id: products[3].id, qty: 2 }],
      customer_id: 0,
      manual_discount: 0,
    })
  ).quote;
  await call("POST", "/api/sales", {
    items: [{ product_id: products[3].id, qty: 2 }],
    customer_id: 0,
    manual_discount: 0,
    note: "",
    payments: [{ method_id: "cash", amount: open.total - 50000 }],
    credit: 0,
  });
  await call("POST", "/api/expenses", {
    title: "",
    category: "قبوض",
    amount: 3250000,
    method_id: "cash",
    note: "برق و گاز",
  });
  assert.equal(played.lines.length, 2, "the play has a line on each station");
  assert.ok(sale.items.length === 9, "the sale has nine lines");
  return { played, sale };
}

async function open() {
  const p = await openPage(browser, consoleErrors);
  // The frame's own print, in every frame but the page: the document as it
  // stands when the client prints it, handed to the page instead of a dialog.
  await p.addInitScript(() => {
    if (window === window.top) window.__printed = [];
    // The doctype too: without it the copy would be laid out in quirks mode.
    else
      window.print = () =>
        window.top.__printed.push(
          (document.doctype ? `<!DOCTYPE ${document.doctype.name}>` : "") + document.documentElement.outerHTML,
        );
  });
  return p;
}

// Presses `press` on the page at `hash` and returns the document the print
// frame printed, with the last summary of the day or the range the page read.
async function printed(hash, press) {
  const p = await open();
  const answers = [];
  p.on("response", (r) => {
    const path = new URL(r.url()).pathname;
    if (r.ok() && (path === "/api/workday" || path === "/api/reports")) answers.push(r.json());
  });
  await p.goto(program.base + "#/" + hash);
  await p.locator(".sidebar").waitFor();
  await press(p);
  await p.waitForFunction(() => window.__printed.length > 0);
  const html = await p.evaluate(() => window.__printed[0]);
  const summary =
    (await Promise.all(answers))
      .map((a) => a.summary)
      .filter(Boolean)
      .at(-1) ?? null;
  await p.context().close();
  return { html, summary };
}

// A bill's receipt is printed from its dialog on the bills page.
async function printBill(p, bill) {
  await p.locator(`.bk-row[data-bill="${bill.id}"]`).click();
  await p.getByRole("dialog", { name: "جزئیات فاکتور" }).getByRole("button", { name: "چاپ" }).click();
}
const kDocuments = {
  play: { hash: "bills", press: (p) => printBill(p, shop.played) },
  sale: { hash: "bills", press: (p) => printBill(p, shop.sale) },
  // The live report with a count typed: the counted cash and the shortage too.
  day: {
    hash: "workday",
    press: async (p) => {
      await p.locator(".counted-cash").fill("8765432");
      await p.getByRole("button", { name: "چاپ گزارش" }).click();
    },
  },
  financial: { hash: "reports", press: (p) => p.getByRole("button", { name: "چاپ A4" }).click() },
};

// The frame's document in a page of the program's own origin, so that its
// style sheets load as they did in the frame.
async function view(html) {
  const context = await browser.newContext({ timezoneId: kTZ, locale: "fa-IR" });
  const v = await context.newPage();
  await v.route(program.base + "print-view", (r) => r.fulfill({ contentType: "text/html; charset=utf-8", body: html }));
  await v.goto(program.base + "print-view");
  await v.evaluate(() => document.fonts.ready);
  return v;
}

// The runs of Persian digits and their separators in a text, counted.
function figures(text) {
  const out = new Map();
  for (const run of text.match(/[۰-۹][۰-۹,]*/g) ?? [])
    out.set(run.replace(/,$/, ""), (out.get(run.replace(/,$/, "")) ?? 0) + 1);
  return out;
}

// poppler gives a right-to-left word in the order it is drawn (a
// ligature's letters in their own order) and without its zero-width
// joiners: a word is known by its letters.
const letters = (w) => [...w.normalize("NFKC").replace(/[\u200c-\u200f]/g, "")].sort().join("");
const isFigure = (w) => /^[-−]?[۰-۹0-9][۰-۹0-9,٬]*$/.test(w);

// The printed words that are no word of the document: a word broken inside
// itself leaves a fragment at the end of one line and another at the start
// of the next. A word poppler parts at its U+200C is drawn as two touching
// words on one line, which together are the document's word.
function brokenWords(pages, text) {
  const known = new Set(text.split(/\s+/).filter(Boolean).map(letters));
  const touching = (right, left) => right.x0 - left.x1 < 1;
  const out = [];
  for (const page of pages)
    for (const { words: ws } of pdfLines(page.words))
      for (const [i, w] of ws.entries()) {
        if (known.has(letters(w.text))) continue;
        let whole = false;
        for (let a = i; a >= 0 && !whole && (a === i || touching(ws[a], ws[a + 1])); a--) {
          let joined = "";
          for (let b = a; b < ws.length && (b === a || touching(ws[b - 1], ws[b])); b++) {
            joined += ws[b].text;
            if (b >= i && known.has(letters(joined))) {
              whole = true;
              break;
            }
          }
        }
        // Read back in the order it is written.
        if (!whole) out.push(/[\u0600-\u06ff]/.test(w.text) ? [...w.text].reverse().join("") : w.text);
      }
  return out;
}

// The currency words printed on a line without their amount beside them
// (an amount wrapped above its word); and how many amounts with the word the
// paper holds against the document's count.
function strandedCurrency(pages, text, currency) {
  let paired = 0;
  let alone = 0;
  for (const page of pages)
    for (const { words: ws } of pdfLines(page.words))
      for (const [i, w] of ws.entries())
        if (letters(w.text) === letters(currency)) {
          if (i > 0 && isFigure(ws[i - 1].text) && ws[i - 1].x0 - w.x1 < 8) paired++;
          else alone++;
        }
  const want = (text.match(new RegExp(`[۰-۹][۰-۹,]*[ \u00a0]${currency}(?![\u0600-\u06ff])`, "g")) ?? []).length;
  return { paired, alone, want };
}

// Prints the frame's document to PDF twice, on its own page size and at the
// paper's width, and checks both; `whole` are the figures that must stand as
// words of their own.
async function checkPrinted(name, html, paperName, whole) {
  const paper = kPapers[paperName];
  if (shots) writeFileSync(join(work, name + ".html"), html);
  const v = await view(html);
  const text = await v.evaluate(() => document.body.innerText);
  // The words of the tables' headings, each of which must print whole
  // wherever the document shows it.
  const heads = await v.evaluate(() =>
    [...document.querySelectorAll("th")].flatMap((th) => th.innerText.split(/\s+/)).filter(Boolean),
  );
  const faults = [];
  const runs = [
    { kind: "own", options: { preferCSSPageSize: true } },
    // At the paper's width: a roll on Chromium's default length, A4 as A4.
    { kind: "width", options: paper.height ? { format: "A4" } : { width: `${paper.width}mm` } },
  ];
  for (const { kind, options } of runs) {
    const file = join(work, `${name}-${kind}.pdf`);
    await v.pdf({ path: file, printBackground: true, ...options });
    const pages = pdfPages(file);
    const left = pt((paper.width - paper.body) / 2) - 0.5;
    const right = pt((paper.width + paper.body) / 2) + 0.5;
    for (const [i, page] of pages.entries()) {
      // Chromium rounds a size it is given to its own units: half a millimetre.
      if (Math.abs(page.width - pt(paper.width)) > pt(0.5))
        faults.push(`${kind} page ${i + 1} is ${(page.width / pt(1)).toFixed(1)} mm wide`);
      if (paper.height && Math.abs(page.height - pt(paper.height)) > pt(0.5))
        faults.push(`${kind} page ${i + 1} is ${(page.height / pt(1)).toFixed(1)} mm tall`);
      const top = pt(paper.edge) - 0.5;
      const bottom = page.height - pt(paper.edge) + 0.5;
      const out = page.words.filter((w) => w.x0 < left || w.x1 > right || w.y0 < top || w.y1 > bottom);
      if (out.length)
        faults.push(
          `${kind} page ${i + 1}: ${out.length} words outside the printable area, ${out
            .slice(0, 4)
            .map((w) => `"${w.text}" ${(w.x0 / pt(1)).toFixed(1)}–${(w.x1 / pt(1)).toFixed(1)} mm`)
            .join(", ")}`,
        );
      const side = (paper.width - paper.body) / 2;
      const ink = marginInk(file, i + 1, { left: side, right: side, top: paper.edge, bottom: paper.edge });
      if (ink < 230) faults.push(`${kind} page ${i + 1}: the margins are not white (${ink})`);
    }
    // A roll is one page as long as what it holds.
    if (kind === "own" && !paper.height) {
      if (pages.length !== 1) faults.push(`own: ${pages.length} pages on a roll`);
      const last = Math.max(...pages[0].words.map((w) => w.y1));
      if (pages[0].height - last > pt(20))
        faults.push(`own: ${((pages[0].height - last) / pt(1)).toFixed(0)} mm of paper after the last line`);
    }
    const words = pages.flatMap((p) => p.words.map((w) => w.text));
    const got = figures(words.join(" "));
    for (const [run, count] of figures(text))
      if ((got.get(run) ?? 0) < count)
        faults.push(`${kind}: the figure ${run} is printed ${got.get(run) ?? 0} of ${count} times`);
    for (const figure of whole) if (!words.includes(figure)) faults.push(`${kind}: ${figure} is not printed whole`);
    // poppler may also cut a word at its U+200C into two, drawn side by side.
    const tally = (list, key) =>
      list.filter((w, i) => letters(w) === key || (i > 0 && letters(list[i - 1] + w) === key)).length;
    const tokens = text.split(/\s+/);
    for (const word of new Set(heads)) {
      const [shown, printed] = [tally(tokens, letters(word)), tally(words, letters(word))];
      if (printed < shown) faults.push(`${kind}: the heading «${word}» is printed whole ${printed} of ${shown} times`);
    }
    const broken = brokenWords(pages, text);
    if (broken.length)
      faults.push(`${kind}: ${broken.length} words broken inside themselves, ${broken.slice(0, 6).join(" | ")}`);
    const { paired, alone, want } = strandedCurrency(pages, text, kCurrency);
    if (alone || paired !== want)
      faults.push(`${kind}: ${paired} of ${want} amounts beside their currency, ${alone} currency words alone`);
    if (shots) execFileSync("pdftoppm", ["-png", "-r", "150", file, join(work, `${name}-${kind}`)]);
  }
  return { view: v, faults };
}

// Which texts of a bill must print whole: the grand total and every payment.
const billFigures = (bill) =>
  [bill.total, ...bill.payments.map((x) => x.amount), bill.credit].filter(Boolean).map(grouped);

for (const paper of ["80mm", "58mm", "A4"]) {
  test(`on ${paper}: both receipts, the day report and the financial report fit their paper`, async () => {
    await program.call("PUT", "/api/settings", { print: { paper, auto_print: false } });
    const faults = [];
    for (const [doc, { hash, press }] of Object.entries(kDocuments)) {
      const { html, summary } = await printed(hash, press);
      // The financial report is printed on A4 whatever the rolls' setting.
      const on = doc === "financial" ? "A4" : paper;
      let whole = [];
      if (doc === "play") whole = billFigures(shop.played);
      if (doc === "sale") whole = [...billFigures(shop.sale), ...shop.sale.items.map((it) => grouped(it.total))];
      if (doc === "day" || doc === "financial") {
        assert.ok(summary, `${doc}: the page read a summary`);
        whole = [
          summary.sales_total,
          summary.received_total,
          ...summary.methods.filter((m) => m.id !== "wallet").map((m) => m.net),
        ].map(grouped);
      }
      const { view: v, faults: found } = await checkPrinted(`${doc}-${paper}`, html, on, whole);
      // On A4 the report's columns share the width equally, and the methods'
      // six columns of money run across both.
      if (on === "A4" && (doc === "day" || doc === "financial")) {
        const { widths, methods, across } = await v.evaluate(() => {
          const sections = [...document.querySelectorAll(".dr-cols > .dr-sec")];
          const width = (e) => e?.getBoundingClientRect().width ?? 0;
          return {
            widths: sections.slice(0, 2).map(width),
            methods: width(sections.find((e) => e.querySelector(".dr-bar")?.textContent === "دریافتی به تفکیک روش")),
            across: width(document.querySelector(".dr-cols")),
          };
        });
        if (Math.abs(widths[0] - widths[1]) > 1)
          found.push(`the two columns are ${widths.map(Math.round).join(" and ")} px`);
        if (Math.abs(methods - across) > 1)
          found.push(`the methods are ${Math.round(methods)} px of the columns' ${Math.round(across)} px`);
      }
      await v.context().close();
      faults.push(...found.map((f) => `${doc}: ${f}`));
    }
    assert.deepEqual(faults, []);
  });
}
