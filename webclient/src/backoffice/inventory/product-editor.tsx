// The editor of one product or service, new or kept.
import { useRef, useState } from "preact/hooks";

import { formatSettings, kSep, money, toAsciiDigits } from "../../lib/format";
import type { Product } from "../../lib/records";
import { useServices, useStore, type OperationState } from "../../ui/context";
import { Field, Modal, MoneyInput, NumberInput, SaveFoot, Select, Toggle } from "../../ui/ui";
import { finite } from "../chart-math";
import { nextCode } from "../figures";
import { firstChars } from "./rules";

export const kIcons = [
  "🥤",
  "🧃",
  "🧋",
  "☕",
  "🍵",
  "🧉",
  "🥛",
  "💧",
  "🧊",
  "🍺",
  "🍫",
  "🍬",
  "🍭",
  "🍪",
  "🍩",
  "🧁",
  "🍰",
  "🥐",
  "🥨",
  "🍿",
  "🥜",
  "🍟",
  "🍔",
  "🌭",
  "🍕",
  "🥪",
  "🌯",
  "🌮",
  "🍝",
  "🍜",
  "🍗",
  "🍦",
  "🍨",
  "🍎",
  "🍌",
  "🍉",
  "🎮",
  "🕹️",
  "🎧",
  "🔋",
  "🎟️",
  "⭐",
  "🛠️",
  "🧸",
  "⚡",
  "🎁",
];

export function ProductEditor(props: { product: Product | null; op: OperationState; onClose(): void }) {
  const { store, api } = useServices();
  const { products, categories, warehouses } = useStore((s) => ({
    products: s.list("products"),
    categories: s.list("categories"),
    warehouses: s.list("warehouses"),
  }));
  const editing = props.product;
  const [draft, setDraft] = useState(() =>
    editing
      ? { ...editing }
      : {
          code: nextCode(products),
          name: "",
          icon: "🥤",
          category_id: categories[0]?.id ?? 0,
          warehouse_id: warehouses[0]?.id ?? 0,
          kind: "goods",
          price: 0,
          cost: 0,
          stock: 0,
          track_stock: true,
          active: true,
          sort: 0,
        },
  );
  const [custom, setCustom] = useState("");
  const nameRef = useRef<HTMLInputElement>(null);
  const set = (patch: Partial<typeof draft>) => setDraft({ ...draft, ...patch });
  const service = draft.kind === "service";
  const margin = finite(draft.price) - finite(draft.cost);
  const save = () => {
    if (!String(draft.name).trim()) return store.toast("نام کالا را وارد کنید", "warn");
    if (finite(draft.price) < 0 || finite(draft.cost) < 0) return store.toast("قیمت نمی‌تواند منفی باشد", "warn");
    // The editor never moves stock: an edit sends the stock the latest
    // bootstrap holds, which a sale may have changed since it opened.
    const latest = editing ? store.list("products").find((p) => p.id === editing.id) : null;
    const body = {
      code: String(draft.code).trim(),
      name: String(draft.name).trim(),
      icon: draft.icon,
      category_id: draft.category_id || 0,
      warehouse_id: draft.warehouse_id || 0,
      kind: draft.kind,
      price: Math.round(finite(draft.price)),
      cost: Math.round(finite(draft.cost)),
      track_stock: service ? false : draft.track_stock,
      active: draft.active,
      sort: Math.round(finite(draft.sort)),
      stock: editing ? finite(latest?.stock ?? editing.stock) : service ? 0 : Math.round(finite(draft.stock)),
    };
    return props.op.run(
      () => (editing ? api.put(`/api/products/${editing.id}`, body) : api.post("/api/products", body)),
      {
        success: editing ? "تغییرات ذخیره شد" : "کالا اضافه شد",
        reload: "stock",
        after: props.onClose,
      },
    );
  };
  return (
    <Modal
      title={editing ? "ویرایش «" + editing.name + "»" : "تعریف کالا / خدمت جدید"}
      size="lg"
      initialFocus={nameRef}
      onClose={props.onClose}
      footer={
        <SaveFoot
          label={editing ? "ذخیره تغییرات" : "ثبت کالا"}
          busy={props.op.busy}
          lead={
            finite(draft.price) > 0 && (
              <span class={`grow ${margin < 0 ? "neg" : ""}`}>{"سود هر واحد: " + money(margin)}</span>
            )
          }
          onSave={save}
          onCancel={props.onClose}
        />
      }
    >
      <div class="form-grid">
        <div class="span choice-row">
          <button type="button" class={service ? "choice" : "choice on"} onClick={() => set({ kind: "goods" })}>
            <b>کالا (بوفه)</b>
            <small>{"موجودی دارد" + kSep + "درآمد بوفه"}</small>
          </button>
          <button type="button" class={service ? "choice on" : "choice"} onClick={() => set({ kind: "service" })}>
            <b>خدمات ویژه</b>
            <small>{"بدون موجودی" + kSep + "مثل اجاره هدست"}</small>
          </button>
        </div>
        <Field label="نام کالا">
          <input
            ref={nameRef}
            class="input"
            maxLength={60}
            placeholder="مثلاً نوشابه"
            value={draft.name}
            onInput={(e) => set({ name: e.currentTarget.value })}
          />
        </Field>
        <Field label="کد کالا" hint="برای جستجوی سریع">
          <input
            class="input as-typed"
            dir="ltr"
            value={draft.code}
            maxLength={20}
            onInput={(e) => set({ code: toAsciiDigits(e.currentTarget.value) })}
          />
        </Field>
        <Field label="انبار">
          <Select
            value={String(draft.warehouse_id)}
            onChange={(v) => set({ warehouse_id: Number(v) })}
            options={[
              { value: "0", label: "بدون انبار" },
              ...warehouses.map((w) => ({ value: String(w.id), label: w.name })),
            ]}
          />
        </Field>
        <Field label="دسته‌بندی">
          <Select
            value={String(draft.category_id)}
            onChange={(v) => set({ category_id: Number(v) })}
            options={[
              { value: "0", label: "بدون دسته" },
              ...categories.map((c) => ({ value: String(c.id), label: (c.icon ? c.icon + " " : "") + c.name })),
            ]}
          />
        </Field>
        <Field label="قیمت فروش">
          <MoneyInput value={draft.price} onChange={(v) => set({ price: v })} suffix={formatSettings().currency} />
        </Field>
        <Field label="قیمت خرید (بهای تمام‌شده)" hint="برای محاسبه سود بوفه">
          <MoneyInput value={draft.cost} onChange={(v) => set({ cost: v })} suffix={formatSettings().currency} />
        </Field>
        {!editing && !service ? (
          <Field label="موجودی اولیه">
            <NumberInput value={draft.stock} onChange={(v) => set({ stock: v })} suffix="عدد" />
          </Field>
        ) : (
          <Field label="ترتیب نمایش" hint="عدد کمتر = نمایش زودتر">
            <NumberInput value={draft.sort} onChange={(v) => set({ sort: v })} />
          </Field>
        )}
        <div class="span">
          <Field label="آیکن">
            <div class="choice-row">
              <span class="icon-preview">{draft.icon || "📦"}</span>
              <input
                class="input"
                style={{ maxWidth: "12rem" }}
                aria-label="ایموجی دلخواه"
                placeholder="ایموجی دلخواه"
                value={custom}
                onInput={(e) => {
                  const v = firstChars(e.currentTarget.value, 4);
                  setCustom(v);
                  if (v.trim()) set({ icon: v.trim() });
                }}
              />
            </div>
          </Field>
          <div class="icon-grid">
            {kIcons.map((i) => (
              <button type="button" key={i} class={draft.icon === i ? "on" : ""} onClick={() => set({ icon: i })}>
                {i}
              </button>
            ))}
          </div>
        </div>
        <div class="span choice-row">
          {!service && (
            <Toggle checked={draft.track_stock} onChange={(v) => set({ track_stock: v })} label="کنترل موجودی انبار" />
          )}
          <Toggle checked={draft.active} onChange={(v) => set({ active: v })} label="فعال (نمایش در فروش)" />
        </div>
      </div>
    </Modal>
  );
}
