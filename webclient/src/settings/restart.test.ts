import { describe, expect, it } from "vitest";

import { kWaitMs, waitForVersion, type Waiter } from "./restart";

// A clock that moves only by the loop's sleeps, and pings answered from a script.
function waiter(answers: (string | null | Error)[], leaveAfter = Infinity) {
  let t = 0;
  let pings = 0;
  const w: Waiter & { pings(): number; t(): number } = {
    async ping() {
      const a = answers[Math.min(pings++, answers.length - 1)];
      if (a instanceof Error) throw a;
      return a;
    },
    async sleep(ms) {
      t += ms;
    },
    now: () => t,
    alive: () => pings < leaveAfter,
    pings: () => pings,
    t: () => t,
  };
  return w;
}

describe("waiting for the new version", () => {
  it("ends as soon as the new version answers, failed pings and the old version ignored", async () => {
    const w = waiter([new Error("down"), null, "1.3.4", "1.4.0"]);
    expect(await waitForVersion("1.4.0", w)).toBe("back");
    expect(w.pings()).toBe(4);
    expect(w.t()).toBe(8000);
  });

  it("gives up after 120 seconds of pings every 2 seconds", async () => {
    const w = waiter([null]);
    expect(await waitForVersion("1.4.0", w)).toBe("timeout");
    expect(w.pings()).toBe(kWaitMs / 2000);
  });

  it("stops when the tab is left", async () => {
    const w = waiter([null], 3);
    expect(await waitForVersion("1.4.0", w)).toBe("left");
    expect(w.pings()).toBe(3);
  });
});
