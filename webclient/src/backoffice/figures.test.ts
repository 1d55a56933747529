import { describe, expect, it } from "vitest";

import { instantOf } from "../lib/calendar";
import type { Product } from "../lib/records";
import { dailySeries, liveTotal, methodNet, moneyIn, nextCode, productOrder, stockFigures, stockState, usePercent } from "./figures";

const product = (over: Partial<Product>): Product => ({
  id: 1, code: "100", name: "x", icon: "", category_id: 0, warehouse_id: 0, kind: "goods", price: 0, cost: 0, stock: 0,
  track_stock: true, active: true, sort: 0, sold: 0, ...over,
});

describe("the stock figures", () => {
  const products = [
    product({ id: 1, stock: 10, cost: 1000, price: 1500, sold: 4 }),
    // Sold past its stock: counted as none, its profit still counted.
    product({ id: 2, stock: -3, cost: 2000, price: 3000, sold: 7 }),
    product({ id: 3, stock: 2, cost: 500, price: 400, sold: 1, active: false }),
    product({ id: 4, stock: 50, cost: 100, track_stock: false }),
    product({ id: 5, kind: "service", stock: 9, cost: 0, price: 20000, sold: 2, track_stock: true }),
  ];

  it("counts negative stock as none, and only active tracked goods as low", () => {
    expect(stockFigures(products, 5)).toEqual({
      active: 4, all: 5, units: 12, value: 10 * 1000 + 2 * 500, profit: 4 * 500 + 7 * 1000 - 100 + 2 * 20000, low: 1,
    });
  });

  it("gives each row its state", () => {
    expect(products.map((p) => stockState(p, 5))).toEqual(["normal", "out", "low", "untracked", "untracked"]);
    expect(stockState(product({ stock: 5 }), 5)).toBe("low");
    expect(stockState(product({ stock: 0 }), 0)).toBe("out");
  });

  it("starts a new code one above the largest whole-number code", () => {
    expect(nextCode([{ code: "100" }, { code: "abc" }, { code: "7" }])).toBe("101");
    expect(nextCode([{ code: "abc" }])).toBe("100");
    expect(nextCode([])).toBe("100");
    expect(nextCode([{ code: " 12 " }, { code: "9a" }])).toBe("13");
  });

  it("orders active first, then by order, then by code with numbers as numbers", () => {
    const rows = [
      product({ id: 1, code: "10" }), product({ id: 2, code: "9" }), product({ id: 3, code: "1", active: false }),
      product({ id: 4, code: "50", sort: -1 }), product({ id: 5, code: "a2" }),
    ];
    expect([...rows].sort(productOrder).map((p) => p.id)).toEqual([4, 2, 1, 5, 3]);
  });
});

describe("a payment method's money", () => {
  const base = { id: "pos1", name: "کارت", type: "card", bill: 0, tournament: 0, wallet_charge: 0, debt_settle: 0, wallet_withdraw: 0, expenses: 0, total_in: 0 };
  it.each([
    ["its own net when present", { ...base, total_in: 900, net: 123 }, 900, 123],
    ["total in less expenses and withdrawals", { ...base, total_in: 900, expenses: 100, wallet_withdraw: 50 }, 900, 750],
    ["the parts when total in is 0", { ...base, bill: 100, wallet_charge: 20, debt_settle: 3, tournament: 4, expenses: 200 }, 127, -73],
    ["a negative total after a refund", { ...base, total_in: -500, bill: 999 }, -500, -500],
    ["nothing sent", {}, 0, 0],
  ])("%s", (_, m, wantIn, wantNet) => {
    expect(moneyIn(m)).toBe(wantIn);
    expect(methodNet(m)).toBe(wantNet);
  });
});

describe("the report's series", () => {
  const day = (y: number, m: number, d: number) => instantOf(y, m, d);
  it("draws 62 days day by day, labelled and titled in Jalali", () => {
    const from = day(1404, 1, 1);
    const end = day(1404, 1, 1) + 61 * 86400000 + 3600000;
    const points = dailySeries([{ date: "2025-03-21", sales: 500, game: 300, buffet: 200 }], from, end);
    expect(points).toHaveLength(62);
    expect(points[0]).toMatchObject({ label: "۰۱/۰۱", title: "جمعه ۱۴۰۴/۱/۱" });
    expect(points[0].values).toMatchObject({ sales: 500, game: 300, buffet: 200, service: 0, expenses: 0 });
    expect(points[1].values.sales).toBe(0);
  });

  it("draws 63 days month by month, each the sum of its days", () => {
    const from = day(1404, 1, 1);
    const end = day(1404, 3, 1) + 3600000;
    const points = dailySeries(
      [
        { date: "2025-03-21", sales: 500 },
        { date: "2025-04-20", sales: 7 },
        { date: "2025-04-21", sales: 100, received: 60 },
        { date: "2025-05-22", sales: 1 },
      ],
      from,
      end,
    );
    expect(points.map((p) => p.label)).toEqual(["فروردین", "اردیبهشت", "خرداد"]);
    expect(points[0].title).toBe("فروردین ۱۴۰۴");
    expect(points.map((p) => p.values.sales)).toEqual([507, 100, 1]);
    expect(points[1].values.received).toBe(60);
  });

  it("reads missing or non-numeric numbers as 0", () => {
    const from = day(1404, 1, 1);
    const points = dailySeries([{ date: "2025-03-21", sales: "x" as unknown as number }], from, from + 1000);
    expect(points).toHaveLength(1);
    expect(points[0].values.sales).toBe(0);
  });

  it("caps a station's use at 100 % of the range", () => {
    expect(usePercent(7200, 3600)).toBe(100);
    expect(usePercent(1800, 3600)).toBe(50);
    expect(usePercent(10, 0)).toBe(0);
  });
});

describe("a running play's total on the today page", () => {
  const q = { total: 65000, game_exact: 50000, rate_per_hour: 60000, at: 1_000_000, running: true };
  it.each([
    ["counts the rate since the quote onto its total", q, 1_000_000 + 30 * 60_000, true, 95000],
    ["stands still while paused", q, 1_000_000 + 30 * 60_000, false, 65000],
    ["stands still when the quote is not running", { ...q, running: false }, 9_000_000, true, 65000],
    ["never counts back before the quote", q, 0, true, 65000],
    ["is 0 without a quote", null, 5, true, 0],
  ])("%s", (_, quote, now, active, want) => {
    expect(liveTotal(quote, now, active)).toBe(want);
  });
});
