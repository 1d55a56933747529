import { describe, expect, it } from "vitest";

import { instantOf } from "../lib/calendar";
import type { Product } from "../lib/records";
import {
  dailySeries,
  LiveTotals,
  methodNet,
  moneyIn,
  nextCode,
  productOrder,
  stockFigures,
  stockState,
  usePercent,
} from "./figures";

const product = (over: Partial<Product>): Product => ({
  id: 1,
  code: "100",
  name: "x",
  icon: "",
  category_id: 0,
  warehouse_id: 0,
  kind: "goods",
  price: 0,
  cost: 0,
  stock: 0,
  track_stock: true,
  active: true,
  sort: 0,
  sold: 0,
  ...over,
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
      active: 4,
      all: 5,
      units: 12,
      value: 10 * 1000 + 2 * 500,
      profit: 4 * 500 + 7 * 1000 - 100 + 2 * 20000,
      low: 1,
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
      product({ id: 1, code: "10" }),
      product({ id: 2, code: "9" }),
      product({ id: 3, code: "1", active: false }),
      product({ id: 4, code: "50", sort: -1 }),
      product({ id: 5, code: "a2" }),
    ];
    expect([...rows].sort(productOrder).map((p) => p.id)).toEqual([4, 2, 1, 5, 3]);
  });
});

describe("a payment method's money", () => {
  const base = {
    id: "pos1",
    name: "کارت",
    type: "card",
    bill: 0,
    tournament: 0,
    wallet_charge: 0,
    debt_settle: 0,
    wallet_withdraw: 0,
    expenses: 0,
    total_in: 0,
  };
  it.each([
    ["its own net when present", { ...base, total_in: 900, net: 123 }, 900, 123],
    [
      "total in less expenses and withdrawals",
      { ...base, total_in: 900, expenses: 100, wallet_withdraw: 50 },
      900,
      750,
    ],
    [
      "the parts when total in is 0",
      { ...base, bill: 100, wallet_charge: 20, debt_settle: 3, tournament: 4, expenses: 200 },
      127,
      -73,
    ],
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
  const est = (gameEstimate: number, extras = 0) => ({ gameEstimate, extras });
  it("is the board's estimate: the exact game amount counted up, with the buffet", () => {
    expect(new LiveTotals().value(1, est(50000.4, 15000))).toBe(65000);
  });
  it("never runs back at a poll that brings a lower exact amount than was counted", () => {
    const totals = new LiveTotals();
    expect(totals.value(1, est(95000))).toBe(95000);
    expect(totals.value(1, est(94980))).toBe(95000);
    expect(totals.value(1, est(95100))).toBe(95100);
  });
  it("falls with the buffet when an item is taken back, and keeps plays apart", () => {
    const totals = new LiveTotals();
    totals.value(1, est(50000, 20000));
    expect(totals.value(1, est(50010, 10000))).toBe(60010);
    expect(totals.value(2, est(1000))).toBe(1000);
  });
  it("forgets a settled play", () => {
    const totals = new LiveTotals();
    totals.value(1, est(90000));
    totals.keep([]);
    expect(totals.value(1, est(100))).toBe(100);
  });
});
