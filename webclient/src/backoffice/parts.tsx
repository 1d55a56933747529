// What the cash-day, today and reports pages share: the figure card, the
// summary's three blocks, the table of money by payment method, the note
// that tells sales from receipts, and the two rings.
import type { ComponentChildren } from "preact";

import { digits, formatSettings, hoursInWords, kSep, money, number } from "../lib/format";
import type { Summary } from "../lib/records";
import { finite } from "./chart-math";
import { kColors, RingChart } from "./charts";
import { methodNet, moneyIn, shownMethods } from "./figures";

export function Figure(props: {
  label: string;
  value: ComponentChildren;
  sub?: ComponentChildren;
  tone?: string;
  big?: boolean;
  onClick?(): void;
  testid?: string;
}) {
  const cls = `figure${props.big ? " big" : ""}`;
  const body = (
    <>
      <span class="figure-label">{props.label}</span>
      <span class={`figure-value ${props.tone ?? ""}`} data-figure={props.testid}>
        {props.value}
      </span>
      {props.sub !== undefined && <span class="figure-sub">{props.sub}</span>}
    </>
  );
  return props.onClick ? (
    <button type="button" class={cls} onClick={props.onClick}>
      {body}
    </button>
  ) : (
    <div class={cls}>{body}</div>
  );
}

const n = (v: unknown) => finite(v);

function Row(props: { k: string; v: ComponentChildren; tone?: string; total?: boolean }) {
  return (
    <div class={props.total ? "kv total" : "kv"}>
      <span class={props.total ? "" : "muted"}>{props.k}</span>
      <span class={`num ${props.tone ?? ""}`}>{props.v}</span>
    </div>
  );
}

// Counted minus expected: over, short or even.
const kDiffWords = { pos: "اضافه صندوق", neg: "کسری صندوق", zero: "صندوق تراز است ✓" };
const diffKind = (diff: number) => (diff > 0 ? "pos" : diff < 0 ? "neg" : "zero");

// In words, as the close's question puts it.
export function diffText(diff: number): string {
  const kind = diffKind(diff);
  return kind === "zero" ? kDiffWords.zero : kDiffWords[kind] + ": " + money(Math.abs(diff));
}

// As the drawer's last line reads it.
export function DiffLine({ diff }: { diff: number }) {
  const kind = diffKind(diff);
  return (
    <div class={"diff-line " + kind} data-diff={diff}>
      <span>{kDiffWords[kind]}</span>
      {kind !== "zero" && <span>{money(Math.abs(diff))}</span>}
    </div>
  );
}

export function SalesBlock({ s }: { s: Partial<Summary> }) {
  return (
    <section class="panel bo-block">
      <h2>فروش</h2>
      <Row k="درآمد بازی (زمان دقیق)" v={money(s.game_exact)} />
      <Row k="گرد کردن و حداقل‌ها" v={money(s.rounding)} tone={n(s.rounding) < 0 ? "neg" : ""} />
      <Row k="بوفه" v={money(s.buffet_amount)} />
      <Row k="خدمات ویژه" v={money(s.service_amount)} />
      <Row k="تخفیف‌ها" v={money(s.discount)} tone={n(s.discount) !== 0 ? "neg" : ""} />
      <Row k="ورودی جام (دریافتی)" v={money(s.tournament_income)} />
      <Row k="جمع فروش" v={money(s.sales_total)} total />
      <div class="small-line">
        {[
          digits(n(s.bills_count)) + " فاکتور",
          digits(n(s.sessions_count)) + " بازی",
          digits(n(s.direct_count)) + " فروش مستقیم بوفه",
          hoursInWords(n(s.played_seconds)) + " بازی",
        ].join(kSep)}
        {n(s.void_count) > 0 && <span class="neg">{kSep + digits(n(s.void_count)) + " فاکتور باطل"}</span>}
      </div>
      <div class="small-line">
        {"بهای تمام‌شده بوفه: " + money(s.buffet_cost) + kSep + "سود بوفه: " + money(s.buffet_profit)}
      </div>
    </section>
  );
}

export function AccountsBlock({ s }: { s: Partial<Summary> }) {
  return (
    <section class="panel bo-block">
      <h2>حساب مشتریان</h2>
      <Row k="شارژ کیف پول (دریافتی)" v={money(s.wallet_charged)} />
      {n(s.wallet_bonus) > 0 && <Row k="هدیه شارژ" v={money(s.wallet_bonus)} />}
      <Row k="مصرف از کیف پول" v={money(s.wallet_used)} />
      <Row k="برداشت / عودت کیف پول" v={money(s.wallet_withdrawn)} />
      <Row k="نسیه جدید" v={money(s.credit_new)} tone="amber" />
      <Row k="وصول نسیه" v={money(s.debt_settled)} tone="pos" />
      <Row k="فاکتورهای باز (پرداخت‌نشده)" v={money(s.open_due)} tone={n(s.open_due) !== 0 ? "neg" : ""} />
    </section>
  );
}

export function CashBlock({ s, counted }: { s: Partial<Summary>; counted: number | null }) {
  return (
    <section class="panel bo-block">
      <h2>صندوق نقدی</h2>
      <Row k="موجودی اول روز" v={money(s.opening_cash)} />
      <Row k="+ ورودی نقدی" v={money(s.cash_in)} tone="pos" />
      <Row k="− خروجی نقدی (هزینه / عودت)" v={money(s.cash_out)} tone="neg" />
      <Row k="موجودی مورد انتظار صندوق" v={money(s.expected_cash)} total />
      {counted !== null && <DiffLine diff={counted - n(s.expected_cash)} />}
    </section>
  );
}

export function MethodTable({ s, compact }: { s: Partial<Summary>; compact?: boolean }) {
  const methods = shownMethods(s.methods);
  if (!methods.length) return <p class="muted">روش پرداختی ثبت نشده</p>;
  const sum = (f: (m: (typeof methods)[number]) => number) => methods.reduce((t, m) => t + f(m), 0);
  const cols: { label: string; value: (m: (typeof methods)[number]) => number; bold?: boolean; full?: boolean }[] = [
    { label: "فاکتورها", value: (m) => n(m.bill) },
    { label: "ورودی جام", value: (m) => n(m.tournament) },
    { label: "شارژ کیف پول", value: (m) => n(m.wallet_charge), full: true },
    { label: "وصول نسیه", value: (m) => n(m.debt_settle), full: true },
    { label: "جمع ورودی", value: moneyIn, bold: true },
    { label: "برداشت کیف پول", value: (m) => n(m.wallet_withdraw), full: true },
    { label: "هزینه‌ها", value: (m) => n(m.expenses) },
    { label: "خالص", value: methodNet, bold: true },
  ];
  const shown = cols.filter((c) => !compact || !c.full);
  return (
    <div class="table-wrap" tabIndex={0}>
      <table class="bo-table method-table card-table">
        <thead>
          <tr>
            <th>روش پرداخت</th>
            {shown.map((c) => (
              <th key={c.label} class="num">
                {c.label}
              </th>
            ))}
          </tr>
        </thead>
        <tbody>
          {methods.map((m) => (
            <tr key={m.id} data-method={m.id}>
              <td class="row-name">{m.name || m.id}</td>
              {shown.map((c) => (
                <td key={c.label} class="num" data-label={c.label}>
                  {c.bold ? <b>{number(c.value(m))}</b> : number(c.value(m))}
                </td>
              ))}
            </tr>
          ))}
        </tbody>
        <tfoot>
          <tr>
            <td class="row-name">{"جمع (" + formatSettings().currency + ")"}</td>
            {shown.map((c) => (
              <td key={c.label} class="num" data-label={c.label}>
                {number(sum(c.value))}
              </td>
            ))}
          </tr>
        </tfoot>
      </table>
    </div>
  );
}

export function SummaryView({ s, counted }: { s: Partial<Summary>; counted: number | null }) {
  return (
    <>
      <div class="bo-blocks">
        <SalesBlock s={s} />
        <AccountsBlock s={s} />
        <CashBlock s={s} counted={counted} />
      </div>
      <section class="panel">
        <div class="panel-head">
          <h2>{"دریافتی به تفکیک روش — جمع " + money(s.received_total) + kSep + "هزینه‌ها " + money(s.expenses)}</h2>
        </div>
        <MethodTable s={s} />
      </section>
    </>
  );
}

export function ExplainNote() {
  return (
    <p class="explain">
      <b>فروش</b>
      {" یعنی جمع فاکتورهای صادرشده (بازی + بوفه + خدمات − تخفیف ± گرد کردن)."} <b>دریافتی</b>
      {" یعنی پولی که واقعاً به صندوق یا حساب آمده (پرداخت فاکتورها + شارژ کیف پول + وصول نسیه)."} مبلغی که از کیف پول
      مشتری کم شده یا نسیه شده جزو فروش هست، ولی دریافتیِ امروز نیست.
    </p>
  );
}

const kMethodColors = [kColors.lime, kColors.accent2, kColors.accent, kColors.amber, kColors.purple, kColors.green];

export function IncomeRing(props: { s: Partial<Summary>; title: string }) {
  const s = props.s;
  const items = [
    { label: "درآمد ایستگاه‌ها (بازی)", value: n(s.game_exact), color: kColors.accent },
    { label: "بوفه", value: n(s.buffet_amount), color: kColors.accent2 },
    { label: "خدمات ویژه", value: n(s.service_amount), color: kColors.amber },
    { label: "گرد کردن", value: n(s.rounding), color: kColors.purple },
  ].filter((i) => i.value > 0);
  return (
    <section class="panel">
      <div class="panel-head">
        <h2>{props.title}</h2>
      </div>
      <RingChart items={items} centerLabel="جمع فروش" centerValue={money(s.sales_total)} />
      {n(s.discount) > 0 && (
        <p class="small">
          {"تخفیف داده‌شده: "}
          <span class="neg">{money(s.discount)}</span>
        </p>
      )}
    </section>
  );
}

export function MethodRing(props: { s: Partial<Summary>; empty: string }) {
  const items = shownMethods(props.s.methods).map((m, i) => ({
    label: m.name || m.id,
    value: moneyIn(m),
    color: kMethodColors[i % kMethodColors.length],
  }));
  return (
    <section class="panel">
      <div class="panel-head">
        <h2>دریافتی به تفکیک روش</h2>
      </div>
      <RingChart
        items={items}
        centerLabel="جمع دریافتی"
        centerValue={money(props.s.received_total)}
        empty={props.empty}
      />
    </section>
  );
}
