import { describe, expect, it } from "vitest";

import { RequestError } from "./api";
import { makeLoader, makeSequence, type LoadOptions, type LoadState } from "./load";

// Reads that answer when told, in any order.
function held<T>() {
  const waiting: { resolve(v: T): void; reject(e: unknown): void }[] = [];
  const read = () => new Promise<T>((resolve, reject) => waiting.push({ resolve, reject }));
  return { read, waiting };
}

function loaderOf<T, A extends unknown[] = []>(read: (...args: A) => Promise<T>, options: LoadOptions<T, A> = {}) {
  const toasts: string[] = [];
  const states: LoadState<T>[] = [];
  const loader = makeLoader(
    read,
    { toast: (m, type, ms) => void toasts.push(`${type} ${ms} ${m}`) },
    (s) => void states.push(s),
    () => options,
  );
  return { loader, toasts, states };
}

describe("a read", () => {
  it("shows its answer and says it is loading meanwhile", async () => {
    const { loader, states } = loaderOf(async () => [1, 2]);
    await loader.load();
    expect(states).toEqual([
      { data: null, error: "", loading: true },
      { data: [1, 2], error: "", loading: false },
    ]);
  });

  it("shows only the latest read's answer, whatever order they come in", async () => {
    const { read, waiting } = held<string>();
    const { loader } = loaderOf(read);
    const older = loader.load();
    const newer = loader.load();
    waiting[1].resolve("newer");
    await newer;
    waiting[0].resolve("older");
    await older;
    expect(loader.state()).toEqual({ data: "newer", error: "", loading: false });
  });

  it("drops an older read's failure too", async () => {
    const { read, waiting } = held<string>();
    const { loader, toasts } = loaderOf(read);
    const older = loader.load();
    const newer = loader.load();
    waiting[0].reject(new Error("دیر"));
    await older;
    expect(loader.state().loading).toBe(true);
    waiting[1].resolve("ok");
    await newer;
    expect(toasts).toEqual([]);
    expect(loader.state()).toEqual({ data: "ok", error: "", loading: false });
  });

  const failure = new RequestError("ارتباط قطع شد", 0);
  it.each<[string, LoadOptions<number[], []>, number[] | null, string[]]>([
    ["toasts the server's text and keeps what was shown", {}, [7], ["error 4500 ارتباط قطع شد"]],
    ["keeps the failure in place without a toast", { inPlace: true }, [7], []],
    ["toasts its own wording", { failure: () => "دوباره" }, [7], ["error 4500 دوباره"]],
    ["toasts nothing for an empty wording", { failure: () => "" }, [7], []],
    ["shows what the failure leaves", { failed: () => [] }, [], ["error 4500 ارتباط قطع شد"]],
  ])("a failure %s", async (_name, options, data, toasts) => {
    let fail = false;
    const read = async () => {
      if (fail) throw failure;
      return [7];
    };
    const run = loaderOf(read, options);
    await run.loader.load();
    fail = true;
    await run.loader.load();
    expect(run.loader.state()).toEqual({ data, error: "ارتباط قطع شد", loading: false });
    expect(run.toasts).toEqual(toasts);
  });

  it("clears the failure once an answer comes", async () => {
    let fail = true;
    const { loader } = loaderOf(
      async () => {
        if (fail) throw "نه";
        return 1;
      },
      { inPlace: true },
    );
    await loader.load();
    expect(loader.state().error).toBe("نه");
    fail = false;
    await loader.load();
    expect(loader.state()).toEqual({ data: 1, error: "", loading: false });
  });

  it("lays a further page over the rows before it, and a further page's failure changes nothing", async () => {
    const pages: Record<number, number[]> = { 0: [1, 2], 2: [3, 4] };
    const { loader, toasts } = loaderOf(
      async (offset: number) => {
        if (!(offset in pages)) throw new Error("نشد");
        return pages[offset];
      },
      {
        show: (rows, had, offset) => [...(offset ? (had ?? []) : []), ...rows],
        failed: (had, offset) => (offset ? had : []),
        inPlace: true,
      },
    );
    await loader.load(0);
    await loader.load(2);
    expect(loader.state().data).toEqual([1, 2, 3, 4]);
    await loader.load(4);
    expect(loader.state().data).toEqual([1, 2, 3, 4]);
    await loader.load(0);
    expect(loader.state().data).toEqual([1, 2]);
    expect(toasts).toEqual([]);
  });

  it("shows nothing and toasts nothing once stopped", async () => {
    const { read, waiting } = held<string>();
    const { loader, states, toasts } = loaderOf(read);
    const first = loader.load();
    loader.stop();
    waiting[0].reject(new Error("رفته"));
    await first;
    await loader.load();
    expect(states).toEqual([{ data: null, error: "", loading: true }]);
    expect(toasts).toEqual([]);
  });

  it("drops a read still running when the page sets what it shows", async () => {
    const { read, waiting } = held<string>();
    const { loader } = loaderOf(read);
    const running = loader.load();
    loader.set("دست");
    waiting[0].resolve("دیر");
    await running;
    expect(loader.state()).toEqual({ data: "دست", error: "", loading: false });
  });
});

describe("the load sequence", () => {
  it("only the newest ticket is shown", () => {
    const seq = makeSequence();
    const a = seq.next();
    const b = seq.next();
    expect([seq.isLatest(a), seq.isLatest(b)]).toEqual([false, true]);
  });
});
