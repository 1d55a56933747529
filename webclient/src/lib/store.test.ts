import { describe, expect, it, vi } from "vitest";

import { Api } from "./api";
import { formatSettings } from "./format";
import { pollSeconds, ServerClock, shopStations, Store } from "./store";

describe("pollSeconds", () => {
  it.each([
    [undefined, 4],
    [{}, 4],
    [{ poll_seconds: 0 }, 4],
    [{ poll_seconds: 1 }, 2],
    [{ poll_seconds: 2 }, 2],
    [{ poll_seconds: 7 }, 7],
    [{ poll_seconds: "x" }, 4],
  ])("%j polls every %s s", (general, want) => {
    expect(pollSeconds(general)).toBe(want);
  });
});

function json(status: number, body: unknown) {
  return new Response(JSON.stringify(body), { status, headers: { "Content-Type": "application/json" } });
}

const effects = () => ({ setTheme: vi.fn(), setBodyClass: vi.fn(), setSound: vi.fn() });

describe("Store", () => {
  it("keeps the newest live state sent, whatever arrives last", async () => {
    const pending: Array<(r: Response) => void> = [];
    const api = new Api(
      { onUnauthorized() {}, onEnvironmentChanged() {} },
      () => new Promise<Response>((resolve) => pending.push(resolve)),
    );
    const store = new Store(api, effects());
    const slow = store.refreshState();
    const fast = store.refreshState();
    pending[1](json(200, { stations: [], server_time: 2000 }));
    await fast;
    pending[0](json(200, { stations: [{ id: 1, session: { id: 9, status: "active" } }], server_time: 1000 }));
    await slow;
    expect(store.state?.stations).toEqual([]);
  });

  it("a bootstrap sets the clock, the formats, the page and whether to log in", async () => {
    const boot = {
      server_time: 50_000,
      workspace: { mode: "demo" },
      settings: {
        general: { persian_digits: false, currency: "ریال", animations: false, theme: "" },
        payment: { methods: [{ id: "cash", enabled: true }, { id: "pos", enabled: false }, { id: "c2c", enabled: true }] },
      },
      auth: { required: true, user: null },
      stations: [{ id: 1 }],
    };
    const fetcher = vi.fn(() => Promise.resolve(json(200, boot)));
    const fx = effects();
    const store = new Store(new Api({ onUnauthorized() {}, onEnvironmentChanged() {} }, fetcher), fx, new ServerClock(() => 10_000));
    await store.reloadBoot();
    expect(store.clock.now()).toBe(50_000);
    expect(formatSettings()).toEqual({ persianDigits: false, currency: "ریال" });
    expect(fx.setTheme).toHaveBeenCalledWith("vyra");
    expect(fx.setBodyClass).toHaveBeenCalledWith("no-anim", true);
    expect(fx.setBodyClass).toHaveBeenCalledWith("fa-digits", false);
    expect(store.needLogin).toBe(true);
    expect(store.isAdmin).toBe(false);
    expect(store.methods.map((m) => m.id)).toEqual(["cash", "c2c"]);
    expect(store.stations).toEqual([{ id: 1 }]);
    expect(store.list("products")).toEqual([]);

    await store.refreshState();
    const init = (fetcher.mock.calls as unknown as Array<[string, RequestInit]>)[1][1];
    expect((init.headers as Record<string, string>)["X-Vyra-Environment"]).toBe("demo");
  });

  it("reads the same lists until an answer changes them, so a slice of them stays the same", async () => {
    const methods = [{ id: "cash", enabled: true }, { id: "pos", enabled: false }];
    let boot: unknown = { workspace: { mode: "demo" }, settings: { payment: { methods } }, auth: {}, stations: [], products: null };
    const fetcher = vi.fn(() => Promise.resolve(json(200, boot)));
    const store = new Store(new Api({ onUnauthorized() {}, onEnvironmentChanged() {} }, fetcher), effects());
    await store.reloadBoot();
    const [enabled, products] = [store.methods, store.list("products")];
    await store.reloadBoot();
    expect(store.methods).toBe(enabled);
    expect(store.list("products")).toBe(products);
    expect(store.list("tariffs")).toBe(products);

    boot = { ...(boot as object), settings: { payment: { methods: [...methods, { id: "c2c", enabled: true }] } } };
    await store.reloadBoot();
    expect(store.methods).not.toBe(enabled);
    expect(store.methods.map((m) => m.id)).toEqual(["cash", "c2c"]);
  });

  it("a failed bootstrap is kept for the gates; a 401 asks for the login instead", async () => {
    const down = new Store(new Api({ onUnauthorized() {}, onEnvironmentChanged() {} }, () => Promise.reject(new Error("x"))), effects());
    await expect(down.reloadBoot()).rejects.toMatchObject({ status: 0 });
    expect(down.bootError).toContain("ارتباط با سرور");
    expect(down.needLogin).toBe(false);

    const locked = new Store(
      new Api({ onUnauthorized() {}, onEnvironmentChanged() {} }, () => Promise.resolve(json(401, { error: "ابتدا وارد شوید" }))),
      effects(),
    );
    await expect(locked.reloadBoot()).rejects.toMatchObject({ status: 401 });
    expect(locked.needLogin).toBe(true);
    expect(locked.bootError).toBeNull();
    expect(await locked.refreshState()).toBeNull();
  });

  it("with neither update route answering, nothing is pending", async () => {
    const store = new Store(new Api({ onUnauthorized() {}, onEnvironmentChanged() {} }, () => Promise.reject(new Error("x"))), effects());
    await store.watchUpdates("check");
    expect(store.updateInfo).toEqual({ checking: false, required: false, available: false });

    let status = { checking: false, required: true, available: true };
    const up = new Store(
      new Api({ onUnauthorized() {}, onEnvironmentChanged() {} }, (path: string) =>
        path.endsWith("/check") ? Promise.resolve(json(400, { error: "x" })) : Promise.resolve(json(200, status)),
      ),
      effects(),
    );
    await up.watchUpdates("check");
    expect(up.updateInfo).toEqual(status);
    status = { checking: false, required: false, available: false };
    await up.watchUpdates("status");
    expect(up.updateInfo).toEqual(status);
  });

  it("toasts leave after their time; a confirmation resolves with the answer", async () => {
    vi.useFakeTimers();
    const store = new Store(new Api({ onUnauthorized() {}, onEnvironmentChanged() {} }, () => Promise.reject(new Error("x"))), effects());
    store.toast("ثبت شد");
    store.toast("نشد", "error", 4500);
    expect(store.toasts.map((t) => [t.id, t.type, t.message])).toEqual([[1, "success", "ثبت شد"], [2, "error", "نشد"]]);
    vi.advanceTimersByTime(3200);
    expect(store.toasts.map((t) => t.id)).toEqual([2]);
    vi.advanceTimersByTime(1300);
    expect(store.toasts).toEqual([]);
    const asked = store.confirm({ text: "حذف شود؟" });
    expect(store.confirmReq?.text).toBe("حذف شود؟");
    store.confirmReq?.resolve(true);
    expect(await asked).toBe(true);
    expect(store.confirmReq).toBeNull();
    vi.useRealTimers();
  });
});

describe("the shop's stations for the settings", () => {
  const row = (id: number, active = true) => ({ id, name: "PS5 " + id, kind: "ps5", tariff_id: 1, color: "", sort: id, active, note: "" });
  it("keeps a station switched off, which the live state leaves out, and joins the plays", () => {
    const play = { id: 9 } as never;
    const joined = shopStations([row(1), row(2, false)], [{ ...row(1), session: play, cup_busy: false }]);
    expect(joined.map((s) => [s.id, s.active, s.session ?? null])).toEqual([[1, true, play], [2, false, null]]);
  });
  it("is the bootstrap's list before any poll", () => {
    expect(shopStations([row(3, false)], null).map((s) => s.id)).toEqual([3]);
    expect(shopStations(null, [{ ...row(4), session: null, cup_busy: false }])).toEqual([]);
  });
});
