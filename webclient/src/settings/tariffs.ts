// The tariff editor's document and its rules: plan ids, the new tariff and
// the copy, the day chips of a special window, and the checks of a save.
import { kWeekOrder, kWeekdays } from "../lib/calendar";
import type { Plan, Special, SpecialWindow, Tariff } from "../lib/records";

export const kSwatches = [
  "#ff2bd6",
  "#00e5ff",
  "#9b6bff",
  "#b6ff3b",
  "#22f59a",
  "#ffb020",
  "#ff7a1a",
  "#ff3b5c",
  "#3d8bff",
];
// A swatch's name for a reader: its code says nothing aloud.
const kSwatchNames: Record<string, string> = {
  "#ff2bd6": "سرخابی",
  "#00e5ff": "فیروزه‌ای",
  "#9b6bff": "بنفش",
  "#b6ff3b": "سبز لیمویی",
  "#22f59a": "سبز نعنایی",
  "#ffb020": "کهربایی",
  "#ff7a1a": "نارنجی",
  "#ff3b5c": "قرمز",
  "#3d8bff": "آبی",
};
export const colourName = (c: string) => "رنگ " + (kSwatchNames[c.toLowerCase()] ?? "دلخواه");
export const kQuickPlans = ["۱ دسته", "۲ دسته", "۳ دسته", "۴ دسته", "آنلاین", "VR"];

// The tariff as the editor holds it: no id until it is saved.
export interface EditedTariff {
  id?: number;
  name: string;
  color: string;
  plans: Plan[];
  special: Special;
}

// Ids of plans made in one editor: the instant and a counter, so two plans
// added in the same millisecond differ.
export class PlanIDs {
  private counter = 0;
  constructor(private readonly now: () => number = () => Date.now()) {}
  next(): string {
    return "p" + this.now().toString(36) + (this.counter++).toString(36);
  }
}

export const newWindow = (): SpecialWindow => ({ from: "22:00", to: "04:00", days: [] });

export function newTariff(ids: PlanIDs): EditedTariff {
  return {
    name: "",
    color: kSwatches[0],
    plans: [
      { id: ids.next(), label: "۱ دسته", price: 0, special_price: 0 },
      { id: ids.next(), label: "۲ دسته", price: 0, special_price: 0 },
    ],
    special: { enabled: false, label: "ساعات ویژه", windows: [newWindow()] },
  };
}

const copy = <T>(v: T): T => JSON.parse(JSON.stringify(v)) as T;

// A stored tariff as the editor holds it; plans without an id get one.
export function editedOf(t: Tariff, ids: PlanIDs): EditedTariff {
  const e = copy(t) as EditedTariff;
  e.plans = (Array.isArray(e.plans) ? e.plans : []).map((p) => ({ ...p, id: p.id || ids.next() }));
  e.special = {
    enabled: e.special?.enabled === true,
    label: e.special?.label ?? "",
    windows: Array.isArray(e.special?.windows)
      ? e.special.windows.map((w) => ({ ...w, days: Array.isArray(w.days) ? w.days : [] }))
      : [],
  };
  return e;
}

export function copyOf(t: Tariff, ids: PlanIDs): EditedTariff {
  const e = editedOf(t, ids);
  delete e.id;
  return { ...e, name: e.name + " (کپی)", plans: e.plans.map((p) => ({ ...p, id: ids.next() })) };
}

// The day chips. An empty list is every day; choosing a day of "every day"
// starts a list of that day alone; the seventh day chosen, or the last one
// taken off, is every day again. Kept sorted.
export function toggleDay(days: number[], day: number): number[] {
  const set = new Set(days);
  if (set.has(day)) set.delete(day);
  else set.add(day);
  const out = [...set].sort((a, b) => a - b);
  return out.length >= 7 ? [] : out;
}

// The window runs past midnight: its end is not after its start.
export function overnight(w: Pick<SpecialWindow, "from" | "to">): boolean {
  return w.to <= w.from;
}

export function daysText(days: number[]): string {
  if (!days.length) return "همه روزها";
  return kWeekOrder
    .filter((d) => days.includes(d))
    .map((d) => kWeekdays[d])
    .join("، ");
}

export function windowText(w: SpecialWindow): string {
  return w.from + " تا " + w.to + " — " + daysText(w.days);
}

// The checks in their order; a free plan only asks, so it comes back apart,
// and the window check follows the answer.
export function tariffCheck(t: EditedTariff): { warn?: string; zeroPriced: boolean; windowWarn?: string } {
  if (t.name.trim() === "") return { warn: "نام تعرفه را وارد کنید", zeroPriced: false };
  if (!t.plans.length) return { warn: "حداقل یک حالت قیمت (مثلاً ۱ دسته) لازم است", zeroPriced: false };
  if (t.plans.some((p) => p.label.trim() === "")) return { warn: "برای همه حالت‌ها عنوان بنویسید", zeroPriced: false };
  return {
    zeroPriced: t.plans.some((p) => !(p.price > 0)),
    windowWarn:
      t.special.enabled && !t.special.windows.length ? "برای ساعات ویژه حداقل یک بازه زمانی اضافه کنید" : undefined,
  };
}

// What is sent: the name and the plans' labels trimmed.
export function tariffBody(t: EditedTariff): Omit<EditedTariff, "id"> {
  return {
    name: t.name.trim(),
    color: t.color,
    plans: t.plans.map((p) => ({ ...p, label: p.label.trim() })),
    special: {
      ...t.special,
      windows: t.special.windows.map((w) => ({ ...w, days: [...w.days].sort((a, b) => a - b) })),
    },
  };
}

export function stationCounts(stations: { tariff_id: number }[]): Map<number, number> {
  const out = new Map<number, number>();
  for (const s of stations) out.set(s.tariff_id, (out.get(s.tariff_id) ?? 0) + 1);
  return out;
}
