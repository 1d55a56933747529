import { afterEach, describe, expect, it } from "vitest";

import { setFormatSettings } from "../lib/format";
import type { Summary } from "../lib/records";
import { dayReportHTML, dayReportPaper, financialExtraHTML } from "./report-print";

afterEach(() => setFormatSettings({}));

const method = (over: Record<string, unknown>) => ({
  id: "cash",
  name: "نقدی",
  type: "cash",
  bill: 0,
  tournament: 0,
  wallet_charge: 0,
  debt_settle: 0,
  wallet_withdraw: 0,
  expenses: 0,
  total_in: 0,
  net: 0,
  ...over,
});
const summary = (over: Partial<Summary> = {}): Partial<Summary> => ({
  sales_total: 150000,
  received_total: 120000,
  expenses: 20000,
  expected_cash: 100000,
  opening_cash: 0,
  cash_in: 120000,
  cash_out: 20000,
  methods: [
    method({ bill: 120000, total_in: 120000, expenses: 20000, net: 100000 }),
    method({ id: "wallet", name: "کیف پول", bill: 999 }),
  ],
  ...over,
});
const text = (html: string) =>
  html
    .replace(/<style>.*?<\/style>/s, "")
    .replace(/<[^>]+>/g, "|")
    .replace(/\|+/g, "|")
    .replace(/&nbsp;/g, " ");

describe("the day report", () => {
  it("prints on 80 mm paper unless A4 or 58 mm is set", () => {
    expect(["A4", "58mm", "80mm", "a4", "", undefined, 12].map(dayReportPaper)).toEqual([
      "A4",
      "58mm",
      "80mm",
      "80mm",
      "80mm",
      "80mm",
      "80mm",
    ]);
  });

  it("lists each method but the wallet with its net, and the wider columns on A4 only", () => {
    const roll = text(dayReportHTML(summary()));
    expect(roll).toContain("|نقدی|۱۲۰,۰۰۰ تومان|۱۰۰,۰۰۰ تومان|");
    expect(roll).not.toContain("۹۹۹");
    expect(roll).not.toContain("|نسیه|");
    const a4 = text(dayReportHTML(summary(), { paper: "A4" }));
    expect(a4).toContain("|نسیه|");
  });

  it("lays A4 out in two equal columns with the methods across both; a method's amounts stay together, each with its word", () => {
    const a4 = dayReportHTML(summary(), { paper: "A4" });
    expect(a4).toContain("grid-template-columns:repeat(2,minmax(0,1fr));column-gap:18px");
    expect(a4).toContain('<div class="dr-sec dr-wide dr-methods"><div class="dr-bar">دریافتی به تفکیک روش</div>');
    const narrow = dayReportHTML(summary(), { paper: "58mm" });
    expect(narrow).toContain(
      '<div class="dr-mrow"><span>نقدی</span><span class="dr-mnums"><span>۱۲۰,۰۰۰ تومان</span><b>۱۰۰,۰۰۰ تومان</b></span></div>',
    );
    expect(text(narrow)).toContain("|نقدی|۱۲۰,۰۰۰ تومان|۱۰۰,۰۰۰ تومان|");
    // No word is broken where a space would do, and no amount leaves its
    // word; only A4 has room for tabular figures.
    for (const html of [a4, narrow, dayReportHTML(summary())]) {
      expect(html).not.toContain("overflow-wrap:anywhere");
      expect(html).toContain(".dr-num{text-align:left!important;white-space:nowrap");
      expect(html).toMatch(/\.dr-mnums>\*\{min-width:[0-9]+mm;text-align:left;white-space:nowrap/);
    }
    expect(a4).toContain("tabular-nums");
    expect(narrow).not.toContain("tabular-nums");
  });

  it("reads the difference of an open day from the count, of a closed day from its own record", () => {
    const open = text(
      dayReportHTML(summary(), {
        counted: 90000,
        day: { id: 3, opened_at: 1, closed_at: 0, counted_cash: 0, diff: 0, note: "" },
      }),
    );
    expect(open).toContain("|شمارش شده|۹۰,۰۰۰ تومان|");
    expect(open).toContain("|کسری صندوق|۱۰,۰۰۰ تومان|");
    // Counted 0 on a closed day: the stored difference stands.
    const closed = text(
      dayReportHTML(summary(), {
        day: { id: 3, opened_at: 1, closed_at: 2, counted_cash: 0, diff: -100000, note: "دیر بسته شد" },
      }),
    );
    expect(closed).toContain("|شمارش شده|۰ تومان|");
    expect(closed).toContain("|کسری صندوق|۱۰۰,۰۰۰ تومان|");
    expect(closed).toContain("پایان: ");
    expect(closed).toContain("دیر بسته شد");
    const even = text(dayReportHTML(summary(), { counted: 100000 }));
    expect(even).toContain("|اختلاف|۰ تومان|");
    expect(text(dayReportHTML(summary()))).not.toContain("شمارش شده");
  });

  it("leaves out the cash block when asked, and escapes every text", () => {
    const html = dayReportHTML(summary({ methods: [method({ name: "<کارت>" })] }), {
      cash: false,
      shopName: "A&B",
      subtitle: "x",
    });
    expect(html).not.toContain("صندوق نقدی");
    expect(html).toContain("&lt;کارت&gt;");
    expect(html).toContain("A&amp;B");
  });

  it("adds the financial tables that have rows, ranked", () => {
    const series = [
      {
        label: "a",
        title: "روز ۱",
        values: { game: 1, buffet: 0, service: 0, received: 0, expenses: 0, sales: 1, sessions: 1 },
      },
      {
        label: "b",
        title: "روز ۲",
        values: { game: 0, buffet: 0, service: 0, received: 0, expenses: 0, sales: 0, sessions: 0 },
      },
    ];
    const html = text(
      financialExtraHTML(
        {
          stations: [
            { station_id: 1, name: "کم", kind: "pc", sessions: 1, seconds: 60, revenue: 10 },
            { station_id: 2, name: "پر", kind: "ps5", sessions: 2, seconds: 7200, revenue: 500 },
          ],
          products: [],
          customers: [{ id: 1, name: "", phone: "0912", visits: 2, spent: 40 }],
        },
        series,
        3600,
      ),
    );
    expect(html).toContain("روزانه");
    expect(html).toContain("روز ۱");
    expect(html).not.toContain("روز ۲");
    expect(html.indexOf("|پر|")).toBeLessThan(html.indexOf("|کم|"));
    expect(html).toContain("|۱۰۰٪|");
    expect(html).not.toContain("کالا و خدمات");
    expect(html).toContain("|—|");
  });
});
