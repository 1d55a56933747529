// The buffet sale page: the product picker, the cart kept in the tab, the
// direct checkout and the choice of a table whose bill takes the cart.
import { useMemo, useRef, useState } from "preact/hooks";
import { CreditCard, Plus, ShoppingCart, Trash2 } from "lucide-preact";

import { time } from "../lib/calendar";
import { digits, kSep, money, number } from "../lib/format";
import type { LiveStation, Product } from "../lib/records";
import type { PageProps } from "../lib/route";
import { play as sound } from "../lib/sound";
import { useOperation, useServices, useStore } from "../ui/context";
import { KindIcon, stationColor } from "../ui/kinds";
import { Button, EmptyState, Field, Modal, MoneyInput, QtyStepper, TextInput, touchFirst } from "../ui/ui";
import {
  addFreeText,
  addProduct,
  cartTotal,
  emptyCart,
  itemRequests,
  loadCart,
  saveCart,
  setQty,
  shownLine,
  type Cart,
} from "./cart";
import { CheckoutDialog } from "./checkout-dialog";
import { CustomerPicker, ProductPicker } from "./widgets";
import "./floor.css";

const storage = () => {
  try {
    return typeof sessionStorage !== "undefined" ? sessionStorage : null;
  } catch {
    return null;
  }
};

// The cart in memory, mirrored into the tab's storage; loaded once per page
// load, so a page change keeps the counter of free-text lines.
let loaded: { cart: Cart; counter: number } | null = null;
function cartState() {
  loaded ??= loadCart(storage());
  return loaded;
}

// A station with its play, as the live state has it.
type Playing = LiveStation & { session: NonNullable<LiveStation["session"]> };

function TableChoice({ cart, total, onDone, onClose }: { cart: Cart; total: number; onDone(): void; onClose(): void }) {
  const { store, api } = useServices();
  const op = useOperation();
  const stations = useStore((s) => s.stations);
  const playing = stations.filter((s): s is Playing => !!s.session);
  const send = (s: Playing) =>
    op.run(() => api.post(`/api/sessions/${s.session.id}/items`, { items: itemRequests(cart) }), {
      success: "سفارش به حساب «" + s.name + "» اضافه شد",
      after: async () => {
        sound("success");
        onDone();
        await store.refreshState();
        void store.reloadBoot().catch(() => undefined);
      },
    });
  return (
    <Modal
      title="افزودن سفارش به حساب میز"
      onClose={onClose}
      footer={
        <>
          <span class="grow">{"جمع سفارش: " + money(total)}</span>
          <Button variant="ghost" onClick={onClose}>
            انصراف
          </Button>
        </>
      }
    >
      <p class="muted">
        میزی را انتخاب کنید؛ اقلام سبد به صورت‌حساب همان میز اضافه می‌شود و هنگام تسویه میز پرداخت خواهد شد.
      </p>
      {playing.length === 0 ? (
        <EmptyState title="هیچ میز فعالی وجود ندارد" text="ابتدا از صفحه «میزها» یک میز را شروع کنید." />
      ) : (
        <div class="plan-tiles">
          {playing.map((s) => {
            const p = s.session;
            const c = p.customer;
            const lines = (p.items ?? []).length;
            return (
              <button
                type="button"
                key={s.id}
                class="tile table-tile"
                aria-disabled={op.busy ? "true" : undefined}
                onClick={() => void send(s)}
              >
                <KindIcon kind={s.kind} color={stationColor(s)} size={28} />
                <strong>{s.name}</strong>
                {p.status === "paused" && <span class="badge tone-warn">متوقف</span>}
                <small>
                  {((c?.name && String(c.name).trim()) || c?.phone || "مشتری ناشناس") + kSep + p.plan_label}
                </small>
                <small class="muted">
                  {"شروع: " + time(p.started_at) + (lines > 0 ? kSep + digits(lines) + " سفارش قبلی" : "")}
                </small>
              </button>
            );
          })}
        </div>
      )}
    </Modal>
  );
}

export function SalePage({ navigate }: PageProps) {
  const { store } = useServices();
  const { products, allowNegative, playing } = useStore((s) => ({
    products: s.list("products"),
    allowNegative: s.settings.buffet?.allow_negative_stock === true,
    playing: s.stations.filter((st) => st.session).length,
  }));
  const [cart, setCartState] = useState<Cart>(() => cartState().cart);
  const [freeOpen, setFreeOpen] = useState(false);
  const [freeName, setFreeName] = useState("");
  const [freePrice, setFreePrice] = useState(0);
  const [checkout, setCheckout] = useState(false);
  const [tables, setTables] = useState(false);
  const search = useRef<HTMLInputElement>(null);
  const setCart = (next: Cart) => {
    cartState().cart = next;
    saveCart(storage(), next);
    setCartState(next);
  };
  const taken = useMemo(() => {
    const t: Record<number, number> = {};
    for (const l of cart.lines) if (l.product_id !== null) t[l.product_id] = l.qty;
    return t;
  }, [cart]);
  const total = cartTotal(cart, products);
  const count = cart.lines.reduce((n, l) => n + l.qty, 0);
  const hasProducts = products.some((p) => p.active !== false);

  const add = (p: Product) => {
    const r = addProduct(cart, p, allowNegative);
    if (!r.ok) {
      sound("warning");
      store.toast(r.warning, "warn");
      return;
    }
    if (r.warning) store.toast(r.warning, "warn", 2200);
    setCart(r.cart);
  };
  const step = (key: string, qty: number) => {
    const r = setQty(cart, key, qty, products, allowNegative);
    if (!r.ok) {
      sound("warning");
      store.toast(r.warning, "warn");
      return;
    }
    setCart(r.cart);
  };
  const addFree = () => {
    if (!freeName.trim()) return store.toast("نام آیتم را وارد کنید", "warn");
    if (freePrice <= 0) return store.toast("مبلغ آیتم را وارد کنید", "warn");
    const state = cartState();
    const next = addFreeText(cart, state.counter++, freeName.trim(), freePrice);
    sound("click");
    setCart(next);
    setFreeName("");
    setFreePrice(0);
    setFreeOpen(false);
  };
  const clear = () => setCart(emptyCart());

  return (
    <div class="sale">
      <div class="page-head">
        <h1>فروش بوفه</h1>
        <span class="muted">روی هر کالا بزنید تا به سبد اضافه شود</span>
        {playing > 0 && <span class="badge tone-cyan">{digits(playing) + " میز فعال"}</span>}
      </div>
      <div class="sale-layout">
        <section class="panel sale-cart">
          <div class="panel-head">
            <ShoppingCart size={18} />
            <h2>سبد خرید</h2>
            <span class="badge">{digits(count) + " قلم"}</span>
            <div class="panel-actions">
              <Button
                size="sm"
                variant="ghost"
                title="پاک کردن سبد"
                disabled={!cart.lines.length && !cart.customer}
                onClick={clear}
              >
                پاک کردن
              </Button>
            </div>
          </div>
          <CustomerPicker value={cart.customer} onChange={(c) => setCart({ ...cart, customer: c })} />
          {cart.lines.length === 0 ? (
            <div class="empty small-empty">
              <h3>سبد خالی است</h3>
              <p class="muted">کالا را از لیست انتخاب کنید</p>
            </div>
          ) : (
            <div class="cart-lines">
              {cart.lines.map((raw) => {
                const l = shownLine(raw, products);
                return (
                  <div class="item-line" key={l.key} data-line={l.key}>
                    <span class="p-icon">{l.icon || (l.kind === "service" ? "✨" : "🛒")}</span>
                    <span class="grow">
                      {l.name}
                      <small class="muted">
                        {" " +
                          number(l.unit_price) +
                          " × " +
                          digits(l.qty) +
                          (l.product_id === null ? kSep + "آیتم دلخواه" : "")}
                      </small>
                    </span>
                    <span class="line-controls">
                      <QtyStepper value={l.qty} min={0} subject={l.name} onChange={(v) => step(l.key, v)} />
                      <span class="num">{number(l.unit_price * l.qty)}</span>
                      <Button
                        size="sm"
                        variant="ghost"
                        title="حذف"
                        aria-label={"حذف " + l.name}
                        icon={<Trash2 size={14} />}
                        onClick={() => step(l.key, 0)}
                      />
                    </span>
                  </div>
                );
              })}
            </div>
          )}
          {freeOpen ? (
            <div class="free-form" onKeyDown={(e) => e.key === "Enter" && addFree()}>
              <TextInput value={freeName} onChange={setFreeName} placeholder="نام آیتم (مثلاً اجاره هدست)" />
              <Field label="مبلغ">
                <MoneyInput value={freePrice} onChange={setFreePrice} />
              </Field>
              <Button size="sm" onClick={addFree}>
                افزودن
              </Button>
              <Button size="sm" variant="ghost" onClick={() => setFreeOpen(false)}>
                انصراف
              </Button>
            </div>
          ) : (
            <button type="button" class="link" onClick={() => setFreeOpen(true)}>
              <Plus size={14} /> افزودن آیتم دلخواه / خدمات
            </button>
          )}
          <div class="cart-foot">
            <div class="amount-box">
              <span>جمع سبد</span>
              <strong>{money(total)}</strong>
            </div>
            <Button
              size="lg"
              icon={<CreditCard size={18} />}
              disabled={!cart.lines.length}
              onClick={() => setCheckout(true)}
            >
              پرداخت
            </Button>
            <Button variant="subtle" disabled={!cart.lines.length} onClick={() => setTables(true)}>
              افزودن به حساب میز
            </Button>
            <Button
              variant="ghost"
              icon={<Trash2 size={16} />}
              title="پاک کردن سبد"
              aria-label="پاک کردن سبد"
              disabled={!cart.lines.length && !cart.customer}
              onClick={clear}
            />
          </div>
        </section>
        <section class="panel sale-products">
          {hasProducts ? (
            <ProductPicker taken={taken} onPick={add} searchRef={search} />
          ) : (
            <EmptyState
              title="هنوز کالایی تعریف نشده"
              text="از بخش «انبار بوفه» کالاها و خدمات را تعریف کنید."
              actions={<Button onClick={() => navigate("inventory")}>رفتن به انبار بوفه</Button>}
            />
          )}
        </section>
      </div>
      {checkout && (
        <CheckoutDialog
          mode="direct"
          items={itemRequests(cart)}
          customer={cart.customer}
          onDone={(bill) => {
            setCheckout(false);
            if (bill) {
              // The next sale starts at the goods' search, not at "پرداخت",
              // which the empty cart disables; on a touch screen, whose
              // keyboard the search would open, at the control nearest it.
              if (!touchFirst()) search.current?.focus();
              clear();
              void store.refreshState();
              void store.reloadBoot().catch(() => undefined);
            }
          }}
        />
      )}
      {tables && (
        <TableChoice
          cart={cart}
          total={total}
          onClose={() => setTables(false)}
          onDone={() => {
            if (!touchFirst()) search.current?.focus();
            clear();
            setTables(false);
          }}
        />
      )}
    </div>
  );
}
