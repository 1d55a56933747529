// The shop's customers with search and sort, the figures over the loaded
// list, and a customer's panel; "#/customers/<id>" opens that customer.
import { useEffect, useRef, useState } from "preact/hooks";
import { Crown, RefreshCw, Search, UserPlus, Users } from "lucide-preact";

import { date } from "../lib/calendar";
import { decimal, digits, money, toAsciiDigits } from "../lib/format";
import type { Customer, CustomerList } from "../lib/records";
import type { PageProps } from "../lib/route";
import { useLoad, useServices } from "../ui/context";
import { idOf, setParam, useDebounced, openByKey } from "../ui/hooks";
import { Button, EmptyState, Spinner, StatCard, Tabs } from "../ui/ui";
import { crownVisits, customerFigures, kSorts, shownCustomers, shownName, visitTone, type CustomerSort } from "./books";
import { CustomerEditor } from "./customer-editor";
import { Avatar, CustomerPanel } from "./customer-panel";
import "./books.css";

export function CustomersPage({ param, navigate }: PageProps) {
  const { api } = useServices();
  const [typed, setTyped] = useState("");
  const q = useDebounced(toAsciiDigits(typed.trim()), 300);
  const [sort, setSort] = useState<CustomerSort>("recent");
  const [reloads, setReloads] = useState(0);
  const [shown, setShown] = useState<number | null>(() => idOf(param));
  const [creating, setCreating] = useState(false);
  const search = useRef<HTMLInputElement>(null);

  useEffect(() => search.current?.focus(), []);

  // A failed list shows nobody.
  const list = useLoad(
    async () => (await api.get<CustomerList>("/api/customers", { q, sort, limit: 300 })).items ?? [],
    [q, sort, reloads],
    {
      failed: () => [],
    },
  );
  const items = list.data ?? [];
  const { loading, load } = list;

  const open = (id: number | null) => {
    setShown(id);
    setParam("customers", id ?? undefined);
  };
  const created = (c: Customer) => {
    setCreating(false);
    void load().then(() => open(c.id));
  };

  const figures = customerFigures(items);
  const rows = shownCustomers(items, sort);
  const crown = crownVisits(items);

  return (
    <div class="bk-page">
      <div class="page-head">
        <h1>مشتریان</h1>
        <div class="page-actions">
          <Button variant="ghost" icon={<RefreshCw size={18} />} onClick={() => setReloads((n) => n + 1)}>
            به‌روزرسانی
          </Button>
          <Button icon={<UserPlus size={18} />} onClick={() => setCreating(true)}>
            مشتری جدید
          </Button>
        </div>
      </div>

      <div class="bk-stats">
        <StatCard label="تعداد مشتریان" value={digits(figures.count)} />
        <StatCard label="موجودی کیف پول‌ها" value={<span class="ok-text">{money(figures.wallets)}</span>} />
        <button type="button" class="stat" onClick={() => navigate("debts")}>
          <span class="stat-value danger-text">{money(figures.debts)}</span>
          <span class="stat-label">جمع بدهی‌ها</span>
          <small class="muted">{digits(figures.debtors) + " مشتری بدهکار"}</small>
        </button>
      </div>

      <div class="panel bk-filters">
        <label class="bk-search">
          <Search size={18} />
          <input
            ref={search}
            class="input"
            value={typed}
            placeholder="جستجو با شماره موبایل یا نام…"
            onInput={(e) => setTyped(e.currentTarget.value)}
          />
        </label>
        <Tabs kind="pills" items={kSorts} value={sort} onChange={(v) => setSort(v as CustomerSort)} />
      </div>

      <div class="panel bk-table-panel">
        {loading && items.length === 0 ? (
          <Spinner />
        ) : rows.length === 0 ? (
          q ? (
            <EmptyState icon={<Users size={40} />} title="مشتری با این مشخصات پیدا نشد" />
          ) : sort === "debt" || sort === "wallet" ? (
            <EmptyState
              icon={<Users size={40} />}
              title={sort === "debt" ? "مشتری بدهکاری پیدا نشد" : "مشتری با موجودی کیف پول پیدا نشد"}
            />
          ) : (
            <EmptyState
              icon={<Users size={40} />}
              title="هنوز مشتری ثبت نشده"
              text="با ثبت شماره موبایل هنگام شروع بازی، مشتری‌ها خودکار ذخیره می‌شوند"
              actions={
                <Button icon={<UserPlus size={18} />} onClick={() => setCreating(true)}>
                  ثبت مشتری جدید
                </Button>
              }
            />
          )
        ) : (
          <div class="bk-scroll">
            <table class="bk-table">
              <thead>
                <tr>
                  <th>مشتری</th>
                  <th>موبایل</th>
                  <th>مراجعه</th>
                  <th>جمع خرید</th>
                  <th>کیف پول</th>
                  <th>بدهی</th>
                  <th>آخرین مراجعه</th>
                </tr>
              </thead>
              <tbody>
                {rows.map((c) => {
                  const named = String(c.name ?? "").trim() !== "";
                  const tone = visitTone(c.visits);
                  return (
                    <tr
                      key={c.id}
                      class="bk-row"
                      data-customer={c.id}
                      tabIndex={0}
                      onClick={() => open(c.id)}
                      onKeyDown={(e) => openByKey(e, () => open(c.id))}
                    >
                      <td data-label="مشتری">
                        <span class="bk-who">
                          <Avatar customer={c} />
                          <span class={named ? "" : "muted"}>{shownName(c)}</span>
                          {c.discount_percent > 0 && <span class="bk-badge">{decimal(c.discount_percent) + "٪"}</span>}
                          {crown !== null && c.visits === crown && (
                            <span class="bk-crown" title="وفادارترین مشتری" aria-label="وفادارترین مشتری">
                              <Crown size={16} />
                            </span>
                          )}
                        </span>
                      </td>
                      <td data-label="موبایل">{c.phone ? <bdi>{digits(c.phone)}</bdi> : "—"}</td>
                      <td data-label="مراجعه">
                        <span class={tone ? `bk-badge bk-tone-${tone}` : "bk-badge"}>{digits(c.visits)}</span>
                      </td>
                      <td data-label="جمع خرید" class="bk-num">
                        {money(c.total_spent)}
                      </td>
                      <td data-label="کیف پول" class={c.wallet > 0 ? "bk-num ok-text" : "bk-num"}>
                        {money(c.wallet)}
                      </td>
                      <td data-label="بدهی" class={c.debt > 0 ? "bk-num danger-text" : "bk-num"}>
                        {money(c.debt)}
                      </td>
                      <td data-label="آخرین مراجعه">{date(c.last_visit)}</td>
                    </tr>
                  );
                })}
              </tbody>
            </table>
          </div>
        )}
      </div>

      {shown !== null && (
        <CustomerPanel customerID={shown} onClose={() => open(null)} onChanged={() => setReloads((n) => n + 1)} />
      )}
      {creating && <CustomerEditor customer={null} onClose={() => setCreating(false)} onSaved={created} />}
    </div>
  );
}
