import { afterEach, describe, expect, it } from "vitest";

import { digits, group, money, number, parseAmount, setFormatSettings, toAsciiDigits } from "./format";

afterEach(() => setFormatSettings({}));

describe("parseAmount", () => {
  it.each([
    [1500, 1500],
    ["۱۵۰۰", 1500],
    ["١٥٠٠", 1500],
    ["۱٬۲۵۰٬۰۰۰", 1250000],
    ["1,250,000 تومان", 1250000],
    ["۲٫۵", 2.5],
    ["٢٫٥", 2.5],
    ["-۳۰", -30],
    [" 12 000 ", 12000],
    ["", 0],
    ["abc", 0],
    ["1.2.3", 0],
    [null, 0],
  ])("%s reads as %s", (typed, want) => {
    expect(parseAmount(typed)).toBe(want);
  });
});

describe("number and money", () => {
  it.each([
    [{}, 1250000, "۱,۲۵۰,۰۰۰ تومان"],
    [{ persian_digits: false }, 1250000, "1,250,000 تومان"],
    [{ currency: "ریال" }, -999.6, "-۱,۰۰۰ ریال"],
    [{ persian_digits: false }, Number.NaN, "0 تومان"],
    [{ persian_digits: false }, null, "0 تومان"],
    [{ persian_digits: false }, -0.4, "0 تومان"],
  ])("with %j, %s is %s", (general, value, want) => {
    setFormatSettings(general);
    expect(money(value)).toBe(want);
  });

  it("groups, digits and back", () => {
    expect(group(1234567.5)).toBe("1,234,568");
    expect(number(42)).toBe("۴۲");
    expect(digits(null)).toBe("");
    expect(toAsciiDigits(digits("0123456789"))).toBe("0123456789");
  });
});
