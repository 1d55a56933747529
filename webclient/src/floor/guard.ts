// One guard for every play operation of the board, its dialogs and the
// drawer: a second operation while one runs is ignored; after the call the
// live state is refreshed, then the success is toasted and the dialog closed.
import type { Store } from "../lib/store";

export interface Guard {
  busy(): boolean;
  run(op: () => Promise<unknown>, successText?: string, options?: { items?: boolean; after?(): void }): Promise<boolean>;
}

export function makeGuard(store: Store, onBusy: (busy: boolean) => void): Guard {
  let running = false;
  return {
    busy: () => running,
    async run(op, successText, options) {
      if (running) return false;
      running = true;
      onBusy(true);
      try {
        await op();
        await store.refreshState();
        // Items move stock: the product tiles must show what is left.
        if (options?.items) await store.reloadBoot().catch(() => undefined);
        if (successText) store.toast(successText);
        options?.after?.();
        return true;
      } catch (e) {
        store.toast(e instanceof Error ? e.message : String(e), "error", 5000);
        return false;
      } finally {
        running = false;
        onBusy(false);
      }
    },
  };
}
