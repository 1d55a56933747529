// The one way a press that writes is run (through useOperation): while one
// runs, another press on the same operation does nothing; what the write
// changed is read again before it is announced; a failure shows the server's
// own message (or the screen's wording of it) and leaves the dialog as it was.
import { errorText } from "./api";
import type { Store } from "./store";

// How long a failure stays on screen: the pages' default, and the floor's,
// whose dialogs are read from further away.
export const kErrorMs = 4500;
export const kFloorErrorMs = 5000;

export interface RunOptions<T> {
  // The toast once it worked: a text, or one made from the answer ("" for none).
  success?: string | ((result: T) => string);
  // Read again before the toast: the live state, and for "stock" the
  // bootstrap too (items move stock), whose failure is ignored.
  reload?: "state" | "stock";
  // After the toast, still as part of the operation: closing the dialog, a
  // sound, the next screen.
  after?(result: T): unknown;
  // After the error toast.
  failed?(error: unknown): void;
  // The failure's text in place of the server's own; "" for no toast, when
  // the screen shows the failure in place (through `failed`).
  failure?(error: unknown): string;
}

export interface Operation {
  running(): boolean;
  // True when it ran and worked; false when it failed or another was running.
  run<T>(op: () => Promise<T>, options?: RunOptions<T>): Promise<boolean>;
}

type Host = Pick<Store, "refreshState" | "reloadBoot" | "toast">;

export function makeOperation(store: Host, onBusy: (busy: boolean) => void, errorMs = kErrorMs): Operation {
  let running = false;
  return {
    running: () => running,
    async run(op, options = {}) {
      if (running) return false;
      running = true;
      onBusy(true);
      try {
        const result = await op();
        if (options.reload) await store.refreshState();
        if (options.reload === "stock") await store.reloadBoot().catch(() => undefined);
        const text = typeof options.success === "function" ? options.success(result) : options.success;
        if (text) store.toast(text);
        await options.after?.(result);
        return true;
      } catch (e) {
        const text = options.failure ? options.failure(e) : errorText(e);
        if (text) store.toast(text, "error", errorMs);
        options.failed?.(e);
        return false;
      } finally {
        running = false;
        onBusy(false);
      }
    },
  };
}
