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

// Every table is as wide as its column and never wider. A label or a name
// breaks only between its words, and an amount never leaves its currency
// word: the label columns have a share of the width (on 58 mm the label gives
// some to the money), and a table's columns grow past it to what their
// longest word or amount needs. A method's row is a line that wraps: its name
// takes what its amounts leave, and when its longest word does not fit there
// its amounts go under it, together, and stand under their headings; two
// amounts too wide for one line stand one under the other. On A4 the two
// columns are equal whatever they hold, and the methods, six columns of
// money, run across both.
function style(paper: Paper): string {
  const a4 = paper === "A4";
  const narrow = paper === "58mm";
  const size = a4 ? 13 : 11.5;
  // The width of each column of the methods' money, its heading's too.
  const money = a4 ? "31mm" : narrow ? "22mm" : "26mm";
  const gap = a4 ? 6 : narrow ? 4 : 8;
  return (
    `<style>.dr{font-size:${size}px;color:#000}.dr h1{font-size:${a4 ? 22 : 16}px;margin:0 0 2px;text-align:center;font-weight:900}` +
    // A single word wider than the paper is all that breaks inside itself.
    `.dr h1,.dr-sub,.dr-note,.dr-foot{overflow-wrap:break-word}` +
    `.dr-sub{text-align:center;margin-bottom:6px}.dr-cols{${a4 ? "display:grid;grid-template-columns:repeat(2,minmax(0,1fr));column-gap:18px;" : ""}}` +
    `.dr-wide{grid-column:1/-1}` +
    `.dr-bar{background:#000;color:#fff;font-weight:800;font-size:${a4 ? 15 : 12.5}px;padding:2px 6px;margin-top:8px;` +
    `-webkit-print-color-adjust:exact;print-color-adjust:exact}.dr-table{width:100%;border-collapse:collapse}` +
    `.dr-table td,.dr-table th{padding:2px ${narrow ? 2 : 4}px;text-align:right;vertical-align:top}` +
    // Tabular figures only on A4: on a roll they would cost an eight-digit
    // amount 5 mm, which its column does not have.
    `.dr-num{text-align:left!important;white-space:nowrap;${a4 ? "font-variant-numeric:tabular-nums" : ""}}` +
    `.dr-table td:first-child{width:${narrow ? 45 : 50}%}` +
    `.dr-total td,.dr-total.dr-mrow{font-weight:900;border-top:1px solid #000;border-bottom:1px solid #000}` +
    `.dr-mrow{display:flex;flex-wrap:wrap;column-gap:${gap}px;padding:2px ${narrow ? 2 : 4}px}` +
    `.dr-mrow>span:first-child{flex:1 1 0}` +
    `.dr-mnums{display:flex;flex-wrap:wrap;justify-content:flex-end;column-gap:${gap}px;margin-inline-start:auto}` +
    `.dr-mnums>*{min-width:${money};text-align:left;white-space:nowrap;${a4 ? "font-variant-numeric:tabular-nums" : ""}}` +
    `.dr-mhead{font-weight:700}` +
    `.dr-foot{margin-top:10px;text-align:center;font-size:10px}` +
    `.dr-extra h3{font-size:${a4 ? 15 : 12.5}px;margin:12px 0 4px}.dr-extra table{width:100%;border-collapse:collapse;table-layout:fixed;font-size:${size - 1}px}` +
    `.dr-extra th,.dr-extra td{border-bottom:1px solid #999;padding:2px 4px;text-align:right;overflow-wrap:break-word}.dr-extra .dr-num{text-align:left}</style>`
  );
}

// A line of the methods: the name, and its amounts kept together.
const methodRow = (name: string, amounts: string[], cls = "") =>
  `<div class="dr-mrow${cls ? " " + cls : ""}"><span>${name}</span><span class="dr-mnums">${amounts.join("")}</span></div>`;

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
  const heads = ["فاکتور", ...(a4 ? ["کیف پول", "نسیه", "هزینه"] : []), "خالص"];
  const rows = shownMethods(s.methods)
    .map((mm) => {
      const figures = [mm.bill, ...(a4 ? [mm.wallet_charge, mm.debt_settle, mm.expenses] : [])];
      return methodRow(esc(mm.name || mm.id), [
        ...figures.map((v) => `<span>${m(v)}</span>`),
        `<b>${m(methodNet(mm))}</b>`,
      ]);
    })
    .join("");
  out.push(
    `<div class="dr-sec dr-wide dr-methods"><div class="dr-bar">${esc("دریافتی به تفکیک روش")}</div>` +
      methodRow(
        "روش",
        heads.map((h) => `<span>${esc(h)}</span>`),
        "dr-mhead",
      ) +
      rows +
      methodRow(esc("جمع دریافتی"), [`<span>${m(s.received_total)}</span>`], "dr-total") +
      methodRow(esc("هزینه‌ها"), [`<span>${m(s.expenses)}</span>`]) +
      `</div>`,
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
