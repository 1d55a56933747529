import { describe, expect, it, vi } from "vitest";

import { emptyDraft, type SetupDraft } from "./draft";
import { kSavedLater, SetupFlow, type SetupApi } from "./flow";

function fakeApi(stored: Partial<SetupDraft> | null = null) {
  const calls: Array<[string, string, unknown]> = [];
  let fail = "";
  let hold: Promise<void> | null = null;
  const api: SetupApi = {
    async get<T>(path: string) {
      calls.push(["GET", path, null]);
      if (fail) throw new Error(fail);
      return { draft: stored } as T;
    },
    async put<T>(path: string, body: unknown) {
      calls.push(["PUT", path, body]);
      if (hold) await hold;
      if (fail) throw new Error(fail);
      return { ok: true } as T;
    },
    async post<T>(path: string, body: unknown) {
      calls.push(["POST", path, body]);
      if (fail) throw new Error(fail);
      return { ok: true, login_required: true } as T;
    },
  };
  return { api, calls, failWith: (m: string) => (fail = m), holdWith: (p: Promise<void> | null) => (hold = p) };
}

function effects(confirmed = true) {
  return { toast: vi.fn(), confirm: vi.fn(async () => confirmed), restart: vi.fn() };
}

const ready = { shop: "گیم‌نت", admin: "آرش", warehouses: [" یخچال "], step: 0 };

describe("the wizard's flow", () => {
  it("loads the draft over the defaults, or shows why it could not", async () => {
    const a = fakeApi({ shop: "گیم‌نت", step: 7 });
    const f = new SetupFlow(a.api, effects());
    await f.load();
    expect(f.draft).toEqual({ ...emptyDraft(), shop: "گیم‌نت", step: 5 });
    const b = fakeApi();
    b.failWith("خطای سرور (500)");
    const g = new SetupFlow(b.api, effects());
    await g.load();
    expect(g.draft).toBeNull();
    expect(g.loadError).toBe("خطای سرور (500)");
  });

  it("checks only forward moves, and sends nothing when the check fails", async () => {
    const a = fakeApi({ step: 2 });
    const fx = effects();
    const f = new SetupFlow(a.api, fx);
    await f.load();
    expect(await f.move(3)).toBe(true);
    expect(a.calls.length).toBe(2);
    f.edit((d) => ({ ...d, tariffs: [{ name: "", color: "", plans: [], special: { enabled: false, windows: [] } }] }));
    expect(f.saved).toBe(false);
    expect(await f.move(4)).toBe(false);
    expect(f.message).toBe("برای هر تعرفه، نام و حداقل یک حالت بازی بنویسید.");
    expect(a.calls.length).toBe(2);
    expect(await f.move(1)).toBe(true);
    expect(f.draft!.step).toBe(1);
    expect(f.message).toBe("");
    expect(fx.toast).not.toHaveBeenCalled();
  });

  it("saves the trimmed draft at its target, and says so only when staying", async () => {
    const a = fakeApi(ready);
    const fx = effects();
    const f = new SetupFlow(a.api, fx);
    await f.load();
    f.edit((d) => ({ ...d, phone: "021" }));
    expect(await f.move(1)).toBe(true);
    const sent = a.calls[1][2] as SetupDraft;
    expect(sent.step).toBe(1);
    expect(sent.warehouses).toEqual(["یخچال"]);
    expect(f.draft!.warehouses).toEqual(["یخچال"]);
    expect(f.saved).toBe(true);
    expect(fx.toast).not.toHaveBeenCalled();
    await f.move();
    expect(fx.toast).toHaveBeenCalledWith(kSavedLater);
  });

  it("shows a refused save in the callout and keeps the draft unsaved", async () => {
    const a = fakeApi(ready);
    const f = new SetupFlow(a.api, effects());
    await f.load();
    f.edit((d) => ({ ...d, phone: "021" }));
    a.failWith("تعداد ردیف‌ها بیش از حد مجاز است");
    expect(await f.move(1)).toBe(false);
    expect(f.message).toBe("تعداد ردیف‌ها بیش از حد مجاز است");
    expect(f.saved).toBe(false);
    expect(f.draft!.step).toBe(0);
    f.edit((d) => d);
    expect(f.message).toBe("");
  });

  it("ignores a press while a save runs", async () => {
    const a = fakeApi(ready);
    const f = new SetupFlow(a.api, effects());
    await f.load();
    let release!: () => void;
    a.holdWith(new Promise<void>((r) => (release = r)));
    const first = f.move(1);
    expect(f.busy).toBe(true);
    expect(await f.move(1)).toBe(false);
    expect(await f.finish("1234", "1234")).toBe(false);
    release();
    expect(await first).toBe(true);
    expect(a.calls.filter((c) => c[0] === "PUT").length).toBe(1);
  });

  it("finishes only after every step and the PIN pass, and the confirmation", async () => {
    const a = fakeApi({
      ...ready,
      step: 5,
      products: [
        { name: "چای", code: "", category: "", warehouse: "انبار", price: 1, cost: 1, stock: 1, kind: "goods" },
      ],
    });
    const fx = effects(false);
    const f = new SetupFlow(a.api, fx);
    await f.load();
    expect(await f.finish("1234", "1234")).toBe(false);
    expect(f.draft!.step).toBe(2);
    expect(f.message).toBe("انبار «چای» را انتخاب کنید.");

    f.edit((d) => ({ ...d, step: 5, products: [] }));
    expect(await f.finish("123", "123")).toBe(false);
    expect(f.message).toBe("رمز مدیر باید بین ۴ تا ۸ رقم باشد.");
    expect(await f.finish("1234", "4321")).toBe(false);
    expect(f.message).toBe("تکرار رمز با رمز مدیر یکسان نیست.");
    f.clearMessage();
    expect(f.message).toBe("");

    expect(await f.finish("1234", "1234")).toBe(false);
    expect(fx.confirm).toHaveBeenCalledWith(
      "شروع محیط کاری",
      "اطلاعات «گیم‌نت» ثبت می‌شود و پس از آن با رمز مدیر وارد می‌شوید. هیچ اطلاعات نمونه‌ای به این محیط اضافه نمی‌شود.",
      "ثبت و ورود",
    );
    expect(a.calls.some((c) => c[0] === "POST")).toBe(false);
  });

  it("sends the draft with the PIN and starts the page again 100 ms after", async () => {
    vi.useFakeTimers();
    const a = fakeApi({ ...ready, step: 5 });
    const fx = effects(true);
    const f = new SetupFlow(a.api, fx);
    await f.load();
    f.edit((d) => ({ ...d, address: "تهران" }));
    expect(await f.finish("0123", "0123")).toBe(true);
    const [, path, body] = a.calls[a.calls.length - 1];
    expect(path).toBe("/api/setup/complete");
    expect(body).toMatchObject({ pin: "0123", address: "تهران", warehouses: ["یخچال"], step: 5 });
    expect(f.saved).toBe(true);
    expect(fx.restart).not.toHaveBeenCalled();
    vi.advanceTimersByTime(100);
    expect(fx.restart).toHaveBeenCalledTimes(1);
    vi.useRealTimers();
  });

  it("saves without checks before leaving for the test workspace", async () => {
    const a = fakeApi({ step: 0 });
    const f = new SetupFlow(a.api, effects());
    await f.load();
    f.edit((d) => ({ ...d, warehouses: ["", ""] }));
    expect(await f.saveBeforeLeaving()).toBe(true);
    expect(f.saved).toBe(true);
    a.failWith("ارتباط با سرور برقرار نشد. آیا برنامه کوروانت در حال اجراست؟");
    f.edit((d) => ({ ...d, phone: "1" }));
    expect(await f.saveBeforeLeaving()).toBe(false);
    expect(f.message).toBe("ارتباط با سرور برقرار نشد. آیا برنامه کوروانت در حال اجراست؟");
  });
});
