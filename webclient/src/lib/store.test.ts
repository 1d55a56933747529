import { describe, expect, it, vi } from "vitest";

import { Api } from "./api";
import { formatSettings } from "./format";
import { gateOf } from "./gates";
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
        payment: {
          methods: [
            { id: "cash", enabled: true },
            { id: "pos", enabled: false },
            { id: "c2c", enabled: true },
          ],
        },
      },
      auth: { required: true, user: null },
      stations: [{ id: 1 }],
    };
    const fetcher = vi.fn(() => Promise.resolve(json(200, boot)));
    const fx = effects();
    const store = new Store(
      new Api({ onUnauthorized() {}, onEnvironmentChanged() {} }, fetcher),
      fx,
      new ServerClock(() => 10_000),
    );
    await store.reloadBoot();
    expect(store.clock.now()).toBe(50_000);
    expect(formatSettings()).toEqual({ persianDigits: false, currency: "ریال" });
    expect(fx.setTheme).toHaveBeenCalledWith("vyra");
    expect(fx.setBodyClass).toHaveBeenCalledWith("no-anim", true);
    expect(fx.setBodyClass).toHaveBeenCalledWith("fa-digits", false);
    expect(store.needLogin).toBe(true);
    expect(store.loginInfo).toEqual({ required: true, user: null });
    expect(store.isAdmin).toBe(false);
    expect(store.methods.map((m) => m.id)).toEqual(["cash", "c2c"]);
    expect(store.stations).toEqual([{ id: 1 }]);
    expect(store.list("products")).toEqual([]);

    await store.refreshState();
    const init = (fetcher.mock.calls as unknown as Array<[string, RequestInit]>)[1][1];
    expect((init.headers as Record<string, string>)["X-Vyra-Environment"]).toBe("demo");
  });

  it("reads the same lists until an answer changes them, so a slice of them stays the same", async () => {
    const methods = [
      { id: "cash", enabled: true },
      { id: "pos", enabled: false },
    ];
    let boot: unknown = {
      workspace: { mode: "demo" },
      settings: { payment: { methods } },
      auth: {},
      stations: [],
      products: null,
    };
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
    const down = new Store(
      new Api({ onUnauthorized() {}, onEnvironmentChanged() {} }, () => Promise.reject(new Error("x"))),
      effects(),
    );
    await expect(down.reloadBoot()).rejects.toMatchObject({ status: 0 });
    expect(down.bootError).toContain("ارتباط با سرور");
    expect(down.needLogin).toBe(false);

    const locked = new Store(
      new Api({ onUnauthorized() {}, onEnvironmentChanged() {} }, () =>
        Promise.resolve(json(401, { error: "ابتدا وارد شوید" })),
      ),
      effects(),
    );
    await expect(locked.reloadBoot()).rejects.toMatchObject({ status: 401 });
    expect(locked.needLogin).toBe(true);
    expect(locked.bootError).toBeNull();
    expect(await locked.refreshState()).toBeNull();
  });

  it("with neither update route answering, nothing is pending", async () => {
    const store = new Store(
      new Api({ onUnauthorized() {}, onEnvironmentChanged() {} }, () => Promise.reject(new Error("x"))),
      effects(),
    );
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
    const store = new Store(
      new Api({ onUnauthorized() {}, onEnvironmentChanged() {} }, () => Promise.reject(new Error("x"))),
      effects(),
    );
    store.toast("ثبت شد");
    store.toast("نشد", "error", 4500);
    expect(store.toasts.map((t) => [t.id, t.type, t.message])).toEqual([
      [1, "success", "ثبت شد"],
      [2, "error", "نشد"],
    ]);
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

// A server whose answers the test hands out one by one, in any order.
function heldServer() {
  const held: Array<{ path: string; answer(r: Response | Error): void }> = [];
  const api = new Api(
    { onUnauthorized() {}, onEnvironmentChanged() {} },
    (path: string) =>
      new Promise<Response>((resolve, reject) =>
        held.push({ path, answer: (r) => (r instanceof Error ? reject(r) : resolve(r)) }),
      ),
  );
  const sent = () => held.map((h) => h.path);
  // Answers the first request of `path` still waiting, then lets the client
  // take it in.
  const answer = async (path: string, r: Response | Error) => {
    const i = held.findIndex((h) => h.path === path);
    if (i < 0) throw new Error(`no ${path} waiting; sent: ${sent().join(", ")}`);
    const [h] = held.splice(i, 1);
    h.answer(r);
    // Reading a body takes a few turns of the event loop.
    for (let k = 0; k < 5; k++) await new Promise((r) => setTimeout(r, 0));
  };
  return { api, sent, answer };
}

describe("the start's update watch", () => {
  const kStatus = "/api/update/status";
  const kCheck = "/api/update/check";
  const checking = { checking: true, required: false, available: false };
  const required = { checking: false, required: true, available: true };
  const free = { checking: false, required: false, available: false };
  const down = new Error("down");
  // Each row: the answers in the order they arrive, and the gates shown after
  // each (with a bootstrap loaded and no login pending). One after the other,
  // the status came first and the check after it; at once, the check may come
  // first, and a status after it is not taken.
  const cases: Array<{ name: string; steps: Array<[string, Response | Error]>; gates: string[]; last: unknown }> = [
    {
      name: "status, then check",
      steps: [
        [kStatus, json(200, checking)],
        [kCheck, json(200, required)],
      ],
      gates: ["splash", "required-update"],
      last: required,
    },
    {
      name: "check before status",
      steps: [
        [kCheck, json(200, required)],
        [kStatus, json(200, checking)],
      ],
      gates: ["required-update", "required-update"],
      last: required,
    },
    {
      name: "check before a status that fails",
      steps: [
        [kCheck, json(200, free)],
        [kStatus, down],
      ],
      gates: ["shell", "shell"],
      last: free,
    },
    {
      name: "status fails, check answers",
      steps: [
        [kStatus, down],
        [kCheck, json(200, required)],
      ],
      gates: ["shell", "required-update"],
      last: required,
    },
    // The check's failure asks for the status again.
    {
      name: "check fails first",
      steps: [
        [kCheck, json(400, { error: "x" })],
        [kStatus, json(200, checking)],
        [kStatus, json(200, required)],
      ],
      gates: ["splash", "splash", "required-update"],
      last: required,
    },
    {
      name: "status, then check fails",
      steps: [
        [kStatus, json(200, checking)],
        [kCheck, down],
        [kStatus, json(200, free)],
      ],
      gates: ["splash", "splash", "shell"],
      last: free,
    },
    {
      name: "nothing answers",
      steps: [
        [kStatus, down],
        [kCheck, down],
        [kStatus, down],
      ],
      gates: ["shell", "shell", "shell"],
      last: { checking: false, required: false, available: false },
    },
  ];
  it.each(cases)("$name", async ({ steps, gates, last }) => {
    const server = heldServer();
    const store = new Store(server.api, effects());
    const done = store.watchStart();
    // Both are out before either answers.
    expect(server.sent()).toEqual([kStatus, kCheck]);
    const seen: string[] = [];
    for (const [path, r] of steps) {
      await server.answer(path, r);
      seen.push(gateOf({ updateInfo: store.updateInfo, boot: { workspace: {} }, needLogin: false }));
    }
    await done;
    expect(seen).toEqual(gates);
    expect(store.updateInfo).toEqual(last);
    expect(server.sent()).toEqual([]);
  });
});

describe("the login list", () => {
  it("shares a request still on its way and keeps its answer", async () => {
    const server = heldServer();
    const store = new Store(server.api, effects());
    const seen = vi.fn();
    store.subscribe(seen);
    const first = store.askLogin();
    const second = store.askLogin();
    expect(server.sent()).toEqual(["/api/auth/me"]);
    const info = { required: true, user: null, users: [{ id: 2, name: "مدیر", role: "admin" }] };
    await server.answer("/api/auth/me", json(200, info));
    expect(await first).toEqual(info);
    expect(await second).toEqual(info);
    expect(store.loginInfo).toEqual(info);
    expect(seen).toHaveBeenCalled();

    // Once answered, the next one asks again; a failure keeps the last list.
    const third = expect(store.askLogin()).rejects.toMatchObject({ status: 0 });
    expect(server.sent()).toEqual(["/api/auth/me"]);
    await server.answer("/api/auth/me", new Error("down"));
    await third;
    expect(store.loginInfo).toEqual(info);
    void store.askLogin();
    expect(server.sent()).toEqual(["/api/auth/me"]);
  });
});

describe("the shop's stations for the settings", () => {
  const row = (id: number, active = true) => ({
    id,
    name: "PS5 " + id,
    kind: "ps5",
    tariff_id: 1,
    color: "",
    sort: id,
    active,
    note: "",
  });
  it("keeps a station switched off, which the live state leaves out, and joins the plays", () => {
    const play = { id: 9 } as never;
    const joined = shopStations([row(1), row(2, false)], [{ ...row(1), session: play, cup_busy: false }]);
    expect(joined.map((s) => [s.id, s.active, s.session ?? null])).toEqual([
      [1, true, play],
      [2, false, null],
    ]);
  });
  it("is the bootstrap's list before any poll", () => {
    expect(shopStations([row(3, false)], null).map((s) => s.id)).toEqual([3]);
    expect(shopStations(null, [{ ...row(4), session: null, cup_busy: false }])).toEqual([]);
  });
});

describe("the server out of reach", () => {
  it("is said after two unanswered polls in a row, and unsaid by the next answer", async () => {
    const answers: Array<"lost" | number> = ["lost", 200, "lost", "lost", "lost", 500, "lost", 200];
    const api = new Api({ onUnauthorized() {}, onEnvironmentChanged() {} }, async () => {
      const next = answers.shift();
      if (next === "lost") throw new TypeError("Failed to fetch");
      return json(next ?? 200, next === 200 ? { stations: [], server_time: 1 } : { error: "x" });
    });
    const store = new Store(api, effects());
    const seen: boolean[] = [];
    for (let i = 0; i < 8; i++) {
      await store.refreshState();
      seen.push(store.unreachable);
    }
    // A refusal is an answer too.
    expect(seen).toEqual([false, false, false, true, true, false, false, false]);
  });

  it("tells the components when it changes, and only then", async () => {
    let up = false;
    const api = new Api({ onUnauthorized() {}, onEnvironmentChanged() {} }, async () => {
      if (!up) throw new TypeError("Failed to fetch");
      return json(200, { stations: [], server_time: 1 });
    });
    const store = new Store(api, effects());
    const heard: boolean[] = [];
    store.subscribe(() => heard.push(store.unreachable));
    await store.refreshState();
    await store.refreshState();
    await store.refreshState();
    up = true;
    await store.refreshState();
    expect(heard.filter((v, i) => i === 0 || heard[i - 1] !== v)).toEqual([true, false]);
    expect(heard.filter((v) => v).length).toBe(1);
  });
});
