import type { Api } from "./api";
import { makeOperation, type Operation } from "./operation";
import type { Store } from "./store";

export const kModeLabels: Record<string, string> = {
  welcome: "انتخاب محیط",
  demo: "محیط تست",
  work: "محیط کاری",
  legacy: "اطلاعات نسخه قبلی",
};

// The page the switch's reload opens is told so (once): it puts the focus
// at its heading instead of leaving it at the document's start.
const kArrival = "vt-arrival";
function markArrival() {
  try {
    sessionStorage.setItem(kArrival, "1");
  } catch {
    // without storage the page opens as any other
  }
}
export function takeArrival(): boolean {
  try {
    const was = sessionStorage.getItem(kArrival) !== null;
    sessionStorage.removeItem(kArrival);
    return was;
  } catch {
    return false;
  }
}

// Switches the server to a workspace, asking first unless told not to; the
// page starts again on the new one. The switch is the caller's operation, so
// a second press while it runs does nothing.
export async function switchWorkspace(
  store: Store,
  api: Api,
  mode: string,
  ask = true,
  op: Pick<Operation, "run"> = makeOperation(store, () => undefined),
): Promise<void> {
  if (ask) {
    const ok = await store.confirm({
      title: "ورود به " + (kModeLabels[mode] ?? mode),
      text: "اطلاعات محیط فعلی نگه داشته می‌شود. داده‌های تست به محیط کاری منتقل نمی‌شوند. اگر حساب مدیر تعریف کرده‌اید، دوباره وارد شوید.",
      okText: "تغییر محیط",
    });
    if (!ok) return;
  }
  await op.run(() => api.post("/api/workspace/switch", { mode }), {
    after: () => {
      markArrival();
      history.replaceState(null, "", location.pathname + location.search);
      location.reload();
    },
  });
}
