import { afterEach, describe, expect, it } from "vitest";

import { setFormatSettings } from "../lib/format";
import {
  axisTop,
  compactMoney,
  heatOpacity,
  heatRows,
  labelStep,
  linePaths,
  peakHour,
  ringArcs,
  sharePercent,
  slotCentre,
  yOf,
} from "./chart-math";

afterEach(() => setFormatSettings({}));

describe("the axis", () => {
  it.each([
    [0, 1],
    [-500, 1],
    [Number.NaN, 1],
    [Infinity, 1],
    [1, 1],
    [1.5, 2],
    [2, 2],
    [2.1, 2.5],
    [2.5, 2.5],
    [3, 5],
    [5, 5],
    [5.01, 10],
    [9.9, 10],
    [7300, 10000],
    [1000, 1000],
    [1001, 2000],
    [100000, 100000],
    [250000, 250000],
    [0.3, 0.5],
    [1e9, 1e9],
    [3.2e11, 5e11],
  ])("the top over a largest value of %d is %d", (largest, top) => {
    expect(axisTop(largest)).toBeCloseTo(top, 9);
  });

  it("writes compact money in the interface's digits", () => {
    setFormatSettings({ persian_digits: false });
    const cases: [number, string][] = [
      [0, "0"],
      [999, "999"],
      [999.6, "1000"],
      [1000, "1 هزار"],
      [2500, "2٫5 هزار"],
      [7500, "7٫5 هزار"],
      [10000, "10 هزار"],
      [1_250_000, "1٫3 میلیون"],
      [2_000_000, "2 میلیون"],
      [1_500_000_000, "1٫5 میلیارد"],
      [-3000, "-3 هزار"],
      [-300, "-300"],
      [-0.2, "0"],
      [Number.NaN, "0"],
    ];
    for (const [v, want] of cases) expect(compactMoney(v), String(v)).toBe(want);
    setFormatSettings({ persian_digits: true });
    expect(compactMoney(7500)).toBe("۷٫۵ هزار");
  });

  it("labels 7,300's grid at 0, 2.5, 5, 7.5 and 10 thousand", () => {
    const top = axisTop(7300);
    expect([0, 0.25, 0.5, 0.75, 1].map((f) => compactMoney(top * f))).toEqual([
      "۰",
      "۲٫۵ هزار",
      "۵ هزار",
      "۷٫۵ هزار",
      "۱۰ هزار",
    ]);
  });

  it.each([
    [0, 500, 1],
    [1, 40, 1],
    [7, 540, 1],
    [10, 540, 1],
    [11, 540, 2],
    [31, 540, 4],
    [62, 300, 13],
    [12, 0, 12],
  ])("%i points on %i pixels take a label every %i", (points, width, step) => {
    expect(labelStep(points, width)).toBe(step);
  });
});

describe("the plot's places", () => {
  it("keeps every value inside the plot, negatives at the base", () => {
    for (const v of [-5000, 0, 50, 100, 1e12, Number.NaN]) {
      const y = yOf(v, 100, 14, 200);
      expect(y, String(v)).toBeGreaterThanOrEqual(14);
      expect(y, String(v)).toBeLessThanOrEqual(214);
    }
    expect(yOf(-5000, 100, 14, 200)).toBe(214);
    expect(yOf(50, 0, 14, 200)).toBe(14);
  });

  it("draws a single point and a net below zero inside the frame", () => {
    const inside = (d: string) => {
      expect(d).not.toMatch(/NaN|Infinity/);
      const ys = [...d.matchAll(/,(-?[\d.]+)/g)].map((m) => Number(m[1]));
      for (const y of ys) (expect(y).toBeGreaterThanOrEqual(14), expect(y).toBeLessThanOrEqual(214));
    };
    const one = linePaths([5000], [210], axisTop(5000), 14, 200);
    expect(one.line).toBe("M204.0,14.0H216.0");
    expect(one.area).toBe("M204.0,14.0H216.0V214H204.0Z");
    const refunds = linePaths([-20000, 10000, Number.NaN], [400, 200, 0], axisTop(10000), 14, 200);
    expect(refunds.line).toBe("M400.0,214.0L200.0,14.0L0.0,214.0");
    inside(refunds.line);
    inside(one.area);
    expect(linePaths([], [], 1, 14, 200)).toEqual({ line: "", area: "" });
  });

  it("puts the first point at the right, a single line point at the middle", () => {
    expect(slotCentre(0, 4, 8, 400, true, false)).toBe(358);
    expect(slotCentre(3, 4, 8, 400, true, false)).toBe(58);
    expect(slotCentre(0, 4, 8, 400, false, false)).toBe(58);
    expect(slotCentre(0, 1, 10, 400, true, true)).toBe(210);
    expect(slotCentre(0, 3, 10, 400, true, true)).toBe(410);
    expect(slotCentre(2, 3, 10, 400, true, true)).toBe(10);
  });
});

describe("the ring", () => {
  const C = 100;
  it("has no gap for a single item, which is the whole ring", () => {
    const arcs = ringArcs(
      [
        { label: "a", value: 5 },
        { label: "b", value: 0 },
        { label: "c", value: -3 },
      ],
      C,
    );
    expect(arcs).toHaveLength(1);
    expect(arcs[0]).toMatchObject({ share: 1, start: 0, length: C });
    expect(sharePercent(arcs[0].share)).toBe("۱۰۰٪");
  });

  it("shortens each arc by min(4, a quarter of it) and lays them end to end", () => {
    const arcs = ringArcs(
      [
        { label: "a", value: 90 },
        { label: "b", value: 8 },
        { label: "c", value: 2 },
      ],
      C,
    );
    expect(arcs.map((a) => a.start)).toEqual([0, 90, 98]);
    expect(arcs.map((a) => a.length)).toEqual([86, 6, 1.5]);
    expect(sharePercent(arcs[1].share)).toBe("۸٪");
    expect(sharePercent(1 / 3)).toBe("۳۳٫۳٪");
  });

  it("is empty with nothing above zero", () => {
    expect(ringArcs([], C)).toEqual([]);
    expect(
      ringArcs(
        [
          { label: "a", value: 0 },
          { label: "b", value: Number.NaN },
        ],
        C,
      ),
    ).toEqual([]);
  });
});

describe("the heat map", () => {
  it.each([
    [0, 100, 0],
    [-5, 100, 0],
    [5, 0, 0],
    [100, 100, 1],
    [50, 100, 0.56],
    [1, 100, 0.1288],
    [200, 100, 1],
  ])("a cell of %d under a largest of %d has opacity %d", (v, top, want) => {
    expect(heatOpacity(v, top)).toBeCloseTo(want, 6);
  });

  it("draws Saturday first although the data puts it last, and pads short rows", () => {
    const hourly: number[][] = Array.from({ length: 7 }, (_, d) =>
      Array.from({ length: 24 }, (_, h) => (d === 6 && h === 20 ? 3600 : 0)),
    );
    hourly[1] = [5];
    const rows = heatRows(hourly);
    expect(rows.map((r) => r.weekday)).toEqual([6, 0, 1, 2, 3, 4, 5]);
    expect(rows[0].hours[20]).toBe(3600);
    expect(rows[2].hours).toHaveLength(24);
    expect(rows[2].hours.slice(0, 2)).toEqual([5, 0]);
    expect(heatRows(null).every((r) => r.hours.every((h) => h === 0))).toBe(true);
  });

  // The hour the map opens on: the most play summed over the week.
  it.each([
    ["nothing played", [], null],
    ["one evening", [[6, 20, 3600]], 20],
    [
      "summed over the days, not the largest cell",
      [
        [0, 2, 3000],
        [1, 21, 2000],
        [2, 21, 2000],
      ],
      21,
    ],
    [
      "the earliest of equals",
      [
        [3, 19, 1800],
        [4, 22, 1800],
      ],
      19,
    ],
  ] as [string, [number, number, number][], number | null][])("%s", (_, cells, want) => {
    const hourly = Array.from({ length: 7 }, () => Array.from({ length: 24 }, () => 0));
    for (const [d, h, v] of cells) hourly[d][h] = v;
    expect(peakHour(heatRows(hourly))).toBe(want);
  });
});
