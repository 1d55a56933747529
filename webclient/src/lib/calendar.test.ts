import { afterEach, describe, expect, it } from "vitest";

import {
  date,
  dateTime,
  dayTextFull,
  dayTextMonthDay,
  instantOf,
  jalaliParts,
  longDate,
  monthLength,
  presetRange,
} from "./calendar";
import { setFormatSettings } from "./format";

// The tests run in Tehran's zone (see the test settings), which kept summer
// time until 2022: 2022-03-22 began at 01:00.
const local = (y: number, m: number, d: number, h = 0, mi = 0) => new Date(y, m - 1, d, h, mi).getTime();

afterEach(() => setFormatSettings({}));

describe("the Jalali calendar", () => {
  it("runs in Tehran's zone", () => {
    expect(new Date(Date.UTC(2026, 0, 1)).getTimezoneOffset()).toBe(-210);
  });

  it.each([
    [2024, 3, 19, 1402, 12, 29],
    [2024, 3, 20, 1403, 1, 1],
    [2025, 3, 20, 1403, 12, 30],
    [2025, 3, 21, 1404, 1, 1],
    [2026, 3, 20, 1404, 12, 29],
    [2026, 3, 21, 1405, 1, 1],
    [2024, 9, 21, 1403, 6, 31],
    [2024, 9, 22, 1403, 7, 1],
  ])("%i-%i-%i is %i/%i/%i", (gy, gm, gd, jy, jm, jd) => {
    expect(jalaliParts(local(gy, gm, gd, 12))).toMatchObject({ year: jy, month: jm, day: jd });
    expect(instantOf(jy, jm, jd, 12)).toBe(local(gy, gm, gd, 12));
  });

  it("months and the ends of the calendar's range", () => {
    expect(monthLength(1403, 12)).toBe(30);
    expect(monthLength(1404, 12)).toBe(29);
    expect(monthLength(1404, 6)).toBe(31);
    expect(monthLength(1404, 7)).toBe(30);
    for (const [y, m, d] of [
      [-61, 1, 1],
      [3177, 6, 1],
    ]) {
      const at = instantOf(y, m, d, 12);
      expect(jalaliParts(at)).toMatchObject({ year: y, month: m, day: d });
    }
    // Past the calendar's years the Gregorian date stands in.
    expect(jalaliParts(local(3900, 5, 6))).toMatchObject({ year: 3900, month: 5, day: 6 });
  });

  it("texts", () => {
    setFormatSettings({ persian_digits: false });
    expect(date(0)).toBe("—");
    expect(dateTime(null)).toBe("—");
    expect(date(local(2024, 4, 3, 9, 5))).toBe("1403/01/15");
    expect(dateTime(local(2024, 4, 3, 9, 5))).toBe("1403/01/15 09:05");
    expect(longDate(local(2024, 4, 3))).toBe("چهارشنبه 15 فروردین 1403");
    expect(dayTextMonthDay("2024-03-20")).toBe("01/01");
    expect(dayTextFull("2025-03-20")).toBe("1403/12/30");
    setFormatSettings({});
    expect(date(local(2024, 4, 3))).toBe("۱۴۰۳/۰۱/۱۵");
  });
});

describe("report ranges", () => {
  const span = (key: string, now: number) => {
    const r = presetRange(key, now);
    return [new Date(r.from).toString().slice(0, 24), new Date(r.to).toString().slice(0, 24)];
  };
  it.each([
    // Saturday 2026-01-03: the week starts today.
    ["week", local(2026, 1, 3, 15), "Sat Jan 03 2026 00:00:00", "Sat Jan 03 2026 23:59:59"],
    // Friday 2026-01-02: six days earlier.
    ["week", local(2026, 1, 2, 15), "Sat Dec 27 2025 00:00:00", "Fri Jan 02 2026 23:59:59"],
    ["yesterday", local(2026, 1, 2, 15), "Thu Jan 01 2026 00:00:00", "Thu Jan 01 2026 23:59:59"],
    ["7d", local(2026, 1, 2, 15), "Sat Dec 27 2025 00:00:00", "Fri Jan 02 2026 23:59:59"],
    ["30d", local(2026, 1, 2, 15), "Thu Dec 04 2025 00:00:00", "Fri Jan 02 2026 23:59:59"],
    // 1404/10/12: Dey began on 2025-12-22.
    ["month", local(2026, 1, 2, 15), "Mon Dec 22 2025 00:00:00", "Fri Jan 02 2026 23:59:59"],
    // In Farvardin the month before is the last Esfand: 1403/12/01 to 1403/12/30.
    ["lastMonth", local(2025, 3, 25, 15), "Wed Feb 19 2025 00:00:00", "Thu Mar 20 2025 23:59:59"],
    ["year", local(2026, 1, 2, 15), "Fri Mar 21 2025 00:00:00", "Fri Jan 02 2026 23:59:59"],
    ["no such key", local(2026, 1, 2, 15), "Fri Jan 02 2026 00:00:00", "Fri Jan 02 2026 23:59:59"],
    // The day without a midnight: 2022-03-22 starts at 01:00.
    ["today", local(2022, 3, 22, 15), "Tue Mar 22 2022 01:00:00", "Tue Mar 22 2022 23:59:59"],
    ["yesterday", local(2022, 3, 23, 15), "Tue Mar 22 2022 01:00:00", "Tue Mar 22 2022 23:59:59"],
  ])("%s at %s", (key, now, from, to) => {
    expect(span(key, now)).toEqual([from, to]);
  });
});
