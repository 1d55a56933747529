// The billing tab's sample: one play of d minutes at one hourly price,
// walked through the billing rules of the unsaved draft in the server's
// order. It shows the rules; the bill itself is priced by the server.
import { digits, minutesInWords, money } from "../lib/format";
import type { Settings } from "../lib/records";

export type RoundMode = "up" | "nearest" | "down" | string;

// A step of 0 or 1 leaves the value. The nudge of 1e-9 keeps a quotient
// that floating point left a hair off a whole number (3.0000000001) from
// moving a step.
export function roundTo(value: number, step: number, mode: RoundMode): number {
  if (!(step > 1)) return value;
  const q = value / step;
  if (mode === "down") return step * Math.floor(q + 0.000000001);
  if (mode === "nearest") return step * Math.floor(q + 0.5);
  return step * Math.ceil(q - 0.000000001);
}

export interface SimRow {
  title: string;
  value: string;
  note?: string;
}

export interface Simulation {
  exact: number;
  result: number;
  rows: SimRow[];
  // The result minus the exact cost.
  difference: number;
}

const num = (v: unknown) => (typeof v === "number" && Number.isFinite(v) ? v : 0);

export function simulate(billing: Settings["billing"], minutes: number, price: number): Simulation {
  const d = Math.max(0, num(minutes));
  const exact = Math.round((d * num(price)) / 60);
  const rows: SimRow[] = [{ title: "زمان بازی شده", value: minutesInWords(d), note: "هزینه دقیق: " + money(exact) }];
  const free = num(billing.free_minutes);
  if (free > 0 && d < free) {
    rows.push({
      title: "زیر زمان رایگان",
      value: "کمتر از " + digits(free) + " دقیقه",
      note: "این بازی رایگان حساب می‌شود",
    });
    return { exact, result: 0, rows, difference: -exact };
  }
  let h = d;
  const timeStep = num(billing.time_step);
  if (timeStep > 1) {
    h = roundTo(d, timeStep, billing.time_mode);
    if (h !== d) rows.push({ title: "گرد کردن زمان (پله " + digits(timeStep) + " دقیقه)", value: minutesInWords(h) });
  }
  const minMinutes = num(billing.min_minutes);
  if (minMinutes > 0 && h < minMinutes) {
    h = minMinutes;
    rows.push({ title: "حداقل زمان قابل محاسبه", value: minutesInWords(h) });
  }
  let x = Math.round((h * num(price)) / 60);
  if (h !== d) rows.push({ title: "هزینه زمان محاسبه‌شده", value: money(x) });
  const minAmount = num(billing.min_amount);
  if (minAmount > 0 && x < minAmount) {
    x = minAmount;
    rows.push({ title: "حداقل مبلغ بازی", value: money(x) });
  }
  const amountStep = num(billing.amount_step);
  if (amountStep > 1) {
    const rounded = roundTo(x, amountStep, billing.amount_mode);
    if (rounded !== x) {
      x = rounded;
      rows.push(
        billing.round_target === "total"
          ? {
              title: "گرد کردن مبلغ (روی کل فاکتور)",
              value: money(x),
              note: "در حالت «کل فاکتور» این گرد کردن بعد از اضافه شدن بوفه و تخفیف انجام می‌شود",
            }
          : { title: "گرد کردن مبلغ (پله " + money(amountStep, false) + ")", value: money(x) },
      );
    }
  }
  return { exact, result: x, rows, difference: x - exact };
}

// The line under the result, "" when it equals the exact cost.
export function differenceText(difference: number): string {
  if (difference === 0) return "";
  return (
    "اختلاف با هزینه دقیق: " +
    (difference > 0 ? "+" : "") +
    money(difference) +
    (difference > 0 ? " (درآمد گرد کردن)" : " (به نفع مشتری)")
  );
}
