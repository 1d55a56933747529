// The wizard's life apart from its screens: loading the draft, editing it,
// saving at every move with the checks of forward moves, the save before
// the switch to the test workspace, and the completion. One request at a
// time: a press while one runs does nothing.
import { errorText } from "../lib/api";
import {
  forSave,
  firstFault,
  fromStored,
  kLastStep,
  pinError,
  stepError,
  type SetupDraft,
  type StoredDraft,
} from "./draft";

export interface SetupApi {
  get<T>(path: string): Promise<T>;
  put<T>(path: string, body: unknown): Promise<T>;
  post<T>(path: string, body: unknown): Promise<T>;
}

export interface SetupEffects {
  toast(message: string): void;
  confirm(title: string, text: string, okText: string): Promise<boolean>;
  // After the completion: the page starts again, on the login of the new shop.
  restart(): void;
}

export const kSavedLater = "پیش‌نویس ذخیره شد؛ می‌توانید بعداً ادامه دهید.";

export class SetupFlow {
  draft: SetupDraft | null = null;
  loadError = "";
  saved = true; // the draft on screen is the one on the server
  message = ""; // the callout under the step
  busy = false;
  private listeners = new Set<() => void>();

  constructor(
    private readonly api: SetupApi,
    private readonly effects: SetupEffects,
  ) {}

  subscribe(fn: () => void): () => void {
    this.listeners.add(fn);
    return () => this.listeners.delete(fn);
  }
  private changed(): void {
    for (const fn of this.listeners) fn();
  }

  async load(): Promise<void> {
    try {
      const r = await this.api.get<{ draft?: StoredDraft | null }>("/api/setup");
      this.draft = fromStored(r.draft);
      this.loadError = "";
    } catch (e) {
      this.loadError = errorText(e);
    }
    this.changed();
  }

  // Every edit goes through here: it clears the saved mark and the message.
  edit(change: (d: SetupDraft) => SetupDraft): void {
    if (!this.draft) return;
    this.draft = change(this.draft);
    this.saved = false;
    this.message = "";
    this.changed();
  }

  // The PIN fields are no part of the draft; typing in them clears the message alone.
  clearMessage(): void {
    if (!this.message) return;
    this.message = "";
    this.changed();
  }

  // Runs one request at a time; false when another is running.
  private async exclusive(fn: () => Promise<void>): Promise<boolean> {
    if (this.busy) return false;
    this.busy = true;
    this.changed();
    try {
      await fn();
      return true;
    } finally {
      this.busy = false;
      this.changed();
    }
  }

  // Saves the draft at the target step (the current one by default), after
  // the current step's checks when moving forward. Gives whether it saved.
  async move(target?: number): Promise<boolean> {
    const d = this.draft;
    if (!d || this.busy) return false;
    const to = Math.min(kLastStep, Math.max(0, target ?? d.step));
    if (to > d.step) {
      const fault = stepError(d, d.step);
      if (fault) {
        this.message = fault;
        this.changed();
        return false;
      }
    }
    let ok = false;
    await this.exclusive(async () => {
      const next = forSave(d, to);
      try {
        await this.api.put("/api/setup", next);
      } catch (e) {
        this.message = errorText(e);
        return;
      }
      // An edit made while the save ran stays unsaved on screen.
      if (this.draft === d) {
        this.draft = next;
        this.saved = true;
      } else {
        this.draft = { ...this.draft!, step: to };
      }
      this.message = "";
      ok = true;
      if (to === d.step) this.effects.toast(kSavedLater);
    });
    return ok;
  }

  // The header's way to the test workspace: the draft saved as it stands,
  // unchecked, and only then the switch.
  async saveBeforeLeaving(): Promise<boolean> {
    const d = this.draft;
    if (!d || this.busy) return false;
    let ok = false;
    await this.exclusive(async () => {
      const next = forSave(d, d.step);
      try {
        await this.api.put("/api/setup", next);
        if (this.draft === d) {
          this.draft = next;
          this.saved = true;
        }
        ok = true;
      } catch (e) {
        this.message = errorText(e);
      }
    });
    return ok;
  }

  async finish(pin: string, again: string): Promise<boolean> {
    const d = this.draft;
    if (!d || this.busy) return false;
    const fault = firstFault(d);
    if (fault) {
      this.draft = { ...d, step: fault.step };
      this.message = fault.message;
      this.changed();
      return false;
    }
    const bad = pinError(pin, again);
    if (bad) {
      this.message = bad;
      this.changed();
      return false;
    }
    let ok = false;
    await this.exclusive(async () => {
      const confirmed = await this.effects.confirm(
        "شروع محیط کاری",
        "اطلاعات «" +
          d.shop.trim() +
          "» ثبت می‌شود و پس از آن با رمز مدیر وارد می‌شوید. هیچ اطلاعات نمونه‌ای به این محیط اضافه نمی‌شود.",
        "ثبت و ورود",
      );
      if (!confirmed) return;
      try {
        await this.api.post("/api/setup/complete", { ...forSave(d, kLastStep), pin });
      } catch (e) {
        this.message = errorText(e);
        return;
      }
      this.saved = true;
      this.message = "";
      ok = true;
      setTimeout(() => this.effects.restart(), 100);
    });
    return ok;
  }
}
