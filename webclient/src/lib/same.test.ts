import { describe, expect, it } from "vitest";

import { keepSame, shallowEqual } from "./same";

describe("keepSame", () => {
  const old = {
    today: { sales: 5 },
    stations: [
      { id: 1, session: null },
      { id: 2, session: { id: 9, total: 10 } },
    ],
    server_time: 1,
  };

  it("gives the old answer back when nothing differs", () => {
    expect(keepSame(old, structuredClone(old))).toBe(old);
  });

  it("keeps every part that did not change, and takes the rest", () => {
    const next = structuredClone(old);
    next.stations[1].session!.total = 11;
    next.server_time = 2;
    const kept = keepSame(old, next);
    expect(kept).toEqual(next);
    expect(kept).not.toBe(old);
    expect(kept.today).toBe(old.today);
    expect(kept.stations).not.toBe(old.stations);
    expect(kept.stations[0]).toBe(old.stations[0]);
    expect(kept.stations[1]).not.toBe(old.stations[1]);
  });

  it.each([
    ["a longer list", { a: [1, 2] }, { a: [1, 2, 3] }],
    ["a shorter list", { a: [1, 2] }, { a: [1] }],
    ["a key more", { a: 1 }, { a: 1, b: 2 }],
    ["a key less", { a: 1, b: 2 }, { a: 1 }],
    ["a key renamed", { a: 1 }, { b: 1 }],
    ["null for an object", { a: { x: 1 } }, { a: null }],
    ["a list for an object", { a: { 0: 1 } }, { a: [1] }],
  ])("%s is a change", (_n, before, after) => {
    const kept = keepSame(before, after);
    expect(kept).not.toBe(before);
    expect(kept).toEqual(after);
  });

  it("takes an answer where there was none", () => {
    const next = { a: 1 };
    expect(keepSame(null, next)).toBe(next);
  });
});

describe("shallowEqual", () => {
  const shared = { id: 1 };
  it.each([
    ["the same value", 3, 3, true],
    ["NaN and NaN", Number.NaN, Number.NaN, true],
    ["lists of the same items", [shared, 2], [shared, 2], true],
    ["lists of equal but other items", [{ id: 1 }], [{ id: 1 }], false],
    ["lists of other lengths", [1], [1, 2], false],
    ["objects of the same values", { a: shared, b: "x" }, { b: "x", a: shared }, true],
    ["objects with a key more", { a: 1 }, { a: 1, b: undefined }, false],
    ["objects with another key", { a: undefined }, { b: undefined }, false],
    ["a list and an object", [1], { 0: 1 }, false],
    ["null and an object", null, {}, false],
  ])("%s", (_n, a, b, want) => {
    expect(shallowEqual(a, b)).toBe(want);
  });
});
