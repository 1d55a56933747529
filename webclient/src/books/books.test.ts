import { describe, expect, it } from "vitest";

import {
  barPercent,
  billFigures,
  billStatus,
  canDelete,
  canPayout,
  canSettle,
  crownVisits,
  discountOf,
  favoursCustomer,
  halfOfDebt,
  matchesDebtor,
  methodChoices,
  preselectedMethod,
  reasonLabel,
  settledText,
  settleHint,
  shownCustomers,
  shownName,
} from "./books";

const bill = (status: string, total: number, paid = 0, credit = 0, due = 0) => ({ status, total, paid, credit, due });

describe("the bills page's figures", () => {
  const loaded = [
    bill("paid", 100, 100),
    bill("credit", 50, 20, 30),
    bill("open", 40, 10, 0, 30),
    bill("void", 1000, 0),
  ];
  it.each([
    // [what, rows, total_count, sum_total, status filter, sales]
    ["all loaded: the local sum without void bills", loaded, 4, 999, "", 190],
    ["some still on the server: the server's sum", loaded, 450, 77000, "", 77000],
    ["the void filter: 0 whatever the server says", [bill("void", 1000), bill("void", 20)], 450, 5000, "void", 0],
    ["no count in the answer: the loaded rows are all", loaded, undefined, 999, "", 190],
  ] as const)("%s", (_what, rows, count, sum, status, sales) => {
    expect(billFigures([...rows], count, sum, status).sales).toBe(sales);
  });

  it("switches from the server's sum to the local one once the last page is in", () => {
    const page = (n: number) => Array.from({ length: n }, () => bill("paid", 10, 10));
    expect([200, 400, 450].map((n) => billFigures(page(n), 450, 4500 + 1, "").sales)).toEqual([4501, 4501, 4500]);
  });

  it("the other sums leave void bills out; open ones are counted", () => {
    expect(billFigures(loaded, 4, 0, "")).toEqual({
      count: 4,
      openCount: 1,
      sales: 190,
      total: 190,
      paid: 130,
      credit: 30,
      due: 30,
      valid: 3,
    });
  });
});

describe("the customers list", () => {
  const c = (visits: number, debt = 0, wallet = 0) => ({ visits, debt, wallet });
  it.each([
    ["the highest count, several sharing it", [c(5), c(9), c(9), c(1)], 9],
    ["a highest count of 2 wears none", [c(2), c(1)], null],
    ["3 is enough", [c(3)], 3],
    ["an empty list", [], null],
  ] as const)("crown: %s", (_what, items, want) => {
    expect(crownVisits([...items])).toBe(want);
  });

  // A row without either, one with a debt, one with wallet money, one with
  // both, and one whose balances are below zero.
  const items = [c(1), c(1, 500), c(1, 0, 300), c(1, 10, 10), c(1, -5, -5)];
  it.each([
    ["recent", [0, 1, 2, 3, 4]],
    ["visits", [0, 1, 2, 3, 4]],
    ["spent", [0, 1, 2, 3, 4]],
    ["name", [0, 1, 2, 3, 4]],
    // Whatever else the server sends, only those it is about.
    ["debt", [1, 3]],
    ["wallet", [2, 3]],
  ] as const)("sort %s shows rows %j", (sort, rows) => {
    expect(shownCustomers(items, sort)).toEqual(rows.map((i) => items[i]));
  });

  it("names, deletion and the discount", () => {
    expect([shownName({ name: "  " }), shownName(null), shownName({ name: " سارا " })]).toEqual([
      "بی‌نام",
      "بی‌نام",
      "سارا",
    ]);
    expect([
      canDelete({ wallet: 0, debt: 0 }),
      canDelete({ wallet: 0, debt: 5000 }),
      canDelete({ wallet: 10, debt: 0 }),
      canDelete({ wallet: 0, debt: -1 }),
    ]).toEqual([true, false, false, false]);
    expect([discountOf(-5), discountOf(150), discountOf(Number.NaN), discountOf(12.5)]).toEqual([0, 100, 0, 12.5]);
  });
});

describe("labels and the ledger's colours", () => {
  it("known and unknown", () => {
    expect(billStatus("void").label).toBe("باطل‌شده");
    expect(billStatus("odd").label).toBe("odd");
    expect(billStatus("").label).toBe("—");
    expect([reasonLabel("wallet_bonus"), reasonLabel("bonus"), reasonLabel("x"), reasonLabel("")]).toEqual([
      "هدیه شارژ",
      "هدیه شارژ",
      "x",
      "—",
    ]);
  });
  it.each([
    ["wallet", 100, true],
    ["wallet", -100, false],
    ["debt", 100, false],
    ["debt", -100, true],
  ])("%s %i favours the customer: %s", (account, amount, want) => {
    expect(favoursCustomer(account, amount)).toBe(want);
  });
});

describe("the debts page", () => {
  const row = { name: "Sara Ahmadi", phone: "09121234567" };
  it.each([
    ["", true],
    ["  sara ", true],
    ["AHMADI", true],
    ["۰۹۱۲۱", true],
    ["4567", true],
    ["reza", false],
  ])("%j matches: %s", (text, want) => {
    expect(matchesDebtor(row, text)).toBe(want);
  });
  it("bars", () => {
    expect([barPercent(100, 100), barPercent(50, 100), barPercent(1, 1000), barPercent(5, 0)]).toEqual([100, 50, 4, 4]);
  });
});

describe("the money dialogs", () => {
  const methods = [
    { id: "cash", name: "نقدی" },
    { id: "pos1", name: "کارت‌خوان ۱" },
  ];
  it("method choices and the preselected one", () => {
    expect(methodChoices(methods).map((m) => m.id)).toEqual(["cash", "pos1"]);
    expect(methodChoices(methods, { allowed: true, balance: 500 }).at(-1)).toEqual({
      id: "wallet",
      name: "کیف پول",
      balance: 500,
    });
    expect(methodChoices(methods, { allowed: false, balance: 500 }).length).toBe(2);
    expect(methodChoices(methods, { allowed: true, balance: 0 }).length).toBe(2);
    expect(preselectedMethod(methodChoices(methods), "pos1")).toBe("pos1");
    expect(preselectedMethod(methodChoices(methods), "pos9")).toBe("cash");
    expect(preselectedMethod([], "pos1")).toBe("cash");
  });

  it.each([
    // [amount, debt, method, wallet, sendable, hint]
    [5000, 5000, "cash", 0, true, ""],
    [0, 5000, "cash", 0, false, ""],
    [6000, 5000, "cash", 0, false, "بیشتر از بدهی مشتری است"],
    [3000, 5000, "wallet", 2000, false, "موجودی کیف پول کافی نیست"],
    [2000, 5000, "wallet", 2000, true, ""],
    [2000, 5000, "", 0, false, ""],
  ])("settling %i of %i by %j (wallet %i)", (amount, debt, method, wallet, ok, hint) => {
    expect(canSettle({ amount, debt, method, wallet })).toBe(ok);
    expect(settleHint({ amount, debt, method, wallet })).toBe(hint);
  });

  it("the half, the toasts and the payout", () => {
    expect([halfOfDebt(1999), halfOfDebt(2000), halfOfDebt(2001), halfOfDebt(5001)]).toEqual([null, 1000, 1001, 2501]);
    expect([settledText(5000, 5000), settledText(2500, 5000)]).toEqual([
      "بدهی کامل تسویه شد ✅",
      "بخشی از بدهی پرداخت شد",
    ]);
    expect([
      canPayout(500, 500, "cash"),
      canPayout(501, 500, "cash"),
      canPayout(0, 500, "cash"),
      canPayout(100, 500, ""),
    ]).toEqual([true, false, false, false]);
  });
});
