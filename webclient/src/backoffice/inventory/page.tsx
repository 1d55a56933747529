// The inventory page: the buffet's goods and services with their stock,
// value and profit; the product editor, purchases, adjustments, the stock
// history, and the category and warehouse editors. Every write reloads the
// bootstrap, which is where the lists come from.
import { useMemo, useRef, useState } from "preact/hooks";
import {
  History as HistoryIcon,
  PackagePlus,
  Pencil,
  Plus,
  SlidersHorizontal,
  Tags,
  Trash2,
  Warehouse as WarehouseIcon,
} from "lucide-preact";

import { dateTime } from "../../lib/calendar";
import {
  decimal,
  digits,
  formatSettings,
  kSep,
  money,
  number,
  toAsciiDigits,
  typedMoney,
  typedNumber,
} from "../../lib/format";
import type { Category, Product, StockMoveList, Warehouse } from "../../lib/records";
import type { PageProps } from "../../lib/route";
import { useLoad, useOperation, useServices, useStore, type OperationState } from "../../ui/context";
import {
  Button,
  Callout,
  EmptyState,
  Field,
  Modal,
  MoneyInput,
  NumberInput,
  Select,
  Spinner,
  Tabs,
  TextInput,
  Toggle,
} from "../../ui/ui";
import { finite } from "../chart-math";
import { isTracked, lowLevel, nextCode, productOrder, stockFigures, stockState } from "../figures";
import { Figure } from "../parts";
import "../backoffice.css";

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

const kReasons: Record<string, [string, string]> = {
  purchase: ["خرید / ورود کالا", "#1dff8e"],
  sale: ["فروش", "#ff2bd6"],
  return: ["برگشت", "#00e5ff"],
  adjust: ["اصلاح موجودی", "#ffb547"],
  void: ["ابطال فاکتور", "#ff4d6d"],
};

// At most n characters (code points) of a typed text.
const firstChars = (text: string, n: number) => Array.from(text).slice(0, n).join("");

const iconOf = (p: Pick<Product, "icon" | "kind">) => p.icon || (p.kind === "service" ? "✨" : "📦");

type Kind = "all" | "goods" | "service" | "low" | "inactive";

export function InventoryPage(_: PageProps) {
  const { store, api } = useServices();
  const op = useOperation();
  const { products, categories, warehouses, isAdmin, low } = useStore((s) => ({
    products: s.list("products"),
    categories: s.list("categories"),
    warehouses: s.list("warehouses"),
    isAdmin: s.isAdmin,
    low: lowLevel(s.settings.buffet),
  }));
  const [warehouse, setWarehouse] = useState("all");
  const [search, setSearch] = useState("");
  const [kind, setKind] = useState<Kind>("all");
  const [category, setCategory] = useState("all");
  const [editing, setEditing] = useState<Product | "new" | null>(null);
  const [buying, setBuying] = useState<Product | null>(null);
  const [adjusting, setAdjusting] = useState<Product | null>(null);
  const [history, setHistory] = useState<Product | null>(null);
  const [cats, setCats] = useState(false);
  const [stores, setStores] = useState(false);

  const fig = stockFigures(products, low);
  const lowCount = products.filter((p) => isTracked(p) && finite(p.stock) <= low).length;
  const catByID = new Map(categories.map((c) => [c.id, c]));
  const whByID = new Map(warehouses.map((w) => [w.id, w]));
  const q = toAsciiDigits(search.trim()).toLowerCase();
  const rows = useMemo(
    () =>
      products
        .filter((p) => warehouse === "all" || String(p.warehouse_id) === warehouse)
        .filter(
          (p) =>
            !q || toAsciiDigits(String(p.name)).toLowerCase().includes(q) || toAsciiDigits(String(p.code)).includes(q),
        )
        .filter((p) =>
          kind === "goods"
            ? p.kind !== "service"
            : kind === "service"
              ? p.kind === "service"
              : kind === "low"
                ? isTracked(p) && finite(p.stock) <= low
                : kind === "inactive"
                  ? p.active === false
                  : true,
        )
        .filter((p) => category === "all" || String(p.category_id) === category)
        .sort(productOrder),
    [products, warehouse, q, kind, category, low],
  );
  const catCount = (id: number) => products.filter((p) => p.category_id === id).length;
  const uncategorised = products.some((p) => !p.category_id);

  const remove = async (p: Product) => {
    const ok = await store.confirm({
      title: "حذف کالا",
      text: "«" + p.name + "» حذف شود؟ اگر این کالا سابقه فروش داشته باشد، فقط غیرفعال می‌شود تا گزارش‌ها سالم بمانند.",
      okText: "حذف شود",
      danger: true,
    });
    if (ok) await op.run(() => api.del(`/api/products/${p.id}`), { success: "کالا حذف شد", reload: "stock" });
  };

  return (
    <div class="bo-page inventory-page">
      <div class="page-head">
        <h1>انبار بوفه</h1>
        {isAdmin && (
          <div class="page-actions">
            <Button variant="ghost" icon={<WarehouseIcon size={16} />} onClick={() => setStores(true)}>
              انبارها
            </Button>
            <Button variant="ghost" icon={<Tags size={16} />} onClick={() => setCats(true)}>
              دسته‌بندی‌ها
            </Button>
            <Button icon={<Plus size={16} />} onClick={() => setEditing("new")}>
              کالای جدید
            </Button>
          </div>
        )}
      </div>
      <div class="bo-figures">
        <Figure
          label="تنوع کالا (فعال)"
          value={digits(fig.active)}
          sub={digits(fig.all) + " کالا و خدمت ثبت‌شده"}
          testid="active"
        />
        <Figure label="جمع موجودی" value={number(fig.units)} sub="عدد کالای انبارداری‌شده" testid="units" />
        <Figure label="ارزش موجودی (قیمت خرید)" value={money(fig.value)} testid="value" />
        <Figure
          label="سود فروش کل (تقریبی)"
          value={money(fig.profit)}
          sub="فروش‌رفته × (قیمت فروش − خرید)"
          testid="profit"
        />
        <Figure
          label="کالاهای رو به اتمام"
          value={digits(fig.low)}
          tone={fig.low > 0 ? "neg" : "pos"}
          sub={"موجودی ≤ " + digits(low)}
          onClick={() => setKind("low")}
          testid="low"
        />
      </div>
      <div class="bo-filters">
        <Select
          value={warehouse}
          onChange={setWarehouse}
          label="انبار"
          options={[
            { value: "all", label: "همهٔ انبارها" },
            { value: "0", label: "بدون انبار" },
            ...warehouses.map((w) => ({ value: String(w.id), label: w.name })),
          ]}
        />
        <input
          class="input"
          type="search"
          aria-label="جستجوی کالا"
          placeholder="جستجوی نام یا کد کالا..."
          value={search}
          onInput={(e) => setSearch(e.currentTarget.value)}
        />
        <Tabs
          kind="pills"
          value={kind}
          onChange={(v) => setKind(v as Kind)}
          items={[
            { value: "all", label: "همه" },
            { value: "goods", label: "کالا" },
            { value: "service", label: "خدمات ویژه" },
            { value: "low", label: "رو به اتمام", count: lowCount },
            { value: "inactive", label: "غیرفعال" },
          ]}
        />
      </div>
      {categories.length > 0 && (
        <div class="cat-pills">
          <Tabs
            kind="pills"
            value={category}
            onChange={setCategory}
            items={[
              { value: "all", label: "همه" },
              ...categories.map((c) => ({
                value: String(c.id),
                label: (c.icon ? c.icon + " " : "") + c.name,
                count: catCount(c.id),
              })),
              ...(uncategorised ? [{ value: "0", label: "بدون دسته", count: catCount(0) }] : []),
            ]}
          />
        </div>
      )}
      <section class="panel">
        {rows.length === 0 ? (
          products.length ? (
            <EmptyState title="کالایی با این فیلتر پیدا نشد" text="فیلتر یا جستجو را تغییر دهید." />
          ) : (
            <EmptyState
              title="هنوز کالایی ثبت نشده"
              text="اولین کالا یا خدمت بوفه را تعریف کنید."
              actions={
                isAdmin ? (
                  <Button icon={<Plus size={16} />} onClick={() => setEditing("new")}>
                    کالای جدید
                  </Button>
                ) : undefined
              }
            />
          )
        ) : (
          <div class="table-wrap" tabIndex={0}>
            <table class="bo-table products-table">
              <thead>
                <tr>
                  <th>کالا</th>
                  <th>دسته</th>
                  <th>انبار</th>
                  <th>نوع</th>
                  <th class="num">قیمت فروش</th>
                  <th class="num">قیمت خرید</th>
                  <th>موجودی</th>
                  <th class="num">فروش رفته</th>
                  <th class="num">سود فروش</th>
                  <th>وضعیت</th>
                  <th>عملیات</th>
                </tr>
              </thead>
              <tbody>
                {rows.map((p) => {
                  const c = catByID.get(p.category_id);
                  const state = stockState(p, low);
                  const goods = p.kind !== "service";
                  return (
                    <tr key={p.id} data-product={p.id} class={p.active === false ? "dim" : ""}>
                      <td>
                        <span class="p-icon">{iconOf(p)}</span> <b>{p.name}</b>
                        <div class="muted small">{"کد " + digits(p.code)}</div>
                      </td>
                      <td>
                        {c ? (
                          <span style={{ color: c.color || undefined }}>{(c.icon ? c.icon + " " : "") + c.name}</span>
                        ) : (
                          "—"
                        )}
                      </td>
                      <td>{whByID.get(p.warehouse_id)?.name ?? "—"}</td>
                      <td>{goods ? "کالا" : "خدمات"}</td>
                      <td class="num">{number(p.price)}</td>
                      <td class="num" data-cost>
                        {number(p.cost)}
                      </td>
                      <td>
                        <span class={`chip-stock stock-${state}`} data-stock>
                          {state === "untracked" ? "∞" : number(p.stock)}
                        </span>
                      </td>
                      <td class="num">{number(p.sold)}</td>
                      <td class="num">{number(finite(p.sold) * (finite(p.price) - finite(p.cost)))}</td>
                      <td>{p.active === false ? "غیرفعال" : "فعال"}</td>
                      <td>
                        <div class="row-actions">
                          {isAdmin && goods && (
                            <Button
                              size="sm"
                              variant="ghost"
                              title="خرید / ورود کالا"
                              aria-label={"خرید / ورود کالا " + p.name}
                              icon={<PackagePlus size={15} />}
                              onClick={() => setBuying(p)}
                            />
                          )}
                          {isAdmin && isTracked(p) && (
                            <Button
                              size="sm"
                              variant="ghost"
                              title="اصلاح موجودی"
                              aria-label={"اصلاح موجودی " + p.name}
                              icon={<SlidersHorizontal size={15} />}
                              onClick={() => setAdjusting(p)}
                            />
                          )}
                          <Button
                            size="sm"
                            variant="ghost"
                            title="گردش کالا"
                            aria-label={"گردش کالا " + p.name}
                            icon={<HistoryIcon size={15} />}
                            onClick={() => setHistory(p)}
                          />
                          {isAdmin && (
                            <>
                              <Button
                                size="sm"
                                variant="ghost"
                                title="ویرایش"
                                aria-label={"ویرایش " + p.name}
                                icon={<Pencil size={15} />}
                                onClick={() => setEditing(p)}
                              />
                              <Button
                                size="sm"
                                variant="ghost"
                                title="حذف"
                                aria-label={"حذف " + p.name}
                                icon={<Trash2 size={15} />}
                                busy={op.busy}
                                onClick={() => void remove(p)}
                              />
                            </>
                          )}
                        </div>
                      </td>
                    </tr>
                  );
                })}
              </tbody>
            </table>
          </div>
        )}
      </section>
      {editing && (
        <ProductEditor product={editing === "new" ? null : editing} op={op} onClose={() => setEditing(null)} />
      )}
      {buying && <PurchaseDialog product={buying} op={op} onClose={() => setBuying(null)} />}
      {adjusting && <AdjustDialog product={adjusting} op={op} onClose={() => setAdjusting(null)} />}
      {history && <StockHistory product={history} onClose={() => setHistory(null)} />}
      {cats && <CategoriesDialog op={op} onClose={() => setCats(false)} />}
      {stores && <WarehousesDialog op={op} onClose={() => setStores(false)} />}
    </div>
  );
}

function ProductEditor(props: { product: Product | null; op: OperationState; onClose(): void }) {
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
        <>
          {finite(draft.price) > 0 && (
            <span class={`grow ${margin < 0 ? "neg" : ""}`}>{"سود هر واحد: " + money(margin)}</span>
          )}
          <Button loading={props.op.busy} onClick={() => void save()}>
            {editing ? "ذخیره تغییرات" : "ثبت کالا"}
          </Button>
          <Button variant="ghost" onClick={props.onClose}>
            انصراف
          </Button>
        </>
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

function PurchaseDialog(props: { product: Product; op: OperationState; onClose(): void }) {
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
      footer={
        <>
          <Button loading={props.op.busy} onClick={() => void save()}>
            ثبت ورود کالا
          </Button>
          <Button variant="ghost" onClick={props.onClose}>
            انصراف
          </Button>
        </>
      }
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

function AdjustDialog(props: { product: Product; op: OperationState; onClose(): void }) {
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
        <>
          <Button loading={props.op.busy} disabled={diff === 0} onClick={() => void save()}>
            ثبت موجودی جدید
          </Button>
          <Button variant="ghost" onClick={props.onClose}>
            انصراف
          </Button>
        </>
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

function StockHistory(props: { product: Product; onClose(): void }) {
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

function CategoryRow(props: { category: Category; count: number; op: OperationState }) {
  const { store, api } = useServices();
  const c = props.category;
  const [d, setD] = useState({ icon: c.icon, name: c.name, color: c.color || "#00e5ff", sort: c.sort });
  const save = () => {
    if (!d.name.trim()) return store.toast("نام دسته را وارد کنید", "warn");
    return props.op.run(
      () =>
        api.put(`/api/categories/${c.id}`, {
          name: d.name.trim(),
          icon: firstChars(d.icon, 4),
          color: d.color,
          sort: Math.round(finite(d.sort)),
        }),
      { success: "دسته ذخیره شد", reload: "stock" },
    );
  };
  const remove = async () => {
    const text = props.count
      ? "«" +
        c.name +
        "» " +
        digits(props.count) +
        " کالا دارد. با حذف دسته، این کالاها بدون دسته می‌شوند. ادامه می‌دهید؟"
      : "دسته «" + c.name + "» حذف شود؟";
    if (await store.confirm({ title: "حذف دسته", text, okText: "حذف شود", danger: true }))
      await props.op.run(() => api.del(`/api/categories/${c.id}`), { success: "دسته حذف شد", reload: "stock" });
  };
  return (
    <div class="editor-row" data-category={c.id}>
      <input
        class="input icon-box"
        aria-label={"آیکن دسته «" + c.name + "»"}
        value={d.icon}
        onInput={(e) => setD({ ...d, icon: firstChars(e.currentTarget.value, 4) })}
      />
      <input
        class="input"
        aria-label="نام دسته"
        maxLength={40}
        value={d.name}
        onInput={(e) => setD({ ...d, name: e.currentTarget.value })}
      />
      <input
        type="color"
        title="رنگ"
        aria-label={"رنگ دسته «" + c.name + "»"}
        value={d.color}
        onInput={(e) => setD({ ...d, color: e.currentTarget.value })}
      />
      <input
        class="input sort-box"
        title="ترتیب"
        aria-label={"ترتیب دسته «" + c.name + "»"}
        inputMode="numeric"
        value={digits(d.sort)}
        onInput={(e) => setD({ ...d, sort: typedNumber(e.currentTarget.value) })}
      />
      <Button size="sm" busy={props.op.busy} onClick={() => void save()}>
        ذخیره
      </Button>
      <Button size="sm" variant="danger" busy={props.op.busy} onClick={() => void remove()}>
        حذف
      </Button>
    </div>
  );
}

function CategoriesDialog(props: { op: OperationState; onClose(): void }) {
  const { store, api } = useServices();
  const { categories, products } = useStore((s) => ({
    categories: s.list("categories"),
    products: s.list("products"),
  }));
  const fresh = (order: number) => ({ icon: "🍿", name: "", color: "#00e5ff", sort: order });
  const [d, setD] = useState(() => fresh(categories.length));
  const add = () => {
    if (!d.name.trim()) return store.toast("نام دسته را وارد کنید", "warn");
    return props.op.run(
      () =>
        api.post("/api/categories", {
          name: d.name.trim(),
          icon: firstChars(d.icon, 4),
          color: d.color,
          sort: Math.round(finite(d.sort)),
        }),
      { success: "دسته اضافه شد", reload: "stock", after: () => setD(fresh(store.list("categories").length)) },
    );
  };
  return (
    <Modal
      title="دسته‌بندی‌های بوفه"
      size="lg"
      onClose={props.onClose}
      footer={
        <Button variant="ghost" onClick={props.onClose}>
          بستن
        </Button>
      }
    >
      <div class="editor-rows category-rows">
        <div class="editor-row editor-head" aria-hidden="true">
          <span>آیکن</span>
          <span>نام دسته</span>
          <span>رنگ</span>
          <span>ترتیب</span>
        </div>
        {categories.length === 0 && <p class="muted">هنوز دسته‌ای ساخته نشده است.</p>}
        {categories.map((c) => (
          <CategoryRow
            key={`${c.id}-${c.name}-${c.icon}-${c.color}-${c.sort}`}
            category={c}
            count={products.filter((p) => p.category_id === c.id).length}
            op={props.op}
          />
        ))}
        <div class="editor-row new-category" onKeyDown={(e) => e.key === "Enter" && void add()}>
          <input
            class="input icon-box"
            aria-label="آیکن دسته جدید"
            value={d.icon}
            onInput={(e) => setD({ ...d, icon: firstChars(e.currentTarget.value, 4) })}
          />
          <input
            class="input"
            aria-label="نام دسته جدید"
            maxLength={40}
            placeholder="نام دسته جدید (مثلاً کافی‌شاپ)"
            value={d.name}
            onInput={(e) => setD({ ...d, name: e.currentTarget.value })}
          />
          <input
            type="color"
            title="رنگ"
            aria-label="رنگ دسته جدید"
            value={d.color}
            onInput={(e) => setD({ ...d, color: e.currentTarget.value })}
          />
          <input
            class="input sort-box"
            title="ترتیب"
            aria-label="ترتیب دسته جدید"
            inputMode="numeric"
            value={digits(d.sort)}
            onInput={(e) => setD({ ...d, sort: typedNumber(e.currentTarget.value) })}
          />
          <Button size="sm" busy={props.op.busy} onClick={() => void add()}>
            افزودن
          </Button>
        </div>
        <div class="quick-row">
          {(
            [
              ["🧊", "یخچال"],
              ["🍫", "تنقلات"],
              ["☕", "کافی‌شاپ"],
              ["🍔", "غذا"],
              ["✨", "خدمات ویژه"],
            ] as const
          ).map(([icon, name]) => (
            <Button key={name} size="sm" variant="ghost" onClick={() => setD({ ...d, icon, name })}>
              {icon + " " + name}
            </Button>
          ))}
        </div>
      </div>
    </Modal>
  );
}

function WarehouseRow(props: { warehouse: Warehouse; op: OperationState }) {
  const { store, api } = useServices();
  const w = props.warehouse;
  const [name, setName] = useState(w.name);
  const remove = async () => {
    if (
      await store.confirm({
        title: "حذف انبار",
        text: "انبار «" + w.name + "» حذف شود؟ ابتدا کالاهای این انبار را منتقل یا حذف کنید.",
        okText: "حذف شود",
        danger: true,
      })
    )
      await props.op.run(() => api.del(`/api/warehouses/${w.id}`), { success: "انبار حذف شد", reload: "stock" });
  };
  return (
    <div class="editor-row warehouse" data-warehouse={w.id}>
      <input
        class="input"
        maxLength={60}
        aria-label={"نام انبار «" + w.name + "»"}
        value={name}
        onInput={(e) => setName(e.currentTarget.value)}
      />
      <Button
        size="sm"
        disabled={!name.trim()}
        busy={props.op.busy}
        onClick={() =>
          void props.op.run(() => api.put(`/api/warehouses/${w.id}`, { name: name.trim() }), {
            success: "انبار ذخیره شد",
            reload: "stock",
          })
        }
      >
        ذخیره انبار
      </Button>
      <Button size="sm" variant="danger" busy={props.op.busy} onClick={() => void remove()}>
        حذف انبار
      </Button>
    </div>
  );
}

function WarehousesDialog(props: { op: OperationState; onClose(): void }) {
  const { api } = useServices();
  const warehouses = useStore((s) => s.list("warehouses"));
  const [name, setName] = useState("");
  const add = () =>
    props.op.run(() => api.post("/api/warehouses", { name: name.trim() }), {
      success: "انبار ذخیره شد",
      reload: "stock",
      after: () => setName(""),
    });
  return (
    <Modal
      title="انبارهای مجموعه"
      onClose={props.onClose}
      footer={
        <Button variant="ghost" onClick={props.onClose}>
          بستن
        </Button>
      }
    >
      <p class="muted">هر کالا به یک انبار تعلق دارد. محل کالا را از فرم ویرایش آن تغییر دهید.</p>
      <div class="editor-rows warehouse-rows">
        {warehouses.map((w) => (
          <WarehouseRow key={`${w.id}-${w.name}`} warehouse={w} op={props.op} />
        ))}
        <div class="editor-row warehouse new-warehouse">
          <input
            class="input"
            maxLength={60}
            aria-label="نام انبار جدید"
            placeholder="نام انبار جدید"
            value={name}
            onInput={(e) => setName(e.currentTarget.value)}
          />
          <Button size="sm" disabled={!name.trim()} busy={props.op.busy} onClick={() => void add()}>
            افزودن
          </Button>
        </div>
      </div>
    </Modal>
  );
}
