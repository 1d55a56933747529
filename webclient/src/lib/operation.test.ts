import { describe, expect, it, vi } from "vitest";

import { Api } from "./api";
import { kFloorErrorMs, makeOperation } from "./operation";
import { Store } from "./store";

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

describe("an operation", () => {
  it("refreshes, then toasts, then closes; items reload the bootstrap, whose failure is ignored", async () => {
    const events: string[] = [];
    const op = makeOperation(fakeStore(events), () => undefined, kFloorErrorMs);
    const ok = await op.run(async () => void events.push("call"), {
      success: "بازی متوقف شد",
      reload: "stock",
      after: () => events.push("close"),
    });
    expect(ok).toBe(true);
    expect(events).toEqual(["call", "refresh", "boot", "toast success 3200 بازی متوقف شد", "close"]);
  });

  it("ignores a second press while one runs, and says it is busy meanwhile", async () => {
    const events: string[] = [];
    const busy: boolean[] = [];
    let finish!: () => void;
    const op = makeOperation(fakeStore(events), (b) => busy.push(b), kFloorErrorMs);
    const first = op.run(() => new Promise<void>((r) => (finish = r)), { success: "یک", reload: "state" });
    expect(op.running()).toBe(true);
    expect(await op.run(async () => void events.push("second"), { success: "دو" })).toBe(false);
    finish();
    expect(await first).toBe(true);
    expect(events).toEqual(["refresh", "toast success 3200 یک"]);
    expect(busy).toEqual([true, false]);
    expect(op.running()).toBe(false);
  });

  it("shows a failure for 5 s on the floor and keeps the dialog open", async () => {
    const events: string[] = [];
    const op = makeOperation(fakeStore(events), () => undefined, kFloorErrorMs);
    const ok = await op.run(
      async () => {
        throw new Error("این میز در اختیار جام است");
      },
      { success: "شروع شد", reload: "state", after: () => events.push("close"), failed: () => events.push("failed") },
    );
    expect(ok).toBe(false);
    expect(events).toEqual(["toast error 5000 این میز در اختیار جام است", "failed"]);
    expect(op.running()).toBe(false);
  });

  it.each([
    ["the server's own text", undefined, ["toast error 4500 رمز اشتباه", "failed"]],
    ["the screen's own text", () => "رمز اشتباه است", ["toast error 4500 رمز اشتباه است", "failed"]],
    ["no toast when the screen shows it in place", () => "", ["failed"]],
  ])("a failure is worded by %s", async (_name, failure, want) => {
    const events: string[] = [];
    const op = makeOperation(fakeStore(events), () => undefined);
    const ok = await op.run(() => Promise.reject(new Error("رمز اشتباه")), {
      failure,
      failed: () => events.push("failed"),
    });
    expect(ok).toBe(false);
    expect(events).toEqual(want);
  });

  it("toasts the success for 3.2 s and the server's message for 4.5 s by default; the answer can word the success", async () => {
    vi.useFakeTimers();
    const store = new Store(
      new Api({ onUnauthorized() {}, onEnvironmentChanged() {} }, () => Promise.reject(new Error("x"))),
      {
        setTheme() {},
        setBodyClass() {},
        setSound() {},
      },
    );
    const op = makeOperation(store, () => undefined);
    let got = 0;
    expect(await op.run(() => Promise.resolve(5), { success: "ثبت شد", after: (n) => void (got = n) })).toBe(true);
    expect(got).toBe(5);
    expect(await op.run(() => Promise.reject(new Error("نشد")))).toBe(false);
    expect(await op.run(() => Promise.resolve("open"), { success: (s) => (s === "open" ? "باز ماند" : "") })).toBe(
      true,
    );
    expect(await op.run(() => Promise.resolve("paid"), { success: (s) => (s === "open" ? "باز ماند" : "") })).toBe(
      true,
    );
    expect(store.toasts.map((t) => [t.id, t.type, t.message])).toEqual([
      [1, "success", "ثبت شد"],
      [2, "error", "نشد"],
      [3, "success", "باز ماند"],
    ]);
    vi.advanceTimersByTime(3200);
    expect(store.toasts.map((t) => t.id)).toEqual([2]);
    vi.advanceTimersByTime(1300);
    expect(store.toasts).toEqual([]);
    vi.useRealTimers();
  });
});
