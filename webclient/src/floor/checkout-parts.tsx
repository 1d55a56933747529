// The parts a play's and a sale's checkout share, and a bill's has none of:
// the quote kept fresh for the inputs, its lines, the discount, the customer
// and the bill's note.
import { useEffect, useRef, useState } from "preact/hooks";

import { errorText } from "../lib/api";
import { clockDuration, digits, formatSettings, kSep, minutesInWords, money, number, typedMoney } from "../lib/format";
import type { CustomerLite, Item, Quote, QuoteAnswer } from "../lib/records";
import { Button, Callout, KeyValue, NumberInput, Spinner, Tabs, TextInput } from "../ui/ui";
import { discountBase, isStale, manualDiscount, quoteKey, type DiscountKind } from "./checkout";
import { CustomerChip, CustomerPicker } from "./widgets";

export interface Quoted {
  quote: Quote | null;
  // The manual discount the inputs come to, as sent.
  discount: number;
  // The quote was made for other inputs: nothing can be paid on it.
  stale: boolean;
  error: string | null;
  setError(error: string): void;
}

// The quote for the typed discount and the customer, asked again for every
// change of them while enabled: at once for the first, then 280 ms after the
// last change; only the newest answer is kept, and a failure keeps the last
// good quote beside its message.
export function useQuote(
  mode: "session" | "direct",
  input: DiscountInput,
  customerID: number | null,
  enabled: boolean,
  request: (discount: number) => Promise<QuoteAnswer>,
): Quoted {
  const [quote, setQuote] = useState<Quote | null>(null);
  const [madeFor, setMadeFor] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const seq = useRef(0);
  const discount = manualDiscount(mode, input.kind, input.value, discountBase(quote));
  const key = quoteKey(discount, customerID);
  useEffect(() => {
    if (!enabled) return;
    const mine = ++seq.current;
    const ask = async () => {
      try {
        const r = await request(discount);
        if (mine !== seq.current) return;
        setQuote(r.quote);
        setMadeFor(key);
        setError(null);
      } catch (e) {
        if (mine !== seq.current) return;
        setError(errorText(e));
      }
    };
    if (!quote) {
      void ask();
      return;
    }
    const t = setTimeout(() => void ask(), 280);
    return () => clearTimeout(t);
  }, [key, enabled]);
  return { quote, discount, stale: isStale(mode, madeFor, key), error, setError };
}

// The quote's lines; for a play (given its items) the play's own rows and
// its items too.
export function QuoteDetails({ quoted, items }: { quoted: Quoted; items?: Item[] }) {
  const { quote, error } = quoted;
  if (!quote) return error ? <Callout type="danger">{error}</Callout> : <Spinner />;
  const lines = quote.lines ?? [];
  return (
    <>
      {items && (
        <>
          <KeyValue k="زمان بازی" v={clockDuration(quote.played_seconds)} />
          {quote.billed_minutes > 0 && <KeyValue k="زمان محاسبه‌شده" v={minutesInWords(quote.billed_minutes)} />}
          {(lines.length > 1 || lines.some((l) => l.special_seconds > 0)) &&
            lines.map((l, i) => (
              <KeyValue
                key={i}
                k={
                  // Names the shop gave stand apart, or "PS5 ۱، ۲ دسته"
                  // reads as one left-to-right run.
                  <>
                    <bdi>{l.station_name}</bdi>
                    {kSep}
                    <bdi>{l.plan_label}</bdi>
                    {" (" +
                      clockDuration(l.seconds, false) +
                      (l.special_seconds > 0 ? kSep + "ویژه " + clockDuration(l.special_seconds, false) : "") +
                      ")"}
                  </>
                }
                v={money(l.amount)}
              />
            ))}
          {quote.free && <KeyValue k="بازی رایگان" v={<span class="badge">کمتر از حداقل زمان</span>} />}
          <KeyValue k="هزینه دقیق بازی" v={money(quote.game_exact)} />
          {quote.game_amount !== quote.game_exact && (
            <KeyValue k="هزینه بازی (پس از گرد کردن)" v={money(quote.game_amount)} />
          )}
        </>
      )}
      {(items ?? []).map((it) => (
        <KeyValue
          key={it.id}
          k={
            <>
              {(it.icon || (it.kind === "service" ? "⭐" : "🍽️")) + " "}
              <bdi>{it.name}</bdi>
              {" × " + digits(it.qty)}
            </>
          }
          v={money(it.total)}
        />
      ))}
      {quote.buffet_amount > 0 && <KeyValue k="بوفه" v={money(quote.buffet_amount)} />}
      {quote.service_amount > 0 && <KeyValue k="خدمات ویژه" v={money(quote.service_amount)} />}
      {quote.customer_discount > 0 && <KeyValue k="تخفیف مشتری" v={"− " + money(quote.customer_discount)} />}
      {quote.manual_discount > 0 && <KeyValue k="تخفیف دستی" v={"− " + money(quote.manual_discount)} />}
      {quote.round_adjust !== 0 && (
        <KeyValue
          k="گرد کردن مبلغ کل"
          v={(quote.round_adjust > 0 ? "+ " : "− ") + money(Math.abs(quote.round_adjust))}
        />
      )}
      <KeyValue k="جمع کل" v={<strong>{money(quote.total)}</strong>} />
      {error && <p class="danger-text small">{error}</p>}
    </>
  );
}

export interface DiscountInput {
  kind: DiscountKind;
  value: number;
}

// The discount typed: an amount or a percent; `sent` is what it comes to.
export function DiscountBox({
  value,
  sent,
  onChange,
}: {
  value: DiscountInput;
  sent: number;
  onChange(v: DiscountInput): void;
}) {
  const currency = formatSettings().currency;
  return (
    <>
      <h3>تخفیف</h3>
      <div class="discount-row">
        <Tabs
          kind="segments"
          value={value.kind}
          onChange={(v) => onChange({ kind: v as DiscountKind, value: 0 })}
          items={[
            { value: "amount", label: "مبلغ" },
            { value: "percent", label: "درصد" },
          ]}
        />
        {value.kind === "amount" ? (
          <span class="input-wrap">
            <input
              class="input"
              inputMode="numeric"
              placeholder="بدون تخفیف"
              value={value.value ? number(value.value) : ""}
              onInput={(e) => onChange({ kind: "amount", value: typedMoney(e.currentTarget.value) })}
            />
            <span class="suffix">{currency}</span>
          </span>
        ) : (
          <NumberInput
            value={value.value || null}
            label="درصد تخفیف"
            onChange={(v) => onChange({ kind: "percent", value: Math.min(100, Math.max(0, v)) })}
            suffix="٪"
          />
        )}
      </div>
      {value.kind === "percent" && value.value > 0 && <small class="muted">{"معادل " + money(sent)}</small>}
    </>
  );
}

// The customer of a play or a sale: the chip with its change and clear, or
// the picker, or the button that opens it.
export function CustomerSection(props: {
  customer: CustomerLite | null;
  picking: boolean;
  creditOffered: boolean;
  onPick(): void;
  onChoose(c: CustomerLite | null): void;
}) {
  const { customer, picking } = props;
  return (
    <>
      <h3>مشتری</h3>
      {customer && !picking ? (
        <div class="customer-line">
          <CustomerChip customer={customer} onClear={() => props.onChoose(null)} />
          <button type="button" class="link" onClick={props.onPick}>
            تغییر
          </button>
        </div>
      ) : picking ? (
        <CustomerPicker value={null} autoFocus onChange={props.onChoose} />
      ) : (
        <Button variant="ghost" onClick={props.onPick}>
          {"انتخاب مشتری" + (props.creditOffered ? " (برای نسیه، کیف پول، تخفیف)" : " (کیف پول، تخفیف)")}
        </Button>
      )}
    </>
  );
}

export function NoteBox({ value, onChange }: { value: string; onChange(v: string): void }) {
  return (
    <>
      <h3>یادداشت فاکتور</h3>
      <TextInput value={value} onChange={onChange} placeholder="اختیاری…" />
    </>
  );
}
