import { afterEach, describe, expect, it, vi } from "vitest";

import { CustomerSearch, draftOf, filterProducts, productTabs, registrationOffer, searchText } from "./pickers";

describe("typed text", () => {
  it.each([
    ["five Persian digits search as ASCII, no offer", "۱۲۳۴۵", "12345", null],
    ["a full mobile nobody has", "09121234567", "09121234567", { kind: "phone", phone: "09121234567" }],
    ["eight digits with + are offered", "+12345678", "+12345678", { kind: "phone", phone: "+12345678" }],
    ["seven digits with + are not", "+1234567", "+1234567", null],
    ["a name of two letters", " عل ", "عل", { kind: "name", name: "عل" }],
    ["one letter", "ع", "ع", null],
  ])("%s", (_n, typed, text, offer) => {
    expect(searchText(typed)).toBe(text);
    expect(registrationOffer(text, [], false)).toEqual(offer);
  });

  it("offers nothing for a phone that matches or while searching", () => {
    expect(registrationOffer("09121234567", [{ id: 1, phone: "09121234567" }], false)).toBeNull();
    expect(registrationOffer("09121234567", [], true)).toBeNull();
  });

  it("reports a draft for an unregistered phone or a name", () => {
    expect(draftOf(null, "۰۹۱۲۱۲۳۴۵۶۷", " رضا ")).toEqual({ phone: "09121234567", name: "رضا" });
    expect(draftOf(null, " رضا ", "x")).toEqual({ phone: "", name: "رضا" });
    expect(draftOf({ id: 1 }, "0912", "")).toBeNull();
    expect(draftOf(null, "  ", "")).toBeNull();
  });
});

describe("customer search", () => {
  afterEach(() => vi.useRealTimers());

  it("waits 250 ms after the last change and drops an older answer arriving last", async () => {
    vi.useFakeTimers();
    const answers: Record<string, (v: unknown[]) => void> = {};
    const list = vi.fn((q: string) => new Promise<unknown[]>((resolve) => (answers[q] = resolve)));
    const got: unknown[][] = [];
    const s = new CustomerSearch({ list: list as never, lookup: async () => null }, (r) => got.push(r));
    s.change("رض");
    await vi.advanceTimersByTimeAsync(200);
    s.change("رضا");
    await vi.advanceTimersByTimeAsync(249);
    expect(list).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(list.mock.calls.map((c) => c[0])).toEqual(["رضا"]);
    s.change("رضای");
    await vi.advanceTimersByTimeAsync(250);
    answers["رضای"]([{ id: 2 }]);
    await vi.advanceTimersByTimeAsync(0);
    answers["رضا"]([{ id: 1 }]);
    await vi.advanceTimersByTimeAsync(0);
    expect(got).toEqual([[{ id: 2 }]]);
  });

  it("looks a 10-digit phone up and puts the found customer first; a failed list empties", async () => {
    vi.useFakeTimers();
    const got: unknown[][] = [];
    const lookup = vi.fn(async () => ({ id: 9, phone: "09351112233" }));
    const s = new CustomerSearch({ list: async () => [{ id: 4, phone: "093511122330" }], lookup }, (r) => got.push(r));
    s.change("09351112233");
    await vi.advanceTimersByTimeAsync(250);
    expect(got.at(-1)).toEqual([
      { id: 9, phone: "09351112233" },
      { id: 4, phone: "093511122330" },
    ]);
    s.change("123456789");
    await vi.advanceTimersByTimeAsync(250);
    expect(lookup).toHaveBeenCalledTimes(1);
    const failing = new CustomerSearch(
      {
        list: async () => {
          throw new Error("x");
        },
        lookup,
      },
      (r) => got.push(r),
    );
    failing.change("علی");
    await vi.advanceTimersByTimeAsync(250);
    expect(got.at(-1)).toEqual([]);
  });
});

describe("products", () => {
  const categories = [
    { id: 1, name: "نوشیدنی", icon: "🥤", sort: 2 },
    { id: 2, name: "خوراکی", icon: "", sort: 1 },
    { id: 3, name: "خالی", icon: "", sort: 0 },
  ];
  const p = (id: number, name: string, category_id: number, sort = 0, code = "") => ({
    id,
    name,
    category_id,
    sort,
    code,
    kind: "goods",
  });
  const products = [
    p(1, "نوشابه", 1, 0, "101"),
    p(2, "چیپس", 2, 1, "201"),
    p(3, "پفک", 2, 1, "202"),
    p(4, "کیک", 2, 0),
    p(5, "هدست", 0),
    p(6, "Cola", 1, 0, "102"),
  ];

  it("tabs: all, used categories by order, then no category; none when only two", () => {
    expect(productTabs(products, categories).map((t) => t.label)).toEqual(["همه", "خوراکی", "🥤 نوشیدنی", "بدون دسته"]);
    expect(productTabs([p(1, "نوشابه", 1)], categories)).toEqual([]);
  });

  it.each([
    ["by category order, sort, then name", "all", "", [4, 3, 2, 1, 6, 5]],
    ["name contains, any case", "all", "co", [6]],
    ["code prefix, Persian digits", "all", "۲۰", [3, 2]],
    ["code is a prefix, not a part", "all", "01", []],
    ["the tab filters first", "1", "1", [1, 6]],
    ["no category keeps the unknown", "none", "", [5]],
  ])("%s", (_n, tab, q, want) => {
    expect(filterProducts(products, categories, tab, q).map((x) => x.id)).toEqual(want);
  });
});
