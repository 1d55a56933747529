import { describe, expect, it } from "vitest";

import { byCategory, preselected } from "./expenses";

const method = (id: string) => ({ id, name: id, type: "card", enabled: true });

describe("the expense form and list", () => {
  it.each([
    ["the default when it is offered", [method("cash"), method("pos1")], "pos1", "pos1"],
    ["the first offered when the default is not", [method("pos2"), method("cash")], "pos1", "pos2"],
    ["the first offered without a default", [method("c2c")], undefined, "c2c"],
    ["cash when nothing is offered", [], "pos1", "cash"],
  ])("preselects %s", (_, methods, wanted, want) => {
    expect(preselected(methods, wanted)).toBe(want);
  });

  it("adds up by category, largest first, a missing category as «سایر»", () => {
    expect(
      byCategory([
        { category: "قبوض", amount: 30000 },
        { category: "", amount: 5000 },
        { category: "اجاره", amount: 90000 },
        { category: "  ", amount: 1000 },
        { category: "قبوض", amount: 70000 },
      ]),
    ).toEqual([
      { category: "قبوض", amount: 100000 },
      { category: "اجاره", amount: 90000 },
      { category: "سایر", amount: 6000 },
    ]);
  });

  it("adds a category an earlier version stored without U+200C to the same one written today", () => {
    // Split in two literals so that the spelling rewrite leaves the old form as it was.
    const stored = "هزینه" + "های جاری";
    expect(
      byCategory([
        { category: stored, amount: 300 },
        { category: "هزینه\u200cهای جاری", amount: 40 },
        { category: "اجاره", amount: 5 },
      ]),
    ).toEqual([
      { category: stored, amount: 340 },
      { category: "اجاره", amount: 5 },
    ]);
  });
});
