import { describe, expect, it, vi } from "vitest";

import { Api, kUncertain, kUnreachable, RequestError } from "./api";
import { contentKey, keepsAnswer, kRetryWindowMs, newRequestID, RequestIDs } from "./request-ids";

function answer(status: number, body: unknown) {
  return new Response(JSON.stringify(body), { status, headers: { "Content-Type": "application/json" } });
}

// An API whose answers are given one by one: a Response, or "lost" for a
// request that got none; the ids sent are counted from 1, each body kept.
function line(...answers: Array<Response | "lost">) {
  const sent: Array<Record<string, unknown>> = [];
  let n = 0;
  const fetcher = vi.fn(async (_path: string, init: RequestInit) => {
    sent.push(JSON.parse(String(init.body)) as Record<string, unknown>);
    const next = answers.shift();
    if (next === undefined || next === "lost") throw new TypeError("Failed to fetch");
    return next;
  });
  const ids = new RequestIDs(() => `req-${String(++n).padStart(4, "0")}`);
  const api = new Api({ onUnauthorized() {}, onEnvironmentChanged() {} }, fetcher, ids);
  return { api, sent, ids: () => sent.map((b) => b.request_id) };
}

const charge = { amount: 50000, method_id: "cash" };

describe("a kept write's request id", () => {
  it("is the same across every retry of a lost answer, and new after the answer came", async () => {
    const l = line("lost", "lost", answer(200, { ok: 1 }), answer(200, { ok: 2 }));
    const path = "/api/customers/7/wallet";
    await expect(l.api.post(path, charge)).rejects.toMatchObject({ status: 0, message: kUncertain });
    await expect(l.api.post(path, { ...charge })).rejects.toMatchObject({ status: 0, message: kUncertain });
    expect(await l.api.post(path, charge)).toEqual({ ok: 1 });
    // The same charge once more is a second charge.
    expect(await l.api.post(path, charge)).toEqual({ ok: 2 });
    expect(l.ids()).toEqual(["req-0001", "req-0001", "req-0001", "req-0002"]);
    expect(l.sent[0]).toEqual({ ...charge, request_id: "req-0001" });
  });

  it("is new once what is sent changes, and the first content keeps its own", async () => {
    const l = line("lost", "lost", "lost", answer(200, {}));
    const path = "/api/sessions/3/checkout";
    const pay = (amount: number) => ({ end_at: 1000, payments: [{ method_id: "cash", amount }], credit: 0 });
    await l.api.post(path, pay(60000)).catch(() => undefined);
    await l.api.post(path, pay(55000)).catch(() => undefined);
    // Built in another key order, it is the same write.
    await l.api
      .post(path, { credit: 0, payments: [{ amount: 60000, method_id: "cash" }], end_at: 1000 })
      .catch(() => undefined);
    await l.api.post("/api/sessions/4/checkout", pay(60000));
    expect(l.ids()).toEqual(["req-0001", "req-0002", "req-0001", "req-0003"]);
  });

  it("is forgotten after a refusal, which the server keeps nowhere", async () => {
    const l = line(answer(400, { error: "مبلغ را وارد کنید" }), answer(200, {}));
    await expect(l.api.post("/api/expenses", { amount: 0 })).rejects.toMatchObject({ status: 400 });
    await l.api.post("/api/expenses", { amount: 0 });
    expect(l.ids()).toEqual(["req-0001", "req-0002"]);
  });

  it("is not sent on other writes, whose lost answer says the server is out of reach", async () => {
    const l = line("lost", answer(200, {}));
    const err = await l.api.post("/api/sessions/3/pause", {}).catch((e: unknown) => e);
    expect(err).toBeInstanceOf(RequestError);
    expect((err as RequestError).message).toBe(kUnreachable);
    await l.api.put("/api/customers/3", { name: "علی" });
    expect(l.ids()).toEqual([undefined, undefined]);
  });

  it("waits for the same write a while, then counts it as a new one", () => {
    let now = 0;
    let n = 0;
    const ids = new RequestIDs(
      () => String(++n),
      () => now,
    );
    const key = contentKey("/api/sales", { items: [] });
    expect(ids.take(key)).toBe("1");
    now += kRetryWindowMs;
    expect(ids.take(key)).toBe("1");
    now += kRetryWindowMs + 1;
    expect(ids.take(key)).toBe("2");
  });

  it.each([
    ["POST", "/api/sales", true],
    ["POST", "/api/sales/quote", false],
    ["POST", "/api/sessions", true],
    ["POST", "/api/sessions/12/items", true],
    ["POST", "/api/sessions/12/pause", false],
    ["POST", "/api/bills/5/void", true],
    ["POST", "/api/customers/5/wallet-withdraw", true],
    ["PUT", "/api/customers/5", false],
    ["POST", "/api/products/5/adjust", true],
    ["POST", "/api/workday/close", true],
    ["POST", "/api/workday/open", false],
  ])("%s %s is kept: %s", (method, path, want) => {
    expect(keepsAnswer(method, path)).toBe(want);
  });

  it("is of the form the server takes, with or without randomUUID", () => {
    const form = /^[a-zA-Z0-9_-]{8,64}$/;
    expect(newRequestID()).toMatch(form);
    const plain = { getRandomValues: (a: Uint8Array) => globalThis.crypto.getRandomValues(a) };
    const a = newRequestID(plain);
    expect(a).toMatch(form);
    expect(a).not.toBe(newRequestID(plain));
    expect(newRequestID(undefined)).toMatch(form);
  });
});
