// The tournament pages' words and request ids: the labels of formats,
// states, stages, result kinds, money kinds and entry statuses, and the rules
// a new tournament starts from. Numbers and instants are written as on every
// other page (lib/format.ts, lib/calendar.ts).
import type { CupRules } from "../lib/records";

export const kFormats: Record<string, string> = {
  knockout: "تک‌حذفی",
  league: "لیگ دوره‌ای",
  groups: "گروهی + حذفی",
  double: "دوحذفی",
};
export const kFormatOrder = ["knockout", "league", "groups", "double"] as const;

// Tournaments and matches share one table.
export const kStates: Record<string, string> = {
  draft: "پیش‌نویس",
  registration: "ثبت‌نام",
  ready: "آماده",
  running: "در حال برگزاری",
  finished: "پایان یافته",
  closed: "بسته شده",
  cancelled: "لغو شده",
  waiting: "در انتظار حریف",
  paused: "متوقف",
  submitted: "در انتظار تأیید",
  confirmed: "نهایی",
  bye: "استراحت",
  void: "باطل",
  skipped: "نیازی نیست",
};

export const kStages: Record<string, string> = {
  league: "لیگ",
  knockout: "حذفی",
  upper: "جدول برندگان",
  lower: "جدول بازندگان",
  final: "فینال",
  reset: "فینال مجدد",
  third: "رده‌بندی",
};

export const kResultKinds: Record<string, string> = {
  normal: "نتیجهٔ بازی",
  forfeit: "برد فنی",
  both_absent: "عدم حضور هر دو طرف",
};

export const kMoneyKinds: Record<string, string> = { entry: "ورودی", refund: "استرداد", prize: "جایزه" };
export const kMoneyDialogs: Record<string, string> = {
  entry: "دریافت ورودی",
  refund: "استرداد ورودی",
  prize: "پرداخت جایزه",
};

export const kEntryStatuses: Record<string, string> = { confirmed: "ثبت‌نام شده", withdrawn: "انصراف" };

// An unknown word shows itself.
export const label = (table: Record<string, string>, key: string): string => table[key] ?? key;

export const kDefaultRules: CupRules = {
  format: "groups",
  capacity: 16,
  team_size: 1,
  groups: 4,
  qualify: 2,
  best_extra: 0,
  return_leg: false,
  final_single: true,
  third_place: true,
  win_points: 3,
  draw_points: 1,
  tie_break: "overall",
  minutes: 20,
  rest_minutes: 10,
  late_minutes: 10,
  fee: 0,
  station_cost: "included",
  team_policy: "free",
  withdrawal: "void",
  notes: "",
};

export interface Template {
  label: string;
  format: string;
  capacity: number;
  groups?: number;
}
export const kTemplates: Template[] = [
  { label: "جام سریع ۸نفره", format: "knockout", capacity: 8 },
  { label: "۴ گروه چهارنفره", format: "groups", capacity: 16, groups: 4 },
  { label: "۸ گروه چهارنفره", format: "groups", capacity: 32, groups: 8 },
  { label: "لیگ هفتگی ۸نفره", format: "league", capacity: 8 },
  { label: "دوحذفی ۸نفره", format: "double", capacity: 8 },
  { label: "دوحذفی ۱۶نفره", format: "double", capacity: 16 },
];

export function applyTemplate(rules: CupRules, t: Template): CupRules {
  return { ...rules, format: t.format, capacity: t.capacity, groups: t.groups ?? 4, qualify: 2, return_leg: false };
}

// A random UUID where the browser offers one (secure contexts only); else, on
// a phone reaching the shop over plain http, 20 random bytes in hexadecimal.
// Both fit the server's request-id pattern. The source is read from
// globalThis when called, not named as a bare global, so code that runs where
// Web Crypto is not a global (Node 18) fails only if it actually asks for an id.
export function requestID(
  source: Pick<Crypto, "getRandomValues"> & { randomUUID?: () => string } = globalThis.crypto,
): string {
  if (typeof source.randomUUID === "function") {
    try {
      return source.randomUUID();
    } catch {
      // not offered here after all
    }
  }
  return hexID(source);
}

export function hexID(source: Pick<Crypto, "getRandomValues"> = globalThis.crypto, bytes = 20): string {
  const b = source.getRandomValues(new Uint8Array(bytes));
  return Array.from(b, (x) => x.toString(16).padStart(2, "0")).join("");
}
