// The arithmetic under the hand-drawn charts, apart from the drawing: the
// axis top, the compact money of the axis, the label step, the ring's arcs
// and the heat map's shades. Every input may come from outside (a report's
// numbers), so a NaN or an infinity counts as 0 and never reaches a path.
import { digits, kDecimalPoint } from "../lib/format";

export const finite = (v: unknown): number => {
  const n = typeof v === "number" ? v : Number(v);
  return Number.isFinite(n) ? n : 0;
};

// The rounded-up maximum: 1, 2, 2.5, 5 or 10 times a power of ten.
export function axisTop(largest: number): number {
  const v = finite(largest);
  if (v <= 0) return 1;
  const p = Math.pow(10, Math.floor(Math.log10(v)));
  const f = v / p;
  // log10 of an exact power can come out a hair low or high; a factor that
  // is a step but for the last bits is that step.
  for (const step of [1, 2, 2.5, 5, 10]) if (step >= f - 1e-9) return p * step;
  return p * 10;
}

const oneDecimal = (v: number) => String(Math.round(v * 10) / 10).replace(".", kDecimalPoint);

// The axis's form of an amount: "۷٫۵ هزار", "۲ میلیون", "-۳۰۰".
export function compactMoney(value: number): string {
  const v = finite(value);
  const a = Math.abs(v);
  const sign = v < 0 && Math.round(a) !== 0 ? "-" : "";
  let text: string;
  if (a >= 1e9) text = oneDecimal(a / 1e9) + " میلیارد";
  else if (a >= 1e6) text = oneDecimal(a / 1e6) + " میلیون";
  else if (a >= 1e3) text = oneDecimal(a / 1e3) + " هزار";
  else text = String(Math.round(a));
  return digits(sign + text);
}

// A label under every k-th point: as many as fit at 54 pixels each.
export function labelStep(points: number, plotWidth: number): number {
  const fit = Math.max(1, Math.floor(finite(plotWidth) / 54));
  return Math.max(1, Math.ceil(Math.max(0, points) / fit));
}

export interface RingItem {
  label: string;
  value: number;
  color?: string;
}
export interface RingArc {
  item: RingItem;
  color: string;
  share: number;
  // Along the circle from the top, clockwise, in pixels of circumference.
  start: number;
  length: number;
}

// The theme's two accents, then fixed colours that read on every theme.
export const kColors = {
  accent: "var(--accent)",
  accent2: "var(--accent-2)",
  lime: "#b6ff3b",
  amber: "#ffb547",
  purple: "#9b6bff",
  green: "#1dff8e",
  orange: "#ff7a1a",
  red: "#ff4d6d",
  blue: "#3d8bff",
  cyan: "#00e5ff",
  pink: "#ff2bd6",
};
export const kPalette = [
  kColors.accent,
  kColors.accent2,
  kColors.lime,
  kColors.amber,
  kColors.purple,
  kColors.green,
  kColors.orange,
  kColors.red,
  kColors.blue,
];

// Each kept item's arc: its share of the circle, shortened by a gap of
// min(4, a quarter of it) when there are several.
export function ringArcs(items: RingItem[], circumference: number): RingArc[] {
  const kept = items.filter((i) => finite(i.value) > 0);
  const sum = kept.reduce((s, i) => s + finite(i.value), 0);
  if (!kept.length || !(sum > 0)) return [];
  let at = 0;
  return kept.map((item, i) => {
    const share = finite(item.value) / sum;
    const full = share * circumference;
    const gap = kept.length > 1 ? Math.min(4, full / 4) : 0;
    const arc = { item, color: item.color || kPalette[i % kPalette.length], share, start: at, length: full - gap };
    at += full;
    return arc;
  });
}

// The share as "۴۲٫۵٪".
export function sharePercent(share: number): string {
  return digits(oneDecimal(finite(share) * 100)) + "٪";
}

// A cell's opacity; 0 for an empty cell.
export function heatOpacity(value: number, largest: number): number {
  const v = finite(value);
  const top = finite(largest);
  if (v <= 0 || top <= 0) return 0;
  return 0.12 + 0.88 * Math.min(1, v / top);
}

export const kHeatGlow = 0.6;

// The heat map's rows as drawn: Saturday first; each row as many hours as
// given, a missing one 0.
export function heatRows(hourly: unknown): { weekday: number; hours: number[] }[] {
  const table = Array.isArray(hourly) ? hourly : [];
  return [6, 0, 1, 2, 3, 4, 5].map((weekday) => {
    const row = Array.isArray(table[weekday]) ? (table[weekday] as unknown[]) : [];
    return { weekday, hours: Array.from({ length: 24 }, (_, h) => Math.max(0, finite(row[h]))) };
  });
}

// The hour of the week's most play, summed over the days (the earliest of
// equals); null when nothing was played. Where the heat map opens: a map
// opened at midnight hides a shop's busy evening.
export function peakHour(rows: { hours: number[] }[]): number | null {
  let best: number | null = null;
  let most = 0;
  for (let h = 0; h < 24; h++) {
    const sum = rows.reduce((n, r) => n + Math.max(0, finite(r.hours[h])), 0);
    if (sum > most) [best, most] = [h, sum];
  }
  return best;
}

// The slots of a bar or line chart over `count` points from the right:
// the centre of point i at x, right to left unless told otherwise.
export function slotCentre(i: number, count: number, left: number, width: number, rtl: boolean, line: boolean): number {
  if (count <= 0) return left + width / 2;
  if (line) {
    if (count === 1) return left + width / 2;
    const x = (i / (count - 1)) * width;
    return rtl ? left + width - x : left + x;
  }
  const slot = width / count;
  const x = slot * i + slot / 2;
  return rtl ? left + width - x : left + x;
}

// Where a value stands on a plot of the given top: never above the plot's
// top nor below its base, whatever the value.
export function yOf(value: number, top: number, plotTop: number, plotHeight: number): number {
  const v = Math.max(0, finite(value));
  const t = finite(top) > 0 ? finite(top) : 1;
  return plotTop + plotHeight - Math.min(1, v / t) * plotHeight;
}

// A series' line and the area under it, through points at xs. A single
// point draws a short flat stroke around itself so that it shows.
export function linePaths(
  values: number[],
  xs: number[],
  top: number,
  plotTop: number,
  plotHeight: number,
): { line: string; area: string } {
  const base = plotTop + plotHeight;
  const ys = values.map((v) => yOf(v, top, plotTop, plotHeight).toFixed(1));
  if (!ys.length) return { line: "", area: "" };
  if (ys.length === 1) {
    const a = (xs[0] - 6).toFixed(1);
    const b = (xs[0] + 6).toFixed(1);
    return { line: `M${a},${ys[0]}H${b}`, area: `M${a},${ys[0]}H${b}V${base}H${a}Z` };
  }
  const line = "M" + ys.map((y, i) => `${xs[i].toFixed(1)},${y}`).join("L");
  return { line, area: `${line}V${base}H${xs[0].toFixed(1)}Z` };
}
