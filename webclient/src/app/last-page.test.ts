import { describe, expect, it } from "vitest";

import { kLastPageKey, kLandingHash, landingFor, notePage, type PageStore } from "./last-page";

function memory(initial?: string): PageStore & { data: Map<string, string> } {
  const data = new Map<string, string>(initial === undefined ? [] : [[kLastPageKey, initial]]);
  return { data, getItem: (k) => data.get(k) ?? null, setItem: (k, v) => void data.set(k, v) };
}

describe("where a user lands after a login", () => {
  // Each row: the pages drawn before (user, hash), who logs in, where they land.
  const kCases: { name: string; drawn: [number | null, string][]; who: number; want: string | null }[] = [
    { name: "nothing drawn in this tab: the address stands", drawn: [], who: 2, want: null },
    { name: "the same user after a lock keeps the page", drawn: [[1, "#/inventory"]], who: 1, want: null },
    { name: "another user lands on the board", drawn: [[1, "#/inventory"]], who: 2, want: kLandingHash },
    {
      name: "or on their own last page",
      drawn: [
        [2, "#/bills/7"],
        [1, "#/inventory"],
      ],
      who: 2,
      want: "#/bills/7",
    },
    {
      name: "and the first user back finds theirs",
      drawn: [
        [1, "#/inventory"],
        [2, "#/debts"],
      ],
      who: 1,
      want: "#/inventory",
    },
    { name: "pages drawn with logins off belong to nobody", drawn: [[null, "#/settings"]], who: 2, want: null },
  ];
  for (const c of kCases)
    it(c.name, () => {
      const store = memory();
      for (const [user, hash] of c.drawn) notePage(user, hash, store);
      expect(landingFor(c.who, store)).toBe(c.want);
    });

  it.each([["{"], ["null"], ['{"owner":1}'], ['{"owner":1,"pages":{"2":"javascript:x"}}']])(
    "a stored %s reads as nothing harmful",
    (stored) => {
      const store = memory(stored);
      const got = landingFor(2, store);
      expect(got === null || got === kLandingHash).toBe(true);
    },
  );

  it("a tab without storage keeps every address", () => {
    notePage(1, "#/inventory", null);
    expect(landingFor(2, null)).toBe(null);
  });
});
