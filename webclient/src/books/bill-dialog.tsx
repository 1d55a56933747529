// One bill in full, from the bills page and from a customer's panel: its
// receipt printed again, a later payment through the checkout's bill mode and,
// for administrators, its void. The opener hears of every change.
import { useState } from "preact/hooks";
import { Ban, CreditCard, Printer, Receipt } from "lucide-preact";

import { dateTime, time } from "../lib/calendar";
import { clockDuration, digits, kSep, minutesInWords, money } from "../lib/format";
import type { Bill, BillAnswer } from "../lib/records";
import { useLoad, useOperation, useServices, useStore } from "../ui/context";
import { printReceipt } from "../ui/print";
import { Button, Callout, EmptyState, Field, KeyValue, Modal, SaveFoot, Spinner, TextArea } from "../ui/ui";
import { CheckoutDialog } from "../floor/checkout-dialog";
import { billStatus, shownName } from "./books";

export function BillDialog(props: { billID: number; onClose(): void; onChanged(): void }) {
  const { store, api } = useServices();
  const isAdmin = useStore((s) => s.isAdmin);
  const [paying, setPaying] = useState(false);
  const [voiding, setVoiding] = useState(false);

  const read = useLoad(async () => (await api.get<BillAnswer>(`/api/bills/${props.billID}`)).bill, [props.billID]);
  const { data: bill, load, set: setBill } = read;
  // Until the first answer, or the first failure.
  const loading = read.loading && !bill && !read.error;

  const changed = (next: Bill | null) => {
    if (next) setBill(next);
    else void load();
    props.onChanged();
    void store.refreshState();
  };

  const footer = bill && (
    <>
      <Button icon={<Printer size={18} />} variant="cyan" onClick={() => printReceipt(bill, store.settings)}>
        چاپ
      </Button>
      {bill.status === "open" && bill.due > 0 && (
        <Button icon={<CreditCard size={18} />} variant="success" onClick={() => setPaying(true)}>
          {"پرداخت مانده (" + money(bill.due) + ")"}
        </Button>
      )}
      {isAdmin && bill.status !== "void" && (
        <Button icon={<Ban size={18} />} variant="danger" onClick={() => setVoiding(true)}>
          ابطال فاکتور
        </Button>
      )}
      <Button variant="ghost" onClick={props.onClose}>
        بستن
      </Button>
    </>
  );

  return (
    <>
      <Modal
        title="جزئیات فاکتور"
        icon={<Receipt size={20} />}
        size="lg"
        class="bk-bill-modal"
        onClose={props.onClose}
        footer={footer}
      >
        {loading ? <Spinner /> : bill ? <BillView bill={bill} /> : <EmptyState />}
      </Modal>
      {paying && bill && (
        <CheckoutDialog
          mode="bill"
          bill={bill}
          onDone={(settled) => {
            setPaying(false);
            if (settled) changed(settled);
          }}
        />
      )}
      {voiding && bill && (
        <VoidDialog bill={bill} onClose={() => setVoiding(false)} onVoided={(b) => (setVoiding(false), changed(b))} />
      )}
    </>
  );
}

function VoidDialog(props: { bill: Bill; onClose(): void; onVoided(bill: Bill): void }) {
  const { api } = useServices();
  const op = useOperation();
  const [reason, setReason] = useState("");
  const send = () =>
    op.run(() => api.post<BillAnswer>(`/api/bills/${props.bill.id}/void`, { reason: reason.trim() }), {
      success: "فاکتور باطل شد",
      // A void puts the bill's goods back in stock: the products the stock
      // and sale pages draw from are read again.
      reload: "stock",
      after: (r) => props.onVoided(r.bill),
    });
  return (
    <Modal
      class="bk-form"
      title="ابطال فاکتور"
      icon={<Ban size={20} />}
      size="sm"
      onClose={props.onClose}
      footer={
        <SaveFoot
          label="باطل کن"
          busy={op.busy}
          disabled={reason.trim() === ""}
          variant="danger"
          onSave={send}
          onCancel={props.onClose}
        />
      }
    >
      <Callout type="danger">
        با ابطال، پرداخت‌ها، شارژ مصرف‌شده کیف پول، نسیه و موجودی انبار این فاکتور برگشت داده می‌شود. این کار قابل
        بازگشت نیست.
      </Callout>
      <Field label="دلیل ابطال">
        <TextArea value={reason} onChange={setReason} placeholder="مثلاً: ثبت اشتباه" />
      </Field>
    </Modal>
  );
}

// Hours and minutes of a number of seconds, in words.
const inWords = (seconds: number) => minutesInWords(Math.round(seconds / 60));

function BillView({ bill }: { bill: Bill }) {
  const isPlay = bill.type === "session";
  const status = billStatus(bill.status);
  const lines = bill.lines ?? [];
  const items = bill.items ?? [];
  const payments = (bill.payments ?? []).filter((p) => !(p as { void?: boolean }).void);
  const manyStations = new Set(lines.map((l) => l.station_name)).size > 1;
  const c = bill.customer;
  return (
    <div class="bk-bill">
      <div class="bk-bill-head">
        <h2>
          <span>فاکتور</span> <bdi>{"#" + digits(bill.number || bill.id)}</bdi>
        </h2>
        <span class={`bk-badge bk-tone-${status.tone}`}>{status.label}</span>
        <span class="bk-badge">{isPlay ? bill.station_name || "ایستگاه" : "فروش مستقیم بوفه"}</span>
        <span class="muted">{dateTime(bill.created_at)}</span>
      </div>
      {bill.status === "void" && (
        <Callout type="danger">
          {" این فاکتور باطل شده است" + (bill.void_reason ? " — " + bill.void_reason : "")}
        </Callout>
      )}

      <div class="bk-facts">
        <KeyValue
          k="مشتری"
          wraps
          v={
            c ? (
              <span>
                {shownName(c)} {c.phone && <bdi class="muted">{digits(c.phone)}</bdi>}
              </span>
            ) : (
              "—"
            )
          }
        />
        {isPlay && bill.started_at > 0 && (
          <KeyValue k="شروع ← پایان" v={time(bill.started_at) + " ← " + (bill.ended_at ? time(bill.ended_at) : "—")} />
        )}
        {isPlay && <KeyValue k="مدت بازی" v={clockDuration(bill.played_seconds)} />}
        {isPlay && bill.billed_minutes > 0 && <KeyValue k="زمان محاسبه‌شده" v={minutesInWords(bill.billed_minutes)} />}
        {bill.user && <KeyValue k="صندوق‌دار" v={bill.user} wraps />}
      </div>

      {isPlay && lines.length > 0 && (
        <section class="bk-section">
          <h3>{" هزینه بازی"}</h3>
          {lines.map((l, i) => (
            <div class="bk-line" key={i}>
              <div>
                <div>
                  <bdi>{l.plan_label}</bdi>
                  {manyStations && (
                    <>
                      {" — "}
                      <bdi>{l.station_name}</bdi>
                    </>
                  )}
                </div>
                <small class="muted">
                  {clockDuration(l.seconds, false) +
                    kSep +
                    money(l.price) +
                    " در ساعت" +
                    (l.special_seconds > 0
                      ? kSep + inWords(l.special_seconds) + " ساعات ویژه (" + money(l.special_price || l.price) + ")"
                      : "")}
                </small>
              </div>
              <strong>{money(l.amount)}</strong>
            </div>
          ))}
          {bill.game_amount !== bill.game_exact && (
            <small class="muted">
              {"محاسبه دقیق " + money(bill.game_exact) + " ← پس از قوانین زمان و گرد کردن " + money(bill.game_amount)}
            </small>
          )}
        </section>
      )}

      {items.length > 0 && (
        <section class="bk-section">
          <h3>{" بوفه و خدمات"}</h3>
          {items.map((it) => (
            <div class="bk-line" key={it.id}>
              <div>
                <div>
                  {(it.icon || (it.kind === "service" ? "⭐" : "🛒")) + " "}
                  <bdi>{it.name}</bdi>
                  {" × " + digits(it.qty)}
                </div>
                <small class="muted">
                  {"فی " + money(it.unit_price) + (it.kind === "service" ? kSep + "خدمات ویژه" : "")}
                </small>
              </div>
              <strong>{money(it.total ?? it.qty * it.unit_price)}</strong>
            </div>
          ))}
        </section>
      )}

      <section class="bk-section bk-totals">
        {isPlay && <KeyValue k="هزینه بازی" v={money(bill.game_amount)} />}
        {bill.buffet_amount > 0 && <KeyValue k="بوفه" v={money(bill.buffet_amount)} />}
        {bill.service_amount > 0 && <KeyValue k="خدمات ویژه" v={money(bill.service_amount)} />}
        {bill.discount > 0 && <KeyValue k="تخفیف" v={<span class="danger-text">{"- " + money(bill.discount)}</span>} />}
        {bill.round_adjust !== 0 && <KeyValue k="گرد کردن مبلغ کل" v={money(bill.round_adjust)} />}
        {bill.rounding !== 0 && (
          <div class="muted">
            <KeyValue k="درآمد گرد کردن (اطلاعات)" v={money(bill.rounding)} />
          </div>
        )}
        <div class="bk-grand">
          <KeyValue
            k="مبلغ کل"
            v={<strong class={bill.status === "void" ? "bk-struck" : ""}>{money(bill.total)}</strong>}
          />
        </div>
      </section>

      <section class="bk-section">
        <h3>پرداخت‌ها</h3>
        {payments.length === 0 && bill.credit <= 0 && <p class="muted">پرداختی ثبت نشده</p>}
        {payments.map((p) => (
          <div class="bk-line" key={p.id}>
            <div>
              <div>{p.method_name || p.method_id}</div>
              <small class="muted">{dateTime(p.created_at)}</small>
            </div>
            <strong class="ok-text">{money(p.amount)}</strong>
          </div>
        ))}
        {bill.credit > 0 && (
          <KeyValue k="نسیه (به حساب مشتری)" v={<span class="warn-text">{money(bill.credit)}</span>} />
        )}
        {bill.due > 0 && <KeyValue k="مانده پرداخت‌نشده" v={<strong class="danger-text">{money(bill.due)}</strong>} />}
      </section>

      {bill.note && (
        <section class="bk-section">
          <h3>{" توضیحات"}</h3>
          <p>{bill.note}</p>
        </section>
      )}
    </div>
  );
}
