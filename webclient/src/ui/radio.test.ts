import { describe, expect, it } from "vitest";

import { rovingStep } from "./radio";

describe("a radio group's arrow keys", () => {
  it("move onward by the page's direction, wrap at the ends, and ignore other keys", () => {
    // [key, from, count, right-to-left, to]
    const cases: [string, number, number, boolean, number][] = [
      ["ArrowLeft", 0, 3, true, 1],
      ["ArrowRight", 0, 3, true, 2],
      ["ArrowRight", 0, 3, false, 1],
      ["ArrowLeft", 0, 3, false, 2],
      ["ArrowDown", 2, 3, true, 0],
      ["ArrowUp", 0, 3, false, 2],
      ["Home", 2, 3, true, 0],
      ["End", 0, 3, true, 2],
      // Nothing chosen yet: the first option is where the group stands.
      ["ArrowLeft", -1, 3, true, 1],
      ["Enter", 1, 3, true, -1],
      [" ", 1, 3, true, -1],
      ["ArrowLeft", 0, 0, true, -1],
    ];
    for (const [key, at, count, rtl, to] of cases)
      expect(rovingStep(key, at, count, rtl), `${key} from ${at} of ${count} rtl=${rtl}`).toBe(to);
  });
});
