import { describe, expect, it } from "vitest";

import { draftOf, held, isDirty, keepOf, kDefaults, pollSecondsOf } from "./model";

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
    const stored = { payment: { ...kDefaults.payment, methods: [{ id: "cash", name: "نقد", type: "cash", enabled: true }] } };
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
