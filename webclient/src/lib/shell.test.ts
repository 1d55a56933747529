import { describe, expect, it } from "vitest";

import { gateOf, kUpdateUnknown } from "./gates";
import { addDigit, digitsOnly, keyDigit } from "./pin";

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
