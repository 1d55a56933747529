import { describe, expect, it } from "vitest";

import type { Product } from "../../lib/records";
import { firstChars, iconOf, shownProducts, type ProductFilter } from "./rules";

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

// One of each thing a filter tells apart: warehouses 1 and none, categories
// 7 and none, goods low and plenty, a service, an untracked good at no stock
// and an inactive one.
const kShelf = [
  product({ id: 1, code: "101", name: "Cola", warehouse_id: 1, category_id: 7, stock: 3 }),
  product({ id: 2, code: "102", name: "آب معدنی", warehouse_id: 1, category_id: 7, stock: 40 }),
  product({ id: 3, code: "201", name: "اجاره هدست", kind: "service", track_stock: false }),
  product({ id: 4, code: "202", name: "یخ", track_stock: false, stock: 0 }),
  product({ id: 5, code: "10", name: "cola zero", warehouse_id: 1, stock: 1, active: false }),
];

const all: ProductFilter = { warehouse: "all", search: "", kind: "all", category: "all" };

describe("the products a filter shows", () => {
  const cases: { name: string; f: Partial<ProductFilter>; want: number[] }[] = [
    { name: "no filter shows all, the active first, then by code", f: {}, want: [1, 2, 3, 4, 5] },
    { name: "a warehouse", f: { warehouse: "1" }, want: [1, 2, 5] },
    { name: "no warehouse", f: { warehouse: "0" }, want: [3, 4] },
    { name: "a category", f: { category: "7" }, want: [1, 2] },
    { name: "no category", f: { category: "0" }, want: [3, 4, 5] },
    { name: "goods are all but services", f: { kind: "goods" }, want: [1, 2, 4, 5] },
    { name: "services", f: { kind: "service" }, want: [3] },
    { name: "low counts only tracked goods, the inactive too", f: { kind: "low" }, want: [1, 5] },
    { name: "inactive", f: { kind: "inactive" }, want: [5] },
    { name: "a name in any case, trimmed", f: { search: "  COLA " }, want: [1, 5] },
    { name: "a code typed in Persian digits", f: { search: "۱۰۲" }, want: [2] },
    { name: "a part of a code", f: { search: "20" }, want: [3, 4] },
    { name: "every filter at once", f: { warehouse: "1", category: "7", kind: "low", search: "co" }, want: [1] },
    { name: "nothing matches", f: { warehouse: "0", kind: "inactive" }, want: [] },
  ];
  for (const c of cases)
    it(c.name, () => {
      expect(shownProducts(kShelf, { ...all, ...c.f }, 5).map((p) => p.id)).toEqual(c.want);
    });

  it("the low level is the one given", () => {
    expect(shownProducts(kShelf, { ...all, kind: "low" }, 0).map((p) => p.id)).toEqual([]);
    expect(shownProducts(kShelf, { ...all, kind: "low" }, 40).map((p) => p.id)).toEqual([1, 2, 5]);
  });

  it("leaves the list it was given as it was", () => {
    const list = [...kShelf].reverse();
    shownProducts(list, all, 5);
    expect(list.map((p) => p.id)).toEqual([5, 4, 3, 2, 1]);
  });
});

describe("a product's drawing", () => {
  it("takes its icon, else a service's or a good's", () => {
    expect(iconOf({ icon: "🍕", kind: "goods" })).toBe("🍕");
    expect(iconOf({ icon: "", kind: "service" })).toBe("✨");
    expect(iconOf({ icon: "", kind: "goods" })).toBe("📦");
  });
  it("cuts a typed icon by characters, not by UTF-16 units", () => {
    expect(firstChars("🍕🍔🌭🍟🥤", 4)).toBe("🍕🍔🌭🍟");
    expect(firstChars("ab", 4)).toBe("ab");
  });
});
