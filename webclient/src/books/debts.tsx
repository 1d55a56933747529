// Every customer who owes, largest first, with a bar against the largest
// debt and the settlement in place.
import { useState } from "preact/hooks";
import { Eye, HandCoins, RefreshCw, Search } from "lucide-preact";

import { dateTime } from "../lib/calendar";
import { digits, formatSettings, money, number } from "../lib/format";
import type { DebtList, Debtor } from "../lib/records";
import type { PageProps } from "../lib/route";
import { useLoad, useServices } from "../ui/context";
import { Button, EmptyState, Spinner } from "../ui/ui";
import { barPercent, matchesDebtor, shownName } from "./books";
import { Avatar } from "./customer-panel";
import { SettleDialog } from "./money-dialogs";
import "./books.css";

export function DebtsPage({ navigate }: PageProps) {
  const { api } = useServices();
  const [reloads, setReloads] = useState(0);
  const [typed, setTyped] = useState("");
  const [settling, setSettling] = useState<Debtor | null>(null);

  const { data: list, loading } = useLoad(() => api.get<DebtList>("/api/debts"), [reloads], {
    failed: () => ({ total: 0, count: 0, items: [] }),
  });

  const items = [...(list?.items ?? [])].sort((a, b) => b.debt - a.debt);
  const largest = items.reduce((m, c) => Math.max(m, c.debt), 0);
  const total = typeof list?.total === "number" ? list.total : items.reduce((s, c) => s + c.debt, 0);
  const count = typeof list?.count === "number" ? list.count : items.length;
  const rows = items.filter((c) => matchesDebtor(c, typed));
  const shownSum = rows.reduce((s, c) => s + c.debt, 0);
  const currency = formatSettings().currency;

  return (
    <div class="bk-page">
      <div class="page-head">
        <h1>نسیه‌ها</h1>
        <div class="page-actions">
          <Button variant="ghost" icon={<RefreshCw size={18} />} onClick={() => setReloads((n) => n + 1)}>
            به‌روزرسانی
          </Button>
        </div>
      </div>
      {loading && !list ? (
        <Spinner />
      ) : items.length === 0 ? (
        <div class="panel">
          <EmptyState title="هیچ بدهی باز وجود ندارد! 🎉" text="همه مشتری‌ها حسابشان را تسویه کرده‌اند." />
        </div>
      ) : (
        <>
          <div class="panel bk-banner">
            <div>
              <span class="muted">جمع کل بدهی مشتریان</span>
              <strong class="danger-text" data-total={total}>
                {money(total)}
              </strong>
            </div>
            <div>
              <strong>{digits(count)}</strong>
              <span class="muted">مشتری بدهکار</span>
            </div>
            <div>
              <strong>{money(largest)}</strong>
              <span class="muted">بیشترین بدهی</span>
            </div>
          </div>
          <div class="panel bk-table-panel">
            <label class="bk-search">
              <Search size={18} />
              <input
                class="input"
                value={typed}
                placeholder="جستجو در بدهکاران با نام یا موبایل…"
                onInput={(e) => setTyped(e.currentTarget.value)}
              />
            </label>
            {rows.length === 0 ? (
              <EmptyState title="بدهکاری با این مشخصات پیدا نشد" />
            ) : (
              <div class="bk-scroll">
                <table class="bk-table">
                  <thead>
                    <tr>
                      <th>مشتری</th>
                      <th>موبایل</th>
                      <th>{"بدهی (" + currency + ")"}</th>
                      <th>آخرین نسیه</th>
                      <th>مراجعه</th>
                      <th>عملیات</th>
                    </tr>
                  </thead>
                  <tbody>
                    {rows.map((c) => (
                      <tr key={c.id} data-customer={c.id}>
                        <td data-label="مشتری">
                          <span class="bk-who">
                            <Avatar customer={c} />
                            <span>{shownName(c)}</span>
                          </span>
                        </td>
                        <td data-label="موبایل">{c.phone ? <bdi>{digits(c.phone)}</bdi> : "—"}</td>
                        <td data-label="بدهی" class="bk-debt">
                          <strong class="danger-text">{number(c.debt)}</strong>
                          <span class="bk-bar">
                            <span style={{ width: barPercent(c.debt, largest) + "%" }} />
                          </span>
                        </td>
                        <td data-label="آخرین نسیه">{c.last_credit_at ? dateTime(c.last_credit_at) : "—"}</td>
                        <td data-label="مراجعه">{digits(c.visits)}</td>
                        <td data-label="عملیات">
                          <span class="bk-actions">
                            <Button
                              size="sm"
                              variant="success"
                              icon={<HandCoins size={16} />}
                              onClick={() => setSettling(c)}
                            >
                              تسویه
                            </Button>
                            <Button
                              size="sm"
                              variant="ghost"
                              icon={<Eye size={16} />}
                              onClick={() => navigate("customers", c.id)}
                            >
                              مشاهده
                            </Button>
                          </span>
                        </td>
                      </tr>
                    ))}
                  </tbody>
                  <tfoot>
                    <tr>
                      <td colSpan={2}>{"جمع (" + digits(rows.length) + " مشتری)"}</td>
                      <td data-label="بدهی" class="bk-num">
                        {number(shownSum)}
                      </td>
                      <td class="bk-none" colSpan={3} />
                    </tr>
                  </tfoot>
                </table>
              </div>
            )}
          </div>
        </>
      )}
      {settling && (
        <SettleDialog
          customer={settling}
          onClose={() => setSettling(null)}
          onDone={() => (setSettling(null), setReloads((n) => n + 1))}
        />
      )}
    </div>
  );
}
