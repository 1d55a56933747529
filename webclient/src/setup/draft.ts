// The first-run wizard's document as the client edits it: its records, the
// defaults a stored draft is laid over, the checks of each step, and the
// edits that keep the lists pointing at each other (products name their
// warehouse and category, stations the position of their tariff).
import { toAsciiDigits } from "../lib/format";

export interface SetupProduct {
  name: string;
  code: string;
  category: string; // a category name of the draft, or empty
  warehouse: string; // a warehouse name of the draft
  price: number;
  cost: number;
  stock: number;
  kind: "goods" | "service";
}

export interface SetupPlan {
  label: string;
  price: number;
}

export interface SetupWindow {
  from: string;
  to: string;
  days: number[];
}

export interface SetupTariff {
  name: string;
  color: string;
  plans: SetupPlan[];
  special: { enabled: boolean; windows: SetupWindow[] };
}

export interface SetupStation {
  name: string;
  kind: string;
  tariff: number; // a position in tariffs, -1 for none
}

export interface SetupDraft {
  step: number;
  shop: string;
  phone: string;
  address: string;
  currency: string;
  admin: string;
  warehouses: string[];
  categories: string[];
  products: SetupProduct[];
  tariffs: SetupTariff[];
  stations: SetupStation[];
}

// The draft as the server answers it: any list may be null, any field absent.
export type StoredDraft = { [K in keyof SetupDraft]?: SetupDraft[K] | null };

export const kSteps = ["مجموعه", "انبارها و دسته‌ها", "کالا و موجودی", "تعرفه‌های بازی", "میزها", "مرور و شروع"];
export const kLastStep = kSteps.length - 1;

export const kCurrencies = ["تومان", "ریال"];

export const kLimits = { warehouses: 50, categories: 100, products: 500, tariffs: 50, stations: 200, plans: 12 };

export const kSetupKinds = [
  { value: "ps5", label: "پلی‌استیشن ۵" },
  { value: "ps4", label: "پلی‌استیشن ۴" },
  { value: "pc", label: "کامپیوتر" },
  { value: "billiard", label: "بیلیارد" },
  { value: "other", label: "سایر" },
];

export function emptyDraft(): SetupDraft {
  return {
    step: 0,
    shop: "",
    phone: "",
    address: "",
    currency: "تومان",
    admin: "",
    warehouses: [],
    categories: [],
    products: [],
    tariffs: [],
    stations: [],
  };
}

const text = (v: unknown): string => (typeof v === "string" ? v : "");
const whole = (v: unknown, fallback = 0): number => (typeof v === "number" && Number.isFinite(v) ? v : fallback);
const list = <T>(v: T[] | null | undefined): T[] => (Array.isArray(v) ? v : []);

// The stored draft over the defaults: a missing list is empty, an empty
// currency the toman, the step held to the wizard's range. Rows are read
// field by field, so a draft of an older client cannot break a screen.
export function fromStored(stored: StoredDraft | null | undefined): SetupDraft {
  const d = stored ?? {};
  const base = emptyDraft();
  return {
    step: Math.min(kLastStep, Math.max(0, Math.trunc(whole(d.step)))),
    shop: text(d.shop),
    phone: text(d.phone),
    address: text(d.address),
    currency: text(d.currency) || base.currency,
    admin: text(d.admin),
    warehouses: list(d.warehouses).map(text),
    categories: list(d.categories).map(text),
    products: list(d.products).map((p) => ({
      name: text(p?.name),
      code: text(p?.code),
      category: text(p?.category),
      warehouse: text(p?.warehouse),
      price: whole(p?.price),
      cost: whole(p?.cost),
      stock: whole(p?.stock),
      kind: p?.kind === "service" ? "service" : "goods",
    })),
    tariffs: list(d.tariffs).map((t) => ({
      name: text(t?.name),
      color: text(t?.color),
      plans: list(t?.plans).map((p) => ({ label: text(p?.label), price: whole(p?.price) })),
      special: {
        enabled: t?.special?.enabled === true,
        windows: list(t?.special?.windows).map((w) => ({ from: text(w?.from), to: text(w?.to), days: list(w?.days) })),
      },
    })),
    stations: list(d.stations).map((s) => ({
      name: text(s?.name),
      kind: text(s?.kind) || "ps5",
      tariff: Math.trunc(whole(s?.tariff, -1)),
    })),
  };
}

// Names trimmed and, among themselves, unique.
function namesOK(names: string[]): boolean {
  const trimmed = names.map((n) => n.trim());
  return trimmed.every((n) => n !== "") && new Set(trimmed).size === trimmed.length;
}

// The first fault of a step's own answers, "" when there is none.
export const kDuplicateStations = "نام میزها باید مشخص و غیرتکراری باشد";

export function stepError(d: SetupDraft, step: number): string {
  switch (step) {
    case 0:
      return d.shop.trim() === "" || d.admin.trim() === "" ? "نام مجموعه و نام مدیر را وارد کنید." : "";
    case 1:
      return namesOK(d.warehouses) && namesOK(d.categories)
        ? ""
        : "نام‌های خالی یا تکراری را در انبارها و دسته‌بندی‌ها اصلاح کنید.";
    case 2: {
      const warehouses = new Set(d.warehouses.map((w) => w.trim()));
      const categories = new Set(d.categories.map((c) => c.trim()));
      for (const p of d.products) {
        if (p.name.trim() === "") return "نام تمام کالاها را وارد کنید.";
        if (p.kind === "goods" && !warehouses.has(p.warehouse.trim())) return "انبار «" + p.name + "» را انتخاب کنید.";
        if (p.category.trim() !== "" && !categories.has(p.category.trim())) return "دسته‌بندی حذف‌شده را اصلاح کنید.";
      }
      return "";
    }
    case 3:
      return d.tariffs.every(
        (t) => t.name.trim() !== "" && t.plans.length > 0 && t.plans.every((p) => p.label.trim() !== ""),
      )
        ? ""
        : "برای هر تعرفه، نام و حداقل یک حالت بازی بنویسید.";
    case 4: {
      if (!d.stations.every((s) => s.name.trim() !== "" && s.tariff >= 0 && s.tariff < d.tariffs.length))
        return "نام و تعرفهٔ تمام میزها را مشخص کنید.";
      // The server's own words for it, said here rather than at the end.
      const names = d.stations.map((s) => s.name.trim());
      return new Set(names).size === names.length ? "" : kDuplicateStations;
    }
    default:
      return "";
  }
}

// The first step before the last whose answers have a fault, with its text.
export function firstFault(d: SetupDraft): { step: number; message: string } | null {
  for (let step = 0; step < kLastStep; step++) {
    const message = stepError(d, step);
    if (message) return { step, message };
  }
  return null;
}

// What is sent at a move: the draft at its target step, the warehouse and
// category names trimmed, and so each product's references to them.
export function forSave(d: SetupDraft, target: number): SetupDraft {
  return {
    ...d,
    step: target,
    warehouses: d.warehouses.map((w) => w.trim()),
    categories: d.categories.map((c) => c.trim()),
    products: d.products.map((p) => ({ ...p, warehouse: p.warehouse.trim(), category: p.category.trim() })),
  };
}

// The PIN as typed: Persian and Arabic-Indic digits become ASCII, and only
// digits are kept, at most eight.
export function typedPin(text: string): string {
  return toAsciiDigits(text)
    .replace(/[^0-9]/g, "")
    .slice(0, 8);
}

export function pinError(pin: string, again: string): string {
  if (!/^[0-9]{4,8}$/.test(pin)) return "رمز مدیر باید بین ۴ تا ۸ رقم باشد.";
  if (pin !== again) return "تکرار رمز با رمز مدیر یکسان نیست.";
  return "";
}

// A rename carries into every product that named the old name.
export function renameWarehouse(d: SetupDraft, index: number, name: string): SetupDraft {
  const old = d.warehouses[index];
  return {
    ...d,
    warehouses: d.warehouses.map((w, i) => (i === index ? name : w)),
    products: d.products.map((p) => (p.warehouse === old ? { ...p, warehouse: name } : p)),
  };
}

export function renameCategory(d: SetupDraft, index: number, name: string): SetupDraft {
  const old = d.categories[index];
  return {
    ...d,
    categories: d.categories.map((c, i) => (i === index ? name : c)),
    products: d.products.map((p) => (p.category === old ? { ...p, category: name } : p)),
  };
}

// Stations of the deleted tariff have none; those of a later one keep theirs
// at its new position.
export function removeTariff(d: SetupDraft, index: number): SetupDraft {
  return {
    ...d,
    tariffs: d.tariffs.filter((_, i) => i !== index),
    stations: d.stations.map((s) => ({
      ...s,
      tariff: s.tariff === index ? -1 : s.tariff > index ? s.tariff - 1 : s.tariff,
    })),
  };
}

export function newProduct(d: SetupDraft): SetupProduct {
  return {
    name: "",
    code: "",
    category: d.categories[0] ?? "",
    warehouse: d.warehouses[0] ?? "",
    price: 0,
    cost: 0,
    stock: 0,
    kind: "goods",
  };
}

export function newTariff(): SetupTariff {
  return {
    name: "",
    color: "#00e5ff",
    plans: [{ label: "یک دسته", price: 0 }],
    special: { enabled: false, windows: [] },
  };
}

export function newStation(d: SetupDraft): SetupStation {
  return { name: "", kind: "ps5", tariff: d.tariffs.length > 0 ? 0 : -1 };
}

// The opening stock's worth: stock times cost over the goods.
export function stockValue(d: SetupDraft): number {
  return d.products.reduce((sum, p) => (p.kind === "goods" ? sum + p.stock * p.cost : sum), 0);
}

// A row's list with one element replaced.
export function replaced<T>(items: T[], index: number, value: T): T[] {
  return items.map((item, i) => (i === index ? value : item));
}

export function without<T>(items: T[], index: number): T[] {
  return items.filter((_, i) => i !== index);
}
