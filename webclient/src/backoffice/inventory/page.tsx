// The inventory page: the buffet's goods and services with their stock,
// value and profit, and the buttons that open the product editor, the stock
// dialogs and the category and warehouse editors. Every write reloads the
// bootstrap, which is where the lists come from.
import { useMemo, useState } from "preact/hooks";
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

import { digits, money, number } from "../../lib/format";
import type { Product } from "../../lib/records";
import type { PageProps } from "../../lib/route";
import { useOperation, useServices, useStore } from "../../ui/context";
import { Button, EmptyState, Select, Tabs } from "../../ui/ui";
import { finite } from "../chart-math";
import { isTracked, lowLevel, stockFigures, stockState } from "../figures";
import { Figure } from "../parts";
import { CategoriesDialog } from "./categories";
import { ProductEditor } from "./product-editor";
import { iconOf, isLow, shownProducts, type Kind } from "./rules";
import { AdjustDialog, PurchaseDialog, StockHistory } from "./stock";
import { WarehousesDialog } from "./warehouses";
import "../backoffice.css";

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
  const lowCount = products.filter((p) => isLow(p, low)).length;
  const catByID = new Map(categories.map((c) => [c.id, c]));
  const whByID = new Map(warehouses.map((w) => [w.id, w]));
  const rows = useMemo(
    () => shownProducts(products, { warehouse, search, kind, category }, low),
    [products, warehouse, search, kind, category, low],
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
