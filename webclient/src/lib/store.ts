// The application's state: the bootstrap, the live state, the update status,
// whether a login is needed, and the server-corrected clock. Components read
// their own slice of it (useStore); the loaders here are the only writers.
import type { Api } from "./api";
import { errorText, RequestError } from "./api";
import { setFormatSettings } from "./format";
import { kUpdateUnknown } from "./gates";
import type {
  Bootstrap,
  LiveState,
  LoginInfo,
  PaymentMethod,
  Session,
  Settings,
  Station,
  UpdateInfo,
  User,
} from "./records";
import { keepSame } from "./same";

// A station of the floor: the live state's row with its play once a poll has
// come, the bootstrap's row before.
export type FloorStation = Station & { session?: Session | null; cup_busy?: boolean };

// Every station of the shop, the ones switched off too (the live state holds
// only those on the board), each with its live play when it has one.
export function shopStations(
  boot: Station[] | null | undefined,
  live: FloorStation[] | null | undefined,
): FloorStation[] {
  const rows = Array.isArray(boot) ? boot : [];
  const byID = new Map((Array.isArray(live) ? live : []).map((s) => [s.id, s]));
  return rows.map((s) => {
    const now = byID.get(s.id);
    return now ? { ...s, session: now.session ?? null, cup_busy: now.cup_busy } : { ...s, session: null };
  });
}

type Lists = Pick<Bootstrap, "tariffs" | "products" | "categories" | "warehouses">;

// What a missing list reads as: always this one, so that a component's slice
// holding it is the same from one change of the store to the next. Frozen: a
// caller that wrote into it would write into every missing list.
const kNone = Object.freeze([]) as never[];

// Seconds between live-state polls: the setting, at least 2; 4 when unset or 0.
export function pollSeconds(general?: { poll_seconds?: unknown } | null): number {
  const asked = Number(general?.poll_seconds ?? 0);
  return Math.max(2, Number.isFinite(asked) && asked > 0 ? asked : 4);
}

// Polls unanswered in a row before the server counts as out of reach.
export const kMissedPolls = 2;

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

export function applyGeneral(general: Partial<Settings["general"]>, effects: PageEffects): void {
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
  boot: Bootstrap | null = null;
  bootError: string | null = null;
  state: LiveState | null = null;
  needLogin = false;
  updateInfo: UpdateInfo | null = null;
  // Who may log in, by the last word on it: GET /api/auth/me or the
  // bootstrap's `auth`, the same answer. The login screen shows it while it
  // asks again.
  loginInfo: LoginInfo | null = null;
  readonly clock: ServerClock;
  // The live state's polls went unanswered twice in a row: the server is out
  // of reach, and what the board counts from its last answer may be stale.
  // One lost poll is a blink of the Wi-Fi, not worth a bar.
  unreachable = false;
  private missedPolls = 0;
  private asking: Promise<LoginInfo> | null = null;

  // Live-state answers are stored in the order their requests were sent: a
  // slow poll that arrives after a newer one would bring back a play that
  // has since been settled.
  private sent = 0;
  private stored = 0;
  private listeners = new Set<() => void>();
  private enabled: { from: unknown; methods: PaymentMethod[] } | null = null;
  private joined: { boot: unknown; live: unknown; stations: FloorStation[] } | null = null;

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

  // Empty before the first bootstrap.
  get settings(): Partial<Settings> {
    return this.boot?.settings ?? {};
  }
  // Worked out again only for new settings, or a checkout drawing from it
  // would draw again on every poll.
  get methods(): PaymentMethod[] {
    const all = this.settings.payment?.methods;
    if (!this.enabled || this.enabled.from !== all)
      this.enabled = { from: all, methods: Array.isArray(all) ? all.filter((m) => m && m.enabled === true) : kNone };
    return this.enabled.methods;
  }
  get user(): User | null {
    return this.boot?.auth?.user ?? null;
  }
  get isAdmin(): boolean {
    return this.boot?.auth?.required !== true || this.user?.role === "admin";
  }
  get stations(): FloorStation[] {
    return this.state?.stations ?? this.boot?.stations ?? kNone;
  }
  // The settings' list: joined again only for a new bootstrap or live state.
  get shopStations(): FloorStation[] {
    const boot = this.boot?.stations;
    const live = this.state?.stations;
    if (!this.joined || this.joined.boot !== boot || this.joined.live !== live)
      this.joined = { boot, live, stations: shopStations(boot, live) };
    return this.joined.stations;
  }
  list<K extends keyof Lists>(key: K): NonNullable<Lists[K]> {
    const v = this.boot?.[key];
    return (Array.isArray(v) ? v : kNone) as NonNullable<Lists[K]>;
  }
  get pollMs(): number {
    return pollSeconds(this.settings.general) * 1000;
  }

  // The look of general settings not saved yet, shown at once (the settings
  // page's preview); restoreGeneral puts the stored settings back.
  previewLook(look: { theme?: string; animations?: boolean; sound?: boolean }): void {
    if (look.theme !== undefined) this.effects.setTheme(look.theme || "vyra");
    if (look.animations !== undefined) this.effects.setBodyClass("no-anim", look.animations === false);
    if (look.sound !== undefined) this.effects.setSound(look.sound !== false);
  }
  restoreGeneral(): void {
    applyGeneral(this.settings.general ?? {}, this.effects);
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

  // The update watch's answer; a failed check falls back to the status.
  async watchUpdates(kind: "status" | "check"): Promise<void> {
    this.takeUpdate(kind === "check" ? await this.checkUpdates() : await this.readUpdates("status"));
  }

  // The start's watch: the status and the check at once, not one after the
  // other. The check's answer (or its fallback's) is the newer, so a status
  // that comes after it is not stored: the gates pass through the same states
  // as with the status first, only sooner.
  async watchStart(): Promise<void> {
    let checked = false;
    const status = this.readUpdates("status").then((info) => {
      if (!checked) this.takeUpdate(info);
    });
    const info = await this.checkUpdates();
    checked = true;
    this.takeUpdate(info);
    await status;
  }

  private async readUpdates(kind: "status" | "check"): Promise<UpdateInfo | null> {
    try {
      return await this.api.get<UpdateInfo>(`/api/update/${kind}`);
    } catch {
      return null;
    }
  }
  private async checkUpdates(): Promise<UpdateInfo | null> {
    return (await this.readUpdates("check")) ?? (await this.readUpdates("status"));
  }
  // When neither route could be read, nothing is known to be pending.
  private takeUpdate(info: UpdateInfo | null): void {
    if (info) this.setUpdateInfo(info);
    else if (!this.updateInfo || this.updateInfo.checking) this.setUpdateInfo({ ...kUpdateUnknown });
  }

  // GET /api/auth/me, its answer kept; a request still on its way is shared,
  // so the login screen that opens while the start's is out sends no other.
  askLogin(): Promise<LoginInfo> {
    this.asking ??= this.api.get<LoginInfo>("/api/auth/me").then(
      (info) => {
        this.asking = null;
        this.loginInfo = keepSame(this.loginInfo, info);
        this.changed();
        return info;
      },
      (e: unknown) => {
        this.asking = null;
        throw e;
      },
    );
    return this.asking;
  }

  setNeedLogin(on: boolean): void {
    if (this.needLogin === on) return;
    this.needLogin = on;
    this.changed();
  }

  setUpdateInfo(info: UpdateInfo): void {
    this.updateInfo = keepSame(this.updateInfo, info);
    this.changed();
  }

  async reloadBoot(): Promise<Bootstrap> {
    try {
      const boot = await this.api.get<Bootstrap>("/api/bootstrap");
      this.clock.sync(boot.server_time);
      applyGeneral(boot.settings?.general ?? {}, this.effects);
      this.api.setWorkspaceMode(boot.workspace?.mode ?? "");
      this.boot = keepSame(this.boot, boot);
      if (boot.auth) this.loginInfo = keepSame(this.loginInfo, boot.auth);
      this.bootError = null;
      this.needLogin = boot.auth?.required === true && !boot.auth?.user;
      this.changed();
      return boot;
    } catch (e) {
      if (e instanceof RequestError && e.status === 401) this.needLogin = true;
      else this.bootError = errorText(e);
      this.changed();
      throw e;
    }
  }

  async refreshState(): Promise<LiveState | null> {
    const ticket = ++this.sent;
    try {
      const state = await this.api.get<LiveState>("/api/state");
      this.reached(true);
      if (ticket < this.stored) return this.state;
      this.stored = ticket;
      this.clock.sync(state.server_time);
      this.state = keepSame(this.state, state);
      this.changed();
      return this.state;
    } catch (e) {
      // Any answer, a refusal too, says the server is there.
      this.reached(!(e instanceof RequestError) || e.status !== 0);
      if (e instanceof RequestError && e.status === 401) this.setNeedLogin(true);
      return null;
    }
  }

  private reached(answered: boolean): void {
    this.missedPolls = answered ? 0 : this.missedPolls + 1;
    const unreachable = this.missedPolls >= kMissedPolls;
    if (unreachable === this.unreachable) return;
    this.unreachable = unreachable;
    this.changed();
  }

  async reloadAll(): Promise<void> {
    await this.reloadBoot();
    await this.refreshState();
  }
}
