import { describe, expect, it } from "vitest";

import {
  emptyDraft,
  forSave,
  fromStored,
  newProduct,
  newStation,
  pinError,
  removeTariff,
  renameCategory,
  renameWarehouse,
  stepError,
  stockValue,
  typedPin,
  type SetupDraft,
} from "./draft";

const product = (over: Partial<SetupDraft["products"][number]> = {}) => ({
  name: "نوشابه",
  code: "",
  category: "",
  warehouse: "یخچال",
  price: 25000,
  cost: 15000,
  stock: 12,
  kind: "goods" as const,
  ...over,
});
const tariff = (name = "پلی ۵") => ({
  name,
  color: "#00e5ff",
  plans: [{ label: "یک دسته", price: 80000 }],
  special: { enabled: false, windows: [] },
});

function draft(over: Partial<SetupDraft> = {}): SetupDraft {
  return { ...emptyDraft(), shop: "گیم‌نت", admin: "آرش", warehouses: ["یخچال"], categories: ["نوشیدنی"], ...over };
}

describe("the stored draft over the defaults", () => {
  it("fills what is missing and holds the step to its range", () => {
    expect(fromStored({ step: 0, shop: "", currency: "", warehouses: null, products: null })).toEqual(emptyDraft());
    expect(fromStored(null)).toEqual(emptyDraft());
    expect(fromStored({ step: 9 }).step).toBe(5);
    expect(fromStored({ step: -2 }).step).toBe(0);
    expect(fromStored({ currency: "ریال" }).currency).toBe("ریال");
  });

  it("reads each row field by field", () => {
    const d = fromStored({
      tariffs: [
        { name: "پلی", color: "", plans: [{ label: "۱ دسته", price: 9 }], special: { enabled: false, windows: [] } },
      ],
      stations: [{ name: "میز", kind: "", tariff: 0 }],
      products: [{ ...product(), kind: "service" }],
    });
    expect(d.tariffs[0].plans).toEqual([{ label: "۱ دسته", price: 9 }]);
    expect(d.stations[0]).toEqual({ name: "میز", kind: "ps5", tariff: 0 });
    expect(d.products[0].kind).toBe("service");
  });
});

describe("the checks of each step", () => {
  it.each([
    ["a blank shop", 0, draft({ shop: "  " }), "نام مجموعه و نام مدیر را وارد کنید."],
    ["a blank administrator", 0, draft({ admin: "" }), "نام مجموعه و نام مدیر را وارد کنید."],
    [
      "warehouses equal once trimmed",
      1,
      draft({ warehouses: ["یخچال", " یخچال "] }),
      "نام‌های خالی یا تکراری را در انبارها و دسته‌بندی‌ها اصلاح کنید.",
    ],
    [
      "a blank category",
      1,
      draft({ categories: [" "] }),
      "نام‌های خالی یا تکراری را در انبارها و دسته‌بندی‌ها اصلاح کنید.",
    ],
    ["a product without a name", 2, draft({ products: [product({ name: " " })] }), "نام تمام کالاها را وارد کنید."],
    [
      "goods in no listed warehouse",
      2,
      draft({ products: [product({ warehouse: "انبار" })] }),
      "انبار «نوشابه» را انتخاب کنید.",
    ],
    ["a deleted category", 2, draft({ products: [product({ category: "غذا" })] }), "دسته‌بندی حذف‌شده را اصلاح کنید."],
    [
      "a tariff without a name",
      3,
      draft({ tariffs: [tariff(" ")] }),
      "برای هر تعرفه، نام و حداقل یک حالت بازی بنویسید.",
    ],
    [
      "a tariff without plans",
      3,
      draft({ tariffs: [{ ...tariff(), plans: [] }] }),
      "برای هر تعرفه، نام و حداقل یک حالت بازی بنویسید.",
    ],
    [
      "a plan without a label",
      3,
      draft({ tariffs: [{ ...tariff(), plans: [{ label: "", price: 0 }] }] }),
      "برای هر تعرفه، نام و حداقل یک حالت بازی بنویسید.",
    ],
    [
      "a station without a tariff",
      4,
      draft({ tariffs: [tariff()], stations: [{ name: "میز", kind: "ps5", tariff: -1 }] }),
      "نام و تعرفهٔ تمام میزها را مشخص کنید.",
    ],
    [
      "a station on a tariff gone",
      4,
      draft({ tariffs: [tariff()], stations: [{ name: "میز", kind: "ps5", tariff: 1 }] }),
      "نام و تعرفهٔ تمام میزها را مشخص کنید.",
    ],
    [
      "two stations named alike once trimmed",
      4,
      draft({
        tariffs: [tariff()],
        stations: [
          { name: "PS5 ۱", kind: "ps5", tariff: 0 },
          { name: " PS5 ۱ ", kind: "pc", tariff: 0 },
        ],
      }),
      "نام میزها باید مشخص و غیرتکراری باشد",
    ],
  ])("%s", (_, step, d, message) => {
    expect(stepError(d, step)).toBe(message);
  });

  it("passes a service without a warehouse, a warehouse named with blanks, and empty lists", () => {
    expect(stepError(draft({ products: [product({ kind: "service", warehouse: "" })] }), 2)).toBe("");
    expect(stepError(draft({ warehouses: [" یخچال "], products: [product({ warehouse: " یخچال " })] }), 2)).toBe("");
    for (let step = 0; step < 6; step++) expect(stepError(draft(), step)).toBe("");
  });
});

describe("the edits that keep the lists together", () => {
  it("carries a warehouse's or category's new name into its products", () => {
    let d = draft({
      warehouses: ["یخچال", "انبار"],
      products: [product(), product({ warehouse: "انبار", category: "نوشیدنی" })],
    });
    d = renameWarehouse(d, 0, "یخچال بزرگ");
    expect(d.products.map((p) => p.warehouse)).toEqual(["یخچال بزرگ", "انبار"]);
    d = renameCategory(d, 0, "نوشیدنی سرد");
    expect(d.products[1].category).toBe("نوشیدنی سرد");
    expect(d.products[0].category).toBe("");
  });

  it("points the stations of later tariffs one down and clears those of the deleted one", () => {
    const d = draft({
      tariffs: [tariff("الف"), tariff("ب"), tariff("ج")],
      stations: [0, 1, 2, 1].map((t, i) => ({ name: "میز " + i, kind: "ps5", tariff: t })),
    });
    const after = removeTariff(d, 0);
    expect(after.tariffs.map((t) => t.name)).toEqual(["ب", "ج"]);
    expect(after.stations.map((s) => s.tariff)).toEqual([-1, 0, 1, 0]);
    expect(removeTariff(d, 1).stations.map((s) => s.tariff)).toEqual([0, -1, 1, -1]);
  });

  it("gives new rows the first warehouse, category and tariff", () => {
    const d = draft({ warehouses: ["یخچال", "انبار"], tariffs: [tariff()] });
    expect(newProduct(d)).toEqual({
      name: "",
      code: "",
      category: "نوشیدنی",
      warehouse: "یخچال",
      price: 0,
      cost: 0,
      stock: 0,
      kind: "goods",
    });
    expect(newStation(d)).toEqual({ name: "", kind: "ps5", tariff: 0 });
    expect(newStation(emptyDraft()).tariff).toBe(-1);
  });

  it("trims the names and references it saves, nothing else", () => {
    const d = draft({
      warehouses: [" یخچال "],
      categories: ["نوشیدنی "],
      products: [product({ name: " نوشابه ", warehouse: " یخچال ", category: "نوشیدنی " })],
    });
    const saved = forSave(d, 3);
    expect(saved.step).toBe(3);
    expect(saved.warehouses).toEqual(["یخچال"]);
    expect(saved.categories).toEqual(["نوشیدنی"]);
    expect(saved.products[0]).toEqual(product({ name: " نوشابه ", category: "نوشیدنی" }));
  });

  it("values the opening stock of the goods only", () => {
    expect(
      stockValue(
        draft({
          products: [product(), product({ kind: "service", stock: 5, cost: 100 }), product({ stock: 2, cost: 500 })],
        }),
      ),
    ).toBe(12 * 15000 + 1000);
  });
});

describe("the administrator's PIN", () => {
  it("is typed in any digits and kept as ASCII, at most eight", () => {
    expect(typedPin("۱۲۳۴")).toBe("1234");
    expect(typedPin("٠٩x 87654321")).toBe("09876543");
  });

  it.each([
    ["123", "123", "رمز مدیر باید بین ۴ تا ۸ رقم باشد."],
    ["1234", "1243", "تکرار رمز با رمز مدیر یکسان نیست."],
    ["0123", "0123", ""],
  ])("%s and %s", (pin, again, want) => {
    expect(pinError(pin, again)).toBe(want);
  });
});
