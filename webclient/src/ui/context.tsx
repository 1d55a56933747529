// What a component takes from the application: the services to act with,
// its own slice of the store to draw from, the server's clock, the
// operation that every press that writes goes through and the read that
// every page's own data comes through.
import { createContext } from "preact";
import { useContext, useEffect, useMemo, useReducer, useRef, useState } from "preact/hooks";

import type { Api } from "../lib/api";
import { formatStamp } from "../lib/format";
import { makeLoader, type LoadOptions, type LoadState } from "../lib/load";
import { kErrorMs, makeOperation, type Operation } from "../lib/operation";
import { shallowEqual } from "../lib/same";
import type { Store } from "../lib/store";

export interface AppServices {
  store: Store;
  api: Api;
}

export const Services = createContext<AppServices | null>(null);

// The store and the request helper, without drawing again on any change: for
// handlers, which read the store when they run.
export function useServices(): AppServices {
  const services = useContext(Services);
  if (!services) throw new Error("no application services");
  return services;
}

// What the component draws from the store; it draws again only when a change
// of the store changes this slice (compared item by item, so a selector may
// return a fresh list or object of the store's own parts) or the number
// formats change.
export function useStore<T>(select: (store: Store) => T): T {
  const { store } = useServices();
  const [, bump] = useReducer((n: number, _: void) => n + 1, 0);
  const value = select(store);
  const last = useRef({ select, value, stamp: formatStamp() });
  last.current = { select, value, stamp: formatStamp() };
  useEffect(() => {
    const check = () => {
      const now = last.current;
      if (formatStamp() !== now.stamp || !shallowEqual(now.select(store), now.value)) bump();
    };
    // A change between this drawing and the subscription.
    check();
    return store.subscribe(check);
  }, [store]);
  return value;
}

// "Now" by the server's clock, read again every interval.
export function useNow(intervalMs = 1000): number {
  const { store } = useServices();
  const [, bump] = useReducer((n: number, _: void) => n + 1, 0);
  useEffect(() => {
    const t = setInterval(() => bump(), intervalMs);
    return () => clearInterval(t);
  }, [intervalMs]);
  return store.clock.now();
}

export interface OperationState extends Operation {
  // While it runs: for the button's spinner.
  busy: boolean;
}

// The component's operation (lib/operation.ts). A page that hands one to its
// dialogs makes their presses exclusive of each other too.
export function useOperation(errorMs = kErrorMs): OperationState {
  const { store } = useServices();
  const [busy, setBusy] = useState(false);
  const op = useMemo(() => makeOperation(store, setBusy, errorMs), [store, errorMs]);
  return { busy, running: op.running, run: op.run };
}

export interface Loaded<T, A extends unknown[]> extends LoadState<T> {
  // Reads again (a further page, a new range); resolves once shown.
  load(...args: A): Promise<void>;
  // Shows this in place of what was read.
  set(data: T | null): void;
}

// The component's read (lib/load.ts): made when it is first drawn and read
// at once and again on every change of `deps`, or only when asked for
// `deps` null. `read` and `options` are this drawing's, so they may use its
// state.
export function useLoad<T, A extends unknown[] = []>(
  read: (...args: A) => Promise<T>,
  deps: unknown[] | null,
  options: LoadOptions<T, A> = {},
  errorMs = kErrorMs,
): Loaded<T, A> {
  const { store } = useServices();
  const start = { data: null, error: "", loading: deps !== null };
  const [state, setState] = useState<LoadState<T>>(start);
  const latest = useRef({ read, options });
  latest.current = { read, options };
  const loader = useMemo(
    () =>
      makeLoader<T, A>(
        (...args) => latest.current.read(...args),
        store,
        setState,
        () => latest.current.options,
        start,
        errorMs,
      ),
    [store, errorMs],
  );
  useEffect(() => () => loader.stop(), [loader]);
  useEffect(
    () => {
      if (deps) void loader.load(...([] as unknown[] as A));
    },
    deps ?? [null],
  );
  return { ...state, load: loader.load, set: loader.set };
}
