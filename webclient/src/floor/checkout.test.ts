import { describe, expect, it } from "vitest";

import {
  amountToPay,
  cashCounted,
  changeText,
  discountBase,
  fillCredit,
  fillRemaining,
  isStale,
  manualDiscount,
  quoteKey,
  settleRefusal,
} from "./checkout";

describe("discount", () => {
  const quote = { game_amount: 50000, buffet_amount: 20000, service_amount: 10000, customer_discount: 5000 };
  it("is taken from the bill less the customer's discount", () => {
    expect(discountBase(quote)).toBe(75000);
    expect(discountBase({ game_amount: 1000, customer_discount: 5000 })).toBe(0);
  });
  it.each([
    ["percent 150 is the whole base", "session", "percent", 150, 75000, 75000],
    ["percent 10 rounds", "direct", "percent", 10, 75005, 7501],
    ["negative percent is none", "session", "percent", -5, 75000, 0],
    ["an amount above the base is the base", "session", "amount", 90000, 75000, 75000],
    ["a base of 0 sets no bound", "direct", "amount", 90000, 0, 90000],
    ["bill mode sends none", "bill", "amount", 5000, 75000, 0],
  ] as const)("%s", (_n, mode, kind, value, base, want) => {
    expect(manualDiscount(mode, kind, value, base)).toBe(want);
  });
});

describe("the stale key", () => {
  it("holds a quote for the discount and the customer it was made for", () => {
    const made = quoteKey(1000, 4);
    expect(isStale("session", made, quoteKey(1000, 4))).toBe(false);
    expect(isStale("session", made, quoteKey(2000, 4))).toBe(true);
    expect(isStale("direct", made, quoteKey(1000, null))).toBe(true);
    expect(isStale("direct", null, quoteKey(0, null))).toBe(true);
    expect(isStale("bill", null, quoteKey(0, null))).toBe(false);
  });
});

describe("checks before settling, in order", () => {
  const customer = { id: 3, wallet: 5000 };
  it.each([
    [
      "credit without a customer warns first",
      {
        amount: 1000,
        payments: [{ method_id: "wallet", amount: 99999 }],
        credit: 500,
        customer: null,
        allowUnpaid: false,
      },
      "credit-customer",
    ],
    [
      "wallet without a customer",
      { amount: 1000, payments: [{ method_id: "wallet", amount: 1000 }], credit: 0, customer: null, allowUnpaid: true },
      "wallet",
    ],
    [
      "wallet above the balance, before over-payment",
      { amount: 1000, payments: [{ method_id: "wallet", amount: 6000 }], credit: 0, customer, allowUnpaid: true },
      "wallet",
    ],
    [
      "over-payment",
      { amount: 1000, payments: [{ method_id: "cash", amount: 800 }], credit: 300, customer, allowUnpaid: true },
      "over",
    ],
    [
      "under-payment when unpaid is not allowed",
      { amount: 1000, payments: [{ method_id: "cash", amount: 800 }], credit: 0, customer, allowUnpaid: false },
      "under",
    ],
    [
      "under-payment allowed",
      { amount: 1000, payments: [{ method_id: "cash", amount: 800 }], credit: 0, customer, allowUnpaid: true },
      null,
    ],
    [
      "exact with wallet and credit",
      { amount: 8000, payments: [{ method_id: "wallet", amount: 5000 }], credit: 3000, customer, allowUnpaid: false },
      null,
    ],
  ] as const)("%s", (_n, input, want) => {
    expect(settleRefusal(input as never)?.code ?? null).toBe(want);
  });
});

describe("change", () => {
  const methods = [
    { id: "cash", name: "نقدی", type: "cash", enabled: true },
    { id: "pos1", name: "کارت‌خوان", type: "card", enabled: true },
  ];
  it.each([
    ["quick counts the whole amount", false, 30000, {}, 50000, { kind: "change", value: 20000 }],
    [
      "split counts only cash methods",
      true,
      30000,
      { cash: 10000, pos1: 20000 },
      15000,
      { kind: "change", value: 5000 },
    ],
    ["a shortfall", true, 30000, { cash: 30000 }, 20000, { kind: "short", value: 10000 }],
    ["nothing typed", false, 30000, {}, null, null],
  ] as const)("%s", (_n, split, amount, amounts, received, want) => {
    expect(changeText(received, cashCounted(split, amount, amounts as Record<string, number>, methods))).toEqual(want);
  });
});

describe("fill the remaining", () => {
  it.each([
    ["a method takes what the others leave", 10000, { cash: 3000, pos1: 9999 }, 2000, "pos1", 0, 5000],
    ["never below 0", 10000, { cash: 12000 }, 0, "pos1", 0, 0],
    ["the wallet stops at its balance", 10000, { cash: 1000 }, 0, "wallet", 4000, 4000],
    ["the wallet takes all when it can", 10000, { cash: 1000 }, 0, "wallet", 40000, 9000],
  ] as const)("%s", (_n, amount, amounts, credit, id, wallet, want) => {
    expect(fillRemaining(amount, amounts as Record<string, number>, credit, id, wallet)).toBe(want);
  });
  it("puts on credit what the payments leave", () => {
    expect(fillCredit(10000, { cash: 4000, wallet: 1000 })).toBe(5000);
    expect(fillCredit(10000, { cash: 14000 })).toBe(0);
  });
});

describe("the amount to pay", () => {
  it("is the bill's due in bill mode and the quote's total otherwise", () => {
    const quote = { total: 42000 };
    const bill = { total: 50000, paid: 10000, credit: 5000, due: 35000 };
    expect(amountToPay("bill", quote, bill)).toBe(35000);
    expect(amountToPay("session", quote, bill)).toBe(42000);
    expect(amountToPay("direct", null, null)).toBe(0);
  });
});
