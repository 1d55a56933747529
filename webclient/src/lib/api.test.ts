import { describe, expect, it, vi } from "vitest";

import { Api, kUnreachable, queryText, RequestError } from "./api";

describe("queryText", () => {
  it.each([
    [undefined, ""],
    [{}, ""],
    [{ a: "", b: null, c: undefined }, ""],
    [{ q: "علی رضا", limit: 0, open: false }, "?q=%D8%B9%D9%84%DB%8C%20%D8%B1%D8%B6%D8%A7&limit=0&open=false"],
    [{ "a&b": "x=y", z: 1 }, "?a%26b=x%3Dy&z=1"],
  ])("%j gives %s", (query, want) => {
    expect(queryText(query)).toBe(want);
  });
});

function answer(status: number, body: string, type = "application/json; charset=utf-8") {
  return new Response(body, { status, headers: { "Content-Type": type } });
}

function apiWith(respond: () => Promise<Response>) {
  const hooks = { onUnauthorized: vi.fn(), onEnvironmentChanged: vi.fn() };
  const fetcher = vi.fn((_input: string, _init: RequestInit) => respond());
  return { api: new Api(hooks, fetcher), hooks, fetcher };
}

describe("failures", () => {
  it.each([
    ["no answer", () => Promise.reject(new TypeError("fetch failed")), 0, kUnreachable],
    ["the server's error", () => Promise.resolve(answer(400, '{"error":"نام را وارد کنید"}')), 400, "نام را وارد کنید"],
    ["a text body", () => Promise.resolve(answer(500, "panic: boom", "text/plain")), 500, "panic: boom"],
    ["an empty body", () => Promise.resolve(answer(502, "", "text/plain")), 502, "خطای سرور (502)"],
    ["JSON that does not parse", () => Promise.resolve(answer(500, "{oops")), 500, "خطای سرور (500)"],
    ["JSON without an error", () => Promise.resolve(answer(503, '{"x":1}')), 503, "خطای سرور (503)"],
  ])("%s", async (_name, respond, status, message) => {
    const { api, hooks } = apiWith(respond);
    const err = await api.get("/api/x").catch((e: unknown) => e);
    expect(err).toBeInstanceOf(RequestError);
    expect((err as RequestError).status).toBe(status);
    expect((err as RequestError).message).toBe(message);
    expect(hooks.onUnauthorized).not.toHaveBeenCalled();
  });

  it("a 401 calls for the login, a changed workspace for a reload", async () => {
    const login = apiWith(() => Promise.resolve(answer(401, '{"error":"ابتدا وارد شوید"}')));
    await expect(login.api.get("/api/state")).rejects.toMatchObject({ status: 401, message: "ابتدا وارد شوید" });
    expect(login.hooks.onUnauthorized).toHaveBeenCalledTimes(1);

    const moved = apiWith(() => Promise.resolve(answer(409, '{"error":"محیط تغییر کرد","environment_changed":true}')));
    await expect(moved.api.post("/api/x")).rejects.toMatchObject({ status: 409, message: "محیط تغییر کرد" });
    expect(moved.hooks.onEnvironmentChanged).toHaveBeenCalledTimes(1);
    expect(moved.hooks.onUnauthorized).not.toHaveBeenCalled();
  });
});

describe("requests", () => {
  it("post sends {} as JSON, and the workspace once known", async () => {
    const { api, fetcher } = apiWith(() => Promise.resolve(answer(200, '{"ok":true}')));
    expect(await api.post("/api/a")).toEqual({ ok: true });
    let init = fetcher.mock.calls[0][1];
    expect(init.body).toBe("{}");
    expect((init.headers as Record<string, string>)["Content-Type"]).toBe("application/json");
    expect((init.headers as Record<string, string>)["X-Vyra-Environment"]).toBeUndefined();
    expect(init.credentials).toBe("same-origin");

    api.setWorkspaceMode("demo");
    await api.del("/api/b/1");
    init = fetcher.mock.calls[1][1];
    expect(init.method).toBe("DELETE");
    expect(init.body).toBeUndefined();
    expect((init.headers as Record<string, string>)["X-Vyra-Environment"]).toBe("demo");
  });

  it("a form goes as it is", async () => {
    const { api, fetcher } = apiWith(() => Promise.resolve(answer(200, "done", "text/plain")));
    const form = new FormData();
    form.append("file", new Blob(["x"]), "a.db");
    expect(await api.upload("/api/backups/restore", form)).toBe("done");
    const init = fetcher.mock.calls[0][1];
    expect(init.body).toBe(form);
    expect((init.headers as Record<string, string>)["Content-Type"]).toBeUndefined();
  });
});
