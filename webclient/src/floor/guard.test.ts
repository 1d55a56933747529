import { describe, expect, it } from "vitest";

import type { Store } from "../lib/store";
import { makeGuard } from "./guard";

function fakeStore(events: string[]) {
  return {
    refreshState: async () => void events.push("refresh"),
    reloadBoot: async () => {
      events.push("boot");
      throw new Error("ignored");
    },
    toast: (m: string, type = "success", ms = 3200) => void events.push(`toast ${type} ${ms} ${m}`),
  } as unknown as Store;
}

describe("the floor's guard", () => {
  it("refreshes, then toasts, then closes; items reload the bootstrap, whose failure is ignored", async () => {
    const events: string[] = [];
    const g = makeGuard(fakeStore(events), () => undefined);
    expect(await g.run(async () => void events.push("call"), "بازی متوقف شد", { items: true, after: () => events.push("close") })).toBe(true);
    expect(events).toEqual(["call", "refresh", "boot", "toast success 3200 بازی متوقف شد", "close"]);
  });

  it("ignores a second operation while one runs", async () => {
    const events: string[] = [];
    let finish!: () => void;
    const g = makeGuard(fakeStore(events), () => undefined);
    const first = g.run(() => new Promise<void>((r) => (finish = r)), "یک");
    expect(await g.run(async () => void events.push("second"), "دو")).toBe(false);
    finish();
    expect(await first).toBe(true);
    expect(events).toEqual(["refresh", "toast success 3200 یک"]);
  });

  it("shows a failure for 5 s and keeps the dialog open", async () => {
    const events: string[] = [];
    const g = makeGuard(fakeStore(events), () => undefined);
    const ok = await g.run(async () => {
      throw new Error("این میز در اختیار جام است");
    }, "شروع شد", { after: () => events.push("close") });
    expect(ok).toBe(false);
    expect(events).toEqual(["toast error 5000 این میز در اختیار جام است"]);
    expect(g.busy()).toBe(false);
  });
});
