import { describe, expect, it } from "vitest";

import { esc, frameDocument, kPaperSizes, pageStyle, printStyle, receiptHTML, rollLength, type Paper } from "./print";

const settings = { general: { shop_name: "گیم‌نت <ما>", currency: "تومان" }, print: { paper: "80mm" } };
const bill = (over: Record<string, unknown> = {}) => ({
  id: 4,
  number: 12,
  type: "session",
  status: "paid",
  created_at: 1797373371083,
  station_name: "PS5 ۱",
  started_at: 1797373367028,
  ended_at: 1797373371000,
  played_seconds: 3600,
  billed_minutes: 60,
  lines: [{ station_name: "PS5 ۱", plan_label: "۱ دسته", seconds: 3600, special_seconds: 0, amount: 60000 }],
  items: [],
  game_amount: 60000,
  buffet_amount: 0,
  service_amount: 0,
  discount: 0,
  round_adjust: 0,
  total: 60000,
  payments: [{ method_id: "cash", method_name: "نقدی", amount: 60000 }],
  credit: 0,
  due: 0,
  customer: { name: "علی", phone: "09121234567" },
  user: "",
  note: "",
  ...over,
});
const text = (html: string) => html.replace(/<[^>]+>/g, "|");

describe("receipt", () => {
  it("escapes five characters in every text", () => {
    expect(esc(`a&b<c>"d'`)).toBe("a&amp;b&lt;c&gt;&quot;d&#39;");
    const html = receiptHTML(bill({ customer: { name: "<b>x</b>", phone: "" }, note: "1 < 2" }), settings);
    expect(html).toContain("&lt;b&gt;x&lt;/b&gt;");
    expect(html).toContain("گیم‌نت &lt;ما&gt;");
    expect(html).not.toContain("<b>x</b>");
  });

  it("names each line's station only when the play moved", () => {
    const moved = bill({
      lines: [
        { station_name: "PS5 ۱", plan_label: "۱ دسته", seconds: 600, special_seconds: 0, amount: 10000 },
        { station_name: "VR ۱", plan_label: "۱ دسته", seconds: 600, special_seconds: 60, amount: 10000 },
      ],
    });
    const two = text(receiptHTML(moved, settings));
    expect(two).toContain("|۱ دسته|VR ۱|");
    expect(two).toContain("|۱ دسته|PS5 ۱|");
    expect(two).toContain("شامل ساعات ویژه");
    const one = text(receiptHTML(bill(), settings));
    expect(one).toContain("|۱ دسته|");
    expect(one.match(/PS5 ۱/g)).toHaveLength(1);
  });

  it("marks a void bill and leaves out its voided payments", () => {
    const html = text(
      receiptHTML(
        bill({
          status: "void",
          payments: [{ method_id: "cash", method_name: "نقدی", amount: 60000, void: true }],
          credit: 2000,
        }),
        settings,
      ),
    );
    expect(html).toContain("باطل شده");
    expect(html).not.toContain("نقدی");
    expect(html).toContain("نسیه (به حساب مشتری)");
  });

  it("prints no payment section without payments, credit or due", () => {
    const html = text(receiptHTML(bill({ payments: [], credit: 0, due: 0 }), settings));
    expect(html).not.toContain("|پرداخت|");
    const due = text(receiptHTML(bill({ payments: [], due: 60000 }), settings));
    expect(due).toContain("|پرداخت|");
    expect(due).toContain("مانده پرداخت‌نشده");
  });

  it("a counter sale names its kind and no station", () => {
    const html = text(
      receiptHTML(
        bill({
          type: "direct",
          station_name: "",
          lines: [],
          items: [{ name: "نوشابه", qty: 2, unit_price: 25000, total: 50000 }],
        }),
        settings,
      ),
    );
    expect(html).toContain("فروش مستقیم بوفه");
    expect(html).not.toContain("ایستگاه");
    expect(html).toContain("|بوفه و خدمات|");
  });

  it("puts a roll's item name on a row of its own only on 58 mm", () => {
    const items = [{ name: "اجاره فرمان", qty: 2, unit_price: 2450000, total: 4900000 }];
    const narrow = receiptHTML(bill({ items }), { ...settings, print: { paper: "58mm" } });
    expect(narrow).toContain(
      `<tr class="r-name"><td colspan="4">اجاره فرمان</td></tr><tr><td class="num" colspan="2">۲</td><td class="num">۲,۴۵۰,۰۰۰</td><td class="num">۴,۹۰۰,۰۰۰</td></tr>`,
    );
    for (const paper of ["80mm", "A4"]) {
      const wide = receiptHTML(bill({ items }), { ...settings, print: { paper } });
      expect(wide, paper).toContain(`<tr><td>اجاره فرمان</td><td class="num">۲</td><td class="num">۲,۴۵۰,۰۰۰</td>`);
      expect(wide, paper).not.toContain("r-name");
    }
  });
});

describe("the print frame", () => {
  // The printed width of each paper, centred: what a roll printer prints of
  // 80 and 58 mm, and A4 clear of 10 mm at every edge.
  const kCases: { paper: Paper; size: string; body: number; margin: string }[] = [
    { paper: "80mm", size: "80mm 297mm", body: 72, margin: "4mm 4mm" },
    { paper: "58mm", size: "58mm 297mm", body: 48, margin: "4mm 5mm" },
    { paper: "A4", size: "A4", body: 190, margin: "10mm 10mm" },
  ];
  it.each(kCases)("sizes the page and the body for $paper", ({ paper, size, body, margin }) => {
    expect(pageStyle(paper)).toBe(`@page{size:${size};margin:${margin}}`);
    expect(printStyle(paper)).toContain(`width:${body}mm;margin:0 auto`);
    const { width, body: printed } = kPaperSizes[paper];
    expect(printed).toBe(body);
    expect(width - body).toBe(2 * Number(margin.split(" ")[1].replace("mm", "")));
  });

  it("makes a roll as long as its content, and leaves A4 alone", () => {
    // 378 px are 100 mm at 96 px to the inch; with 4 mm above and below and
    // a millimetre to spare.
    expect(rollLength("80mm", 377.95)).toBeCloseTo(109, 2);
    expect(pageStyle("80mm", rollLength("80mm", 377.95))).toBe("@page{size:80mm 109mm;margin:4mm 4mm}");
    expect(pageStyle("58mm", 120.2)).toContain("size:58mm 121mm;");
    expect(pageStyle("A4", 999)).toContain("size:A4;");
  });

  it("writes a light page whatever the screen's theme", () => {
    const doc = frameDocument("<p>x</p>", "a<b", "80mm", "<style>:root{color-scheme:dark}</style>");
    expect(doc).toMatch(/^<!DOCTYPE html><html lang="fa" dir="rtl">.*<title>a&lt;b<\/title>/);
    // After the page's own sheets, so it wins over them.
    expect(doc.indexOf(":root{color-scheme:light!important}")).toBeGreaterThan(doc.indexOf("color-scheme:dark"));
    expect(doc).toContain('<style class="print-page">@page{size:80mm 297mm;margin:4mm 4mm}</style>');
  });
});
