// The pure rules of the payment, users, stations, tariffs and backup tabs.
import { describe, expect, it } from "vitest";

import { setFormatSettings } from "../lib/format";
import type { PaymentMethod } from "../lib/records";
import { beforeRestore, newestFirst, restorableName, restoreWordTyped, totalSize } from "./backups";
import { actionLabel, detailsText, kActionLabels } from "./logs";
import { kDefaults } from "./model";
import { checkPayment, effectiveDefault, freshMethod, moved, newMethod } from "./payment";
import { bulkCount, bulkNames, bulkStart, reorderedIDs, sortedStations } from "./stations";
import {
  copyOf,
  daysText,
  editedOf,
  newTariff,
  overnight,
  PlanIDs,
  tariffBody,
  tariffCheck,
  toggleDay,
} from "./tariffs";
import { deleteRefusal, loginRefusal, saveRefusal, userBody, userFormError } from "./users";

setFormatSettings({ persian_digits: true, currency: "تومان" });

const method = (id: string, enabled: boolean, name = id): PaymentMethod => ({
  id,
  name,
  type: id === "cash" ? "cash" : "card",
  enabled,
});

describe("payment methods", () => {
  const payment = (methods: PaymentMethod[], default_method: string) => ({
    ...kDefaults.payment,
    methods,
    default_method,
  });

  it("refuses a save without an enabled method, or with a blank name", () => {
    expect(checkPayment(payment([method("cash", false), method("pos1", false)], "cash"))).toEqual({
      error: "حداقل یک روش پرداخت باید فعال باشد",
    });
    expect(checkPayment(payment([method("cash", true), method("pos1", false, "  ")], "cash"))).toEqual({
      error: "نام همه روش‌های پرداخت را وارد کنید",
    });
  });

  it("moves a default that is not enabled to the first enabled method without a word", () => {
    const cases: [PaymentMethod[], string, string][] = [
      [[method("cash", false), method("pos1", true), method("c2c", true)], "cash", "pos1"],
      [[method("cash", true), method("pos1", true)], "gone", "cash"],
      [[method("cash", true), method("pos1", true)], "pos1", "pos1"],
    ];
    for (const [methods, asked, want] of cases) {
      const r = checkPayment(payment(methods, asked));
      expect("payment" in r && r.payment.default_method, asked).toBe(want);
    }
  });

  it("names a new method by the time in base 36, and never twice", () => {
    expect(newMethod(1700000000000)).toEqual({
      id: "m_" + (1700000000000).toString(36),
      name: "روش جدید",
      type: "card",
      enabled: true,
    });
    const first = newMethod(1000);
    expect(freshMethod([first], 1000).id).toBe("m_" + (1001).toString(36));
  });

  it("moves a row up and down, and leaves the ends as they are", () => {
    expect(moved(["a", "b", "c"], 1, -1)).toEqual(["b", "a", "c"]);
    expect(moved(["a", "b", "c"], 1, 1)).toEqual(["a", "c", "b"]);
    expect(moved(["a", "b"], 0, -1)).toEqual(["a", "b"]);
    expect(moved(["a", "b"], 1, 1)).toEqual(["a", "b"]);
  });
});

describe("the usable administrator", () => {
  const u = (id: number, role: string, active: boolean, has_pin: boolean, name = "u" + id) => ({
    id,
    name,
    role,
    active,
    has_pin,
  });
  const admin = u(1, "admin", true, true, "مدیر");

  it("turning logins on needs an active administrator with a PIN, and every active user with one", () => {
    const cases: [string, ReturnType<typeof u>[], string | null][] = [
      ["no one", [], "برای فعال کردن ورود، ابتدا حداقل یک «مدیر» فعال با رمز بسازید"],
      [
        "an administrator without PIN",
        [u(1, "admin", true, false)],
        "برای فعال کردن ورود، ابتدا حداقل یک «مدیر» فعال با رمز بسازید",
      ],
      [
        "an inactive administrator",
        [u(1, "admin", false, true)],
        "برای فعال کردن ورود، ابتدا حداقل یک «مدیر» فعال با رمز بسازید",
      ],
      [
        "an operator with PIN only",
        [u(2, "operator", true, true)],
        "برای فعال کردن ورود، ابتدا حداقل یک «مدیر» فعال با رمز بسازید",
      ],
      [
        "operators without PIN",
        [admin, u(2, "operator", true, false, "سارا"), u(3, "operator", true, false, "رضا")],
        "ابتدا برای این کاربران رمز تعیین کنید یا غیرفعالشان کنید: سارا، رضا",
      ],
      ["an inactive operator without PIN", [admin, u(2, "operator", false, false)], null],
    ];
    for (const [name, users, want] of cases) expect(loginRefusal(users)?.message ?? null, name).toBe(want);
    expect(loginRefusal([])?.ms).toBe(5000);
    expect(loginRefusal([admin, u(2, "operator", true, false)])?.ms).toBe(6000);
    expect(saveRefusal([u(2, "operator", true, true)])).toBe("هیچ مدیر فعالی با رمز وجود ندارد");
    expect(saveRefusal([admin])).toBe("");
  });

  it("the last usable administrator cannot be deleted while logins are on", () => {
    const two = [admin, u(4, "admin", true, true)];
    const cases: [string, ReturnType<typeof u>, ReturnType<typeof u>[], boolean, boolean][] = [
      ["the only one, logins on", admin, [admin], true, false],
      ["the only one, logins off", admin, [admin], false, true],
      ["one of two", admin, two, true, true],
      ["an operator", u(2, "operator", true, true), [admin, u(2, "operator", true, true)], true, true],
      [
        "an administrator without PIN beside the only usable one",
        u(5, "admin", true, false),
        [admin, u(5, "admin", true, false)],
        true,
        false,
      ],
    ];
    for (const [name, who, users, on, allowed] of cases)
      expect(deleteRefusal(who, users, on) === "", name).toBe(allowed);
  });

  it("the editor checks the name and the PIN, and sends a PIN only when typed", () => {
    const form = { name: " علی ", role: "operator", pin: "", active: true };
    expect(userFormError({ ...form, name: "  " }, false)).toBe("نام کاربر را وارد کنید");
    expect(userFormError({ ...form, pin: "123" }, false)).toBe("رمز باید ۴ تا ۸ رقم باشد");
    expect(userFormError(form, true)).toBe("برای کاربر جدید یک رمز عددی تعیین کنید");
    expect(userFormError(form, false)).toBe("");
    expect(userBody(form)).toEqual({ name: "علی", role: "operator", active: true });
    expect(userBody({ ...form, pin: "4321" })).toEqual({ name: "علی", role: "operator", active: true, pin: "4321" });
  });
});

describe("stations", () => {
  it("lists by position, then id, and reorders the whole list", () => {
    const list = sortedStations([
      { id: 3, sort: 2 },
      { id: 1, sort: 2 },
      { id: 2, sort: 1 },
    ]);
    expect(list.map((s) => s.id)).toEqual([2, 1, 3]);
    expect(reorderedIDs(list, 2, -1)).toEqual([2, 3, 1]);
    expect(reorderedIDs(list, 0, -1)).toBeNull();
  });

  it("names a bulk add from the prefix and the start, at most fifty", () => {
    expect(bulkNames(" PS5 ", 3, 4)).toEqual(["PS5 ۴", "PS5 ۵", "PS5 ۶"]);
    expect(bulkNames("", 1, 0)).toEqual(["۰"]);
    expect(bulkNames("میز", 60, 1)).toHaveLength(50);
    expect([bulkCount(0), bulkCount(2.6), bulkCount("x")]).toEqual([1, 3, 1]);
  });
});

describe("the tariff editor", () => {
  const ids = () => {
    let t = 1000;
    return new PlanIDs(() => t++);
  };

  it("starts a tariff with the first swatch, two plans at 0 and special hours off", () => {
    const t = newTariff(ids());
    expect(t.color).toBe("#ff2bd6");
    expect(t.plans.map((p) => [p.label, p.price])).toEqual([
      ["۱ دسته", 0],
      ["۲ دسته", 0],
    ]);
    expect(new Set(t.plans.map((p) => p.id)).size).toBe(2);
    expect(t.special).toEqual({
      enabled: false,
      label: "ساعات ویژه",
      windows: [{ from: "22:00", to: "04:00", days: [] }],
    });
  });

  it("gives plan ids from the time and a counter, distinct within one millisecond", () => {
    const same = new PlanIDs(() => 36 * 36);
    expect([same.next(), same.next()]).toEqual(["p1000", "p1001"]);
  });

  it("copies a tariff as a new one with new plan ids", () => {
    const stored = {
      id: 7,
      name: "PS5",
      color: "#00e5ff",
      plans: [{ id: "a", label: "۱ دسته", price: 60000, special_price: 0 }],
      special: { enabled: true, label: "شب", windows: [{ from: "22:00", to: "02:00", days: [5, 6] }] },
    };
    const c = copyOf(stored, ids());
    expect(c.id).toBeUndefined();
    expect(c.name).toBe("PS5 (کپی)");
    expect(c.plans[0].id).not.toBe("a");
    expect(c.special.windows).toEqual(stored.special.windows);
    c.special.windows[0].days.push(1);
    expect(stored.special.windows[0].days).toEqual([5, 6]);
    expect(
      editedOf({ ...stored, plans: [{ id: "", label: "x", price: 1, special_price: 0 }] }, ids()).plans[0].id,
    ).not.toBe("");
  });

  it("keeps the days sorted, and every day as no list", () => {
    expect(toggleDay([], 5)).toEqual([5]);
    expect(toggleDay([5], 1)).toEqual([1, 5]);
    expect(toggleDay([1, 5], 5)).toEqual([1]);
    expect(toggleDay([1], 1)).toEqual([]);
    expect(toggleDay([0, 1, 2, 3, 4, 6], 5)).toEqual([]);
    expect(
      tariffBody({
        ...newTariff(ids()),
        name: " x ",
        special: { enabled: true, label: "", windows: [{ from: "1", to: "2", days: [6, 0] }] },
      }).special.windows[0].days,
    ).toEqual([0, 6]);
    expect(daysText([])).toBe("همه روزها");
    expect(daysText([0, 6, 5])).toBe("شنبه، یک‌شنبه، جمعه");
  });

  it("marks a window that runs past midnight", () => {
    expect([
      overnight({ from: "22:00", to: "02:00" }),
      overnight({ from: "10:00", to: "10:00" }),
      overnight({ from: "10:00", to: "12:00" }),
    ]).toEqual([true, true, false]);
  });

  it("checks in order, asks about free plans, and trims what it sends", () => {
    const t = { ...newTariff(ids()), name: "PS5" };
    expect(tariffCheck({ ...t, name: " " }).warn).toBe("نام تعرفه را وارد کنید");
    expect(tariffCheck({ ...t, plans: [] }).warn).toBe("حداقل یک حالت قیمت (مثلاً ۱ دسته) لازم است");
    expect(tariffCheck({ ...t, plans: [{ ...t.plans[0], label: " " }] }).warn).toBe("برای همه حالت‌ها عنوان بنویسید");
    expect(tariffCheck(t)).toEqual({ zeroPriced: true, windowWarn: undefined });
    const priced = { ...t, plans: t.plans.map((p) => ({ ...p, price: 50000, label: " " + p.label + " " })) };
    expect(tariffCheck({ ...priced, special: { ...t.special, enabled: true, windows: [] } })).toEqual({
      zeroPriced: false,
      windowWarn: "برای ساعات ویژه حداقل یک بازه زمانی اضافه کنید",
    });
    expect(tariffBody({ ...priced, name: " PS5 " })).toMatchObject({
      name: "PS5",
      plans: [{ label: "۱ دسته" }, { label: "۲ دسته" }],
    });
  });
});

describe("backups and the log", () => {
  it("restores only database files, by extension in any capitals", () => {
    const cases: [string, boolean][] = [
      ["a.db", true],
      ["A.DB", true],
      ["x.sqlite", true],
      ["x.SQLite3", true],
      ["x.zip", false],
      ["db", false],
      ["x.db.zip", false],
    ];
    for (const [name, want] of cases) expect(restorableName(name), name).toBe(want);
  });

  it("takes the typed word after trimming, and no other", () => {
    expect([restoreWordTyped("  بازیابی "), restoreWordTyped("بازیابي"), restoreWordTyped("")]).toEqual([
      true,
      false,
      false,
    ]);
  });

  it("lists newest first with their total size, marking the copies made before a restore", () => {
    const items = [
      { name: "a", size: 10, created_at: 1 },
      { name: "b", size: 5, created_at: 3 },
      { name: "c", size: 1, created_at: 2 },
    ];
    expect(newestFirst(items).map((b) => b.name)).toEqual(["b", "c", "a"]);
    expect(totalSize(items)).toBe(16);
    expect([
      beforeRestore("vyratolme-20250101-pre-restore.db"),
      beforeRestore("x-PRE-RESTORE.db"),
      beforeRestore("x-manual.db"),
    ]).toEqual([true, true, false]);
  });

  it("labels all 26 actions and passes any other key through", () => {
    expect(Object.keys(kActionLabels)).toHaveLength(26);
    expect([actionLabel("checkout"), actionLabel("lock"), actionLabel("toString")]).toEqual([
      "تسویه میز",
      "lock",
      "toString",
    ]);
    expect([detailsText("متن"), detailsText({ a: 1 })]).toEqual(["متن", '{"a":1}']);
  });
});

describe("numbers typed in the bulk add", () => {
  it.each([
    ["Persian", "۷", 7],
    ["Arabic-Indic", "٧", 7],
    ["Arabic-Indic tens", "١٢", 12],
    ["ASCII", "3", 3],
  ])("reads %s digits", (_, typed, want) => {
    expect(bulkStart(typed)).toBe(want);
    expect(bulkCount(typed)).toBe(want);
  });
  it("names the stations from an Arabic-Indic start", () => {
    setFormatSettings({ persian_digits: true });
    expect(bulkNames("PS5", bulkCount("٣"), bulkStart("٧"))).toEqual(["PS5 ۷", "PS5 ۸", "PS5 ۹"]);
  });
});

describe("the default method shown", () => {
  const methods: PaymentMethod[] = [
    { id: "cash", name: "نقدی", type: "cash", enabled: false },
    { id: "pos1", name: "کارت‌خوان", type: "card", enabled: true },
  ];
  it.each([
    ["an enabled default is itself", "pos1", "pos1"],
    ["a disabled default falls back to the first enabled method", "cash", "pos1"],
    ["an unknown default falls back too", "gone", "pos1"],
  ])("%s", (_, asked, want) => {
    expect(effectiveDefault({ methods, default_method: asked })).toBe(want);
  });
  it("is cash when nothing is enabled", () => {
    expect(effectiveDefault({ methods: methods.map((m) => ({ ...m, enabled: false })), default_method: "pos1" })).toBe(
      "cash",
    );
  });
});
