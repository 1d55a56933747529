// The books' rules apart from their screens: the labels of statuses and
// ledger reasons, the bills page's figures, the customers list's crown and
// sorts, the debts page's search and bars, and what each money dialog lets
// through before anything is sent.
import { toAsciiDigits } from "../lib/format";
import type { Customer, CustomerLite, ListedBill, PaymentMethod } from "../lib/records";

// The name a customer is shown by.
export function shownName(c: Pick<CustomerLite, "name"> | null | undefined): string {
  return String(c?.name ?? "").trim() || "بی‌نام";
}

// The avatar's letter; empty for the drawing of a person.
export function avatarLetter(c: Pick<CustomerLite, "name"> | null | undefined): string {
  return Array.from(String(c?.name ?? "").trim())[0] ?? "";
}

export const kBillStatus: Record<string, { label: string; tone: string }> = {
  paid: { label: "پرداخت‌شده", tone: "ok" },
  credit: { label: "نسیه", tone: "warn" },
  open: { label: "باز (پرداخت‌نشده)", tone: "danger" },
  void: { label: "باطل‌شده", tone: "void" },
};

export function billStatus(status: string): { label: string; tone: string } {
  return kBillStatus[status] ?? { label: status || "—", tone: "muted" };
}

const kReasons: Record<string, string> = {
  bill: "فاکتور",
  wallet_charge: "شارژ کیف پول",
  wallet_withdraw: "برداشت از کیف پول",
  debt_settle: "تسویه بدهی",
  void: "ابطال فاکتور",
  wallet_bonus: "هدیه شارژ",
  bonus: "هدیه شارژ",
};

export function reasonLabel(refType: string): string {
  return kReasons[refType] ?? (refType || "—");
}

// Whether a ledger move is good for the customer: money into the wallet, or
// a debt made smaller.
export function favoursCustomer(account: string, amount: number): boolean {
  return account === "wallet" ? amount > 0 : amount < 0;
}

// Bills

export const kStatusFilters = [
  { value: "", label: "همه" },
  { value: "paid", label: "پرداخت‌شده" },
  { value: "credit", label: "نسیه" },
  { value: "open", label: "باز" },
  { value: "void", label: "باطل" },
];

export type BillFigureRow = Pick<ListedBill, "status" | "total" | "paid" | "credit" | "due">;

export interface BillFigures {
  count: number;
  openCount: number;
  sales: number;
  // The sums over the loaded bills that are not void.
  total: number;
  paid: number;
  credit: number;
  due: number;
  // Bills that are not void among the loaded ones.
  valid: number;
}

// The server's sum stands while some bills are not loaded yet; once all are,
// or when only void bills are asked for, the loaded rows decide (void bills
// count nothing).
export function billFigures(
  loaded: BillFigureRow[],
  totalCount: number | undefined,
  sumTotal: number | undefined,
  status: string,
): BillFigures {
  const live = loaded.filter((b) => b.status !== "void");
  const sum = (key: "total" | "paid" | "credit" | "due") => live.reduce((s, b) => s + Number(b[key] ?? 0), 0);
  const count = typeof totalCount === "number" ? totalCount : loaded.length;
  const allLoaded = loaded.length >= count;
  return {
    count,
    openCount: loaded.filter((b) => b.status === "open").length,
    sales: allLoaded || status === "void" ? sum("total") : Number(sumTotal ?? 0),
    total: sum("total"),
    paid: sum("paid"),
    credit: sum("credit"),
    due: sum("due"),
    valid: live.length,
  };
}

export function billKind(b: Pick<ListedBill, "type" | "station_name">): string {
  return b.type === "session" ? b.station_name || "ایستگاه" : "بوفه (مستقیم)";
}

// Customers

export type CustomerSort = "recent" | "visits" | "spent" | "debt" | "wallet" | "name";

export const kSorts: { value: CustomerSort; label: string }[] = [
  { value: "recent", label: "اخیر" },
  { value: "visits", label: "بیشترین مراجعه" },
  { value: "spent", label: "بیشترین خرید" },
  { value: "debt", label: "بدهکار" },
  { value: "wallet", label: "کیف پول" },
  { value: "name", label: "نام" },
];

// The server orders; the debt and wallet sorts show only those they are
// about, whatever else the answer holds.
export function shownCustomers<T extends Pick<Customer, "debt" | "wallet">>(items: T[], sort: CustomerSort): T[] {
  if (sort === "debt") return items.filter((c) => Number(c.debt) > 0);
  if (sort === "wallet") return items.filter((c) => Number(c.wallet) > 0);
  return items;
}

// The visit count that wears the crown: the highest, when above 2.
export function crownVisits(items: Pick<Customer, "visits">[]): number | null {
  const top = items.reduce((m, c) => Math.max(m, Number(c.visits) || 0), 0);
  return top > 2 ? top : null;
}

export function visitTone(visits: number): string {
  return visits >= 10 ? "lime" : visits >= 3 ? "cyan" : "";
}

export interface CustomerFigures {
  count: number;
  wallets: number;
  debts: number;
  debtors: number;
}

export function customerFigures(items: Pick<Customer, "wallet" | "debt">[]): CustomerFigures {
  return {
    count: items.length,
    wallets: items.reduce((s, c) => s + Number(c.wallet || 0), 0),
    debts: items.reduce((s, c) => s + Number(c.debt || 0), 0),
    debtors: items.filter((c) => Number(c.debt) > 0).length,
  };
}

// The editor's discount as it is sent: kept within 0 to 100; what is not a
// number is 0.
export function discountOf(value: number): number {
  return Number.isFinite(value) ? Math.min(100, Math.max(0, value)) : 0;
}

// Deleting is asked for only once nothing is held or owed.
export function canDelete(c: Pick<CustomerLite, "wallet" | "debt">): boolean {
  return Number(c.wallet) === 0 && Number(c.debt) === 0;
}

// Debts

// The debts page's search: trimmed, lower-cased, its digits ASCII; a row
// matches on its lower-cased name or on its phone.
export function matchesDebtor(c: Pick<CustomerLite, "name" | "phone">, text: string): boolean {
  const q = toAsciiDigits(text.trim()).toLowerCase();
  if (!q) return true;
  return (
    String(c.name ?? "")
      .toLowerCase()
      .includes(q) || String(c.phone ?? "").includes(q)
  );
}

// A debt's bar, as a percent of the largest: at least 4 so that a small
// debt still shows one.
export function barPercent(debt: number, largest: number): number {
  if (!(largest > 0)) return 4;
  return Math.max(4, Math.min(100, (debt / largest) * 100));
}

// The money dialogs

export interface MethodChoice {
  id: string;
  name: string;
  // The wallet's balance, shown as a small line.
  balance?: number;
}

// The enabled methods; the settlement adds the wallet when the settings allow
// paying from it and the customer has money in it.
export function methodChoices(
  methods: Pick<PaymentMethod, "id" | "name">[],
  wallet?: { allowed: boolean; balance: number },
): MethodChoice[] {
  const out: MethodChoice[] = methods.map((m) => ({ id: m.id, name: m.name }));
  if (wallet && wallet.allowed && wallet.balance > 0)
    out.push({ id: "wallet", name: "کیف پول", balance: wallet.balance });
  return out;
}

export function preselectedMethod(choices: MethodChoice[], defaultMethod: string | undefined): string {
  if (defaultMethod && choices.some((c) => c.id === defaultMethod)) return defaultMethod;
  return choices[0]?.id ?? "cash";
}

export function canCharge(amount: number, method: string): boolean {
  return amount > 0 && method !== "";
}

export function payoutHint(amount: number, balance: number): string {
  return amount > balance ? "بیشتر از موجودی کیف پول است" : "";
}

export function canPayout(amount: number, balance: number, method: string): boolean {
  return amount > 0 && amount <= balance && method !== "";
}

export interface SettleCheck {
  amount: number;
  debt: number;
  method: string;
  wallet: number;
}

export function settleHint(s: SettleCheck): string {
  if (s.amount > s.debt) return "بیشتر از بدهی مشتری است";
  if (s.method === "wallet" && s.amount > s.wallet) return "موجودی کیف پول کافی نیست";
  return "";
}

export function canSettle(s: SettleCheck): boolean {
  return s.amount > 0 && s.amount <= s.debt && !(s.method === "wallet" && s.amount > s.wallet) && s.method !== "";
}

// The "half" pill, offered from a debt of 2,000 up.
export function halfOfDebt(debt: number): number | null {
  return debt >= 2000 ? Math.round(debt / 2) : null;
}

export function settledText(amount: number, debt: number): string {
  return amount >= debt ? "بدهی کامل تسویه شد ✅" : "بخشی از بدهی پرداخت شد";
}
