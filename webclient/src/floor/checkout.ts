// The checkout's arithmetic and its checks, apart from the dialog: the
// discount sent, the amount to pay, what the split amounts leave, the change,
// and the refusals made before anything is sent, in the order they apply.
import type { Bill, CustomerLite, PaymentMethod, Quote } from "../lib/records";

export type Mode = "session" | "direct" | "bill";
export type DiscountKind = "amount" | "percent";

export function discountBase(
  quote: Partial<Pick<Quote, "game_amount" | "buffet_amount" | "service_amount" | "customer_discount">> | null,
): number {
  if (!quote) return 0;
  return Math.max(
    0,
    Number(quote.game_amount ?? 0) +
      Number(quote.buffet_amount ?? 0) +
      Number(quote.service_amount ?? 0) -
      Number(quote.customer_discount ?? 0),
  );
}

export function manualDiscount(mode: Mode, kind: DiscountKind, value: number, base: number): number {
  if (mode === "bill") return 0;
  const v = Number.isFinite(value) ? value : 0;
  if (kind === "percent") return Math.round((base * Math.min(100, Math.max(0, v))) / 100);
  const positive = Math.max(0, v);
  return base > 0 ? Math.min(positive, base) : positive;
}

export function amountToPay(mode: Mode, quote: Pick<Quote, "total"> | null, bill: Pick<Bill, "due"> | null): number {
  return mode === "bill" ? Number(bill?.due ?? 0) : Number(quote?.total ?? 0);
}

// What the quote was asked for: a quote made for other inputs is stale.
export function quoteKey(discount: number, customerID: number | null | undefined): string {
  return `${discount}|${customerID ?? ""}`;
}

export function isStale(mode: Mode, madeFor: string | null, current: string): boolean {
  return mode !== "bill" && madeFor !== current;
}

export function paidSum(amounts: Record<string, number>): number {
  return Object.values(amounts).reduce((s, a) => s + (a > 0 ? a : 0), 0);
}

export function remainingOf(amount: number, amounts: Record<string, number>, credit: number): number {
  return amount - paidSum(amounts) - credit;
}

// "باقی‌مانده" of one row: the amount less the other rows and the credit, not
// below 0; the wallet's row is capped at its balance.
export function fillRemaining(
  amount: number,
  amounts: Record<string, number>,
  credit: number,
  methodID: string,
  walletBalance: number,
): number {
  const others = paidSum({ ...amounts, [methodID]: 0 });
  const left = Math.max(0, amount - others - credit);
  return methodID === "wallet" ? Math.min(left, Math.max(0, walletBalance)) : left;
}

export function fillCredit(amount: number, amounts: Record<string, number>): number {
  return Math.max(0, amount - paidSum(amounts));
}

// The cash that the change is counted against: in split style the amounts on
// cash methods, in quick style the whole amount.
export function cashCounted(
  split: boolean,
  amount: number,
  amounts: Record<string, number>,
  methods: PaymentMethod[],
): number {
  if (!split) return amount;
  return methods.filter((m) => m.type === "cash").reduce((s, m) => s + Math.max(0, amounts[m.id] ?? 0), 0);
}

export function changeText(
  received: number | null,
  counted: number,
): { kind: "change" | "short"; value: number } | null {
  if (received === null || received <= 0) return null;
  const diff = received - counted;
  return diff >= 0 ? { kind: "change", value: diff } : { kind: "short", value: -diff };
}

// A payment as a settling request sends it; the wallet is the method "wallet".
export interface PayIn {
  method_id: string;
  amount: number;
}

export interface SettleInput {
  amount: number;
  payments: PayIn[];
  credit: number;
  customer: Pick<CustomerLite, "wallet"> | null;
  allowUnpaid: boolean;
}

export type Refusal = {
  code: "credit-customer" | "wallet" | "over" | "under";
  message: string;
  type: "warn" | "error";
};

export const kRefusals = {
  creditCustomer: "برای ثبت نسیه ابتدا مشتری را انتخاب کنید",
  wallet: "موجودی کیف پول مشتری کافی نیست",
  over: "مبلغ پرداختی بیشتر از مبلغ فاکتور است",
  under: "مبلغ پرداختی کمتر از مبلغ فاکتور است",
};

export function settleRefusal(s: SettleInput): Refusal | null {
  if (s.credit > 0 && !s.customer) return { code: "credit-customer", message: kRefusals.creditCustomer, type: "warn" };
  const wallet = s.payments.filter((p) => p.method_id === "wallet").reduce((sum, p) => sum + p.amount, 0);
  if (wallet > 0 && (!s.customer || wallet > Number(s.customer.wallet ?? 0)))
    return { code: "wallet", message: kRefusals.wallet, type: "error" };
  const given = s.payments.reduce((sum, p) => sum + p.amount, 0) + s.credit;
  if (given > s.amount) return { code: "over", message: kRefusals.over, type: "error" };
  if (given < s.amount && !s.allowUnpaid) return { code: "under", message: kRefusals.under, type: "error" };
  return null;
}

// The split amounts as the request's payments: only those above 0.
export function paymentsOf(amounts: Record<string, number>): PayIn[] {
  return Object.entries(amounts)
    .filter(([, a]) => a > 0)
    .map(([method_id, amount]) => ({ method_id, amount }));
}

export function settledToast(status: string): string {
  if (status === "open") return "فاکتور ثبت شد (مانده پرداخت‌نشده)";
  if (status === "credit") return "فاکتور به‌صورت نسیه ثبت شد";
  return "پرداخت با موفقیت ثبت شد";
}

export const kBillStatus: Record<string, { label: string; tone: string }> = {
  paid: { label: "تسویه کامل", tone: "ok" },
  credit: { label: "ثبت به‌صورت نسیه", tone: "warn" },
  open: { label: "پرداخت‌نشده (باز)", tone: "danger" },
  void: { label: "باطل", tone: "muted" },
};
