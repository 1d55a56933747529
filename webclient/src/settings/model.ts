// The settings as a tab edits them: the client's built-in defaults with the
// stored groups laid over them key by key, deep-copied, and the limits that
// typed numbers are held to.
import type { Settings } from "../lib/records";

export type Group = keyof Settings;

// Equal to the server's defaults, but for the receipt's footer.
export const kDefaults: Settings = {
  general: {
    shop_name: "گیم‌نت نمونه",
    currency: "تومان",
    persian_digits: true,
    theme: "vyra",
    sound: true,
    animations: true,
    phone: "",
    address: "",
    receipt_footer: "ممنون از حضورتان 🎮",
    poll_seconds: 4,
  },
  billing: {
    free_minutes: 2,
    time_step: 0,
    time_mode: "up",
    min_minutes: 0,
    min_amount: 0,
    amount_step: 1000,
    amount_mode: "up",
    round_target: "game",
    customer_discount_on: "game",
  },
  payment: {
    mode: "quick",
    default_method: "cash",
    allow_credit: true,
    allow_wallet: true,
    allow_unpaid: true,
    require_customer: false,
    methods: [
      { id: "cash", name: "نقدی", type: "cash", enabled: true },
      { id: "pos1", name: "کارت‌خوان ۱", type: "card", enabled: true },
      { id: "pos2", name: "کارت‌خوان ۲", type: "card", enabled: false },
      { id: "pos3", name: "کارت‌خوان ۳", type: "card", enabled: false },
      { id: "c2c", name: "کارت به کارت", type: "transfer", enabled: true },
    ],
  },
  session: {
    quick_start: true,
    default_plan_index: 0,
    alert_before_minutes: 5,
    allow_edit_start: true,
    confirm_cancel: true,
  },
  buffet: { allow_negative_stock: true, low_stock_alert: 5 },
  security: { require_login: false },
  backup: { auto_on_start: true, auto_on_close_day: true, keep: 30, extra_dir: "" },
  print: { auto_print: false, paper: "80mm" },
};

export type Draft<G extends Group> = Pick<Settings, G>;

const copy = <T>(v: T): T => JSON.parse(JSON.stringify(v)) as T;

// A stored group that is not an object (absent, null, a stray value) counts
// as empty: the defaults stand alone.
export function draftOf<G extends Group>(
  groups: readonly G[],
  stored: Partial<Record<Group, unknown>> | null | undefined,
): Draft<G> {
  const out = {} as Record<Group, unknown>;
  for (const g of groups) {
    const own = stored?.[g];
    const over = own !== null && typeof own === "object" && !Array.isArray(own) ? own : {};
    out[g] = copy({ ...kDefaults[g], ...over });
  }
  return out as Draft<G>;
}

// Dirty while its text differs from the stored groups' as the tab reads them.
export function isDirty(draft: unknown, base: unknown): boolean {
  return JSON.stringify(draft) !== JSON.stringify(base);
}

// A typed number rounded and held to [lo, hi]; one that cannot be read is
// `unreadable`.
export function held(value: unknown, lo: number, hi = Infinity, unreadable = lo): number {
  const n = typeof value === "number" ? value : Number(value);
  if (!Number.isFinite(n)) return unreadable;
  return Math.min(hi, Math.max(lo, Math.round(n)));
}

export const pollSecondsOf = (v: unknown) => held(v, 2, 30, 2);
export const keepOf = (v: unknown) => held(v, 1, 365, 1);
export const atLeastZero = (v: unknown) => held(v, 0, Infinity, 0);

// The keys of each group whose value the draft changed from its base.
export function changedKeys<G extends Group>(groups: readonly G[], base: Draft<G>, draft: Draft<G>): Map<G, string[]> {
  const out = new Map<G, string[]>();
  for (const g of groups) {
    const from = base[g] as Record<string, unknown>;
    const to = draft[g] as Record<string, unknown>;
    const keys = [...new Set([...Object.keys(from), ...Object.keys(to)])].filter((k) => isDirty(from[k], to[k]));
    if (keys.length) out.set(g, keys);
  }
  return out;
}

// What a save sends: each group as the server holds it now with the keys
// this draft changed laid over it; `clashes` when one of those keys was
// changed elsewhere too since the draft's base was read.
export function laidOver<G extends Group>(
  groups: readonly G[],
  base: Draft<G>,
  draft: Draft<G>,
  now: Draft<G>,
): { body: Partial<Draft<G>>; clashes: boolean } {
  const body: Partial<Draft<G>> = {};
  let clashes = false;
  for (const [g, keys] of changedKeys(groups, base, draft)) {
    const group = { ...(now[g] as Record<string, unknown>) };
    for (const k of keys) {
      if (isDirty((now[g] as Record<string, unknown>)[k], (base[g] as Record<string, unknown>)[k])) clashes = true;
      const v = (draft[g] as Record<string, unknown>)[k];
      if (v === undefined) delete group[k];
      else group[k] = copy(v);
    }
    body[g] = group as Draft<G>[G];
  }
  return { body, clashes };
}
