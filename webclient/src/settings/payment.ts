// The payment tab's list of methods: the new method, the moves, and the
// check that runs before the group is saved.
import type { PaymentMethod, Settings } from "../lib/records";

export const kCashID = "cash";

export const kMethodTypes = [
  { value: "cash", label: "نقدی (صندوق)" },
  { value: "card", label: "کارت‌خوان" },
  { value: "transfer", label: "کارت به کارت / انتقال" },
];

export function newMethod(now: number): PaymentMethod {
  return { id: "m_" + now.toString(36), name: "روش جدید", type: "card", enabled: true };
}

// Two methods added in the same millisecond would share an id: the later
// one waits for a free one by counting on.
export function freshMethod(methods: PaymentMethod[], now: number): PaymentMethod {
  let t = now;
  while (methods.some((m) => m.id === "m_" + t.toString(36))) t++;
  return newMethod(t);
}

export function moved<T>(list: T[], index: number, by: -1 | 1): T[] {
  const to = index + by;
  if (index < 0 || index >= list.length || to < 0 || to >= list.length) return list;
  const out = list.slice();
  [out[index], out[to]] = [out[to], out[index]];
  return out;
}

// The method payments start with: the default while it is enabled, else the
// first enabled one (what a save stores), else cash.
export function effectiveDefault(payment: Pick<Settings["payment"], "methods" | "default_method">): string {
  const enabled = (Array.isArray(payment.methods) ? payment.methods : []).filter((m) => m.enabled === true);
  return enabled.some((m) => m.id === payment.default_method) ? payment.default_method : (enabled[0]?.id ?? kCashID);
}

export type PaymentCheck = { error: string } | { payment: Settings["payment"] };

// A default that is no enabled method becomes the first enabled one without
// a word; the rest refuse the save.
export function checkPayment(payment: Settings["payment"]): PaymentCheck {
  const methods = Array.isArray(payment.methods) ? payment.methods : [];
  const enabled = methods.filter((m) => m.enabled === true);
  if (enabled.length === 0) return { error: "حداقل یک روش پرداخت باید فعال باشد" };
  if (methods.some((m) => String(m.name ?? "").trim() === "")) return { error: "نام همه روش‌های پرداخت را وارد کنید" };
  const chosen = effectiveDefault(payment);
  return { payment: chosen === payment.default_method ? payment : { ...payment, default_method: chosen } };
}
