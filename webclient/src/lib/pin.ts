// The PIN as the pad and the keyboard type it.
import { toAsciiDigits } from "./format";

export const kMaxPin = 8;

export function addDigit(pin: string, digit: string): string {
  return pin.length < kMaxPin && /^[0-9]$/.test(digit) ? pin + digit : pin;
}

// A key of the keyboard as a digit, Persian and Arabic-Indic ones included;
// "" for any other key.
export function keyDigit(key: string): string {
  const d = toAsciiDigits(key);
  return /^[0-9]$/.test(d) ? d : "";
}

// Digits only, converted, cut to max.
export function digitsOnly(text: string, max: number): string {
  return toAsciiDigits(text)
    .replace(/[^0-9]/g, "")
    .slice(0, max);
}

// The pad's keys, row by row as they stand left to right.
export const kPadRows = [
  ["1", "2", "3"],
  ["4", "5", "6"],
  ["7", "8", "9"],
  ["clear", "0", "back"],
];
