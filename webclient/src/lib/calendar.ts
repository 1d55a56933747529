// Dates as the shop reads them: the Jalali calendar in local time, weeks from
// Saturday, and the report ranges. Every function that needs "now" takes it,
// so the server-corrected clock (and a test) decides what today is.
import { isLeapJalaaliYear, toGregorian, toJalaali } from "jalaali-js";

import { digits, twoDigits } from "./format";

export const kMonths = [
  "فروردین",
  "اردیبهشت",
  "خرداد",
  "تیر",
  "مرداد",
  "شهریور",
  "مهر",
  "آبان",
  "آذر",
  "دی",
  "بهمن",
  "اسفند",
];
// By the browser's weekday number, 0 being Sunday.
export const kWeekdays = ["یک‌شنبه", "دوشنبه", "سه‌شنبه", "چهارشنبه", "پنج‌شنبه", "جمعه", "شنبه"];
// Saturday first, as pickers and lists show the week.
export const kWeekOrder = [6, 0, 1, 2, 3, 4, 5];

export interface JalaliParts {
  year: number;
  month: number;
  day: number;
  weekday: number;
  hour: number;
  minute: number;
}

// Outside the calendar's years (-61 to 3177) the Gregorian date stands in,
// so that a stray stored instant shows a date instead of breaking its page.
export function jalaliParts(ms: number): JalaliParts {
  const d = new Date(ms);
  let j = { jy: d.getFullYear(), jm: d.getMonth() + 1, jd: d.getDate() };
  try {
    j = toJalaali(j.jy, j.jm, j.jd);
  } catch {
    // kept as it is
  }
  return { year: j.jy, month: j.jm, day: j.jd, weekday: d.getDay(), hour: d.getHours(), minute: d.getMinutes() };
}

export function instantOf(year: number, month: number, day: number, hour = 0, minute = 0, second = 0): number {
  const g = toGregorian(year, month, day);
  return new Date(g.gy, g.gm - 1, g.gd, hour, minute, second).getTime();
}

export function monthLength(year: number, month: number): number {
  if (month <= 6) return 31;
  if (month <= 11) return 30;
  return isLeapJalaaliYear(year) ? 30 : 29;
}

export function time(ms: number, withSeconds = false): string {
  const d = new Date(ms);
  const parts = [d.getHours(), d.getMinutes()];
  if (withSeconds) parts.push(d.getSeconds());
  return digits(parts.map(twoDigits).join(":"));
}

export function date(ms: number | null | undefined): string {
  if (!ms) return "—";
  const j = jalaliParts(ms);
  return digits(`${j.year}/${twoDigits(j.month)}/${twoDigits(j.day)}`);
}

export function dateTime(ms: number | null | undefined): string {
  return ms ? `${date(ms)} ${time(ms)}` : "—";
}

export function longDate(ms: number): string {
  const j = jalaliParts(ms);
  return `${kWeekdays[j.weekday]} ${digits(j.day)} ${kMonths[j.month - 1]} ${digits(j.year)}`;
}

function fromDayText(text: string) {
  const [y, m, d] = text.split("-").map(Number);
  return toJalaali(y, m, d);
}

// A Gregorian "yyyy-mm-dd" as the Jalali "mm/dd".
export function dayTextMonthDay(text: string): string {
  const j = fromDayText(text);
  return `${twoDigits(j.jm)}/${twoDigits(j.jd)}`;
}

export function dayTextFull(text: string): string {
  const j = fromDayText(text);
  return `${j.jy}/${j.jm}/${j.jd}`;
}

export function startOfDay(ms: number): number {
  const d = new Date(ms);
  d.setHours(0, 0, 0, 0);
  return d.getTime();
}

export function endOfDay(ms: number): number {
  const d = new Date(ms);
  d.setHours(23, 59, 59, 999);
  return d.getTime();
}

// The same local time n calendar days on: a day of 23 or 25 hours keeps it.
export function addDays(ms: number, n: number): number {
  const d = new Date(ms);
  d.setDate(d.getDate() + n);
  return d.getTime();
}

export const kPresets = [
  ["today", "امروز"],
  ["yesterday", "دیروز"],
  ["week", "این هفته"],
  ["7d", "۷ روز اخیر"],
  ["30d", "۳۰ روز اخیر"],
  ["month", "این ماه"],
  ["lastMonth", "ماه قبل"],
  ["year", "امسال"],
] as const;

export interface Range {
  from: number;
  to: number;
}

// A report range by its key at "now"; an unknown key is today.
export function presetRange(key: string, now: number): Range {
  const today = startOfDay(now);
  const end = endOfDay(now);
  const j = jalaliParts(now);
  switch (key) {
    case "yesterday":
      return { from: addDays(today, -1), to: today - 1 };
    case "week": {
      const back = (new Date(now).getDay() + 1) % 7; // days since Saturday
      return { from: addDays(today, -back), to: end };
    }
    case "7d":
      return { from: addDays(today, -6), to: end };
    case "30d":
      return { from: addDays(today, -29), to: end };
    case "month":
      return { from: instantOf(j.year, j.month, 1), to: end };
    case "lastMonth": {
      const first = instantOf(j.year, j.month, 1);
      const prev = j.month === 1 ? instantOf(j.year - 1, 12, 1) : instantOf(j.year, j.month - 1, 1);
      return { from: prev, to: first - 1 };
    }
    case "year":
      return { from: instantOf(j.year, 1, 1), to: end };
    default:
      return { from: today, to: end };
  }
}
