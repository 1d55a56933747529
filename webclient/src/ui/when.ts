// A time of day and a Jalali date as the shop types them (HH:MM and
// YYYY/MM/DD, in Persian, Arabic or Latin digits), read back into what the
// server keeps, and the first quarter hour a match can be given.
import { instantOf, jalaliParts, monthLength } from "../lib/calendar";
import { toAsciiDigits, twoDigits } from "../lib/format";

// "HH:MM" of a typed time of day, or null when it is none.
export function typedClock(text: string): string | null {
  const m = /^([0-9]{1,2}):([0-9]{2})$/.exec(toAsciiDigits(text.trim()));
  if (!m || Number(m[1]) > 23 || Number(m[2]) > 59) return null;
  return twoDigits(Number(m[1])) + ":" + m[2];
}

export interface JalaliDay {
  year: number;
  month: number;
  day: number;
}

// A typed Jalali date ("1405/9/27", "۱۴۰۵-۰۹-۲۷"), or null when it is none.
export function typedJalali(text: string): JalaliDay | null {
  const m = /^([0-9]{4})[/-]([0-9]{1,2})[/-]([0-9]{1,2})$/.exec(toAsciiDigits(text.trim()));
  if (!m) return null;
  const [year, month, day] = [Number(m[1]), Number(m[2]), Number(m[3])];
  if (month < 1 || month > 12 || day < 1 || day > monthLength(year, month)) return null;
  return { year, month, day };
}

export function jalaliText(d: JalaliDay): string {
  return `${d.year}/${twoDigits(d.month)}/${twoDigits(d.day)}`;
}

export function clockText(ms: number): string {
  const d = new Date(ms);
  return twoDigits(d.getHours()) + ":" + twoDigits(d.getMinutes());
}

export function dayOf(ms: number): JalaliDay {
  const j = jalaliParts(ms);
  return { year: j.year, month: j.month, day: j.day };
}

// The local instant of a Jalali day at a "HH:MM" time.
export function instantAt(d: JalaliDay, clock: string): number {
  const [h, m] = clock.split(":").map(Number);
  return instantOf(d.year, d.month, d.day, h, m);
}

// The first whole quarter hour after now: a time the server still takes
// when the operator confirms a moment later.
export function nextQuarter(now: number): number {
  const d = new Date(now);
  d.setSeconds(0, 0);
  d.setMinutes(Math.floor(d.getMinutes() / 15) * 15 + 15);
  return d.getTime();
}
