// The one way a page reads what it shows (through useLoad): only the latest
// read's answer is shown, an older one that comes later is dropped, and
// nothing is shown once the page is gone; a failure's text is kept in
// `error` and, unless the page shows it in place, toasted.
import { errorText } from "./api";
import { kErrorMs } from "./operation";
import type { Store } from "./store";

export interface LoadState<T> {
  // What the page shows: null until the first answer.
  data: T | null;
  // The last failure's text, "" once an answer came.
  error: string;
  // While the latest read runs.
  loading: boolean;
}

export interface LoadOptions<T, A extends unknown[]> {
  // The failure is shown in place, through `error`, and not toasted.
  inPlace?: boolean;
  // The toast's text in place of the server's own; "" for no toast.
  failure?(error: unknown): string;
  // What an answer makes of what is shown (a further page joins the rows
  // before it); without it the answer is shown.
  show?(answer: T, had: T | null, ...args: A): T | null;
  // What is shown after a failure; without it what was shown stays.
  failed?(had: T | null, ...args: A): T | null;
}

export interface Loader<T, A extends unknown[]> {
  state(): LoadState<T>;
  // Reads again; resolves once its answer is shown, or dropped for a newer
  // read's, and never rejects.
  load(...args: A): Promise<void>;
  // Shows this in place of what was read, dropping any read still running.
  set(data: T | null): void;
  // The page is gone: nothing is shown any more.
  stop(): void;
}

type Host = Pick<Store, "toast">;

// Each load takes a ticket; only the newest ticket's answer is shown, so a
// slow answer to an older filter never replaces a newer one.
export function makeSequence() {
  let last = 0;
  return {
    next: () => ++last,
    isLatest: (ticket: number) => ticket === last,
  };
}

export function makeLoader<T, A extends unknown[]>(
  read: (...args: A) => Promise<T>,
  host: Host,
  onChange: (state: LoadState<T>) => void,
  // Asked at each answer, so a page may give this drawing's.
  optionsOf: () => LoadOptions<T, A> = () => ({}),
  start: LoadState<T> = { data: null, error: "", loading: false },
  errorMs = kErrorMs,
): Loader<T, A> {
  let state = start;
  const sequence = makeSequence();
  let stopped = false;
  const change = (next: Partial<LoadState<T>>) => {
    state = { ...state, ...next };
    if (!stopped) onChange(state);
  };
  return {
    state: () => state,
    async load(...args) {
      if (stopped) return;
      const ticket = sequence.next();
      change({ loading: true });
      try {
        const answer = await read(...args);
        if (!sequence.isLatest(ticket) || stopped) return;
        const options = optionsOf();
        change({ data: options.show ? options.show(answer, state.data, ...args) : answer, error: "", loading: false });
      } catch (e) {
        if (!sequence.isLatest(ticket) || stopped) return;
        const options = optionsOf();
        const error = errorText(e);
        change({ data: options.failed ? options.failed(state.data, ...args) : state.data, error, loading: false });
        if (options.inPlace) return;
        const text = options.failure ? options.failure(e) : error;
        if (text) host.toast(text, "error", errorMs);
      }
    },
    set(data) {
      sequence.next();
      change({ data, loading: false });
    },
    stop() {
      stopped = true;
    },
  };
}
