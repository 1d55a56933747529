// Numbers and amounts as the shop reads them: Persian digits when the general
// settings ask for them, thousands separators and the currency word.

export interface FormatSettings {
  persianDigits: boolean;
  currency: string;
}

const settings: FormatSettings = { persianDigits: true, currency: "تومان" };
let stamp = 0;

// Set from the general settings at every bootstrap.
export function setFormatSettings(general: { persian_digits?: boolean; currency?: string }): void {
  const persianDigits = general.persian_digits !== false;
  const currency = general.currency || "تومان";
  if (persianDigits !== settings.persianDigits || currency !== settings.currency) stamp++;
  settings.persianDigits = persianDigits;
  settings.currency = currency;
}

export function formatSettings(): Readonly<FormatSettings> {
  return settings;
}

// Changes whenever the formats do: every number on screen is drawn through
// them, so a component draws again for a new stamp whatever its slice.
export function formatStamp(): number {
  return stamp;
}

const persian = "۰۱۲۳۴۵۶۷۸۹";

// What stands between two facts on one line ("۶ فاکتور، ۴ بازی"): the
// Persian comma, which no reader takes for a digit, as the middle dot was
// taken for a Persian zero between two numbers.
export const kSep = "، ";

export function digits(value: unknown): string {
  if (value === null || value === undefined) return "";
  const text = String(value);
  return settings.persianDigits ? text.replace(/[0-9]/g, (d) => persian[Number(d)]) : text;
}

// The one decimal separator of the house, "٫", whatever the digits: "۱٫۵
// ساعت", never "۱.۵", which reads as a Persian zero between two numbers.
export const kDecimalPoint = "٫";

// A number that may have a fraction, as the shop reads it: its point written
// "٫", its digits through digits().
export function decimal(value: unknown): string {
  if (value === null || value === undefined) return "";
  return digits(String(value).replace(".", kDecimalPoint));
}

// A stored text in the form it is matched by: without U+200C, since an
// earlier version stored its texts without the non-joiner today's spelling
// puts between a word's parts ("هزینههای" then, "هزینه‌های" now).
export function matchForm(text: string): string {
  return text.replace(/\u200c/g, "");
}

export function toAsciiDigits(text: string): string {
  return text
    .replace(/[۰-۹]/g, (d) => String(d.charCodeAt(0) - 0x06f0))
    .replace(/[٠-٩]/g, (d) => String(d.charCodeAt(0) - 0x0660));
}

// A typed amount: Persian or Arabic digits, thousands separators of either
// script, and the Arabic decimal separator "٫" read as ".".
export function parseAmount(value: unknown): number {
  if (typeof value === "number") return value;
  if (value === null || value === undefined) return 0;
  const cleaned = toAsciiDigits(String(value))
    .replace(/٫/g, ".")
    .replace(/[,٬،\s]/g, "")
    .replace(/[^0-9.-]/g, "");
  const n = Number(cleaned);
  return cleaned === "" || !Number.isFinite(n) ? 0 : n;
}

export function group(n: number): string {
  const whole = Math.round(Math.abs(n));
  const text = whole.toLocaleString("en-US", { useGrouping: true, maximumFractionDigits: 0 });
  return (n < 0 && whole !== 0 ? "-" : "") + text;
}

export function number(value: unknown): string {
  const n = typeof value === "number" ? value : Number(value);
  return digits(group(value === null || Number.isNaN(n) ? 0 : n));
}

export function money(value: unknown, withWord = true): string {
  return withWord ? `${number(value)} ${settings.currency}` : number(value);
}

export function twoDigits(n: number): string {
  return String(n).padStart(2, "0");
}

// Whole seconds (at least 0) as "h:mm:ss", or "h:mm" without the seconds.
export function clockDuration(seconds: number, withSeconds = true): string {
  const s = Math.max(0, Math.floor(Number.isFinite(seconds) ? seconds : 0));
  const h = Math.floor(s / 3600);
  const m = Math.floor((s % 3600) / 60);
  const text = withSeconds ? `${h}:${twoDigits(m)}:${twoDigits(s % 60)}` : `${h}:${twoDigits(m)}`;
  return digits(text);
}

export function minutesInWords(minutes: number): string {
  const total = Math.round(minutes);
  const h = Math.floor(total / 60);
  const m = total % 60;
  if (h && m) return `${digits(h)} ساعت و ${digits(m)} دقیقه`;
  if (h) return `${digits(h)} ساعت`;
  return `${digits(m)} دقیقه`;
}

export function hoursInWords(seconds: number): string {
  const hours = seconds / 3600;
  const shown = hours >= 10 ? Math.round(hours) : Math.round(hours * 10) / 10;
  return `${decimal(shown)} ساعت`;
}

export function percent(value: number): string {
  return `${digits(Math.round(value))}٪`;
}

export function sizeText(bytes: number): string {
  if (bytes >= 1048576) return `${decimal((bytes / 1048576).toFixed(1))} MB`;
  if (bytes >= 1024) return `${digits(Math.round(bytes / 1024))} KB`;
  return `${digits(bytes)} B`;
}

// What the money box keeps of a typed text: blank is 0, else the amount
// rounded to a whole number, and made positive unless negatives are allowed.
export function typedMoney(text: string, allowNegative = false): number {
  if (text.trim() === "") return 0;
  const n = Math.round(parseAmount(text));
  return allowNegative ? n : Math.abs(n);
}

// The number box keeps digits, "." and "-" after turning the digits to ASCII;
// empty is 0.
export function typedNumber(text: string): number {
  const kept = toAsciiDigits(text)
    .replace(/٫/g, ".")
    .replace(/[^0-9.-]/g, "");
  const n = Number(kept);
  return kept === "" || !Number.isFinite(n) ? 0 : n;
}

// The phone box keeps digits and "+", at most 15 characters.
export function typedPhone(text: string): string {
  return toAsciiDigits(text)
    .replace(/[^0-9+]/g, "")
    .slice(0, 15);
}
