// The bills of a time range with their status and search, the figures over
// them, and the bill dialog; "#/bills/<id>" opens that bill.
import { useState } from "preact/hooks";
import { Receipt, RefreshCw, Search } from "lucide-preact";

import { date, time } from "../lib/calendar";
import { digits, formatSettings, number, toAsciiDigits } from "../lib/format";
import type { BillList, ListedBill } from "../lib/records";
import type { PageProps } from "../lib/route";
import { useLoad, useServices, useStore } from "../ui/context";
import { useDebounced, dropParam, idOf, openByKey } from "../ui/hooks";
import { RangeChooser, rangeOf, type ChosenRange } from "../ui/range-chooser";
import { Button, EmptyState, Spinner, StatCard, Tabs } from "../ui/ui";
import { BillDialog } from "./bill-dialog";
import { billFigures, billKind, billStatus, kStatusFilters, shownName } from "./books";
import "./books.css";

const kPage = 200;

interface Listed {
  rows: ListedBill[];
  answer: Pick<BillList, "total_count" | "sum_total"> | null;
}

export function BillsPage({ param }: PageProps) {
  const { store, api } = useServices();
  const open = useStore((s) => ({
    bills: Number(s.state?.today?.open_bills ?? 0),
    due: Number(s.state?.today?.open_due ?? 0),
  }));
  const [range, setRange] = useState<ChosenRange>(() => rangeOf("today", store.clock.now()));
  const [status, setStatus] = useState("");
  const [typed, setTyped] = useState("");
  // The number typed in any digits: "۴" finds bill #4.
  const q = useDebounced(toAsciiDigits(typed.trim()), 300);
  const [more, setMore] = useState(false);
  const [reloads, setReloads] = useState(0);
  const [shown, setShown] = useState<number | null>(() => idOf(param));

  const query = (offset: number) => ({ from: range.from, to: range.to, status, q, limit: kPage, offset });
  // A further page belongs to the load it continues: a newer load drops it,
  // and its failure changes nothing; a failed first page shows no bills.
  const list = useLoad<Listed, [offset?: number]>(
    async (offset = 0) => {
      const r = await api.get<BillList>("/api/bills", query(offset));
      return { rows: r.items ?? [], answer: { total_count: r.total_count, sum_total: r.sum_total } };
    },
    [range.from, range.to, status, q, reloads],
    {
      inPlace: true,
      show: (page, had, offset = 0) =>
        offset ? { rows: [...(had?.rows ?? []), ...page.rows], answer: page.answer } : page,
      failed: (had, offset = 0) => (offset ? had : { rows: [], answer: null }),
    },
  );
  const rows = list.data?.rows ?? [];
  const answer = list.data?.answer ?? null;
  const loading = list.loading;
  const loadMore = () => {
    setMore(true);
    void list.load(rows.length).finally(() => setMore(false));
  };

  const figures = billFigures(rows, answer?.total_count, answer?.sum_total, status);
  const left = figures.count - rows.length;
  const currency = formatSettings().currency;
  const close = () => {
    setShown(null);
    if (param) dropParam("bills");
  };

  return (
    <div class="bk-page">
      <div class="page-head">
        <h1>فاکتورها</h1>
        <div class="page-actions">
          {open.bills > 0 && (
            <Button variant="danger" onClick={() => (setStatus("open"), setRange(rangeOf("year", store.clock.now())))}>
              {digits(open.bills) + " فاکتور باز (" + number(open.due) + ")"}
            </Button>
          )}
          <Button variant="ghost" icon={<RefreshCw size={18} />} onClick={() => setReloads((n) => n + 1)}>
            به‌روزرسانی
          </Button>
        </div>
      </div>

      <div class="panel bk-filters">
        <RangeChooser value={range} onChange={setRange} />
        <div class="bk-filter-row">
          <Tabs kind="pills" items={kStatusFilters} value={status} onChange={setStatus} />
          <label class="bk-search">
            <Search size={18} />
            <input
              class="input"
              value={typed}
              placeholder="جستجو: شماره فاکتور، مشتری، ایستگاه…"
              onInput={(e) => setTyped(e.currentTarget.value)}
            />
          </label>
        </div>
      </div>

      <div class="bk-stats">
        <div class="stat">
          <span class="stat-value">{digits(figures.count)}</span>
          <span class="stat-label">تعداد فاکتور</span>
          <small class={figures.openCount ? "danger-text" : "muted"}>
            {figures.openCount ? digits(figures.openCount) + " فاکتور باز" : "بدون فاکتور باز"}
          </small>
        </div>
        <StatCard
          label={"جمع فروش (" + currency + ")"}
          value={<span data-sales={figures.sales}>{number(figures.sales)}</span>}
        />
        <StatCard label="دریافت‌شده" value={<span class="ok-text">{number(figures.paid)}</span>} />
        <StatCard label="نسیه" value={<span class="warn-text">{number(figures.credit)}</span>} />
        <StatCard label="مانده باز" value={<span class="danger-text">{number(figures.due)}</span>} />
      </div>

      <div class="panel bk-table-panel">
        {loading && rows.length === 0 ? (
          <Spinner />
        ) : rows.length === 0 ? (
          <EmptyState icon={<Receipt size={40} />} title="فاکتوری پیدا نشد" text="بازه زمانی یا فیلتر را تغییر دهید" />
        ) : (
          <div class="bk-scroll">
            <table class="bk-table">
              <thead>
                <tr>
                  <th>شماره</th>
                  <th>تاریخ</th>
                  <th>ایستگاه / نوع</th>
                  <th>مشتری</th>
                  <th>مبلغ کل</th>
                  <th>پرداختی</th>
                  <th>نسیه</th>
                  <th>مانده</th>
                  <th>وضعیت</th>
                </tr>
              </thead>
              <tbody>
                {rows.map((b) => {
                  const st = billStatus(b.status);
                  return (
                    <tr
                      key={b.id}
                      class="bk-row"
                      data-bill={b.id}
                      tabIndex={0}
                      onClick={() => setShown(b.id)}
                      onKeyDown={(e) => openByKey(e, () => setShown(b.id))}
                    >
                      <td data-label="شماره">
                        <bdi>{"#" + digits(b.number || b.id)}</bdi>
                      </td>
                      <td data-label="تاریخ">
                        <div>{date(b.created_at)}</div>
                        <small class="muted">{time(b.created_at)}</small>
                      </td>
                      <td data-label="ایستگاه / نوع">{billKind(b)}</td>
                      <td data-label="مشتری">
                        {b.customer ? (
                          <>
                            <div>{shownName(b.customer)}</div>
                            {b.customer.phone && (
                              <small class="muted">
                                <bdi>{digits(b.customer.phone)}</bdi>
                              </small>
                            )}
                          </>
                        ) : (
                          "—"
                        )}
                      </td>
                      <td data-label="مبلغ کل" class={b.status === "void" ? "bk-num bk-struck" : "bk-num"}>
                        {number(b.total)}
                      </td>
                      <td data-label="پرداختی" class="bk-num">
                        {number(b.paid)}
                      </td>
                      <td data-label="نسیه" class={b.credit !== 0 ? "bk-num warn-text" : "bk-num"}>
                        {number(b.credit)}
                      </td>
                      <td data-label="مانده" class={b.due > 0 ? "bk-num danger-text" : "bk-num"}>
                        {number(b.due)}
                      </td>
                      <td data-label="وضعیت">
                        <span class={`bk-badge bk-tone-${st.tone}`}>{st.label}</span>
                      </td>
                    </tr>
                  );
                })}
              </tbody>
              <tfoot>
                <tr>
                  <td colSpan={4}>{"جمع (" + digits(figures.valid) + " فاکتور معتبر)"}</td>
                  <td data-label="مبلغ کل" class="bk-num">
                    {number(figures.total)}
                  </td>
                  <td data-label="پرداختی" class="bk-num">
                    {number(figures.paid)}
                  </td>
                  <td data-label="نسیه" class="bk-num">
                    {number(figures.credit)}
                  </td>
                  <td data-label="مانده" class="bk-num">
                    {number(figures.due)}
                  </td>
                  <td class="bk-none" />
                </tr>
              </tfoot>
            </table>
          </div>
        )}
        {left > 0 && rows.length > 0 && (
          <div class="bk-more">
            <Button variant="subtle" loading={more} onClick={loadMore}>
              {"نمایش بیشتر (" + digits(left) + " مورد دیگر)"}
            </Button>
          </div>
        )}
      </div>

      {shown !== null && <BillDialog billID={shown} onClose={close} onChanged={() => setReloads((n) => n + 1)} />}
    </div>
  );
}
