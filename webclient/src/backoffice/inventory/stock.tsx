// A product's stock: a purchase in, a count that corrects it, and its moves.
import { useRef, useState } from "preact/hooks";

import { dateTime } from "../../lib/calendar";
import { decimal, digits, kSep, money, number, typedMoney, typedNumber } from "../../lib/format";
import type { Product, StockMoveList } from "../../lib/records";
import { useLoad, useServices, useStore, type OperationState } from "../../ui/context";
import { Button, Callout, EmptyState, Field, Modal, SaveFoot, Select, Spinner, TextInput, Toggle } from "../../ui/ui";
import { finite } from "../chart-math";
import { isTracked } from "../figures";
import { iconOf } from "./rules";

const kReasons: Record<string, [string, string]> = {
  purchase: ["خرید / ورود کالا", "#1dff8e"],
  sale: ["فروش", "#ff2bd6"],
  return: ["برگشت", "#00e5ff"],
  adjust: ["اصلاح موجودی", "#ffb547"],
  void: ["ابطال فاکتور", "#ff4d6d"],
};

export function PurchaseDialog(props: { product: Product; op: OperationState; onClose(): void }) {
  const { store, api } = useServices();
  const methods = useStore((s) => s.methods);
  const p = props.product;
  const [qty, setQty] = useState(10);
  const [unit, setUnit] = useState(finite(p.cost));
  const [asExpense, setAsExpense] = useState(true);
  const [method, setMethod] = useState(methods[0]?.id ?? "cash");
  const [note, setNote] = useState("");
  const qtyRef = useRef<HTMLInputElement>(null);
  const n = Math.round(qty);
  const save = () => {
    if (!(n > 0)) return store.toast("تعداد را وارد کنید", "warn");
    return props.op.run(
      () =>
        api.post(`/api/products/${p.id}/purchase`, {
          qty: n,
          unit_cost: Math.round(unit),
          as_expense: asExpense,
          method_id: asExpense ? method : "",
          note: note.trim(),
        }),
      { success: digits(n) + " عدد به موجودی «" + p.name + "» اضافه شد", reload: "stock", after: props.onClose },
    );
  };
  return (
    <Modal
      title={"خرید / ورود کالا: " + iconOf(p) + " " + p.name}
      initialFocus={qtyRef}
      onClose={props.onClose}
      footer={<SaveFoot label="ثبت ورود کالا" busy={props.op.busy} onSave={save} onCancel={props.onClose} />}
    >
      <div class="form-grid">
        <Field label="تعداد">
          <span class="input-wrap">
            <input
              ref={qtyRef}
              class="input purchase-qty"
              inputMode="decimal"
              value={decimal(qty)}
              onInput={(e) => setQty(typedNumber(e.currentTarget.value))}
            />
            <span class="suffix">عدد</span>
          </span>
          <span class="quick-row">
            {[6, 12, 24, 48].map((q) => (
              <Button key={q} size="sm" variant="ghost" onClick={() => setQty(q)}>
                {digits(q) + " عدد"}
              </Button>
            ))}
          </span>
        </Field>
        <Field label="قیمت خرید هر واحد">
          <span class="input-wrap">
            <input
              class="input purchase-cost"
              inputMode="numeric"
              value={number(unit)}
              onFocus={(e) => e.currentTarget.select()}
              onInput={(e) => setUnit(typedMoney(e.currentTarget.value))}
            />
          </span>
        </Field>
      </div>
      <p>
        {"مبلغ کل خرید: "}
        <b>{money(Math.round(n * unit))}</b>
      </p>
      <p class="muted">
        {"موجودی فعلی: " + number(p.stock) + " ← بعد از ثبت: " + number(finite(p.stock) + n)}
        {Math.round(unit) !== finite(p.cost) && kSep + "قیمت خرید به صورت میانگین وزنی به‌روز می‌شود"}
      </p>
      <Toggle checked={asExpense} onChange={setAsExpense} label="ثبت به عنوان هزینه (پول از صندوق خارج شده)" />
      {asExpense && (
        <Field label="روش پرداخت هزینه">
          <Select
            value={method}
            onChange={setMethod}
            options={(methods.length ? methods : [{ id: "cash", name: "نقدی" }]).map((m) => ({
              value: m.id,
              label: m.name,
            }))}
          />
        </Field>
      )}
      <Field label="توضیحات (اختیاری)">
        <TextInput value={note} onChange={setNote} placeholder="مثلاً نام فروشنده یا شماره فاکتور خرید" />
      </Field>
    </Modal>
  );
}

export function AdjustDialog(props: { product: Product; op: OperationState; onClose(): void }) {
  const { api } = useServices();
  const p = props.product;
  const [stock, setStock] = useState(finite(p.stock));
  const [reason, setReason] = useState("");
  const ref = useRef<HTMLInputElement>(null);
  const diff = Math.round(stock) - finite(p.stock);
  const save = () =>
    props.op.run(() => api.post(`/api/products/${p.id}/adjust`, { stock: Math.round(stock), note: reason.trim() }), {
      success: "موجودی اصلاح شد",
      reload: "stock",
      after: props.onClose,
    });
  return (
    <Modal
      title={"اصلاح موجودی: " + p.name}
      initialFocus={ref}
      onClose={props.onClose}
      footer={
        <SaveFoot
          label="ثبت موجودی جدید"
          busy={props.op.busy}
          disabled={diff === 0}
          onSave={save}
          onCancel={props.onClose}
        />
      }
    >
      <p class="muted">موجودی واقعی (شمارش‌شده) را وارد کنید. تفاوت در گردش کالا ثبت می‌شود.</p>
      <div class="form-grid">
        <Field label="موجودی فعلی در سیستم">
          <b>{number(p.stock)}</b>
        </Field>
        <Field label="موجودی واقعی">
          <span class="input-wrap">
            <input
              ref={ref}
              class="input adjust-stock"
              inputMode="decimal"
              value={decimal(stock)}
              onInput={(e) => setStock(typedNumber(e.currentTarget.value))}
            />
            <span class="suffix">عدد</span>
          </span>
        </Field>
        {diff !== 0 && (
          <Field label="تفاوت">
            <b class={diff > 0 ? "pos" : "neg"}>{(diff > 0 ? "+" : "") + number(diff)}</b>
          </Field>
        )}
      </div>
      <Field label="علت">
        <TextInput value={reason} onChange={setReason} placeholder="مثلاً شمارش انبار" />
      </Field>
      <div class="quick-row">
        {["شمارش انبار", "ضایعات / خراب شده", "مصرف داخلی", "هدیه به مشتری", "اشتباه ثبت"].map((r) => (
          <Button key={r} size="sm" variant="ghost" onClick={() => setReason(r)}>
            {r}
          </Button>
        ))}
      </div>
    </Modal>
  );
}

export function StockHistory(props: { product: Product; onClose(): void }) {
  const { api } = useServices();
  const p = props.product;
  const { data: moves, error } = useLoad(
    async () => {
      const a = await api.get<StockMoveList>(`/api/products/${p.id}/moves`);
      return Array.isArray(a.items) ? a.items : [];
    },
    [p.id],
    { inPlace: true },
  );
  return (
    <Modal
      title={"گردش کالا: " + iconOf(p) + " " + p.name}
      size="lg"
      onClose={props.onClose}
      footer={
        <>
          <span class="grow">{"موجودی فعلی: " + (isTracked(p) ? number(p.stock) : "∞")}</span>
          <Button variant="ghost" onClick={props.onClose}>
            بستن
          </Button>
        </>
      }
    >
      {error ? (
        <Callout type="danger">{error}</Callout>
      ) : moves === null ? (
        <Spinner />
      ) : moves.length === 0 ? (
        <EmptyState title="گردشی ثبت نشده" text="هنوز خرید، فروش یا اصلاحی برای این کالا ثبت نشده است." />
      ) : (
        <div class="table-wrap" tabIndex={0}>
          <table class="bo-table moves-table">
            <thead>
              <tr>
                <th>تاریخ و ساعت</th>
                <th>نوع</th>
                <th class="num">تعداد</th>
                <th class="num">قیمت واحد</th>
                <th>توضیحات</th>
              </tr>
            </thead>
            <tbody>
              {moves.map((m) => {
                const [label, color] = kReasons[m.reason] ?? [m.reason, "var(--muted)"];
                return (
                  <tr key={m.id} data-reason={m.reason}>
                    <td>{dateTime(m.created_at)}</td>
                    <td>
                      <span class="reason" style={{ color }}>
                        {label}
                      </span>
                    </td>
                    <td class={`num ${m.qty > 0 ? "pos" : m.qty < 0 ? "neg" : ""}`}>
                      {(m.qty > 0 ? "+" : "") + number(m.qty)}
                    </td>
                    <td class="num">{m.unit_cost ? number(m.unit_cost) : "—"}</td>
                    <td class="wrap">{m.note || "—"}</td>
                  </tr>
                );
              })}
            </tbody>
          </table>
        </div>
      )}
    </Modal>
  );
}
