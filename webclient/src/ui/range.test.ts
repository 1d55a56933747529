import { describe, expect, it } from "vitest";

import {
  boundOf,
  changeDayPart,
  chooseDay,
  choosePreset,
  dayParts,
  kRangeChoices,
  rangeOf,
  yearChoices,
} from "./range";

// Tehran's zone (see the test settings).
const local = (y: number, m: number, d: number, h = 0, mi = 0, s = 0, ms = 0) =>
  new Date(y, m - 1, d, h, mi, s, ms).getTime();
const shown = (ms: number) => {
  const d = new Date(ms);
  return `${d.toString().slice(4, 24)}.${String(d.getMilliseconds()).padStart(3, "0")}`;
};

describe("the range chooser's choices", () => {
  it("offers nine, custom last", () => {
    expect(kRangeChoices.map((c) => c.value)).toEqual([
      "today",
      "yesterday",
      "week",
      "7d",
      "month",
      "lastMonth",
      "30d",
      "year",
      "custom",
    ]);
  });

  it("a preset is taken at now; custom keeps the span shown", () => {
    const now = local(2026, 1, 2, 15);
    const month = rangeOf("month", now);
    expect(choosePreset("today", now, month)).toEqual({
      preset: "today",
      from: local(2026, 1, 2),
      to: local(2026, 1, 2, 23, 59, 59, 999),
    });
    expect(choosePreset("custom", now, month)).toEqual({ ...month, preset: "custom" });
  });

  it("years run from next year down to six years ago", () => {
    expect(yearChoices(local(2026, 1, 2, 15))).toEqual([1405, 1404, 1403, 1402, 1401, 1400, 1399, 1398]);
  });
});

describe("a custom day's bounds", () => {
  // [Jalali year, month, day, the day's Gregorian date]: the last day of a
  // 31-, 30- and 29-day month and of a leap year's 30-day Esfand.
  it.each([
    [1404, 6, 31, "Sep 22 2025"],
    [1404, 7, 30, "Oct 22 2025"],
    [1404, 12, 29, "Mar 20 2026"],
    [1403, 12, 30, "Mar 20 2025"],
  ])("%i/%i/%i", (year, month, day, greg) => {
    const parts = { year, month, day };
    expect(shown(boundOf(parts, "from"))).toBe(`${greg} 00:00:00.000`);
    expect(shown(boundOf(parts, "to"))).toBe(`${greg} 23:59:59.999`);
    expect(dayParts(boundOf(parts, "to"))).toEqual(parts);
    // The next day is the next month's first.
    expect(dayParts(boundOf(parts, "to") + 1)).toEqual(
      month === 12 ? { year: year + 1, month: 1, day: 1 } : { year, month: month + 1, day: 1 },
    );
  });

  it("a day without a midnight starts when it does", () => {
    // 2022-03-22 (1401/01/02) began at 01:00 in Tehran.
    expect(shown(boundOf({ year: 1401, month: 1, day: 2 }, "from"))).toBe("Mar 22 2022 01:00:00.000");
  });

  it.each([
    // [before, the list changed, its new value, after]
    [{ year: 1404, month: 6, day: 31 }, "month", 7, { year: 1404, month: 7, day: 30 }],
    [{ year: 1404, month: 1, day: 31 }, "month", 12, { year: 1404, month: 12, day: 29 }],
    [{ year: 1403, month: 12, day: 30 }, "year", 1404, { year: 1404, month: 12, day: 29 }],
    [{ year: 1404, month: 12, day: 29 }, "year", 1403, { year: 1403, month: 12, day: 29 }],
    [{ year: 1404, month: 7, day: 30 }, "month", 6, { year: 1404, month: 6, day: 30 }],
    [{ year: 1404, month: 7, day: 10 }, "day", 30, { year: 1404, month: 7, day: 30 }],
  ] as const)("%j: %s to %i", (before, part, value, after) => {
    expect(changeDayPart(before, part, value)).toEqual(after);
  });

  it("a 'to' on the 31st moved to a 30-day month ends on the 30th", () => {
    const range = {
      preset: "custom" as const,
      from: boundOf({ year: 1404, month: 6, day: 1 }, "from"),
      to: boundOf({ year: 1404, month: 6, day: 31 }, "to"),
    };
    const moved = chooseDay(range, "to", "month", 7);
    expect(moved.from).toBe(range.from);
    expect(shown(moved.to)).toBe("Oct 22 2025 23:59:59.999");
    expect(dayParts(moved.to)).toEqual({ year: 1404, month: 7, day: 30 });
    // A day chosen on "from" starts that day, whatever time the bound held.
    const from = chooseDay(rangeOf("today", local(2026, 1, 2, 15)), "from", "day", 5);
    expect(from.preset).toBe("custom");
    expect(shown(from.from)).toBe("Dec 26 2025 00:00:00.000");
  });
});
