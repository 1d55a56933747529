import { describe, expect, it } from "vitest";

import { esc, frameDocument, printStyle, receiptHTML } from "./print";

const settings = { general: { shop_name: "گیمنت <ما>", currency: "تومان" }, print: { paper: "80mm" } };
const bill = (over: Record<string, unknown> = {}) => ({
  id: 4, number: 12, type: "session", status: "paid", created_at: 1797373371083, station_name: "PS5 ۱",
  started_at: 1797373367028, ended_at: 1797373371000, played_seconds: 3600, billed_minutes: 60,
  lines: [{ station_name: "PS5 ۱", plan_label: "۱ دسته", seconds: 3600, special_seconds: 0, amount: 60000 }],
  items: [], game_amount: 60000, buffet_amount: 0, service_amount: 0, discount: 0, round_adjust: 0, total: 60000,
  payments: [{ method_id: "cash", method_name: "نقدی", amount: 60000 }], credit: 0, due: 0,
  customer: { name: "علی", phone: "09121234567" }, user: "", note: "", ...over,
});
const text = (html: string) => html.replace(/<[^>]+>/g, "|");

describe("receipt", () => {
  it("escapes five characters in every text", () => {
    expect(esc(`a&b<c>"d'`)).toBe("a&amp;b&lt;c&gt;&quot;d&#39;");
    const html = receiptHTML(bill({ customer: { name: "<b>x</b>", phone: "" }, note: "1 < 2" }), settings);
    expect(html).toContain("&lt;b&gt;x&lt;/b&gt;");
    expect(html).toContain("گیمنت &lt;ما&gt;");
    expect(html).not.toContain("<b>x</b>");
  });

  it("names each line's station only when the play moved", () => {
    const moved = bill({
      lines: [
        { station_name: "PS5 ۱", plan_label: "۱ دسته", seconds: 600, special_seconds: 0, amount: 10000 },
        { station_name: "VR ۱", plan_label: "۱ دسته", seconds: 600, special_seconds: 60, amount: 10000 },
      ],
    });
    const two = text(receiptHTML(moved, settings));
    expect(two).toContain("|۱ دسته|VR ۱|");
    expect(two).toContain("|۱ دسته|PS5 ۱|");
    expect(two).toContain("شامل ساعات ویژه");
    const one = text(receiptHTML(bill(), settings));
    expect(one).toContain("|۱ دسته|");
    expect(one.match(/PS5 ۱/g)).toHaveLength(1);
  });

  it("marks a void bill and leaves out its voided payments", () => {
    const html = text(receiptHTML(bill({ status: "void", payments: [{ method_id: "cash", method_name: "نقدی", amount: 60000, void: true }], credit: 2000 }), settings));
    expect(html).toContain("باطل شده");
    expect(html).not.toContain("نقدی");
    expect(html).toContain("نسیه (به حساب مشتری)");
  });

  it("prints no payment section without payments, credit or due", () => {
    const html = text(receiptHTML(bill({ payments: [], credit: 0, due: 0 }), settings));
    expect(html).not.toContain("|پرداخت|");
    const due = text(receiptHTML(bill({ payments: [], due: 60000 }), settings));
    expect(due).toContain("|پرداخت|");
    expect(due).toContain("مانده پرداختنشده");
  });

  it("a counter sale names its kind and no station", () => {
    const html = text(receiptHTML(bill({ type: "direct", station_name: "", lines: [], items: [{ name: "نوشابه", qty: 2, unit_price: 25000, total: 50000 }] }), settings));
    expect(html).toContain("فروش مستقیم بوفه");
    expect(html).not.toContain("ایستگاه");
    expect(html).toContain("|بوفه و خدمات|");
  });

  it("sizes the page by the paper", () => {
    expect(printStyle("80mm")).toContain("size:80mm auto");
    expect(printStyle("58mm")).toContain("width:54mm");
    expect(printStyle("A4")).toContain("size:A4;");
    expect(frameDocument("<p>x</p>", "a<b", "80mm", "")).toMatch(/^<!DOCTYPE html><html lang="fa" dir="rtl">.*<title>a&lt;b<\/title>/);
  });
});
