// The printed day report (live, just closed, or from the history) and the
// A4 financial report of a range, as HTML for the print frame.
import { dateTime } from "../lib/calendar";
import { digits, hoursInWords, money, number } from "../lib/format";
import type { Report, Summary, Workday } from "../lib/records";
import { esc, paperOf, type Paper } from "../ui/print";
import { finite } from "./chart-math";
import { methodNet, shownMethods, usePercent, type SeriesPoint } from "./figures";

export interface DayReportOptions {
  title?: string;
  subtitle?: string;
  shopName?: string;
  day?: Pick<Workday, "id" | "opened_at" | "closed_at" | "counted_cash" | "diff" | "note"> | null;
  // The cash counted, when one is known; else a closed day's own count.
  counted?: number | null;
  paper?: Paper;
  extra?: string;
  cash?: boolean;
  // The printing instant (the server's clock).
  now?: number;
}

// The day report's paper: A4 or 58 mm when set so, else 80 mm.
export const dayReportPaper = (setting: unknown): Paper => paperOf(setting);

const m = (v: unknown) => esc(money(finite(v)));

function section(title: string, rows: string, cls = ""): string {
  return `<div class="dr-sec${cls ? " " + cls : ""}"><div class="dr-bar">${esc(title)}</div><table class="dr-table">${rows}</table></div>`;
}
const kv = (k: string, v: string, total = false) =>
  `<tr${total ? ' class="dr-total"' : ""}><td>${esc(k)}</td><td class="dr-num">${v}</td></tr>`;

// Every table is as wide as its column and never wider: fixed columns (set
// on the first row, which a fixed table reads), labels that wrap, and money
// that goes onto a second line between the figure and its currency word when
// a column cannot hold both; a figure itself breaks only where nothing else
// would fit. On A4 the two columns are equal whatever they hold, and the
// methods, six columns of money, run across both.
function style(paper: Paper): string {
  const a4 = paper === "A4";
  const narrow = paper === "58mm";
  const size = a4 ? 13 : 11.5;
  return (
    `<style>.dr{font-size:${size}px;color:#000}.dr h1{font-size:${a4 ? 22 : 16}px;margin:0 0 2px;text-align:center;font-weight:900}` +
    `.dr h1,.dr-sub,.dr-note,.dr-foot{overflow-wrap:anywhere}` +
    `.dr-sub{text-align:center;margin-bottom:6px}.dr-cols{${a4 ? "display:grid;grid-template-columns:repeat(2,minmax(0,1fr));column-gap:18px;" : ""}}` +
    `.dr-wide{grid-column:1/-1}` +
    `.dr-bar{background:#000;color:#fff;font-weight:800;font-size:${a4 ? 15 : 12.5}px;padding:2px 6px;margin-top:8px;` +
    `-webkit-print-color-adjust:exact;print-color-adjust:exact}.dr-table{width:100%;border-collapse:collapse;table-layout:fixed}` +
    `.dr-table td,.dr-table th{padding:2px ${narrow ? 2 : 4}px;text-align:right;vertical-align:top;overflow-wrap:anywhere}` +
    // Tabular figures only on A4: on a roll they would cost an eight-digit
    // amount 5 mm, which its column does not have.
    `.dr-num{text-align:left!important;${a4 ? "font-variant-numeric:tabular-nums" : ""}}` +
    // On 58 mm the label gives up width to the money, and a method's name
    // has a row of its own above its two amounts, the first of them under
    // the name's column too; that column still holds its heading's word
    // ("روش"), which a narrower one broke in two.
    `.dr-table tr:first-child>td:first-child{width:${narrow ? 45 : 50}%}` +
    `.dr-methods tr:first-child>th:first-child{width:${a4 ? 12 : narrow ? 20 : 22}%}` +
    (narrow ? `.dr-methods tr:first-child>th:nth-child(2){width:28%}` : "") +
    `.dr-name td{padding-bottom:0}.dr-name+tr td{padding-top:0}` +
    `.dr-total td{font-weight:900;border-top:1px solid #000;border-bottom:1px solid #000}.dr-foot{margin-top:10px;text-align:center;font-size:10px}` +
    `.dr-extra h3{font-size:${a4 ? 15 : 12.5}px;margin:12px 0 4px}.dr-extra table{width:100%;border-collapse:collapse;table-layout:fixed;font-size:${size - 1}px}` +
    `.dr-extra th,.dr-extra td{border-bottom:1px solid #999;padding:2px 4px;text-align:right;overflow-wrap:anywhere}.dr-extra .dr-num{text-align:left}</style>`
  );
}

export function dayReportHTML(s: Partial<Summary>, o: DayReportOptions = {}): string {
  const paper = o.paper ?? "80mm";
  const a4 = paper === "A4";
  const day = o.day ?? null;
  const out: string[] = [style(paper), `<div class="dr paper-${a4 ? "a4" : paper}">`];
  out.push(`<h1>${esc(o.shopName || "کوروانت")}</h1>`);
  const title = (o.title ?? "گزارش روز کاری") + (o.subtitle ? " — " + o.subtitle : "");
  let when = "";
  if (day?.opened_at) {
    when = "شروع: " + esc(dateTime(day.opened_at));
    if (day.closed_at) when += "&nbsp;|&nbsp;" + esc("پایان: " + dateTime(day.closed_at));
  }
  out.push(`<div class="dr-sub"><b>${esc(title)}</b>${when ? `<div>${when}</div>` : ""}</div>`);
  out.push(`<div class="dr-cols">`);
  out.push(
    section(
      "فروش",
      kv("درآمد بازی (زمان دقیق)", m(s.game_exact)) +
        kv("گرد کردن و حداقل‌ها", m(s.rounding)) +
        kv("بوفه", m(s.buffet_amount)) +
        kv("خدمات ویژه", m(s.service_amount)) +
        kv("تخفیف", m(s.discount)) +
        kv("جمع فروش", m(s.sales_total), true) +
        kv("تعداد فاکتور / بازی", esc(digits(finite(s.bills_count)) + " / " + digits(finite(s.sessions_count)))) +
        kv("ساعت بازی", esc(hoursInWords(finite(s.played_seconds)))) +
        kv("سود بوفه", m(s.buffet_profit)),
    ),
  );
  out.push(
    section(
      "حساب مشتریان",
      kv("ورودی جام", m(s.tournament_income)) +
        kv("شارژ کیف پول", m(s.wallet_charged)) +
        kv("مصرف از کیف پول", m(s.wallet_used)) +
        kv("برداشت کیف پول", m(s.wallet_withdrawn)) +
        kv("نسیه جدید", m(s.credit_new)) +
        kv("وصول نسیه", m(s.debt_settled)) +
        kv("فاکتورهای باز", m(s.open_due)),
    ),
  );
  const head = `<tr><th>روش</th><th class="dr-num">فاکتور</th>${a4 ? '<th class="dr-num">کیف پول</th><th class="dr-num">نسیه</th><th class="dr-num">هزینه</th>' : ""}<th class="dr-num">خالص</th></tr>`;
  const rows = shownMethods(s.methods)
    .map((mm) => {
      const name = esc(mm.name || mm.id);
      const net = `<td class="dr-num"><b>${m(methodNet(mm))}</b></td>`;
      if (paper === "58mm")
        return `<tr class="dr-name"><td colspan="3">${name}</td></tr><tr><td class="dr-num" colspan="2">${m(mm.bill)}</td>${net}</tr>`;
      return (
        `<tr><td>${name}</td><td class="dr-num">${m(mm.bill)}</td>` +
        (a4
          ? `<td class="dr-num">${m(mm.wallet_charge)}</td><td class="dr-num">${m(mm.debt_settle)}</td><td class="dr-num">${m(mm.expenses)}</td>`
          : "") +
        net +
        `</tr>`
      );
    })
    .join("");
  const span = a4 ? 5 : 2;
  out.push(
    section(
      "دریافتی به تفکیک روش",
      head +
        rows +
        `<tr class="dr-total"><td colspan="${span}">${esc("جمع دریافتی")}</td><td class="dr-num">${m(s.received_total)}</td></tr>` +
        `<tr><td colspan="${span}">${esc("هزینه‌ها")}</td><td class="dr-num">${m(s.expenses)}</td></tr>`,
      "dr-wide dr-methods",
    ),
  );
  if (o.cash !== false) {
    const counted = o.counted ?? (day && day.closed_at ? finite(day.counted_cash) : null);
    let cash =
      kv("موجودی اول روز", m(s.opening_cash)) +
      kv("ورودی نقدی", m(s.cash_in)) +
      kv("خروجی نقدی", m(s.cash_out)) +
      kv("موجودی مورد انتظار", m(s.expected_cash), true);
    if (counted !== null) {
      cash += kv("شمارش شده", m(counted));
      // A closed day keeps the difference it was closed with.
      const diff =
        day && day.closed_at
          ? typeof day.diff === "number"
            ? day.diff
            : counted - finite(s.expected_cash)
          : counted - finite(s.expected_cash);
      cash += kv(diff > 0 ? "اضافه صندوق" : diff < 0 ? "کسری صندوق" : "اختلاف", m(Math.abs(diff)));
    }
    out.push(section("صندوق نقدی", cash));
  }
  out.push(`</div>`);
  if (day?.note) out.push(`<div class="dr-note"><b>یادداشت</b> ${esc(day.note)}</div>`);
  if (o.extra) out.push(o.extra);
  out.push(`<div class="dr-foot">${esc("چاپ: " + dateTime(o.now ?? Date.now()))}</div></div>`);
  return out.join("");
}

const p = (v: unknown) => esc(number(finite(v)));

function table(title: string, heads: string[], rows: string[][], bold: number): string {
  if (!rows.length) return "";
  const th = heads.map((h, i) => `<th${i > 0 ? ' class="dr-num"' : ""}>${esc(h)}</th>`).join("");
  const tr = rows
    .map(
      (r) =>
        `<tr>${r.map((c, i) => `<td${i > 0 ? ' class="dr-num"' : ""}>${i === bold ? `<b>${c}</b>` : c}</td>`).join("")}</tr>`,
    )
    .join("");
  return `<h3>${esc(title)}</h3><table><thead><tr>${th}</tr></thead><tbody>${tr}</tbody></table>`;
}

// The financial report's tables after the summary: money without the word.
export function financialExtraHTML(r: Partial<Report>, series: SeriesPoint[], rangeSeconds: number): string {
  const daily = series
    .filter((d) => d.values.sales || d.values.received || d.values.expenses)
    .map((d) => [
      esc(d.title),
      p(d.values.game),
      p(d.values.buffet),
      p(d.values.service),
      p(d.values.sales),
      p(d.values.received),
      p(d.values.expenses),
    ]);
  const stations = [...(r.stations ?? [])]
    .sort((a, b) => finite(b.revenue) - finite(a.revenue))
    .map((st) => [
      esc(st.name),
      esc(digits(finite(st.sessions))),
      esc(hoursInWords(finite(st.seconds))),
      esc(digits(Math.round(usePercent(st.seconds, rangeSeconds))) + "٪"),
      p(st.revenue),
    ]);
  const products = [...(r.products ?? [])]
    .sort((a, b) => finite(b.revenue) - finite(a.revenue))
    .slice(0, 25)
    .map((pr) => [esc(pr.name), esc(digits(finite(pr.qty))), p(pr.revenue), p(pr.profit)]);
  const customers = [...(r.customers ?? [])]
    .sort((a, b) => finite(b.spent) - finite(a.spent))
    .slice(0, 15)
    .map((c) => [esc(c.name || "—"), esc(digits(c.phone || "")), esc(digits(finite(c.visits))), p(c.spent)]);
  return (
    `<div class="dr-extra">` +
    table("روزانه", ["تاریخ", "بازی", "بوفه", "خدمات", "فروش", "دریافتی", "هزینه"], daily, 4) +
    table("ایستگاه‌ها", ["ایستگاه", "بازی", "ساعت", "بهره‌وری", "درآمد"], stations, 4) +
    table("کالا و خدمات", ["نام", "تعداد", "فروش", "سود"], products, 2) +
    table("مشتریان برتر", ["نام", "موبایل", "مراجعه", "مبلغ"], customers, 3) +
    `</div>`
  );
}
