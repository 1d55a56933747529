// Printing through the browser's own dialog: the document written into a
// hidden frame with the page's styles, and the customer's receipt of a bill.
import { date, dateTime, time } from "../lib/calendar";
import { clockDuration, digits, formatSettings, minutesInWords, number } from "../lib/format";
import type { Bill, CustomerLite, Item, Payment, PriceLine, Settings } from "../lib/records";

export type Paper = "80mm" | "58mm" | "A4";

// What the receipt prints of a bill and of the settings.
export type ReceiptBill = Pick<
  Bill,
  | "id"
  | "type"
  | "status"
  | "created_at"
  | "station_name"
  | "played_seconds"
  | "game_amount"
  | "buffet_amount"
  | "service_amount"
  | "discount"
  | "round_adjust"
  | "total"
  | "credit"
  | "due"
  | "note"
  | "user"
> &
  Partial<Pick<Bill, "number" | "started_at" | "ended_at" | "billed_minutes">> & {
    customer: Pick<CustomerLite, "name" | "phone"> | null;
    lines?: Pick<PriceLine, "station_name" | "plan_label" | "seconds" | "special_seconds" | "amount">[];
    items?: Pick<Item, "name" | "qty" | "unit_price" | "total">[];
    // A payment marked void is left out.
    payments?: (Pick<Payment, "method_id" | "method_name" | "amount"> & { void?: boolean })[];
  };
export interface ReceiptSettings {
  general?: Partial<Settings["general"]>;
  print?: Partial<Settings["print"]>;
}

const kEscapes: Record<string, string> = { "&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;", "'": "&#39;" };

export function esc(value: unknown): string {
  return String(value ?? "").replace(/[&<>"']/g, (c) => kEscapes[c]);
}

export function paperOf(value: unknown): Paper {
  return value === "58mm" || value === "A4" ? value : "80mm";
}

// Each paper's width and the part of it that is printed on, in millimetres,
// the one place these are written: a roll printer prints about 72 mm of an
// 80 mm roll and 48 mm of a 58 mm one, centred; A4 keeps 10 mm clear at
// every edge. `edge` is the margin above and below.
export const kPaperSizes: Record<Paper, { width: number; body: number; edge: number }> = {
  "80mm": { width: 80, body: 72, edge: 4 },
  "58mm": { width: 58, body: 48, edge: 4 },
  A4: { width: 210, body: 190, edge: 10 },
};

const kPxPerMm = 96 / 25.4;
// Until the frame has measured what it holds, a roll is as long as an A4 sheet.
const kRollStart = 297;

// The page rule. A roll has no length of its own, and CSS cannot say "as
// long as needed" ("80mm auto" is not a valid size and is dropped, leaving the
// printer's default sheet; "80mm" alone is a square): it takes the length of
// its content, measured in the frame.
export function pageStyle(paper: Paper, lengthMm = kRollStart): string {
  const { width, body, edge } = kPaperSizes[paper];
  const size = paper === "A4" ? "A4" : `${width}mm ${Math.ceil(lengthMm)}mm`;
  return `@page{size:${size};margin:${edge}mm ${(width - body) / 2}mm}`;
}

export function printStyle(paper: Paper): string {
  return (
    // The page's dark colour scheme would reach the frame and print the
    // margins black wherever backgrounds are printed.
    `:root{color-scheme:light!important}` +
    `html,body{background:#fff!important;color:#000!important;overflow:visible!important}` +
    `body{font-family:Vazirmatn,Tahoma,sans-serif;font-size:12px;width:${kPaperSizes[paper].body}mm;margin:0 auto;direction:rtl}` +
    `body::before,body::after{display:none!important}`
  );
}

// The roll's length for what the frame's document holds: its height, the
// margins above and below, and a millimetre for rounding, so that the last
// line is not carried onto a second page.
export function rollLength(paper: Paper, contentPx: number): number {
  return contentPx / kPxPerMm + 2 * kPaperSizes[paper].edge + 1;
}

// The whole frame document: the page's style sheets are copied in, so the
// receipt's classes draw as they do on screen.
export function frameDocument(body: string, title: string, paper: Paper, pageStyles: string): string {
  return (
    `<!DOCTYPE html><html lang="fa" dir="rtl"><head><meta charset="utf-8"><title>${esc(title)}</title>` +
    pageStyles +
    `<style>${printStyle(paper)}</style><style class="print-page">${pageStyle(paper)}</style></head><body>${body}</body></html>`
  );
}

export function printDocument(body: string, title = "چاپ", paper: Paper = "80mm"): void {
  try {
    const frame = document.createElement("iframe");
    frame.className = "print-frame";
    frame.setAttribute("aria-hidden", "true");
    Object.assign(frame.style, { position: "fixed", left: "-9999px", top: "0", width: "0", height: "0", border: "0" });
    document.body.appendChild(frame);
    const styles = Array.from(document.querySelectorAll('style, link[rel="stylesheet"]'))
      .map((n) => n.outerHTML)
      .join("");
    const doc = frame.contentDocument!;
    doc.open();
    doc.write(frameDocument(body, title, paper, styles));
    doc.close();
    const go = () => {
      try {
        // Measured once the fonts are in: the frame lays the body out at
        // its printed width, so its height is the printed one.
        const page = doc.querySelector("style.print-page");
        if (paper !== "A4" && page)
          page.textContent = pageStyle(paper, rollLength(paper, doc.documentElement.scrollHeight));
        frame.contentWindow?.focus();
        frame.contentWindow?.print();
      } catch (e) {
        console.warn("print", e);
      }
      setTimeout(() => frame.remove(), 2000);
    };
    // The copied style sheets load on their own: the fonts are asked for
    // once they are in (a sheet still loading has no fonts to wait for),
    // and a sheet that never answers holds the print back 3 s at most.
    const loaded = new Promise<void>((resolve) => {
      if (doc.readyState === "complete") resolve();
      else frame.contentWindow?.addEventListener("load", () => resolve(), { once: true });
      setTimeout(resolve, 3000);
    });
    void loaded.then(() => {
      const fonts = (doc as Document & { fonts?: FontFaceSet }).fonts;
      if (fonts?.ready)
        fonts.ready.then(
          () => setTimeout(go, 150),
          () => setTimeout(go, 150),
        );
      else setTimeout(go, 400);
    });
  } catch (e) {
    console.warn("print", e);
  }
}

const row = (k: string, v: string, cls = "") =>
  `<tr${cls ? ` class="${cls}"` : ""}><td>${esc(k)}</td><td class="num">${v}</td></tr>`;

export function receiptHTML(bill: ReceiptBill, settings: ReceiptSettings): string {
  const general = settings?.general ?? {};
  const paper = paperOf(settings?.print?.paper);
  const m = (v: unknown) => esc(number(v));
  const isPlay = bill.type === "session";
  const out: string[] = [`<div class="receipt paper-${paper === "A4" ? "a4" : paper}">`];
  const head = paper === "A4" ? 26 : 18;
  out.push(
    `<div class="r-head"><div class="r-shop" style="font-size:${head}px;font-weight:900">${esc(general.shop_name || "گیم‌نت")}</div>`,
  );
  if (general.phone) out.push(`<div>${esc("تلفن: " + digits(general.phone))}</div>`);
  if (general.address) out.push(`<div>${esc(general.address)}</div>`);
  out.push(`</div>`);
  if (bill.status === "void") out.push(`<div class="r-void">باطل شده</div>`);

  // Each fact's value as HTML: a name the shop or the customer gave stands
  // apart from the words and digits beside it.
  const facts: [string, string][] = [
    ["شماره فاکتور", esc("#" + digits(bill.number || bill.id))],
    ["تاریخ", esc(dateTime(bill.created_at))],
  ];
  if (isPlay) {
    facts.push(["ایستگاه", esc(bill.station_name || "—")]);
    if (bill.started_at)
      facts.push(["شروع / پایان", esc(time(bill.started_at) + " ← " + (bill.ended_at ? time(bill.ended_at) : "—"))]);
    facts.push(["مدت بازی", esc(clockDuration(Number(bill.played_seconds ?? 0)))]);
    if (bill.billed_minutes) facts.push(["زمان محاسبه‌شده", esc(minutesInWords(bill.billed_minutes))]);
  } else {
    facts.push(["نوع", "فروش مستقیم بوفه"]);
  }
  const c = bill.customer;
  const name = String(c?.name ?? "").trim();
  if (c && (name || c.phone))
    facts.push([
      "مشتری",
      [name ? `<bdi>${esc(name)}</bdi>` : "", c.phone ? esc(digits(c.phone)) : ""].filter(Boolean).join(" — "),
    ]);
  if (bill.user) facts.push(["صندوق‌دار", esc(bill.user)]);
  out.push(`<table class="r-facts">${facts.map(([k, v]) => row(k, v)).join("")}</table>`);

  const lines = Array.isArray(bill.lines) ? bill.lines : [];
  if (isPlay && lines.length) {
    const stations = new Set(lines.map((l) => l.station_name));
    out.push(
      `<h4>هزینه بازی</h4><table class="r-table r-lines"><tr><th>شرح</th><th class="num">زمان</th><th class="num">مبلغ</th></tr>`,
    );
    for (const l of lines) {
      let label = esc(l.plan_label);
      if (stations.size > 1) label += `<div class="small">${esc(l.station_name)}</div>`;
      if (Number(l.special_seconds) > 0) label += `<div class="small">شامل ساعات ویژه</div>`;
      out.push(
        `<tr><td>${label}</td><td class="num">${esc(clockDuration(Number(l.seconds ?? 0), false))}</td><td class="num">${m(l.amount)}</td></tr>`,
      );
    }
    out.push(`</table>`);
  }
  const items = Array.isArray(bill.items) ? bill.items : [];
  if (items.length) {
    out.push(
      `<h4>بوفه و خدمات</h4><table class="r-table r-items"><tr><th>کالا</th><th class="num">تعداد</th><th class="num">فی</th><th class="num">جمع</th></tr>`,
    );
    for (const it of items) {
      const figures = `<td class="num">${m(it.unit_price)}</td><td class="num">${m(it.total ?? it.qty * it.unit_price)}</td>`;
      // On 58 mm the name takes a line of its own, so the two amounts keep
      // the width they need; the count stands under it, beside the price.
      if (paper === "58mm")
        out.push(
          `<tr class="r-name"><td colspan="4">${esc(it.name)}</td></tr><tr><td class="num" colspan="2">${esc(digits(it.qty))}</td>${figures}</tr>`,
        );
      else out.push(`<tr><td>${esc(it.name)}</td><td class="num">${esc(digits(it.qty))}</td>${figures}</tr>`);
    }
    out.push(`</table>`);
  }
  const totals: string[] = [];
  if (isPlay && Number(bill.game_amount)) totals.push(row("هزینه بازی", m(bill.game_amount)));
  if (Number(bill.buffet_amount)) totals.push(row("بوفه", m(bill.buffet_amount)));
  if (Number(bill.service_amount)) totals.push(row("خدمات ویژه", m(bill.service_amount)));
  if (Number(bill.discount)) totals.push(row("تخفیف", "-" + m(bill.discount)));
  if (Number(bill.round_adjust)) totals.push(row("گرد کردن", m(bill.round_adjust)));
  if (totals.length) out.push(`<table class="r-totals">${totals.join("")}</table>`);
  const grand = paper === "58mm" ? 17 : 21;
  out.push(
    `<div class="r-grand" style="font-size:${grand}px"><span>${esc("مبلغ کل (" + formatSettings().currency + ")")}</span><b>${m(bill.total)}</b></div>`,
  );

  const pays = (Array.isArray(bill.payments) ? bill.payments : []).filter((p) => !p.void);
  const payRows = pays.map((p) => row(p.method_name || p.method_id, m(p.amount)));
  if (Number(bill.credit)) payRows.push(row("نسیه (به حساب مشتری)", m(bill.credit)));
  if (Number(bill.due) > 0) payRows.push(row("مانده پرداخت‌نشده", `<b>${m(bill.due)}</b>`, "bold"));
  if (payRows.length) out.push(`<h4>پرداخت</h4><table class="r-totals">${payRows.join("")}</table>`);
  if (bill.note) out.push(`<div class="r-note"><b>توضیحات</b> ${esc(bill.note)}</div>`);
  out.push(
    `<div class="r-foot"><div>${esc(general.receipt_footer || "ممنون از حضورتان")}</div><div class="small">${esc(date(Date.now()) + " — کوروانت")}</div></div>`,
  );
  out.push(`</div>`);
  return out.join("");
}

export function printReceipt(bill: ReceiptBill, settings: ReceiptSettings): void {
  printDocument(
    receiptHTML(bill, settings),
    "فاکتور " + digits(bill.number || bill.id),
    paperOf(settings?.print?.paper),
  );
}
