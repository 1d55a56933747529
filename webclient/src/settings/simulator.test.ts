import { describe, expect, it } from "vitest";

import { setFormatSettings } from "../lib/format";
import { kDefaults } from "./model";
import { differenceText, roundTo, simulate } from "./simulator";

setFormatSettings({ persian_digits: false, currency: "تومان" });

const none = { ...kDefaults.billing, free_minutes: 0, time_step: 0, min_minutes: 0, min_amount: 0, amount_step: 0 };

describe("rounding to a multiple", () => {
  const cases: [number, number, string, number][] = [
    [93333, 1000, "up", 94000],
    [93000, 1000, "up", 93000],
    [93001, 1000, "up", 94000],
    [93499, 1000, "nearest", 93000],
    [93500, 1000, "nearest", 94000],
    [93999, 1000, "down", 93000],
    [94000, 1000, "down", 94000],
    [0.3 * 3, 0.9, "up", 0.9],
    [7, 0, "up", 7],
    [7, 1, "down", 7],
    [61, 15, "up", 75],
    [61, 15, "down", 60],
    [67, 15, "nearest", 60],
    [67.5, 15, "nearest", 75],
  ];
  it.each(cases)("%s by %s %s is %s", (value, step, mode, want) =>
    expect(roundTo(value, step, mode)).toBeCloseTo(want, 9),
  );
});

describe("the price simulator", () => {
  const titles = (s: ReturnType<typeof simulate>) => s.rows.map((r) => r.title);

  it("70 minutes at 80,000 without rules is the exact cost", () => {
    const s = simulate(none, 70, 80000);
    expect([s.exact, s.result, s.difference]).toEqual([93333, 93333, 0]);
    expect(titles(s)).toEqual(["زمان بازی شده"]);
    expect(s.rows[0].note).toBe("هزینه دقیق: 93,333 تومان");
    expect(differenceText(s.difference)).toBe("");
  });

  it("a step of 1,000 rounding up gives 94,000 and 667 of rounding income", () => {
    const s = simulate({ ...none, amount_step: 1000, amount_mode: "up" }, 70, 80000);
    expect([s.exact, s.result]).toEqual([93333, 94000]);
    expect(titles(s)).toEqual(["زمان بازی شده", "گرد کردن مبلغ (پله 1,000)"]);
    expect(differenceText(s.difference)).toBe("اختلاف با هزینه دقیق: +667 تومان (درآمد گرد کردن)");
  });

  it("rounding down shows the customer's side, and on the whole bill its own note", () => {
    const s = simulate({ ...none, amount_step: 1000, amount_mode: "down", round_target: "total" }, 70, 80000);
    expect(s.result).toBe(93000);
    expect(s.rows[1].title).toBe("گرد کردن مبلغ (روی کل فاکتور)");
    expect(s.rows[1].note).toBe("در حالت «کل فاکتور» این گرد کردن بعد از اضافه شدن بوفه و تخفیف انجام می‌شود");
    expect(differenceText(s.difference)).toBe("اختلاف با هزینه دقیق: -333 تومان (به نفع مشتری)");
  });

  it("under the free minutes the play is free and nothing else applies", () => {
    const s = simulate({ ...none, free_minutes: 5, min_amount: 10000 }, 4, 80000);
    expect(s.result).toBe(0);
    expect(titles(s)).toEqual(["زمان بازی شده", "زیر زمان رایگان"]);
    expect(simulate({ ...none, free_minutes: 5 }, 5, 60000).result).toBe(5000);
  });

  it("takes the rules in order: time step, least minutes, price, least amount, amount step", () => {
    // 1 minute: up to 15, then at least 30 minutes, 40,000, raised to 50,000, already a multiple.
    const rules = { ...none, time_step: 15, time_mode: "up", min_minutes: 30, min_amount: 50000, amount_step: 5000 };
    const s = simulate(rules, 1, 80000);
    expect(titles(s)).toEqual([
      "زمان بازی شده",
      "گرد کردن زمان (پله 15 دقیقه)",
      "حداقل زمان قابل محاسبه",
      "هزینه زمان محاسبه‌شده",
      "حداقل مبلغ بازی",
    ]);
    expect(s.result).toBe(50000);
    // 47 minutes: down to 45, 60,000 at 80,000 an hour, rounded up by 5,000 stays.
    const t = simulate({ ...rules, time_mode: "down", min_minutes: 0, min_amount: 0 }, 47, 80000);
    expect(t.result).toBe(60000);
    expect(titles(t)).toEqual(["زمان بازی شده", "گرد کردن زمان (پله 15 دقیقه)", "هزینه زمان محاسبه‌شده"]);
  });

  it("a time step that changes nothing adds no row", () => {
    expect(titles(simulate({ ...none, time_step: 10 }, 70, 80000))).toEqual(["زمان بازی شده"]);
  });
});
