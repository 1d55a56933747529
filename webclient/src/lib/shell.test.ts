import { describe, expect, it } from "vitest";

import { gateOf, kUpdateUnknown } from "./gates";
import { addDigit, digitsOnly, keyDigit } from "./pin";
import { parseRoute, routeHash } from "./route";

describe("parseRoute", () => {
  it.each([
    ["", true, "stations", ""],
    ["#/", true, "stations", ""],
    ["#/bills/7", true, "bills", "7"],
    ["#bills/7", true, "bills", "7"],
    ["#/customers/%D8%B9%D9%84%DB%8C", false, "customers", "علی"],
    ["#/customers/%E0%A4%A", false, "customers", "%E0%A4%A"],
    ["#/settings", true, "settings", ""],
    ["#/settings/users", false, "stations", ""],
    ["#/nowhere/3", true, "stations", ""],
  ])("%s (admin %s) is %s %s", (hash, admin, page, param) => {
    expect(parseRoute(hash, admin)).toEqual({ page, param });
  });

  it("writes what it reads", () => {
    expect(routeHash("customers", "علی/رضا")).toBe("#/customers/%D8%B9%D9%84%DB%8C%2F%D8%B1%D8%B6%D8%A7");
    expect(parseRoute(routeHash("customers", "علی/رضا"), false).param).toBe("علی/رضا");
    expect(routeHash("bills")).toBe("#/bills");
  });
});

describe("gateOf", () => {
  const boot = { workspace: {} };
  it.each([
    [{ updateInfo: null, boot, needLogin: false }, "splash"],
    [{ updateInfo: { checking: true }, boot, needLogin: false }, "splash"],
    [{ updateInfo: { required: true }, boot, needLogin: false }, "required-update"],
    [{ updateInfo: { required: true }, boot: null, needLogin: true }, "login"],
    [{ updateInfo: kUpdateUnknown, boot: null, needLogin: false }, "boot"],
    [{ updateInfo: {}, boot, needLogin: true }, "login"],
    [{ updateInfo: {}, boot: { workspace: { needs_choice: true, needs_setup: true } }, needLogin: false }, "welcome"],
    [{ updateInfo: {}, boot: { workspace: { needs_setup: true } }, needLogin: false }, "setup"],
    [{ updateInfo: {}, boot, needLogin: false }, "shell"],
  ])("%j shows %s", (input, want) => {
    expect(gateOf(input)).toBe(want);
  });
});

describe("the PIN", () => {
  it("takes eight digits at most, of any script", () => {
    let pin = "";
    for (const key of ["1", "۲", "٣", "x", "4", "5", "6", "7", "8", "9"]) pin = addDigit(pin, keyDigit(key));
    expect(pin).toBe("12345678");
    expect(keyDigit("Enter")).toBe("");
    expect(digitsOnly("۱۲-۳۴ ۵۶۷", 6)).toBe("123456");
  });
});
