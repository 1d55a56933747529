import { describe, expect, it } from "vitest";

import { clockText, dayOf, instantAt, nextQuarter, typedClock, typedJalali } from "./when";

describe("a typed time of day", () => {
  it.each([
    ["Latin digits", "18:30", "18:30"],
    ["Persian digits", "۰۸:۰۵", "08:05"],
    ["one digit of hour, spaces", " ۸:۰۵ ", "08:05"],
    ["Arabic-Indic digits", "٢٣:٥٩", "23:59"],
    ["empty", "", null],
    ["an hour past the day", "24:00", null],
    ["minutes past the hour", "10:60", null],
    ["a 12-hour text", "10:00 PM", null],
    ["no minutes", "10", null],
  ])("%s", (_n, text, want) => expect(typedClock(text)).toBe(want));
});

describe("a typed Jalali date", () => {
  it.each([
    ["Persian digits", "۱۴۰۵/۰۹/۲۷", { year: 1405, month: 9, day: 27 }],
    ["without leading zeros, dashes", "1405-1-1", { year: 1405, month: 1, day: 1 }],
    ["the 30th of Esfand in a leap year", "1403/12/30", { year: 1403, month: 12, day: 30 }],
    ["the 30th of Esfand in a common year", "1404/12/30", null],
    ["the 31st of Mehr", "1405/07/31", null],
    ["month 13", "1405/13/01", null],
    ["empty", "", null],
    ["a Gregorian text", "2026-12-18T20:00", null],
  ])("%s", (_n, text, want) => expect(typedJalali(text)).toEqual(want));
});

describe("the next quarter hour", () => {
  it.each([
    ["inside a quarter", new Date(2026, 11, 18, 10, 7, 30), new Date(2026, 11, 18, 10, 15)],
    ["on a quarter: the next one", new Date(2026, 11, 18, 10, 15, 0), new Date(2026, 11, 18, 10, 30)],
    ["past the last of the day", new Date(2026, 11, 18, 23, 50), new Date(2026, 11, 19, 0, 0)],
  ])("%s", (_n, now, want) => expect(nextQuarter(now.getTime())).toBe(want.getTime()));
});

it("a day and a time read back into the instant they came from", () => {
  const at = new Date(2026, 11, 18, 21, 45).getTime();
  expect(instantAt(dayOf(at), clockText(at))).toBe(at);
});
