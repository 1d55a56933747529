// What the three checkouts share: the dialog's frame, the payments in quick
// or split style with the amount in the foot, the checks before anything is
// sent, the settling itself and the success dialog that follows it.
import type { ComponentChildren, RefObject } from "preact";
import { useEffect, useId, useLayoutEffect, useRef, useState } from "preact/hooks";
import { ArrowLeftRight, Banknote, CreditCard, Printer, Wallet } from "lucide-preact";

import { digits, formatSettings, money, number } from "../lib/format";
import { kFloorErrorMs } from "../lib/operation";
import type { Bill, BillAnswer, CustomerLite } from "../lib/records";
import { play as sound } from "../lib/sound";
import { useOperation, useServices, useStore } from "../ui/context";
import { printReceipt } from "../ui/print";
import { Button, Callout, KeyValue, Modal, MoneyInput, NamedBy } from "../ui/ui";
import {
  cashCounted,
  changeText,
  fillCredit,
  fillRemaining,
  kBillStatus,
  paymentsOf,
  remainingOf,
  settledToast,
  settleRefusal,
  type PayIn,
} from "./checkout";

function methodIcon(type: string) {
  if (type === "cash") return <Banknote size={18} />;
  if (type === "transfer") return <ArrowLeftRight size={18} />;
  return <CreditCard size={18} />;
}

// What a cashier wants first: the control that settles (in quick style the
// first method's button, which pays it all; with nothing to pay "ثبت و
// بستن"), or in split style the first amount; never the discount above them.
function settleControl(modal: HTMLElement): HTMLElement | null {
  return modal.querySelector<HTMLElement>(
    ".modal-foot [data-settle]:not(:disabled), .method-grid .method:not(:disabled), .split-row input",
  );
}

// The dialog opens with the focus on its settling control. A play or a sale
// has none to press until its first quote: the dialog itself holds the focus
// meanwhile, and it moves on once the control is there, unless the cashier
// has taken it elsewhere first.
function useSettleFocus(root: RefObject<HTMLElement>, deps: unknown[]) {
  // null until the dialog is drawn; then whether the control is still awaited.
  const waiting = useRef<boolean | null>(null);
  useLayoutEffect(() => {
    const modal = root.current?.closest<HTMLElement>(".modal");
    if (!modal || waiting.current === false) return;
    if (waiting.current === true && document.activeElement !== modal) {
      waiting.current = false;
      return;
    }
    const target = settleControl(modal);
    (target ?? modal).focus();
    waiting.current = !target;
  }, deps);
}

function SuccessDialog({ bill, onClose }: { bill: Bill; onClose(): void }) {
  const { store } = useServices();
  const status = kBillStatus[bill.status] ?? kBillStatus.paid;
  return (
    <Modal
      title="فاکتور ثبت شد"
      size="sm"
      onClose={onClose}
      closeOnOverlay={false}
      footer={
        <>
          <Button icon={<Printer size={18} />} onClick={() => printReceipt(bill, store.settings)}>
            چاپ فاکتور
          </Button>
          <Button variant="ghost" onClick={onClose}>
            بستن
          </Button>
        </>
      }
    >
      <p>{"فاکتور شماره " + digits(bill.number || bill.id)}</p>
      <div class="success-total">{money(bill.total)}</div>
      <span class={`badge tone-${status.tone}`}>{status.label}</span>
      {(bill.payments ?? []).map((p) => (
        <KeyValue key={p.id ?? p.method_id} k={p.method_name || p.method_id} v={money(p.amount)} />
      ))}
      {bill.credit > 0 && <KeyValue k="نسیه" v={money(bill.credit)} />}
      {bill.due > 0 && <KeyValue k="مانده پرداخت‌نشده" v={money(bill.due)} />}
    </Modal>
  );
}

export interface FrameProps {
  title: string;
  // The details' heading.
  head: string;
  details: ComponentChildren;
  amountLabel: string;
  amount: number;
  // Whether the amount is known: a play or a sale waits for its first quote.
  priced: boolean;
  // While the amount was worked out for other inputs, nothing can be paid.
  stale: boolean;
  customer: CustomerLite | null;
  creditOffered: boolean;
  // "پرداخت بعداً": a bill already open cannot be left open again.
  laterOffered: boolean;
  // Above the payments (the discount, the customer) and below them (the note).
  lead: ComponentChildren;
  tail?: ComponentChildren;
  // The mode's request.
  send(payments: PayIn[], credit: number): Promise<BillAnswer>;
  // Credit was asked for without a customer.
  onNeedCustomer(): void;
  // The settled bill, or null when closed without settling.
  onDone(bill: Bill | null): void;
}

export function CheckoutFrame(props: FrameProps) {
  const { store } = useServices();
  const { pay, methods, autoPrint } = useStore((s) => ({
    pay: s.settings.payment,
    methods: s.methods,
    autoPrint: s.settings.print?.auto_print === true,
  }));
  const op = useOperation(kFloorErrorMs);
  const [split, setSplit] = useState(() => pay?.mode === "split");
  const [amounts, setAmounts] = useState<Record<string, number>>({});
  const [credit, setCredit] = useState(0);
  const [received, setReceived] = useState<number | null>(null);
  const [settled, setSettled] = useState<Bill | null>(null);
  // "باقی‌مانده" pressed while the amount is still being priced for what was
  // just typed (a discount): the row it was pressed on, filled once the
  // amount is the typed one's, not from the amount before it.
  const [filling, setFilling] = useState<string | null>(null);
  const { amount, customer, creditOffered: creditOn } = props;
  const wallet = Number(customer?.wallet ?? 0);
  const walletOn = pay?.allow_wallet !== false && !!customer && wallet > 0;
  const unpaidOn = pay?.allow_unpaid !== false;
  const root = useRef<HTMLDivElement>(null);
  // The cash box is named by the words beside it.
  const cashLabel = useId();
  const nothingToPay = amount <= 0 && props.priced;
  useSettleFocus(root, [props.priced, props.stale, op.busy, split, nothingToPay]);

  const settle = (payments: PayIn[], creditAmount: number) => {
    if (op.running()) return;
    const refusal = settleRefusal({ amount, payments, credit: creditAmount, customer, allowUnpaid: unpaidOn });
    if (refusal) {
      store.toast(refusal.message, refusal.type, refusal.type === "warn" ? 3200 : 4500);
      if (refusal.code === "credit-customer") props.onNeedCustomer();
      return;
    }
    void op.run(() => props.send(payments, creditAmount), {
      success: (r) => settledToast(r.bill.status),
      after: async ({ bill }) => {
        sound("success");
        await store.refreshState();
        // The products' stock and sold counts come behind the dialog: nothing
        // in it waits for them.
        void store.reloadBoot().catch(() => undefined);
        if (autoPrint) {
          printReceipt(bill, store.settings);
          props.onDone(bill);
        } else setSettled(bill);
      },
      failed: () => sound("error"),
    });
  };

  useEffect(() => {
    if (filling === null || props.stale) return;
    setFilling(null);
    if (filling === "credit") setCredit(fillCredit(amount, amounts));
    else setAmounts({ ...amounts, [filling]: fillRemaining(amount, amounts, credit, filling, wallet) });
  }, [filling, props.stale, amount]);

  if (settled) return <SuccessDialog bill={settled} onClose={() => props.onDone(settled)} />;

  const payDisabled = props.stale || op.busy;
  const remaining = remainingOf(amount, amounts, credit);
  const counted = cashCounted(split, amount, amounts, methods);
  const change = changeText(received, counted);
  const hasCash = methods.some((m) => m.type === "cash");
  const currency = formatSettings().currency;
  const setAmount = (id: string, v: number) =>
    setAmounts({ ...amounts, [id]: id === "wallet" ? Math.min(v, wallet) : v });
  const fill = (id: string) => {
    if (props.stale) setFilling(id);
    else if (id === "credit") setCredit(fillCredit(amount, amounts));
    else setAmount(id, fillRemaining(amount, amounts, credit, id, wallet));
  };
  const splitDisabled =
    payDisabled ||
    remaining < 0 ||
    (remaining > 0 && !unpaidOn) ||
    (paymentsOf(amounts).length === 0 && credit === 0 && !unpaidOn);
  const changeLine = change && (
    <strong class={change.kind === "change" ? "ok-text" : "danger-text"}>
      {(change.kind === "change" ? "باقی پول: " : "کسری: ") + money(change.value)}
    </strong>
  );

  // The amount and the settling button stay in the foot, in view however far
  // the body is scrolled; in quick style the method buttons settle.
  const footer = (
    <>
      <div class="amount-box">
        <span>{props.amountLabel}</span>
        <strong data-amount={amount}>{number(amount)}</strong>
        <span class="muted">{currency}</span>
      </div>
      {nothingToPay ? (
        <Button size="lg" data-settle disabled={payDisabled} loading={op.busy} onClick={() => settle([], 0)}>
          ثبت و بستن
        </Button>
      ) : split ? (
        <Button
          size="lg"
          loading={op.busy}
          disabled={splitDisabled}
          onClick={() => settle(paymentsOf(amounts), credit)}
        >
          ثبت پرداخت
        </Button>
      ) : null}
    </>
  );

  return (
    <Modal
      title={props.title}
      size="lg"
      class="checkout-modal"
      closeOnOverlay={false}
      onClose={() => props.onDone(null)}
      footer={footer}
    >
      <div class="checkout" ref={root}>
        <div class="checkout-col">
          <h3>{props.head}</h3>
          {props.details}
        </div>
        <div class="checkout-col">
          {props.lead}
          {nothingToPay ? (
            <Callout>مبلغی برای پرداخت وجود ندارد.</Callout>
          ) : !split ? (
            <>
              <div class="section-head">
                <h3>روش پرداخت (یک لمس = پرداخت کامل)</h3>
                <button type="button" class="link" onClick={() => setSplit(true)}>
                  پرداخت ترکیبی
                </button>
              </div>
              <div class="method-grid">
                {methods.map((m) => (
                  <button
                    type="button"
                    key={m.id}
                    class={`method method-${["cash", "card", "transfer"].includes(m.type) ? m.type : "other"}`}
                    disabled={payDisabled}
                    onClick={() => settle([{ method_id: m.id, amount }], 0)}
                  >
                    {methodIcon(m.type)}
                    <span>{m.name}</span>
                  </button>
                ))}
                {walletOn && (
                  <button
                    type="button"
                    class="method method-wallet"
                    disabled={payDisabled || wallet < amount}
                    onClick={() => settle([{ method_id: "wallet", amount }], 0)}
                  >
                    <Wallet size={18} />
                    <span>کیف پول</span>
                    <small>{wallet < amount ? "موجودی کافی نیست" : "موجودی " + number(wallet)}</small>
                  </button>
                )}
                {creditOn && (
                  <button
                    type="button"
                    class="method method-credit"
                    disabled={payDisabled}
                    onClick={() => settle([], amount)}
                  >
                    <span>نسیه</span>
                    <small>{customer ? "به حساب مشتری" : "نیاز به مشتری"}</small>
                  </button>
                )}
                {unpaidOn && props.laterOffered && (
                  <button
                    type="button"
                    class="method method-later"
                    disabled={payDisabled}
                    onClick={() => settle([], 0)}
                  >
                    <span>پرداخت بعداً</span>
                    <small>فاکتور باز می‌ماند</small>
                  </button>
                )}
              </div>
              {hasCash && (
                <div class="cash-box">
                  <span id={cashLabel}>مبلغ دریافتی نقدی (برای محاسبه باقی پول)</span>
                  <NamedBy.Provider value={cashLabel}>
                    <MoneyInput value={received} onChange={(v) => setReceived(v || null)} suffix={currency} />
                  </NamedBy.Provider>
                  {changeLine}
                </div>
              )}
            </>
          ) : (
            <>
              <div class="section-head">
                <h3>پرداخت ترکیبی</h3>
                <button type="button" class="link" onClick={() => (setSplit(false), setAmounts({}), setCredit(0))}>
                  پرداخت سریع
                </button>
              </div>
              {methods.map((m) => (
                <div class="split-row" key={m.id} data-method={m.id}>
                  <span class="split-name">
                    {methodIcon(m.type)} {m.name}
                  </span>
                  <MoneyInput value={amounts[m.id] ?? 0} label={m.name} onChange={(v) => setAmount(m.id, v)} />
                  <Button size="sm" variant="ghost" onClick={() => fill(m.id)}>
                    باقی‌مانده
                  </Button>
                </div>
              ))}
              {walletOn && (
                <div class="split-row" data-method="wallet">
                  <span class="split-name">
                    <Wallet size={18} /> کیف پول
                  </span>
                  <MoneyInput value={amounts.wallet ?? 0} label="کیف پول" onChange={(v) => setAmount("wallet", v)} />
                  <Button size="sm" variant="ghost" onClick={() => fill("wallet")}>
                    باقی‌مانده
                  </Button>
                  <small class="muted">{"موجودی کیف پول: " + money(wallet)}</small>
                </div>
              )}
              {creditOn && (
                <div class="split-row" data-method="credit">
                  <span class="split-name">نسیه</span>
                  {customer ? (
                    <MoneyInput value={credit} label="نسیه" onChange={setCredit} />
                  ) : (
                    <input class="input" disabled placeholder="نیاز به مشتری" />
                  )}
                  <Button size="sm" variant="ghost" disabled={!customer} onClick={() => fill("credit")}>
                    باقی‌مانده
                  </Button>
                </div>
              )}
              <div
                class={
                  remaining === 0
                    ? "remaining ok-text"
                    : remaining > 0
                      ? "remaining warn-text"
                      : "remaining danger-text"
                }
              >
                {remaining === 0
                  ? "مبلغ کامل شد ✓"
                  : (remaining > 0 ? (unpaidOn ? "مانده (پرداخت‌نشده)" : "مانده") : "بیشتر از فاکتور") +
                    " " +
                    money(Math.abs(remaining))}
              </div>
              <div class="cash-box">
                <span id={cashLabel}>مبلغ دریافتی نقدی از مشتری</span>
                <NamedBy.Provider value={cashLabel}>
                  <MoneyInput value={received} onChange={(v) => setReceived(v || null)} suffix={currency} />
                </NamedBy.Provider>
                {changeLine}
              </div>
            </>
          )}
          {props.tail}
        </div>
      </div>
    </Modal>
  );
}
