// The back office's arithmetic apart from its screens: the stock figures,
// the money of a payment method, the reports' series by day or by month.
import { addDays, jalaliParts, kMonths, kWeekdays, startOfDay } from "../lib/calendar";
import { digits, twoDigits } from "../lib/format";
import type { MethodSum, Product, ReportDay } from "../lib/records";
import type { Estimate } from "../floor/live";
import { finite } from "./chart-math";

// Goods whose stock is counted: services never are.
export const isTracked = (p: Pick<Product, "kind" | "track_stock">) => p.kind !== "service" && p.track_stock === true;

export type StockState = "untracked" | "out" | "low" | "normal";

export function stockState(p: Pick<Product, "kind" | "track_stock" | "stock">, low: number): StockState {
  if (!isTracked(p)) return "untracked";
  const s = finite(p.stock);
  if (s <= 0) return "out";
  return s <= low ? "low" : "normal";
}

// The low-stock level: the setting, else 5.
export function lowLevel(buffet?: { low_stock_alert?: unknown } | null): number {
  const v = Number(buffet?.low_stock_alert);
  return Number.isFinite(v) ? v : 5;
}

export interface StockFigures {
  active: number;
  all: number;
  // Tracked goods' stock, a negative stock counted as none.
  units: number;
  value: number;
  profit: number;
  // Active tracked goods at or below the level.
  low: number;
}

export function stockFigures(products: Product[], low: number): StockFigures {
  const f: StockFigures = { active: 0, all: products.length, units: 0, value: 0, profit: 0, low: 0 };
  for (const p of products) {
    if (p.active !== false) f.active++;
    if (isTracked(p)) {
      const units = Math.max(0, finite(p.stock));
      f.units += units;
      f.value += units * finite(p.cost);
      if (p.active !== false && finite(p.stock) <= low) f.low++;
    }
    f.profit += finite(p.sold) * (finite(p.price) - finite(p.cost));
  }
  return f;
}

// Active first, then the shown order, then the code as text with its
// numbers compared as numbers ("9" before "10").
export function productOrder(a: Product, b: Product): number {
  const active = Number(b.active !== false) - Number(a.active !== false);
  if (active) return active;
  const sort = finite(a.sort) - finite(b.sort);
  if (sort) return sort;
  return String(a.code ?? "").localeCompare(String(b.code ?? ""), "en", { numeric: true });
}

// A new product's code: one more than the largest whole-number code.
export function nextCode(products: Pick<Product, "code">[]): string {
  let top = -1;
  for (const p of products) {
    const code = String(p.code ?? "").trim();
    if (/^\d+$/.test(code)) top = Math.max(top, Number(code));
  }
  return top < 0 ? "100" : String(top + 1);
}

// What a method took in: its own total, else the sum of its parts.
export function moneyIn(m: Partial<MethodSum>): number {
  const total = finite(m.total_in);
  return total !== 0 ? total : finite(m.bill) + finite(m.wallet_charge) + finite(m.debt_settle) + finite(m.tournament);
}

export function methodNet(m: Partial<MethodSum>): number {
  if (typeof m.net === "number" && Number.isFinite(m.net)) return m.net;
  return moneyIn(m) - finite(m.expenses) - finite(m.wallet_withdraw);
}

// The methods a page shows: the prepaid wallet is no till of its own.
export const shownMethods = (methods: unknown): MethodSum[] =>
  (Array.isArray(methods) ? (methods as MethodSum[]) : []).filter((m) => m && m.id !== "wallet");

export interface SeriesPoint {
  label: string;
  title: string;
  values: Record<SeriesKey, number>;
}
export type SeriesKey = "game" | "buffet" | "service" | "received" | "expenses" | "sales" | "sessions";
const kKeys: SeriesKey[] = ["game", "buffet", "service", "received", "expenses", "sales", "sessions"];

export const dayKey = (ms: number) => {
  const d = new Date(ms);
  return `${d.getFullYear()}-${twoDigits(d.getMonth() + 1)}-${twoDigits(d.getDate())}`;
};

// Days up to this many are drawn one by one; more are drawn by Jalali month.
export const kDailyLimit = 62;
const kMostDays = 800;

// The chart series from the start of the day of `from` to `end`: a point per
// day up to 62 days, else a point per Jalali month, absent days as zeros.
export function dailySeries(daily: Partial<ReportDay>[], from: number, end: number): SeriesPoint[] {
  const rows = new Map<string, Partial<ReportDay>>();
  for (const r of Array.isArray(daily) ? daily : []) if (r && typeof r.date === "string") rows.set(r.date, r);
  const days: number[] = [];
  for (let d = startOfDay(from); d <= end && days.length < kMostDays; d = addDays(d, 1)) days.push(d);
  const valuesOf = (d: number) => {
    const r = rows.get(dayKey(d)) ?? {};
    return Object.fromEntries(kKeys.map((k) => [k, finite(r[k])])) as Record<SeriesKey, number>;
  };
  if (days.length <= kDailyLimit) {
    return days.map((d) => {
      const j = jalaliParts(d);
      return {
        label: digits(`${twoDigits(j.month)}/${twoDigits(j.day)}`),
        title: kWeekdays[j.weekday] + " " + digits(`${j.year}/${j.month}/${j.day}`),
        values: valuesOf(d),
      };
    });
  }
  const months: SeriesPoint[] = [];
  let last = "";
  for (const d of days) {
    const j = jalaliParts(d);
    const key = `${j.year}-${j.month}`;
    if (key !== last) {
      months.push({
        label: kMonths[j.month - 1],
        title: kMonths[j.month - 1] + " " + digits(j.year),
        values: Object.fromEntries(kKeys.map((k) => [k, 0])) as Record<SeriesKey, number>,
      });
      last = key;
    }
    const v = valuesOf(d);
    const point = months[months.length - 1];
    for (const k of kKeys) point.values[k] += v[k];
  }
  return months;
}

// A station's use of the range as a whole percent of it, at most 100.
export function usePercent(seconds: number, rangeSeconds: number): number {
  const range = finite(rangeSeconds);
  if (range <= 0) return 0;
  return Math.min(100, (Math.max(0, finite(seconds)) / range) * 100);
}

// The running totals of the plays on the today page, counted as the board
// counts them (the exact game amount with the rate over the time since the
// quote, then the buffet and services): the quote's rounded total with the
// rate laid on top ran back at every poll. A total never falls below the
// one shown before for the same play, but for a change of its buffet or
// services (an item taken back lowers it).
export class LiveTotals {
  private shown = new Map<number, { extras: number; value: number }>();

  value(id: number, e: Pick<Estimate, "gameEstimate" | "extras">): number {
    const next = Math.round(finite(e.gameEstimate) + finite(e.extras));
    const last = this.shown.get(id);
    const value = last && last.extras === e.extras ? Math.max(last.value, next) : next;
    this.shown.set(id, { extras: e.extras, value });
    return value;
  }

  // Forgets the plays no longer running.
  keep(ids: number[]): void {
    for (const id of [...this.shown.keys()]) if (!ids.includes(id)) this.shown.delete(id);
  }
}
