// The application's state: the bootstrap, the live state, the update status,
// whether a login is needed, and the server-corrected clock. Pages read it and
// subscribe; the loaders here are the only writers.
import type { Api } from "./api";
import { RequestError } from "./api";
import { setFormatSettings } from "./format";
import { kUpdateUnknown } from "./gates";

export type Json = Record<string, any>;

export interface PaymentMethod {
  id: string;
  name: string;
  type: string;
  enabled: boolean;
}

// Seconds between live-state polls: the setting, at least 2; 4 when unset or 0.
export function pollSeconds(general?: Json | null): number {
  const asked = Number(general?.poll_seconds ?? 0);
  return Math.max(2, Number.isFinite(asked) && asked > 0 ? asked : 4);
}

// Server time minus local time, so that every timer counts the server's "now".
export class ServerClock {
  private offset = 0;
  constructor(private readonly local: () => number = () => Date.now()) {}
  sync(serverTime: unknown): void {
    this.offset = typeof serverTime === "number" && Number.isFinite(serverTime) ? serverTime - this.local() : 0;
  }
  now(): number {
    return this.local() + this.offset;
  }
}

// What the general settings change in the page itself.
export interface PageEffects {
  setTheme(theme: string): void;
  setBodyClass(name: string, on: boolean): void;
  setSound(on: boolean): void;
}

export function applyGeneral(general: Json, effects: PageEffects): void {
  setFormatSettings(general);
  effects.setSound(general.sound !== false);
  effects.setTheme(general.theme || "vyra");
  effects.setBodyClass("no-anim", general.animations === false);
  effects.setBodyClass("fa-digits", general.persian_digits !== false);
}

export type ToastType = "success" | "error" | "warn" | "info";
export interface Toast {
  id: number;
  message: string;
  type: ToastType;
}
export interface ConfirmOptions {
  title?: string;
  text: string;
  okText?: string;
  cancelText?: string;
  danger?: boolean;
}
export interface ConfirmRequest extends ConfirmOptions {
  resolve(ok: boolean): void;
}

export class Store {
  toasts: Toast[] = [];
  confirmReq: ConfirmRequest | null = null;
  private toastIds = 0;
  boot: Json | null = null;
  bootError: string | null = null;
  state: Json | null = null;
  needLogin = false;
  updateInfo: Json | null = null;
  readonly clock: ServerClock;

  // Live-state answers are stored in the order their requests were sent: a
  // slow poll that arrives after a newer one would bring back a play that
  // has since been settled.
  private sent = 0;
  private stored = 0;
  private listeners = new Set<() => void>();

  constructor(
    private readonly api: Api,
    private readonly effects: PageEffects,
    clock?: ServerClock,
  ) {
    this.clock = clock ?? new ServerClock();
  }

  subscribe(fn: () => void): () => void {
    this.listeners.add(fn);
    return () => this.listeners.delete(fn);
  }
  private changed(): void {
    for (const fn of this.listeners) fn();
  }

  get settings(): Json {
    return this.boot?.settings ?? {};
  }
  get methods(): PaymentMethod[] {
    const all = this.settings.payment?.methods;
    return Array.isArray(all) ? all.filter((m: PaymentMethod) => m && m.enabled === true) : [];
  }
  get user(): Json | null {
    return this.boot?.auth?.user ?? null;
  }
  get isAdmin(): boolean {
    return this.boot?.auth?.required !== true || this.user?.role === "admin";
  }
  get stations(): Json[] {
    return this.state?.stations ?? this.boot?.stations ?? [];
  }
  list(key: "tariffs" | "products" | "categories" | "warehouses"): Json[] {
    const v = this.boot?.[key];
    return Array.isArray(v) ? v : [];
  }
  get pollMs(): number {
    return pollSeconds(this.settings.general) * 1000;
  }

  toast(message: string, type: ToastType = "success", duration = 3200): void {
    const id = ++this.toastIds;
    this.toasts = [...this.toasts, { id, message, type }];
    this.changed();
    setTimeout(() => {
      this.toasts = this.toasts.filter((t) => t.id !== id);
      this.changed();
    }, duration);
  }

  confirm(options: ConfirmOptions): Promise<boolean> {
    return new Promise((resolve) => {
      this.setConfirmReq({
        ...options,
        resolve: (ok) => {
          this.setConfirmReq(null);
          resolve(ok);
        },
      });
    });
  }

  setConfirmReq(req: ConfirmRequest | null): void {
    this.confirmReq = req;
    this.changed();
  }

  // Runs an operation and reports its outcome: the result, or undefined after
  // an error toast, which tells the page not to go on.
  async run<T>(operation: () => Promise<T>, successText?: string): Promise<T | undefined> {
    try {
      const result = await operation();
      if (successText) this.toast(successText);
      return result;
    } catch (e) {
      this.toast(e instanceof Error ? e.message : String(e), "error", 4500);
      return undefined;
    }
  }

  // The update watch's answer; when neither the status nor the check could
  // be read, nothing is known to be pending.
  async watchUpdates(kind: "status" | "check"): Promise<void> {
    try {
      this.setUpdateInfo(await this.api.get<Json>(`/api/update/${kind}`));
    } catch {
      if (kind === "check") {
        try {
          this.setUpdateInfo(await this.api.get<Json>("/api/update/status"));
          return;
        } catch {
          // neither answered
        }
      }
      if (!this.updateInfo || this.updateInfo.checking) this.setUpdateInfo({ ...kUpdateUnknown });
    }
  }

  setNeedLogin(on: boolean): void {
    if (this.needLogin === on) return;
    this.needLogin = on;
    this.changed();
  }

  setUpdateInfo(info: Json): void {
    this.updateInfo = info;
    this.changed();
  }

  async reloadBoot(): Promise<Json> {
    try {
      const boot = await this.api.get<Json>("/api/bootstrap");
      this.clock.sync(boot.server_time);
      applyGeneral(boot.settings?.general ?? {}, this.effects);
      this.api.setWorkspaceMode(boot.workspace?.mode ?? "");
      this.boot = boot;
      this.bootError = null;
      this.needLogin = boot.auth?.required === true && !boot.auth?.user;
      this.changed();
      return boot;
    } catch (e) {
      if (e instanceof RequestError && e.status === 401) this.needLogin = true;
      else this.bootError = e instanceof Error ? e.message : String(e);
      this.changed();
      throw e;
    }
  }

  async refreshState(): Promise<Json | null> {
    const ticket = ++this.sent;
    try {
      const state = await this.api.get<Json>("/api/state");
      if (ticket < this.stored) return this.state;
      this.stored = ticket;
      this.clock.sync(state.server_time);
      this.state = state;
      this.changed();
      return state;
    } catch (e) {
      if (e instanceof RequestError && e.status === 401) this.setNeedLogin(true);
      return null;
    }
  }

  async reloadAll(): Promise<void> {
    await this.reloadBoot();
    await this.refreshState();
  }
}
