import { createContext } from "preact";
import { useContext, useEffect, useReducer } from "preact/hooks";

import type { Api } from "../lib/api";
import type { Store } from "../lib/store";

export interface AppServices {
  store: Store;
  api: Api;
}

export const Services = createContext<AppServices | null>(null);

// The store, with a re-render of the caller whenever it changes.
export function useApp(): AppServices {
  const services = useContext(Services);
  if (!services) throw new Error("no application services");
  const [, bump] = useReducer((n: number, _: void) => n + 1, 0);
  useEffect(() => services.store.subscribe(() => bump()), [services.store]);
  return services;
}

// "Now" by the server's clock, read again every interval.
export function useNow(intervalMs = 1000): number {
  const { store } = useApp();
  const [, bump] = useReducer((n: number, _: void) => n + 1, 0);
  useEffect(() => {
    const t = setInterval(() => bump(), intervalMs);
    return () => clearInterval(t);
  }, [intervalMs]);
  return store.clock.now();
}
