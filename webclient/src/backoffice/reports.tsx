// The reports page: one answer of the reports route over a range, drawn in
// four tabs with its charts, the printed A4 financial report and the
// server's spreadsheet exports.
import { useMemo, useState } from "preact/hooks";
import { FileSpreadsheet, Printer } from "lucide-preact";

import { errorText, queryText } from "../lib/api";
import { date } from "../lib/calendar";
import { digits, hoursInWords, money, number, percent } from "../lib/format";
import { kErrorMs } from "../lib/operation";
import type { Report, Summary } from "../lib/records";
import type { PageProps } from "../lib/route";
import { useLoad, useServices, useStore } from "../ui/context";
import { KindIcon, kindOf } from "../ui/kinds";
import { printDocument } from "../ui/print";
import { RangeChooser, rangeOf, type ChosenRange } from "../ui/range-chooser";
import { Badge, Button, Callout, Panel, RefreshButton, Spinner, tabID, Tabs } from "../ui/ui";
import { finite } from "./chart-math";
import { BarChart, HeatMap, kColors, LineChart, RankedBars } from "./charts";
import { dailySeries, usePercent } from "./figures";
import { ExplainNote, Figure, IncomeRing, MethodRing, MethodTable } from "./parts";
import { dayReportHTML, financialExtraHTML } from "./report-print";
import "./backoffice.css";

type Tab = "overview" | "stations" | "buffet" | "customers";
const kTabs = [
  { value: "overview", label: "خلاصه مالی" },
  { value: "stations", label: "ایستگاه‌ها و ساعات" },
  { value: "buffet", label: "بوفه و خدمات" },
  { value: "customers", label: "مشتریان" },
];
const kExports: [string, string][] = [
  ["bills", "فاکتورها"],
  ["stations", "ایستگاه‌ها"],
  ["products", "کالاها"],
  ["customers", "مشتریان"],
  ["expenses", "هزینه‌ها"],
];

// The tables' column names: the head of each column on a wide screen, and
// each figure's own label where a phone draws a row as a card.
const kStationCols = {
  station: "ایستگاه",
  kind: "نوع",
  plays: "تعداد بازی",
  hours: "ساعت بازی",
  use: "بهره‌وری",
  revenue: "درآمد",
  avg: "میانگین هر بازی",
};
const kProductCols = {
  name: "کالا / خدمت",
  kind: "نوع",
  qty: "تعداد",
  revenue: "فروش",
  profit: "سود",
  share: "سهم از فروش",
};
const kCustomerCols = { name: "نام", phone: "موبایل", visits: "مراجعه", spent: "مبلغ" };

const byDesc = <T,>(rows: T[] | undefined, key: (r: T) => unknown) =>
  [...(Array.isArray(rows) ? rows : [])].sort((a, b) => finite(key(b)) - finite(key(a)));

export function ReportsPage(_: PageProps) {
  const { store, api } = useServices();
  const shopName = useStore((s) => s.settings.general?.shop_name ?? "");
  const [range, setRange] = useState<ChosenRange>(() => rangeOf("month", store.clock.now()));
  const [tab, setTab] = useState<Tab>("overview");
  const {
    data: report,
    error,
    loading,
    load,
  } = useLoad(() => api.get<Report>("/api/reports", { from: range.from, to: range.to }), [range.from, range.to], {
    inPlace: true,
  });

  const now = store.clock.now();
  const from = finite(report?.from) || range.from;
  const to = finite(report?.to) || range.to;
  const end = Math.min(to, now);
  const rangeText = date(from) + " تا " + date(end);
  const rangeSeconds = Math.max(1, (end - from) / 1000);
  const series = useMemo(() => (report ? dailySeries(report.daily, from, end) : []), [report, from, end]);
  const s: Partial<Summary> | null = report?.summary ?? null;

  const print = () => {
    try {
      if (!report || !s) return;
      const html = dayReportHTML(s, {
        title: "گزارش مالی",
        subtitle: rangeText,
        shopName,
        paper: "A4",
        cash: false,
        day: null,
        now,
        extra: financialExtraHTML(report, series, rangeSeconds),
      });
      printDocument(html, "گزارش مالی", "A4");
    } catch (e) {
      store.toast(errorText(e), "error", kErrorMs);
    }
  };
  const exportFile = (kind: string) =>
    window.open("/api/reports/export" + queryText({ kind, from: range.from, to: range.to }), "_blank");

  return (
    <div class="bo-page reports-page">
      <div class="page-head">
        <h1>گزارشات</h1>
        <Badge>{rangeText}</Badge>
        <div class="page-actions">
          <RefreshButton loading={loading} onClick={() => void load()} />
          <Button variant="subtle" icon={<Printer size={16} />} disabled={!s} onClick={print}>
            چاپ A4
          </Button>
        </div>
      </div>
      <RangeChooser value={range} onChange={setRange} />
      <div class="bo-tabs">
        <Tabs
          id="report-tab"
          panel="report-panel"
          label="بخش‌های گزارش"
          value={tab}
          onChange={(v) => setTab(v as Tab)}
          items={kTabs}
        />
      </div>
      <div class="exports">
        <FileSpreadsheet size={16} />
        <span class="muted"> خروجی اکسل:</span>
        {kExports.map(([kind, label]) => (
          <Button key={kind} size="sm" variant="ghost" data-export={kind} onClick={() => exportFile(kind)}>
            {label}
          </Button>
        ))}
      </div>
      {/* The panel stands while the report loads too: the chosen tab names it. */}
      <div class={`report-tab tab-${tab}`} id="report-panel" role="tabpanel" aria-labelledby={tabID("report-tab", tab)}>
        {error && <Callout type="danger">{error}</Callout>}
        {!report && !error && <Spinner />}
        {report && s && (
          <>
            {tab === "overview" && <Overview s={s} series={series} />}
            {tab === "stations" && <Stations report={report} rangeSeconds={rangeSeconds} />}
            {tab === "buffet" && <Buffet report={report} s={s} />}
            {tab === "customers" && <Customers report={report} s={s} />}
          </>
        )}
      </div>
    </div>
  );
}

function Overview({ s, series }: { s: Partial<Summary>; series: ReturnType<typeof dailySeries> }) {
  const profit = finite(s.sales_total) + finite(s.tournament_income) - finite(s.buffet_cost) - finite(s.expenses);
  return (
    <>
      <div class="bo-figures">
        <Figure
          label="فروش کل"
          value={money(s.sales_total)}
          sub={digits(finite(s.bills_count)) + " فاکتور"}
          testid="sales_total"
        />
        <Figure label="دریافتی کل" value={money(s.received_total)} testid="received_total" />
        <Figure
          label="درآمد ایستگاه‌ها"
          value={money(s.game_exact)}
          sub={hoursInWords(finite(s.played_seconds)) + " بازی"}
          testid="game_exact"
        />
        <Figure label="درآمد گرد کردن" value={money(s.rounding)} />
        <Figure
          label="بوفه"
          value={money(s.buffet_amount)}
          sub={"سود " + money(s.buffet_profit)}
          testid="buffet_amount"
        />
        <Figure label="خدمات ویژه" value={money(s.service_amount)} />
        <Figure label="هزینه‌ها" value={money(s.expenses)} testid="expenses" />
        <Figure
          label="سود تقریبی"
          value={money(profit)}
          tone={profit >= 0 ? "pos" : "neg"}
          sub="فروش − بهای بوفه − هزینه‌ها"
          testid="profit"
        />
        <Figure
          label="تعداد بازی"
          value={digits(finite(s.sessions_count))}
          sub={digits(finite(s.direct_count)) + " فروش مستقیم بوفه"}
          testid="sessions_count"
        />
        <Figure label="نسیه جدید / وصول" value={money(s.credit_new)} sub={"وصول شده " + money(s.debt_settled)} />
        <Figure label="ورودی جام" value={money(s.tournament_income)} sub="دریافت‌های جام؛ استرداد در هزینه‌ها" />
        <Figure
          label="شارژ کیف پول"
          value={money(s.wallet_charged)}
          sub={"مصرف " + money(s.wallet_used)}
          testid="wallet_charged"
        />
        <Figure
          label="تخفیف‌ها"
          value={money(s.discount)}
          sub={finite(s.void_count) > 0 ? digits(finite(s.void_count)) + " فاکتور باطل" : undefined}
        />
      </div>
      <Panel title="فروش روزانه">
        <BarChart
          title="فروش روزانه"
          height={300}
          points={series}
          format={(v) => money(v)}
          totalLabel="جمع پیش از تخفیف"
          more={[{ key: "sales", label: "فروش (پس از تخفیف و گرد کردن)" }]}
          series={[
            { key: "game", label: "بازی", color: kColors.accent },
            { key: "buffet", label: "بوفه", color: kColors.accent2 },
            { key: "service", label: "خدمات ویژه", color: kColors.amber },
          ]}
        />
      </Panel>
      <div class="bo-row">
        <IncomeRing s={s} title="ترکیب درآمد" />
        <MethodRing s={s} empty="دریافتی ثبت نشده" />
      </div>
      <Panel title="دریافتی و هزینه‌ها">
        <LineChart
          title="دریافتی و هزینه‌ها"
          height={240}
          points={series}
          format={(v) => money(v)}
          series={[
            { key: "received", label: "دریافتی", color: kColors.lime },
            { key: "expenses", label: "هزینه‌ها", color: kColors.red },
          ]}
        />
      </Panel>
      <Panel title="روش‌های پرداخت">
        <MethodTable s={s} />
      </Panel>
      <ExplainNote />
    </>
  );
}

function Stations({ report, rangeSeconds }: { report: Report; rangeSeconds: number }) {
  const col = kStationCols;
  const stations = byDesc(report.stations, (r) => r.revenue);
  const plans = byDesc(report.plans, (r) => r.amount);
  const plays = stations.reduce((n, r) => n + finite(r.sessions), 0);
  const seconds = stations.reduce((n, r) => n + finite(r.seconds), 0);
  const revenue = stations.reduce((n, r) => n + finite(r.revenue), 0);
  const avg = (rev: number, count: number) => (count > 0 ? rev / count : 0);
  return (
    <>
      <Panel title="عملکرد ایستگاه‌ها">
        {stations.length === 0 ? (
          <p class="muted">در این بازه بازی ثبت نشده</p>
        ) : (
          <div class="table-wrap" tabIndex={0}>
            <table class="bo-table stations-table card-table">
              <thead>
                <tr>
                  <th>{col.station}</th>
                  <th>{col.kind}</th>
                  <th class="num">{col.plays}</th>
                  <th class="num">{col.hours}</th>
                  <th>{col.use}</th>
                  <th class="num">{col.revenue}</th>
                  <th class="num">{col.avg}</th>
                </tr>
              </thead>
              <tbody>
                {stations.map((r) => {
                  const use = usePercent(r.seconds, rangeSeconds);
                  return (
                    <tr key={r.station_id} data-station={r.station_id}>
                      <td class="row-name">
                        <KindIcon kind={r.kind} size={20} /> {r.name}
                      </td>
                      <td data-label={col.kind}>{kindOf(r.kind).short}</td>
                      <td class="num" data-label={col.plays}>
                        {digits(finite(r.sessions))}
                      </td>
                      <td class="num" data-label={col.hours}>
                        {hoursInWords(finite(r.seconds))}
                      </td>
                      <td data-label={col.use}>
                        <span class="use-cell">
                          <span class="use-bar">
                            <i style={{ width: `${Math.max(1, use)}%` }} />
                          </span>
                          {percent(use)}
                        </span>
                      </td>
                      <td class="num" data-label={col.revenue}>
                        <b>{number(r.revenue)}</b>
                      </td>
                      <td class="num" data-label={col.avg}>
                        {number(avg(finite(r.revenue), finite(r.sessions)))}
                      </td>
                    </tr>
                  );
                })}
              </tbody>
              <tfoot>
                <tr>
                  <td colSpan={2} class="row-name">
                    جمع
                  </td>
                  <td class="num" data-label={col.plays}>
                    {digits(plays)}
                  </td>
                  <td class="num" data-label={col.hours}>
                    {hoursInWords(seconds)}
                  </td>
                  <td />
                  <td class="num" data-label={col.revenue} data-total-revenue>
                    {number(revenue)}
                  </td>
                  <td class="num" data-label={col.avg}>
                    {number(avg(revenue, plays))}
                  </td>
                </tr>
              </tfoot>
            </table>
          </div>
        )}
      </Panel>
      <div class="bo-row">
        <Panel title="درآمد ایستگاه‌ها">
          <RankedBars
            limit={12}
            items={stations.map((r) => ({
              key: r.station_id,
              label: r.name,
              value: finite(r.revenue),
              sub: hoursInWords(finite(r.seconds)),
              icon: <KindIcon kind={r.kind} size={20} />,
              color: kindOf(r.kind).color,
            }))}
          />
        </Panel>
        <Panel title="نوع بازی (تعداد دسته / پلن)">
          <RankedBars
            limit={12}
            empty="داده‌ای نیست"
            items={plans.map((r) => ({
              key: r.label,
              label: r.label,
              value: finite(r.amount),
              sub: hoursInWords(finite(r.seconds)),
            }))}
          />
        </Panel>
      </div>
      <Panel title="ساعات شلوغی (مجموع ساعت بازی در هر ساعت از هفته)">
        <HeatMap hourly={report.hourly} title="ساعات شلوغی (مجموع ساعت بازی در هر ساعت از هفته)" />
      </Panel>
    </>
  );
}

function Buffet({ report, s }: { report: Report; s: Partial<Summary> }) {
  const col = kProductCols;
  const products = byDesc(report.products, (r) => r.revenue);
  const goods = products.filter((p) => p.kind !== "service");
  const services = products.filter((p) => p.kind === "service");
  const all = products.reduce((n, p) => n + finite(p.revenue), 0);
  const sales = finite(s.buffet_amount);
  return (
    <>
      <div class="bo-figures">
        <Figure label="فروش بوفه" value={money(s.buffet_amount)} />
        <Figure label="بهای تمام‌شده" value={money(s.buffet_cost)} />
        <Figure
          label="سود بوفه"
          value={money(s.buffet_profit)}
          sub={sales !== 0 ? "حاشیه سود " + percent((finite(s.buffet_profit) / sales) * 100) : undefined}
        />
        <Figure label="خدمات ویژه" value={money(s.service_amount)} />
      </div>
      <div class="bo-row">
        <Panel title="پرفروش‌ترین کالاها (مبلغ)">
          <RankedBars
            empty="فروش کالا ثبت نشده"
            items={goods.map((p) => ({
              key: p.product_id,
              label: p.name,
              value: finite(p.revenue),
              sub: digits(finite(p.qty)) + " عدد",
              icon: p.icon || "📦",
            }))}
          />
        </Panel>
        <Panel title="خدمات ویژه">
          <RankedBars
            empty="خدمات ویژه‌ای فروخته نشده"
            items={services.map((p) => ({
              key: p.product_id,
              label: p.name,
              value: finite(p.revenue),
              sub: digits(finite(p.qty)) + " بار",
              icon: p.icon || "✨",
            }))}
          />
        </Panel>
      </div>
      <Panel title="جزئیات فروش کالا و خدمات">
        {products.length === 0 ? (
          <p class="muted">در این بازه فروشی ثبت نشده</p>
        ) : (
          <div class="table-wrap" tabIndex={0}>
            <table class="bo-table products-report card-table">
              <thead>
                <tr>
                  <th>#</th>
                  <th>{col.name}</th>
                  <th>{col.kind}</th>
                  <th class="num">{col.qty}</th>
                  <th class="num">{col.revenue}</th>
                  <th class="num">{col.profit}</th>
                  <th class="num">{col.share}</th>
                </tr>
              </thead>
              <tbody>
                {products.map((p, i) => (
                  <tr key={p.product_id} data-product={p.product_id}>
                    <td class="row-rank">{digits(i + 1)}</td>
                    <td class="row-name">{(p.icon || (p.kind === "service" ? "✨" : "📦")) + " " + p.name}</td>
                    <td data-label={col.kind}>{p.kind === "service" ? "خدمت" : "کالا"}</td>
                    <td class="num" data-label={col.qty}>
                      {digits(finite(p.qty))}
                    </td>
                    <td class="num" data-label={col.revenue}>
                      {number(p.revenue)}
                    </td>
                    <td class={`num ${finite(p.profit) < 0 ? "neg" : "pos"}`} data-label={col.profit}>
                      {number(p.profit)}
                    </td>
                    <td class="num" data-label={col.share}>
                      {percent(all ? (finite(p.revenue) / all) * 100 : 0)}
                    </td>
                  </tr>
                ))}
              </tbody>
              <tfoot>
                <tr>
                  <td colSpan={3} class="row-name">
                    جمع
                  </td>
                  <td class="num" data-label={col.qty}>
                    {digits(products.reduce((n, p) => n + finite(p.qty), 0))}
                  </td>
                  <td class="num" data-label={col.revenue}>
                    {number(all)}
                  </td>
                  <td class="num" data-label={col.profit}>
                    {number(products.reduce((n, p) => n + finite(p.profit), 0))}
                  </td>
                  <td />
                </tr>
              </tfoot>
            </table>
          </div>
        )}
      </Panel>
    </>
  );
}

function Customers({ report, s }: { report: Report; s: Partial<Summary> }) {
  const col = kCustomerCols;
  const customers = byDesc(report.customers, (r) => r.spent);
  return (
    <>
      <div class="bo-figures">
        <Figure
          label="مشتریان این بازه"
          value={digits(finite(s.customers_count))}
          sub="مشتری ثبت‌شده با فاکتور"
          testid="customers_count"
        />
        <Figure label="مشتریان جدید" value={digits(finite(s.new_customers))} sub="اولین ثبت در این بازه" />
        <Figure label="ورودی جام" value={money(s.tournament_income)} sub="دریافت‌های جام؛ استرداد در هزینه‌ها" />
        <Figure
          label="شارژ کیف پول"
          value={money(s.wallet_charged)}
          sub={"مصرف " + money(s.wallet_used)}
          testid="wallet_charged"
        />
        <Figure label="نسیه جدید" value={money(s.credit_new)} sub={"وصول " + money(s.debt_settled)} />
      </div>
      <Panel title="بهترین مشتریان (مبلغ خرید)">
        <RankedBars
          empty="مشتری ثبت‌شده‌ای خرید نداشته"
          items={customers.map((c) => ({
            key: c.id,
            label: c.name || c.phone || "بدون نام",
            value: finite(c.spent),
            sub: digits(finite(c.visits)) + " مراجعه",
          }))}
        />
      </Panel>
      <Panel title="لیست مشتریان برتر">
        {customers.length === 0 ? (
          <div class="empty small-empty">
            <h3>داده‌ای نیست</h3>
            <p class="muted">برای دیدن مشتریان، هنگام شروع بازی شماره موبایل را ثبت کنید</p>
          </div>
        ) : (
          <div class="table-wrap" tabIndex={0}>
            <table class="bo-table customers-report card-table">
              <thead>
                <tr>
                  <th>#</th>
                  <th>{col.name}</th>
                  <th>{col.phone}</th>
                  <th class="num">{col.visits}</th>
                  <th class="num">{col.spent}</th>
                </tr>
              </thead>
              <tbody>
                {customers.map((c, i) => (
                  <tr key={c.id} data-customer={c.id}>
                    <td class="row-rank">{digits(i + 1)}</td>
                    <td class="row-name">{c.name || "—"}</td>
                    <td class="num" data-label={col.phone}>
                      {digits(c.phone)}
                    </td>
                    <td class="num" data-label={col.visits}>
                      {digits(finite(c.visits))}
                    </td>
                    <td class="num" data-label={col.spent}>
                      <b>{number(c.spent)}</b>
                    </td>
                  </tr>
                ))}
              </tbody>
            </table>
          </div>
        )}
      </Panel>
    </>
  );
}
