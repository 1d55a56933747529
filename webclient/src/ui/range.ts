// The time range the bills, reports and expenses pages ask for: a preset by
// its key, or a custom span of whole Jalali days. Pure, so that "now" and the
// calendar's month lengths are tested apart from the chooser that draws them.
import { endOfDay, instantOf, jalaliParts, monthLength, presetRange, startOfDay } from "../lib/calendar";

export type RangePreset = "today" | "yesterday" | "week" | "7d" | "month" | "lastMonth" | "30d" | "year" | "custom";

export interface ChosenRange {
  preset: RangePreset;
  // Unix ms, local time, both included.
  from: number;
  to: number;
}

// In the order the chooser offers them.
export const kRangeChoices: { value: RangePreset; label: string }[] = [
  { value: "today", label: "امروز" },
  { value: "yesterday", label: "دیروز" },
  { value: "week", label: "این هفته" },
  { value: "7d", label: "۷ روز" },
  { value: "month", label: "این ماه" },
  { value: "lastMonth", label: "ماه قبل" },
  { value: "30d", label: "۳۰ روز" },
  { value: "year", label: "امسال" },
  { value: "custom", label: "دلخواه" },
];

// A page's starting range.
export function rangeOf(preset: Exclude<RangePreset, "custom">, now: number): ChosenRange {
  return { preset, ...presetRange(preset, now) };
}

// A press on a pill: "custom" keeps the span shown until its days are chosen.
export function choosePreset(preset: RangePreset, now: number, current: ChosenRange): ChosenRange {
  if (preset === "custom") return { preset, from: current.from, to: current.to };
  return rangeOf(preset, now);
}

export interface DayParts {
  year: number;
  month: number;
  day: number;
}

export function dayParts(ms: number): DayParts {
  const j = jalaliParts(ms);
  return { year: j.year, month: j.month, day: j.day };
}

// One list changed, the others kept; the day held to its month's length,
// so the 31st of Shahrivar moved to Mehr is the 30th, not the 1st of Aban.
export function changeDayPart(parts: DayParts, part: keyof DayParts, value: number): DayParts {
  const next = { ...parts, [part]: value };
  next.day = Math.max(1, Math.min(next.day, monthLength(next.year, next.month)));
  return next;
}

// "From" is the first instant of its day, "to" the last of its own.
export function boundOf(parts: DayParts, side: "from" | "to"): number {
  const at = instantOf(parts.year, parts.month, parts.day, 12);
  return side === "from" ? startOfDay(at) : endOfDay(at);
}

// A custom bound after one of its lists changed.
export function chooseDay(current: ChosenRange, side: "from" | "to", part: keyof DayParts, value: number): ChosenRange {
  const parts = changeDayPart(dayParts(current[side]), part, value);
  return { ...current, preset: "custom", [side]: boundOf(parts, side) };
}

// Next year first, down to six years ago.
export function yearChoices(now: number): number[] {
  const year = jalaliParts(now).year;
  return Array.from({ length: 8 }, (_, i) => year + 1 - i);
}
