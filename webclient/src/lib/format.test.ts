import { readdirSync, readFileSync } from "node:fs";
import { join, relative, sep } from "node:path";
import { fileURLToPath } from "node:url";

import { afterEach, describe, expect, it } from "vitest";

import {
  clockDuration,
  decimal,
  digits,
  group,
  hoursInWords,
  minutesInWords,
  money,
  number,
  parseAmount,
  percent,
  setFormatSettings,
  sizeText,
  toAsciiDigits,
  typedMoney,
  typedNumber,
  typedPhone,
} from "./format";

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

describe("durations and sizes", () => {
  it.each([
    [() => clockDuration(3725), "1:02:05"],
    [() => clockDuration(3725, false), "1:02"],
    [() => clockDuration(-40), "0:00:00"],
    [() => clockDuration(36000 * 3 + 59.9), "30:00:59"],
    [() => minutesInWords(60), "1 ساعت"],
    [() => minutesInWords(0), "0 دقیقه"],
    [() => minutesInWords(89.6), "1 ساعت و 30 دقیقه"],
    [() => minutesInWords(45), "45 دقیقه"],
    [() => hoursInWords(5400), "1٫5 ساعت"],
    [() => hoursInWords(36000 + 1900), "11 ساعت"],
    [() => percent(12.5), "13٪"],
    [() => sizeText(512), "512 B"],
    [() => sizeText(1536), "2 KB"],
    [() => sizeText(5 * 1048576 + 1), "5٫0 MB"],
  ])("%s", (fn, want) => {
    setFormatSettings({ persian_digits: false });
    expect(fn()).toBe(want);
  });

  it("in Persian digits", () => {
    expect(clockDuration(65)).toBe("۰:۰۱:۰۵");
    expect(minutesInWords(75)).toBe("۱ ساعت و ۱۵ دقیقه");
    expect(hoursInWords(6120)).toBe("۱٫۷ ساعت");
    expect(sizeText(1.5 * 1048576)).toBe("۱٫۵ MB");
    expect(sizeText(2048)).toBe("۲ KB");
  });
});

// One decimal separator, "٫", in either digits: the dot reads as a Persian zero.
describe("decimal", () => {
  it.each([
    [{}, 1.7, "۱٫۷"],
    [{}, -0.25, "-۰٫۲۵"],
    [{}, 12, "۱۲"],
    [{ persian_digits: false }, 1.7, "1٫7"],
    [{ persian_digits: false }, "2.50", "2٫50"],
    [{}, null, ""],
  ])("with %j, %s is %s", (general, value, want) => {
    setFormatSettings(general);
    expect(decimal(value)).toBe(want);
  });
});

describe("what the boxes keep", () => {
  it.each([
    ["", false, 0],
    ["  ", false, 0],
    ["-۲۵۰٬۰۰۰", false, 250000],
    ["-۲۵۰٬۰۰۰", true, -250000],
    ["12.6", false, 13],
    ["هیچ", false, 0],
  ])("money %j (negatives %s) is %s", (text, neg, want) => {
    expect(typedMoney(text, neg)).toBe(want);
  });
  it.each([
    ["۲٫۵", 2.5],
    ["1.5 ساعت", 1.5],
    ["", 0],
    ["--", 0],
  ])("number %j is %s", (text, want) => {
    expect(typedNumber(text)).toBe(want);
  });
  it("phone", () => {
    expect(typedPhone("+۹۸ ۹۱۲-۱۲۳-۴۵۶۷ extra 12345")).toBe("+98912123456712");
    expect(typedPhone("۰۹۱۲۱۲۳۴۵۶۷")).toBe("09121234567");
  });
});

// Every page writes its numbers and instants through this module and
// calendar.ts: a page with a formatter of its own wrote «٬» for "," and
// "۱۴۰۵/۹/۲۷, ۲:۲۴" for "۱۴۰۵/۰۹/۲۷ ۰۲:۲۴", and ignored the digit setting.
describe("one formatter for the whole client", () => {
  const src = fileURLToPath(new URL("..", import.meta.url));
  const kOwn = new Set(["lib/format.ts", "lib/calendar.ts"]);
  const files = (dir: string): string[] =>
    readdirSync(dir, { withFileTypes: true }).flatMap((d) =>
      d.isDirectory() ? files(join(dir, d.name)) : /\.tsx?$/.test(d.name) ? [join(dir, d.name)] : [],
    );
  it("no module but these two formats a number or an instant by the locale", () => {
    const found = files(src)
      .map((f) => relative(src, f).split(sep).join("/"))
      .filter((f) => !f.endsWith(".test.ts") && !kOwn.has(f))
      .filter((f) =>
        /Intl\.(NumberFormat|DateTimeFormat)|toLocale(String|DateString|TimeString)\(/.test(
          readFileSync(join(src, f), "utf8"),
        ),
      );
    expect(found).toEqual([]);
  });
});
