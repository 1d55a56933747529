// The checkout, one dialog per situation: the end of a play, a counter sale
// and the later payment of an open bill. Each keeps its own inputs and
// request; the frame they share (checkout-frame.tsx) takes the payments.
import { useEffect, useState } from "preact/hooks";

import { errorText } from "../lib/api";
import { dateTime } from "../lib/calendar";
import { digits, money } from "../lib/format";
import { kFloorErrorMs } from "../lib/operation";
import type { Bill, BillAnswer, CustomerLite, QuoteAnswer, Session, SessionAnswer } from "../lib/records";
import { useOperation, useServices, useStore } from "../ui/context";
import { KeyValue } from "../ui/ui";
import type { ItemRequest } from "./cart";
import { amountToPay } from "./checkout";
import { CheckoutFrame } from "./checkout-frame";
import { CustomerSection, DiscountBox, NoteBox, QuoteDetails, useQuote, type DiscountInput } from "./checkout-parts";
import { CustomerChip } from "./widgets";

// The settled bill, or null when closed without settling.
type Done = (bill: Bill | null) => void;

export type CheckoutProps =
  | { mode: "session"; sessionID: number; stationName?: string; onDone: Done }
  | { mode: "direct"; items: ItemRequest[]; customer: CustomerLite | null; onDone: Done }
  | { mode: "bill"; bill: Bill; onDone: Done };

export function CheckoutDialog(props: CheckoutProps) {
  switch (props.mode) {
    case "session":
      return <PlayCheckout {...props} />;
    case "direct":
      return <SaleCheckout {...props} />;
    case "bill":
      return <BillCheckout {...props} />;
  }
}

const kNoDiscount: DiscountInput = { kind: "amount", value: 0 };

// A play, priced and closed at the instant the dialog opened, however long it
// stays open. Its customer is changed on the play itself, and the quote waits
// for that answer: a quote priced before the change would pass as fresh.
function PlayCheckout({ sessionID, stationName, onDone }: { sessionID: number; stationName?: string; onDone: Done }) {
  const { store, api } = useServices();
  const creditOffered = useStore((s) => s.settings.payment?.allow_credit !== false);
  const [endAt] = useState(() => Math.round(store.clock.now()));
  const [play, setPlay] = useState<Session | null>(null);
  const [customer, setCustomer] = useState<CustomerLite | null>(null);
  const [discountInput, setDiscountInput] = useState(kNoDiscount);
  const [note, setNote] = useState("");
  const [picking, setPicking] = useState(false);
  // Apart from the settling's: while it runs the payments wait, without a
  // spinner on the settling button.
  const customerOp = useOperation(kFloorErrorMs);
  const path = "/api/sessions/" + sessionID;
  const quoted = useQuote(
    "session",
    discountInput,
    customer?.id ?? null,
    play !== null && !customerOp.busy,
    (discount) => api.get<QuoteAnswer>(path + "/quote", { end_at: endAt, manual_discount: discount }),
  );

  useEffect(() => {
    api.get<SessionAnswer>(path).then(
      (r) => {
        setPlay(r.session);
        setCustomer(r.session?.customer ?? null);
      },
      (e) => quoted.setError(errorText(e)),
    );
  }, []);

  const choose = (c: CustomerLite | null) => {
    setPicking(false);
    void customerOp.run(() => api.post<SessionAnswer>(path + "/customer", { customer_id: c ? c.id : null }), {
      after: (r) => {
        setCustomer(r.session?.customer ?? null);
        void store.refreshState();
      },
    });
  };

  const last = play?.segments?.[play.segments.length - 1];
  return (
    <CheckoutFrame
      title={"تسویه حساب " + (last?.station_name || stationName || "")}
      head={"جزئیات فاکتور" + " تا " + dateTime(endAt)}
      details={<QuoteDetails quoted={quoted} items={play?.items ?? []} />}
      amountLabel="مبلغ قابل پرداخت"
      amount={amountToPay("session", quoted.quote, null)}
      priced={!!quoted.quote}
      stale={quoted.stale || customerOp.busy}
      customer={customer}
      creditOffered={creditOffered}
      laterOffered
      lead={
        <>
          <DiscountBox value={discountInput} sent={quoted.discount} onChange={setDiscountInput} />
          <CustomerSection
            customer={customer}
            picking={picking}
            creditOffered={creditOffered}
            onPick={() => setPicking(true)}
            onChoose={choose}
          />
        </>
      }
      tail={<NoteBox value={note} onChange={setNote} />}
      send={(payments, credit) =>
        api.post<BillAnswer>(path + "/checkout", {
          end_at: endAt,
          manual_discount: quoted.discount,
          note,
          payments,
          credit,
        })
      }
      onNeedCustomer={() => setPicking(true)}
      onDone={onDone}
    />
  );
}

// A counter sale of the cart's lines; its customer changes only the dialog.
function SaleCheckout(props: { items: ItemRequest[]; customer: CustomerLite | null; onDone: Done }) {
  const { api } = useServices();
  const creditOffered = useStore((s) => s.settings.payment?.allow_credit !== false);
  const [customer, setCustomer] = useState(props.customer);
  const [discountInput, setDiscountInput] = useState(kNoDiscount);
  const [note, setNote] = useState("");
  const [picking, setPicking] = useState(false);
  const customerID = customer?.id ?? null;
  const quoted = useQuote("direct", discountInput, customerID, true, (discount) =>
    api.post<QuoteAnswer>("/api/sales/quote", {
      items: props.items,
      customer_id: customerID,
      manual_discount: discount,
    }),
  );
  const choose = (c: CustomerLite | null) => {
    setPicking(false);
    setCustomer(c);
  };
  return (
    <CheckoutFrame
      title="پرداخت فروش بوفه"
      head="جزئیات فاکتور"
      details={<QuoteDetails quoted={quoted} />}
      amountLabel="مبلغ قابل پرداخت"
      amount={amountToPay("direct", quoted.quote, null)}
      priced={!!quoted.quote}
      stale={quoted.stale}
      customer={customer}
      creditOffered={creditOffered}
      laterOffered
      lead={
        <>
          <DiscountBox value={discountInput} sent={quoted.discount} onChange={setDiscountInput} />
          <CustomerSection
            customer={customer}
            picking={picking}
            creditOffered={creditOffered}
            onPick={() => setPicking(true)}
            onChoose={choose}
          />
        </>
      }
      tail={<NoteBox value={note} onChange={setNote} />}
      send={(payments, credit) =>
        api.post<BillAnswer>("/api/sales", {
          items: props.items,
          customer_id: customerID,
          manual_discount: quoted.discount,
          note,
          payments,
          credit,
        })
      }
      onNeedCustomer={() => setPicking(true)}
      onDone={props.onDone}
    />
  );
}

// The later payment of an open bill: what it still owes, by its own figures,
// with no discount and no note; without a customer, neither wallet nor credit.
function BillCheckout({ bill, onDone }: { bill: Bill; onDone: Done }) {
  const { api } = useServices();
  const allowCredit = useStore((s) => s.settings.payment?.allow_credit !== false);
  const customer = bill.customer ?? null;
  const details = (
    <>
      <KeyValue k="شماره فاکتور" v={"#" + digits(bill.number || bill.id)} />
      {bill.station_name && <KeyValue k="میز" v={bill.station_name} />}
      <KeyValue k="تاریخ" v={dateTime(bill.created_at)} />
      {bill.game_amount > 0 && <KeyValue k="هزینه بازی" v={money(bill.game_amount)} />}
      {bill.buffet_amount > 0 && <KeyValue k="بوفه" v={money(bill.buffet_amount)} />}
      {bill.service_amount > 0 && <KeyValue k="خدمات" v={money(bill.service_amount)} />}
      {bill.discount > 0 && <KeyValue k="تخفیف" v={money(bill.discount)} />}
      <KeyValue k="جمع فاکتور" v={money(bill.total)} />
      {bill.paid > 0 && <KeyValue k="پرداخت‌شده" v={money(bill.paid)} />}
      {bill.credit > 0 && <KeyValue k="نسیه" v={money(bill.credit)} />}
      <KeyValue k="مانده" v={<strong>{money(bill.due)}</strong>} />
    </>
  );
  return (
    <CheckoutFrame
      title={"پرداخت فاکتور " + digits(bill.number || bill.id)}
      head="جزئیات فاکتور"
      details={details}
      amountLabel="مانده قابل پرداخت"
      amount={amountToPay("bill", null, bill)}
      priced
      stale={false}
      customer={customer}
      creditOffered={allowCredit && !!customer}
      laterOffered={false}
      lead={
        <>
          <h3>مشتری</h3>
          {customer ? (
            <div class="customer-line">
              <CustomerChip customer={customer} />
            </div>
          ) : (
            <p class="muted">این فاکتور مشتری ندارد (نسیه و کیف پول در دسترس نیست).</p>
          )}
        </>
      }
      send={(payments, credit) => api.post<BillAnswer>(`/api/bills/${bill.id}/pay`, { payments, credit })}
      // Credit needs a customer, and without one none is offered.
      onNeedCustomer={() => undefined}
      onDone={onDone}
    />
  );
}
