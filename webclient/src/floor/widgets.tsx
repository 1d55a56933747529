// The floor's shared pieces: the customer chip and picker, the product
// picker, the plan tiles and the countdown choices.
import type { RefObject } from "preact";
import { useEffect, useLayoutEffect, useMemo, useRef, useState } from "preact/hooks";
import { Phone, Search, User, X } from "lucide-preact";

import { RequestError } from "../lib/api";
import { decimal, digits, kSep, money, number } from "../lib/format";
import type {
  Customer,
  CustomerAnswer,
  CustomerList,
  CustomerLite,
  CustomerLookup,
  Product,
  Station,
  Tariff,
} from "../lib/records";
import { play } from "../lib/sound";
import { useOperation, useServices, useStore } from "../ui/context";
import { Button, Tabs } from "../ui/ui";
import { kCountdowns } from "./live";
import {
  CustomerSearch,
  draftOf,
  exactMatch,
  filterProducts,
  isOutOfStock,
  isPhoneLike,
  kAllTab,
  offered,
  productTabs,
  registrationOffer,
  searchText,
  stockBadge,
  type Draft,
} from "./pickers";

export function CustomerChip({ customer, onClear }: { customer: CustomerLite; onClear?(): void }) {
  const name = String(customer.name ?? "").trim();
  const visits = Number(customer.visits ?? 0);
  return (
    <div class="customer-chip">
      <span class="avatar">{name ? name[0] : "#"}</span>
      <span class="who">
        <strong>{name || "مشتری بدون نام"}</strong>
        <small class="muted">{customer.phone ? digits(customer.phone) : "بدون شماره"}</small>
      </span>
      <span class="chip-badges">
        <span class="badge" title="تعداد مراجعه">
          {digits(visits)} بار
        </span>
        {visits >= 10 && <span class="badge badge-accent">مشتری ویژه</span>}
        {customer.wallet > 0 && (
          <span class="badge badge-ok" title="موجودی کیف پول">
            {money(customer.wallet)}
          </span>
        )}
        {customer.debt > 0 && (
          <span class="badge badge-danger" title="بدهی (نسیه)">
            {money(customer.debt)}
          </span>
        )}
        {customer.discount_percent > 0 && <span class="badge">{decimal(customer.discount_percent)}٪ تخفیف</span>}
      </span>
      {onClear && (
        <button type="button" class="chip-clear" title="حذف مشتری" aria-label="حذف مشتری" onClick={onClear}>
          <X size={14} />
        </button>
      )}
    </div>
  );
}

export function CustomerPicker(props: {
  value: CustomerLite | null;
  onChange(c: CustomerLite | null): void;
  onDraft?(d: Draft): void;
  autoFocus?: boolean;
  placeholder?: string;
}) {
  const { api } = useServices();
  const op = useOperation();
  const [typed, setTyped] = useState("");
  const [nameBox, setNameBox] = useState("");
  const [results, setResults] = useState<Customer[]>([]);
  const [searching, setSearching] = useState(false);
  const [open, setOpen] = useState(false);
  const [hi, setHi] = useState(0);
  const box = useRef<HTMLDivElement>(null);
  const input = useRef<HTMLInputElement>(null);
  // The attribute works only for the page's first nodes, not for a picker
  // drawn later (after "انتخاب مشتری").
  useLayoutEffect(() => {
    if (props.autoFocus) input.current?.focus();
  }, []);
  const search = useMemo(
    () =>
      new CustomerSearch(
        {
          list: async (q) => (await api.get<CustomerList>("/api/customers", { q, limit: 8 })).items ?? [],
          lookup: async (phone) => (await api.get<CustomerLookup>("/api/customers/lookup", { phone })).customer ?? null,
        },
        (r, s) => {
          setResults(r);
          setSearching(s);
          setHi(0);
        },
      ),
    [api],
  );
  useEffect(() => () => search.stop(), [search]);
  // Closed by a click elsewhere once it is done, not as the press begins: in
  // a dialog the list stands in the flow, and closing it on the press would
  // move the button pressed from under the pointer.
  useEffect(() => {
    const away = (e: MouseEvent) => box.current && !box.current.contains(e.target as Node) && setOpen(false);
    document.addEventListener("click", away);
    return () => document.removeEventListener("click", away);
  }, []);
  const text = searchText(typed);
  useEffect(() => props.onDraft?.(draftOf(props.value, typed, nameBox)), [props.value, typed, nameBox]);

  const choose = (c: CustomerLite | null) => {
    setTyped("");
    setNameBox("");
    setResults([]);
    setOpen(false);
    search.change("");
    props.onChange(c);
  };
  const offer = registrationOffer(text, results, searching);
  const exact = exactMatch(text, results);
  // A phone the search missed may be someone's already (409): that customer
  // is chosen, with nothing new to announce.
  const register = () => {
    if (!offer) return;
    const phone = offer.kind === "phone" ? offer.phone : "";
    const name = offer.kind === "phone" ? nameBox.trim() : offer.name;
    if (!phone && !name) return;
    void op.run(
      async () => {
        try {
          const r = await api.post<CustomerAnswer>("/api/customers", { phone, name, note: "", discount_percent: 0 });
          return { customer: r.customer, created: true };
        } catch (e) {
          if (!(e instanceof RequestError && e.status === 409 && phone)) throw e;
          return {
            customer: (await api.get<CustomerLookup>("/api/customers/lookup", { phone })).customer,
            created: false,
          };
        }
      },
      {
        success: (r) => (r.created ? "مشتری جدید ثبت شد" : ""),
        after: (r) => r.customer && choose(r.customer),
      },
    );
  };

  if (props.value) return <CustomerChip customer={props.value} onClear={() => choose(null)} />;

  const listShown = open && text.length >= 2;
  const onKey = (e: KeyboardEvent) => {
    if (e.key === "ArrowDown") {
      e.preventDefault();
      setOpen(true);
      setHi((h) => Math.min(h + 1, Math.max(0, results.length - 1)));
    } else if (e.key === "ArrowUp") {
      e.preventDefault();
      setHi((h) => Math.max(0, h - 1));
    } else if (e.key === "Enter") {
      e.preventDefault();
      if (exact) choose(exact);
      else if (results[hi]) choose(results[hi]);
      else if (offer) register();
    } else if (e.key === "Escape") {
      // Escape closes a list that shows; with none it closes the dialog.
      if (listShown) e.stopPropagation();
      setOpen(false);
    }
  };
  const phoneMode = isPhoneLike(text);
  return (
    <div class="customer-picker" ref={box}>
      <div class="input-wrap picker-box">
        {phoneMode ? (
          <Phone size={16} class="muted" />
        ) : text ? (
          <User size={16} class="muted" />
        ) : (
          <Search size={16} class="muted" />
        )}
        <input
          ref={input}
          class="input"
          value={typed}
          placeholder={props.placeholder ?? "شماره موبایل یا نام مشتری…"}
          onInput={(e) => {
            const v = e.currentTarget.value;
            setTyped(v);
            setOpen(true);
            const t = searchText(v);
            setSearching(t.length >= 2);
            if (t.length < 2) setResults([]);
            search.change(v);
          }}
          onFocus={() => setOpen(true)}
          onKeyDown={onKey}
        />
      </div>
      {listShown && (
        <div class="picker-list" role="listbox">
          {searching && results.length === 0 && <div class="muted picker-row">در حال جستجو…</div>}
          {results.map((c, i) => (
            <button
              type="button"
              key={c.id}
              role="option"
              aria-selected={i === hi}
              class={i === hi ? "picker-row hi" : "picker-row"}
              onMouseDown={(e) => e.preventDefault()}
              onClick={() => choose(c)}
            >
              <span class="avatar">{String(c.name ?? "").trim()[0] ?? "#"}</span>
              <span class="who">
                <strong>{c.name || "بدون نام"}</strong>
                <small class="muted">{c.phone ? digits(c.phone) : "—"}</small>
              </span>
              <span class="chip-badges">
                <span class="badge">{digits(c.visits ?? 0)} مراجعه</span>
                {c.wallet > 0 && <span class="badge badge-ok">کیف: {number(c.wallet)}</span>}
                {c.debt > 0 && <span class="badge badge-danger">بدهی: {number(c.debt)}</span>}
              </span>
            </button>
          ))}
          {offer && (
            <div class="picker-offer">
              <span>
                {offer.kind === "phone"
                  ? "ثبت مشتری جدید با شماره " + digits(offer.phone)
                  : "ثبت مشتری جدید با نام «" + offer.name + "»"}
              </span>
              {offer.kind === "phone" && (
                <input
                  class="input"
                  placeholder="نام (اختیاری)"
                  value={nameBox}
                  onInput={(e) => setNameBox(e.currentTarget.value)}
                  onKeyDown={(e) => e.key === "Enter" && register()}
                />
              )}
              <Button size="sm" busy={op.busy} onClick={register}>
                ثبت و انتخاب
              </Button>
            </div>
          )}
          {!searching && results.length === 0 && !offer && <div class="muted picker-row">موردی یافت نشد</div>}
        </div>
      )}
    </div>
  );
}

export function ProductPicker(props: {
  onPick(p: Product): void;
  taken?: Record<number, number>;
  kinds?: string[];
  compact?: boolean;
  // The search box, where a page's next sale starts.
  searchRef?: RefObject<HTMLInputElement>;
}) {
  const { store } = useServices();
  const [tab, setTab] = useState(kAllTab);
  const [q, setQ] = useState("");
  const { all, categories, allowNegative, lowAt } = useStore((s) => {
    const buffet = s.settings.buffet;
    return {
      all: s.list("products"),
      categories: s.list("categories"),
      allowNegative: buffet?.allow_negative_stock === true,
      lowAt: typeof buffet?.low_stock_alert === "number" ? buffet.low_stock_alert : 5,
    };
  });
  const products = useMemo(() => offered(all, props.kinds), [all, props.kinds]);
  const tabs = useMemo(() => productTabs(products, categories), [products, categories]);
  const shown = useMemo(
    () => filterProducts(products, categories, tabs.length ? tab : kAllTab, q),
    [products, categories, tab, q, tabs.length],
  );
  const pick = (p: Product) => {
    if (isOutOfStock(p) && !allowNegative) {
      store.toast("موجودی «" + p.name + "» تمام شده است", "warn");
      return;
    }
    play("click");
    props.onPick(p);
  };
  return (
    <div class={props.compact ? "product-picker compact" : "product-picker"}>
      <input
        ref={props.searchRef}
        class="input"
        placeholder="جستجوی کالا (نام یا کد)…"
        value={q}
        onInput={(e) => setQ(e.currentTarget.value)}
      />
      {tabs.length > 0 && <Tabs kind="pills" items={tabs} value={tab} onChange={setTab} />}
      {shown.length === 0 ? (
        <div class="empty small-empty">
          {products.length ? (
            <>
              <h3>کالایی پیدا نشد</h3>
              <p class="muted">عبارت جستجو یا دسته را تغییر دهید</p>
            </>
          ) : (
            <p class="muted">از بخش «انبار بوفه» کالا تعریف کنید</p>
          )}
        </div>
      ) : (
        <div class="product-grid">
          {shown.map((p) => {
            const taken = props.taken?.[p.id] ?? 0;
            const badge = stockBadge(p, lowAt);
            const out = isOutOfStock(p);
            return (
              <button
                type="button"
                key={p.id}
                class={out ? "product-tile out" : "product-tile"}
                title={p.code ? "کد " + p.code : undefined}
                disabled={out && !allowNegative}
                onClick={() => pick(p)}
                data-product={p.id}
              >
                {/* The badges sit in the corners by their own place, and come
                    after the name in the reading order, each with its word. */}
                <span class="p-icon" aria-hidden="true">
                  {p.icon || (p.kind === "service" ? "⭐" : "🍽️")}
                </span>
                <span class="p-name">{p.name}</span>
                <span class="sr-only">{kSep + "قیمت "}</span>
                <span class="p-price">{number(p.price)}</span>
                {badge && (
                  <>
                    <span class="sr-only">
                      {kSep + (badge.text === "out" ? "" : badge.low ? "موجودی کم " : "موجودی ")}
                    </span>
                    <span class={badge.low ? "stock low" : "stock"}>
                      {badge.text === "out" ? "ناموجود" : digits(badge.text)}
                    </span>
                  </>
                )}
                {taken > 0 && (
                  <>
                    <span class="sr-only">{kSep + "در سبد "}</span>
                    <span class="taken">{digits(taken)}</span>
                  </>
                )}
              </button>
            );
          })}
        </div>
      )}
    </div>
  );
}

export function tariffOf(tariffs: Tariff[], station: Pick<Station, "tariff_id">): Tariff | null {
  return tariffs.find((t) => t.id === station.tariff_id) ?? null;
}

export function PlanTiles({
  tariff,
  value,
  onChange,
}: {
  tariff: Tariff | null;
  value: string;
  onChange(id: string): void;
}) {
  const special = tariff?.special?.enabled === true;
  return (
    <div class="plan-tiles">
      {(tariff?.plans ?? []).map((p) => (
        <button type="button" key={p.id} class={p.id === value ? "tile active" : "tile"} onClick={() => onChange(p.id)}>
          <strong>{p.label}</strong>
          <small class="muted">
            {number(p.price) + " / ساعت"}
            {special && p.special_price > 0 && p.special_price !== p.price
              ? kSep + "ویژه " + number(p.special_price)
              : ""}
          </small>
        </button>
      ))}
    </div>
  );
}

export function CountdownChoices({ value, onChange }: { value: string; onChange(v: string): void }) {
  return (
    <Tabs
      kind="segments"
      items={kCountdowns.map((c) => ({ value: c.value, label: c.label, sub: c.sub }))}
      value={value}
      onChange={onChange}
    />
  );
}

// Beside a clock while the server is out of reach.
export function StaleNote() {
  return <small class="stale-note">به‌روز نیست؛ ارتباط با سرور قطع است</small>;
}
