import { describe, expect, it } from "vitest";

import { changedKeys, draftOf, held, isDirty, keepOf, kDefaults, laidOver, pollSecondsOf } from "./model";

describe("the draft of a tab", () => {
  it("lays the stored groups over the defaults key by key", () => {
    const d = draftOf(["general", "print"], { general: { shop_name: "آرنا", extra: 1 }, print: null } as never);
    expect(d.general.shop_name).toBe("آرنا");
    expect(d.general.receipt_footer).toBe("ممنون از حضورتان 🎮");
    expect((d.general as unknown as Record<string, unknown>).extra).toBe(1);
    expect(d.print).toEqual(kDefaults.print);
    expect(Object.keys(d)).toEqual(["general", "print"]);
  });

  it("is a deep copy: editing it changes neither the stored groups nor the defaults", () => {
    const stored = {
      payment: { ...kDefaults.payment, methods: [{ id: "cash", name: "نقد", type: "cash", enabled: true }] },
    };
    const d = draftOf(["payment"], stored);
    d.payment.methods[0].name = "تغییر";
    const fresh = draftOf(["payment"], {});
    fresh.payment.methods[0].name = "تغییر";
    expect(stored.payment.methods[0].name).toBe("نقد");
    expect(kDefaults.payment.methods[0].name).toBe("نقدی");
  });

  it("is dirty while its text differs, and clean again when the value comes back", () => {
    const stored = { billing: { ...kDefaults.billing, free_minutes: 3 } };
    const base = draftOf(["billing"], stored);
    const d = draftOf(["billing"], stored);
    expect(isDirty(d, base)).toBe(false);
    d.billing.free_minutes = 4;
    expect(isDirty(d, base)).toBe(true);
    d.billing.free_minutes = 3;
    expect(isDirty(d, base)).toBe(false);
  });

  it("reads a group of another kind as empty", () => {
    expect(draftOf(["backup"], { backup: [1, 2] } as never).backup).toEqual(kDefaults.backup);
    expect(draftOf(["backup"], { backup: "x" } as never).backup).toEqual(kDefaults.backup);
  });
});

describe("typed numbers", () => {
  const cases: [string, (v: unknown) => number, unknown, number][] = [
    ["refresh 1", pollSecondsOf, 1, 2],
    ["refresh 99", pollSecondsOf, 99, 30],
    ["refresh 4.6", pollSecondsOf, 4.6, 5],
    ["refresh unreadable", pollSecondsOf, "x", 2],
    ["keep 0", keepOf, 0, 1],
    ["keep 1000", keepOf, 1000, 365],
    ["keep unreadable", keepOf, Number.NaN, 1],
    ["at least 0", (v) => held(v, 0), -3, 0],
    ["rounded", (v) => held(v, 0), 2.5, 3],
  ];
  it.each(cases)("%s", (_, f, input, want) => expect(f(input)).toBe(want));
});

describe("a save laid over the settings as they are now", () => {
  const base = draftOf(["general", "print"], {});
  it("sends only the keys changed here, over the groups another window saved since", () => {
    const draft = { ...base, general: { ...base.general, shop_name: "گیم‌نت این پنجره" } };
    const now = { ...base, general: { ...base.general, phone: "021-1234" }, print: { ...base.print, paper: "58mm" } };
    const { body, clashes } = laidOver(["general", "print"], base, draft, now);
    expect(clashes).toBe(false);
    expect(body).toEqual({ general: { ...base.general, phone: "021-1234", shop_name: "گیم‌نت این پنجره" } });
  });
  it("tells when the same key was changed elsewhere", () => {
    const draft = { ...base, general: { ...base.general, shop_name: "این" } };
    const now = { ...base, general: { ...base.general, shop_name: "آن" } };
    const { body, clashes } = laidOver(["general", "print"], base, draft, now);
    expect(clashes).toBe(true);
    expect(body.general?.shop_name).toBe("این");
  });
  it("counts a list as one key", () => {
    const pay = draftOf(["payment"], {});
    const methods = pay.payment.methods.map((m) => (m.id === "pos2" ? { ...m, enabled: true } : m));
    expect(changedKeys(["payment"], pay, { payment: { ...pay.payment, methods } })).toEqual(
      new Map([["payment", ["methods"]]]),
    );
    expect(changedKeys(["payment"], pay, pay).size).toBe(0);
  });
});
