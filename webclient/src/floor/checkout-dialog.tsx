// The checkout dialog for a play, a counter sale or an open bill: the priced
// bill, discount and customer, and the payments in quick or split style.
import { useEffect, useRef, useState } from "preact/hooks";
import { ArrowLeftRight, Banknote, CreditCard, Printer, Wallet } from "lucide-preact";

import { useApp } from "../app/context";
import { dateTime } from "../lib/calendar";
import { clockDuration, digits, formatSettings, minutesInWords, money, number, typedMoney } from "../lib/format";
import { play as sound } from "../lib/sound";
import type { Json, PaymentMethod } from "../lib/store";
import { Button, Callout, KeyValue, Modal, MoneyInput, NumberInput, Spinner, Tabs, TextInput } from "../ui/ui";
import {
  amountToPay, cashCounted, changeText, discountBase, fillCredit, fillRemaining, isStale, kBillStatus, manualDiscount,
  paymentsOf, quoteKey, remainingOf, settledToast, settleRefusal, type DiscountKind, type Mode,
} from "./checkout";
import { printReceipt } from "./print";
import { CustomerChip, CustomerPicker } from "./widgets";

export interface CheckoutProps {
  mode: Mode;
  sessionID?: number;
  stationName?: string;
  items?: Json[];
  customer?: Json | null;
  bill?: Json;
  // The settled bill, or null when closed without settling.
  onDone(bill: Json | null): void;
}

function methodIcon(type: string) {
  if (type === "cash") return <Banknote size={18} />;
  if (type === "transfer") return <ArrowLeftRight size={18} />;
  return <CreditCard size={18} />;
}

function SuccessDialog({ bill, onClose }: { bill: Json; onClose(): void }) {
  const { store } = useApp();
  const status = kBillStatus[bill.status] ?? kBillStatus.paid;
  return (
    <Modal title="فاکتور ثبت شد" size="sm" onClose={onClose} closeOnOverlay={false}
      footer={
        <>
          <Button icon={<Printer size={18} />} onClick={() => printReceipt(bill, store.settings)}>چاپ فاکتور</Button>
          <Button variant="ghost" onClick={onClose}>بستن</Button>
        </>
      }>
      <p>{"فاکتور شماره " + digits(bill.number || bill.id)}</p>
      <div class="success-total">{money(bill.total)}</div>
      <span class={`badge tone-${status.tone}`}>{status.label}</span>
      {(bill.payments ?? []).map((p: Json) => <KeyValue key={p.id ?? p.method_id} k={p.method_name || p.method_id} v={money(p.amount)} />)}
      {bill.credit > 0 && <KeyValue k="نسیه" v={money(bill.credit)} />}
      {bill.due > 0 && <KeyValue k="مانده پرداختنشده" v={money(bill.due)} />}
    </Modal>
  );
}

export function CheckoutDialog(props: CheckoutProps) {
  const { store, api } = useApp();
  const { mode } = props;
  const settings = store.settings;
  const pay = settings.payment ?? {};
  const methods: PaymentMethod[] = store.methods;
  // The play is priced and closed at the instant the dialog opened.
  const [endAt] = useState(() => Math.round(store.clock.now()));
  const [session, setSession] = useState<Json | null>(null);
  const [customer, setCustomer] = useState<Json | null>(mode === "bill" ? (props.bill?.customer ?? null) : (props.customer ?? null));
  const [customerPending, setCustomerPending] = useState(false);
  const [quote, setQuote] = useState<Json | null>(null);
  const [quoteFor, setQuoteFor] = useState<string | null>(null);
  const [quoteError, setQuoteError] = useState<string | null>(null);
  const [discountKind, setDiscountKind] = useState<DiscountKind>("amount");
  const [discountValue, setDiscountValue] = useState(0);
  const [split, setSplit] = useState(pay.mode === "split");
  const [amounts, setAmounts] = useState<Record<string, number>>({});
  const [credit, setCredit] = useState(0);
  const [received, setReceived] = useState<number | null>(null);
  const [note, setNote] = useState("");
  const [busy, setBusy] = useState(false);
  const [settled, setSettled] = useState<Json | null>(null);
  const [picking, setPicking] = useState(false);
  const busyRef = useRef(false);
  const quoteSeq = useRef(0);

  useEffect(() => {
    if (mode !== "session") return;
    api.get<Json>("/api/sessions/" + props.sessionID).then(
      (r) => {
        setSession(r.session);
        setCustomer(r.session?.customer ?? null);
      },
      (e) => setQuoteError(e instanceof Error ? e.message : String(e)),
    );
  }, []);

  const base = discountBase(quote);
  const discount = manualDiscount(mode, discountKind, discountValue, base);
  const customerID: number | null = customer?.id ?? null;
  const key = quoteKey(discount, customerID);
  const ready = mode === "direct" || (mode === "session" && session !== null);

  // A new quote for every change of its inputs: at once for the first, then
  // 280 ms after the last change; only the newest answer is kept.
  useEffect(() => {
    if (mode === "bill" || !ready || customerPending) return;
    const seq = ++quoteSeq.current;
    const ask = async () => {
      try {
        const r =
          mode === "session"
            ? await api.get<Json>(`/api/sessions/${props.sessionID}/quote`, { end_at: endAt, manual_discount: discount })
            : await api.post<Json>("/api/sales/quote", { items: props.items ?? [], customer_id: customerID, manual_discount: discount });
        if (seq !== quoteSeq.current) return;
        setQuote(r.quote);
        setQuoteFor(key);
        setQuoteError(null);
      } catch (e) {
        if (seq !== quoteSeq.current) return;
        setQuoteError(e instanceof Error ? e.message : String(e));
      }
    };
    if (!quote) {
      void ask();
      return;
    }
    const t = setTimeout(() => void ask(), 280);
    return () => clearTimeout(t);
  }, [key, ready, customerPending]);

  const amount = amountToPay(mode, quote, props.bill ?? null);
  const stale = isStale(mode, quoteFor, key) || customerPending;
  const wallet = Number(customer?.wallet ?? 0);
  const walletOn = pay.allow_wallet !== false && !!customer && wallet > 0;
  // A later payment of a bill without a customer can put nothing on a debt.
  const creditOn = pay.allow_credit !== false && (mode !== "bill" || !!customer);
  const unpaidOn = pay.allow_unpaid !== false;

  // In session mode the play's customer is changed on the server first; the
  // quote waits for that answer and takes the customer it returned, or a
  // quote priced before the change would pass as fresh.
  const chooseCustomer = async (c: Json | null) => {
    setPicking(false);
    if (mode !== "session") {
      setCustomer(c);
      return;
    }
    setCustomerPending(true);
    try {
      const r = await api.post<Json>(`/api/sessions/${props.sessionID}/customer`, { customer_id: c ? c.id : null });
      setCustomer(r.session?.customer ?? null);
      void store.refreshState();
    } catch (e) {
      store.toast(e instanceof Error ? e.message : String(e), "error", 5000);
    } finally {
      setCustomerPending(false);
    }
  };

  const settle = async (payments: { method_id: string; amount: number }[], creditAmount: number) => {
    if (busyRef.current) return;
    const refusal = settleRefusal({ amount, payments, credit: creditAmount, customer, allowUnpaid: unpaidOn });
    if (refusal) {
      store.toast(refusal.message, refusal.type, refusal.type === "warn" ? 3200 : 4500);
      if (refusal.code === "credit-customer") setPicking(true);
      return;
    }
    busyRef.current = true;
    setBusy(true);
    try {
      const r =
        mode === "session"
          ? await api.post<Json>(`/api/sessions/${props.sessionID}/checkout`, { end_at: endAt, manual_discount: discount, note, payments, credit: creditAmount })
          : mode === "direct"
            ? await api.post<Json>("/api/sales", { items: props.items ?? [], customer_id: customerID, manual_discount: discount, note, payments, credit: creditAmount })
            : await api.post<Json>(`/api/bills/${props.bill?.id}/pay`, { payments, credit: creditAmount });
      const bill = r.bill;
      sound("success");
      store.toast(settledToast(bill.status));
      await store.refreshState();
      await store.reloadBoot().catch(() => undefined);
      if (settings.print?.auto_print === true) {
        printReceipt(bill, store.settings);
        props.onDone(bill);
      } else setSettled(bill);
    } catch (e) {
      sound("error");
      store.toast(e instanceof Error ? e.message : String(e), "error", 5000);
    } finally {
      busyRef.current = false;
      setBusy(false);
    }
  };

  if (settled) return <SuccessDialog bill={settled} onClose={() => props.onDone(settled)} />;

  const lastSegment = session?.segments?.[session.segments.length - 1];
  const title =
    mode === "session" ? "تسویه حساب " + (lastSegment?.station_name || props.stationName || "")
      : mode === "direct" ? "پرداخت فروش بوفه" : "پرداخت فاکتور " + digits(props.bill?.number || props.bill?.id);
  const payDisabled = stale || busy;
  const remaining = remainingOf(amount, amounts, credit);
  const counted = cashCounted(split, amount, amounts, methods);
  const change = changeText(received, counted);
  const hasCash = methods.some((m) => m.type === "cash");
  const currency = formatSettings().currency;

  const details = () => {
    if (mode === "bill") {
      const b = props.bill ?? {};
      return (
        <>
          <KeyValue k="شماره فاکتور" v={"#" + digits(b.number || b.id)} />
          {b.station_name && <KeyValue k="میز" v={b.station_name} />}
          <KeyValue k="تاریخ" v={dateTime(b.created_at)} />
          {b.game_amount > 0 && <KeyValue k="هزینه بازی" v={money(b.game_amount)} />}
          {b.buffet_amount > 0 && <KeyValue k="بوفه" v={money(b.buffet_amount)} />}
          {b.service_amount > 0 && <KeyValue k="خدمات" v={money(b.service_amount)} />}
          {b.discount > 0 && <KeyValue k="تخفیف" v={money(b.discount)} />}
          <KeyValue k="جمع فاکتور" v={money(b.total)} />
          {b.paid > 0 && <KeyValue k="پرداختشده" v={money(b.paid)} />}
          {b.credit > 0 && <KeyValue k="نسیه" v={money(b.credit)} />}
          <KeyValue k="مانده" v={<strong>{money(b.due)}</strong>} />
        </>
      );
    }
    if (!quote) return quoteError ? <Callout type="danger">{quoteError}</Callout> : <Spinner />;
    const lines: Json[] = quote.lines ?? [];
    const items: Json[] = mode === "session" ? (session?.items ?? []) : [];
    return (
      <>
        {mode === "session" && (
          <>
            <KeyValue k="زمان بازی" v={clockDuration(quote.played_seconds)} />
            {quote.billed_minutes > 0 && <KeyValue k="زمان محاسبهشده" v={minutesInWords(quote.billed_minutes)} />}
            {(lines.length > 1 || lines.some((l) => l.special_seconds > 0)) &&
              lines.map((l, i) => (
                <KeyValue key={i}
                  k={l.station_name + " · " + l.plan_label + " (" + clockDuration(l.seconds, false) + (l.special_seconds > 0 ? " · ویژه " + clockDuration(l.special_seconds, false) : "") + ")"}
                  v={money(l.amount)} />
              ))}
            {quote.free && <KeyValue k="بازی رایگان" v={<span class="badge">کمتر از حداقل زمان</span>} />}
            <KeyValue k="هزینه دقیق بازی" v={money(quote.game_exact)} />
            {quote.game_amount !== quote.game_exact && <KeyValue k="هزینه بازی (پس از گرد کردن)" v={money(quote.game_amount)} />}
          </>
        )}
        {items.map((it) => (
          <KeyValue key={it.id} k={(it.icon || (it.kind === "service" ? "⭐" : "🍽️")) + " " + it.name + " × " + digits(it.qty)} v={money(it.total)} />
        ))}
        {quote.buffet_amount > 0 && <KeyValue k="بوفه" v={money(quote.buffet_amount)} />}
        {quote.service_amount > 0 && <KeyValue k="خدمات ویژه" v={money(quote.service_amount)} />}
        {quote.customer_discount > 0 && <KeyValue k="تخفیف مشتری" v={"− " + money(quote.customer_discount)} />}
        {quote.manual_discount > 0 && <KeyValue k="تخفیف دستی" v={"− " + money(quote.manual_discount)} />}
        {quote.round_adjust !== 0 && <KeyValue k="گرد کردن مبلغ کل" v={(quote.round_adjust > 0 ? "+ " : "− ") + money(Math.abs(quote.round_adjust))} />}
        <KeyValue k="جمع کل" v={<strong>{money(quote.total)}</strong>} />
        {quoteError && <p class="danger-text small">{quoteError}</p>}
      </>
    );
  };

  const setAmount = (id: string, v: number) => setAmounts({ ...amounts, [id]: id === "wallet" ? Math.min(v, wallet) : v });
  const nothingToPay = amount <= 0 && (mode === "bill" || !!quote);
  const splitDisabled =
    payDisabled || remaining < 0 || (remaining > 0 && !unpaidOn) || (paymentsOf(amounts).length === 0 && credit === 0 && !unpaidOn);

  // The amount and the settling button stay in the foot, in view however far
  // the body is scrolled; in quick style the method buttons settle.
  const footer = (
    <>
      <div class="amount-box">
        <span>{mode === "bill" ? "مانده قابل پرداخت" : "مبلغ قابل پرداخت"}</span>
        <strong data-amount={amount}>{number(amount)}</strong>
        <span class="muted">{currency}</span>
      </div>
      {nothingToPay ? (
        <Button size="lg" disabled={payDisabled} loading={busy} onClick={() => void settle([], 0)}>ثبت و بستن</Button>
      ) : split ? (
        <Button size="lg" loading={busy} disabled={splitDisabled} onClick={() => void settle(paymentsOf(amounts), credit)}>ثبت پرداخت</Button>
      ) : null}
    </>
  );

  return (
    <Modal title={title} size="lg" class="checkout-modal" closeOnOverlay={false} onClose={() => props.onDone(null)} footer={footer}>
      <div class="checkout">
        <div class="checkout-col">
          <h4>{"جزئیات فاکتور" + (mode === "session" ? " تا " + dateTime(endAt) : "")}</h4>
          {details()}
        </div>
        <div class="checkout-col">
          {mode !== "bill" && (
            <>
              <h4>تخفیف</h4>
              <div class="discount-row">
                <Tabs kind="segments" value={discountKind} onChange={(v) => (setDiscountKind(v as DiscountKind), setDiscountValue(0))}
                  items={[{ value: "amount", label: "مبلغ" }, { value: "percent", label: "درصد" }]} />
                {discountKind === "amount" ? (
                  <span class="input-wrap">
                    <input class="input" inputMode="numeric" placeholder="بدون تخفیف" value={discountValue ? number(discountValue) : ""}
                      onInput={(e) => setDiscountValue(typedMoney(e.currentTarget.value))} />
                    <span class="suffix">{currency}</span>
                  </span>
                ) : (
                  <NumberInput value={discountValue || null} onChange={(v) => setDiscountValue(Math.min(100, Math.max(0, v)))} suffix="٪" />
                )}
              </div>
              {discountKind === "percent" && discountValue > 0 && <small class="muted">{"معادل " + money(discount)}</small>}
            </>
          )}
          <h4>مشتری</h4>
          {customer && !picking ? (
            <div class="customer-line">
              <CustomerChip customer={customer} onClear={mode !== "bill" ? () => void chooseCustomer(null) : undefined} />
              {mode !== "bill" && <button type="button" class="link" onClick={() => setPicking(true)}>تغییر</button>}
            </div>
          ) : mode === "bill" && !customer ? (
            <p class="muted">این فاکتور مشتری ندارد (نسیه و کیف پول در دسترس نیست).</p>
          ) : picking ? (
            <CustomerPicker value={null} autoFocus onChange={(c) => void chooseCustomer(c)} />
          ) : (
            <Button variant="ghost" onClick={() => setPicking(true)}>{"انتخاب مشتری" + (creditOn ? " (برای نسیه، کیف پول، تخفیف)" : " (کیف پول، تخفیف)")}</Button>
          )}
          {nothingToPay ? (
            <Callout>مبلغی برای پرداخت وجود ندارد.</Callout>
          ) : !split ? (
            <>
              <div class="section-head">
                <h4>روش پرداخت (یک لمس = پرداخت کامل)</h4>
                <button type="button" class="link" onClick={() => setSplit(true)}>پرداخت ترکیبی</button>
              </div>
              <div class="method-grid">
                {methods.map((m) => (
                  <button type="button" key={m.id} class={`method method-${["cash", "card", "transfer"].includes(m.type) ? m.type : "other"}`}
                    disabled={payDisabled} onClick={() => void settle([{ method_id: m.id, amount }], 0)}>
                    {methodIcon(m.type)}
                    <span>{m.name}</span>
                  </button>
                ))}
                {walletOn && (
                  <button type="button" class="method method-wallet" disabled={payDisabled || wallet < amount}
                    onClick={() => void settle([{ method_id: "wallet", amount }], 0)}>
                    <Wallet size={18} />
                    <span>کیف پول</span>
                    <small>{wallet < amount ? "موجودی کافی نیست" : "موجودی " + number(wallet)}</small>
                  </button>
                )}
                {creditOn && (
                  <button type="button" class="method method-credit" disabled={payDisabled} onClick={() => void settle([], amount)}>
                    <span>نسیه</span>
                    <small>{customer ? "به حساب مشتری" : "نیاز به مشتری"}</small>
                  </button>
                )}
                {unpaidOn && mode !== "bill" && (
                  <button type="button" class="method method-later" disabled={payDisabled} onClick={() => void settle([], 0)}>
                    <span>پرداخت بعداً</span>
                    <small>فاکتور باز میماند</small>
                  </button>
                )}
              </div>
              {hasCash && (
                <div class="cash-box">
                  <span>مبلغ دریافتی نقدی (برای محاسبه باقی پول)</span>
                  <MoneyInput value={received} onChange={(v) => setReceived(v || null)} suffix={currency} />
                  {change && <strong class={change.kind === "change" ? "ok-text" : "danger-text"}>{(change.kind === "change" ? "باقی پول: " : "کسری: ") + money(change.value)}</strong>}
                </div>
              )}
            </>
          ) : (
            <>
              <div class="section-head">
                <h4>پرداخت ترکیبی</h4>
                <button type="button" class="link" onClick={() => (setSplit(false), setAmounts({}), setCredit(0))}>پرداخت سریع</button>
              </div>
              {methods.map((m) => (
                <div class="split-row" key={m.id} data-method={m.id}>
                  <span class="split-name">{methodIcon(m.type)} {m.name}</span>
                  <MoneyInput value={amounts[m.id] ?? 0} onChange={(v) => setAmount(m.id, v)} />
                  <Button size="sm" variant="ghost" onClick={() => setAmount(m.id, fillRemaining(amount, amounts, credit, m.id, wallet))}>باقیمانده</Button>
                </div>
              ))}
              {walletOn && (
                <div class="split-row" data-method="wallet">
                  <span class="split-name"><Wallet size={18} /> کیف پول</span>
                  <MoneyInput value={amounts.wallet ?? 0} onChange={(v) => setAmount("wallet", v)} />
                  <Button size="sm" variant="ghost" onClick={() => setAmount("wallet", fillRemaining(amount, amounts, credit, "wallet", wallet))}>باقیمانده</Button>
                  <small class="muted">{"موجودی کیف پول: " + money(wallet)}</small>
                </div>
              )}
              {creditOn && (
                <div class="split-row" data-method="credit">
                  <span class="split-name">نسیه</span>
                  {customer ? <MoneyInput value={credit} onChange={setCredit} /> : <input class="input" disabled placeholder="نیاز به مشتری" />}
                  <Button size="sm" variant="ghost" disabled={!customer} onClick={() => setCredit(fillCredit(amount, amounts))}>باقیمانده</Button>
                </div>
              )}
              <div class={remaining === 0 ? "remaining ok-text" : remaining > 0 ? "remaining warn-text" : "remaining danger-text"}>
                {remaining === 0 ? "مبلغ کامل شد ✓" : (remaining > 0 ? (unpaidOn ? "مانده (پرداختنشده)" : "مانده") : "بیشتر از فاکتور") + " " + money(Math.abs(remaining))}
              </div>
              <div class="cash-box">
                <span>مبلغ دریافتی نقدی از مشتری</span>
                <MoneyInput value={received} onChange={(v) => setReceived(v || null)} suffix={currency} />
                {change && <strong class={change.kind === "change" ? "ok-text" : "danger-text"}>{(change.kind === "change" ? "باقی پول: " : "کسری: ") + money(change.value)}</strong>}
              </div>
            </>
          )}
          {mode !== "bill" && (
            <>
              <h4>یادداشت فاکتور</h4>
              <TextInput value={note} onChange={setNote} placeholder="اختیاری…" />
            </>
          )}
        </div>
      </div>
    </Modal>
  );
}
