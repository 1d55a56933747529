// What every tab of the settings page is built from: the draft of its
// settings groups with its save, the save bar, and the sections and rows.
import type { ComponentChildren } from "preact";
import { useId, useLayoutEffect, useState } from "preact/hooks";
import { RotateCcw, Save } from "lucide-preact";

import { RequestError } from "../lib/api";
import { decimal, typedNumber } from "../lib/format";
import type { Settings } from "../lib/records";
import type { PageID } from "../lib/route";
import { useOperation, useServices } from "../ui/context";
import { useRadioGroup } from "../ui/radio";
import { Button, NamedBy, useName } from "../ui/ui";
import { draftOf, isDirty, laidOver, type Draft, type Group } from "./model";

// What the page gives each tab.
export interface TabProps {
  // The tab's draft differs from the stored settings.
  onDirty(dirty: boolean): void;
  navigate(page: PageID, param?: string | number): void;
}

// A check before the save: a warning stops it; a draft given back is the
// one saved (a check may correct what was typed).
export type DraftCheck<G extends Group> = (draft: Draft<G>) => { warn: string; ms?: number } | { draft: Draft<G> };

export interface SettingsDraft<G extends Group> {
  draft: Draft<G>;
  dirty: boolean;
  busy: boolean;
  set<K extends G>(group: K, patch: Partial<Settings[K]>): void;
  reset(): void;
  // Runs the check, then `ask` on the checked draft (a confirmation), then
  // the save; true once saved.
  save(ask?: (draft: Draft<G>) => Promise<boolean>): Promise<boolean>;
}

// The question before a save would write over a change another window made
// to the same settings since this tab opened.
export const kOverwriteAsk = {
  title: "تغییر در جای دیگر",
  text: "همین تنظیمات پس از باز شدن این بخش در جای دیگری (مثلاً پنجرهٔ دیگری از برنامه) تغییر کرده است. با ذخیره، آن تغییر با مقدار این صفحه جایگزین می‌شود. ادامه می‌دهید؟",
  okText: "جایگزین کن",
  danger: true,
};

// The draft keeps the stored groups it was made from: a save sends only the
// keys changed since then, laid over the groups as the server holds them
// now, so a save in another window is kept unless this one changed the
// same key, which is asked first.
export function useSettingsDraft<G extends Group>(
  groups: readonly G[],
  onDirty: (dirty: boolean) => void,
  check?: DraftCheck<G>,
): SettingsDraft<G> {
  const { store, api } = useServices();
  const [start] = useState(() => draftOf(groups, store.boot?.settings ?? null));
  const [base, setBase] = useState(start);
  const [draft, setDraft] = useState(start);
  const op = useOperation();
  const dirty = isDirty(draft, base);
  // At once, not after the next paint: a way out taken right after the
  // last edit must already know of it.
  useLayoutEffect(() => onDirty(dirty), [dirty]);
  useLayoutEffect(() => () => onDirty(false), []);
  const rebuild = () => {
    const fresh = draftOf(groups, store.settings);
    setBase(fresh);
    setDraft(fresh);
  };

  return {
    draft,
    dirty,
    busy: op.busy,
    set: (group, patch) => setDraft((d) => ({ ...d, [group]: { ...d[group], ...patch } })),
    reset: rebuild,
    async save(ask) {
      if (op.running()) return false;
      let checked = draft;
      if (check) {
        const r = check(draft);
        if ("warn" in r) {
          store.toast(r.warn, "warn", r.ms ?? 4500);
          return false;
        }
        checked = r.draft;
        if (checked !== draft) setDraft(checked);
      }
      if (ask && !(await ask(checked))) return false;
      return op.run(
        async () => {
          const now = draftOf(groups, await api.get<Partial<Settings>>("/api/settings"));
          const { body, clashes } = laidOver(groups, base, checked, now);
          if (clashes && !(await store.confirm(kOverwriteAsk))) return false;
          if (Object.keys(body).length) await api.put("/api/settings", body);
          // Logins just turned on end this page's own: the login screen
          // follows, and the save stands.
          await store.reloadBoot().catch((e) => {
            if (!(e instanceof RequestError && e.status === 401)) throw e;
          });
          return true;
        },
        { success: (sent) => (sent ? "تنظیمات ذخیره شد ✔" : ""), after: (sent) => sent && rebuild() },
      );
    },
  };
}

type Savable = Pick<SettingsDraft<Group>, "dirty" | "busy" | "reset"> & { save(): Promise<boolean> };

export function SaveBar({ form, label = "ذخیره تغییرات" }: { form: Savable; label?: string }) {
  return (
    <div class={form.dirty ? "save-bar dirty" : "save-bar"}>
      <span>{form.dirty ? "تغییرات ذخیره نشده دارید" : "همه تغییرات ذخیره شده است"}</span>
      <div class="save-actions">
        {form.dirty && (
          <Button variant="ghost" icon={<RotateCcw size={16} />} busy={form.busy} onClick={form.reset}>
            بازگردانی
          </Button>
        )}
        {/* Refused, not disabled, when nothing is left to save: the press
            that saved keeps its focus here. */}
        <Button icon={<Save size={16} />} busy={!form.dirty} loading={form.busy} onClick={() => void form.save()}>
          {label}
        </Button>
      </div>
    </div>
  );
}

export function Section(props: {
  title: string;
  desc?: ComponentChildren;
  actions?: ComponentChildren;
  icon?: ComponentChildren;
  children: ComponentChildren;
}) {
  return (
    <section class="panel set-section">
      <div class="set-head">
        {props.icon}
        <div class="set-title">
          <h2>{props.title}</h2>
          {props.desc && <p class="muted">{props.desc}</p>}
        </div>
        {props.actions && <div class="set-actions">{props.actions}</div>}
      </div>
      {props.children}
    </section>
  );
}

// A labelled row: its label names the controls in it.
export function Row(props: { label: string; hint?: string; children: ComponentChildren }) {
  const id = useId();
  return (
    <div class="set-row">
      <div class="set-label">
        <span id={id}>{props.label}</span>
        {props.hint && <small class="muted">{props.hint}</small>}
      </div>
      <div class="set-control">
        <NamedBy.Provider value={id}>{props.children}</NamedBy.Provider>
      </div>
    </div>
  );
}

// A number box that keeps what is being typed and holds it to its limits
// once the box is left.
export function HeldNumber(props: {
  value: number;
  onChange(v: number): void;
  hold(v: unknown): number;
  suffix?: string;
  label?: string;
}) {
  const [text, setText] = useState<string | null>(null);
  const name = useName(props.label);
  return (
    <span class="input-wrap held-number">
      <input
        class="input"
        inputMode="numeric"
        {...name}
        value={text ?? decimal(props.value)}
        onFocus={(e) => e.currentTarget.select()}
        onInput={(e) => {
          setText(e.currentTarget.value);
          props.onChange(typedNumber(e.currentTarget.value));
        }}
        onBlur={() => {
          setText(null);
          props.onChange(props.hold(props.value));
        }}
      />
      {props.suffix && <span class="suffix">{props.suffix}</span>}
    </span>
  );
}

// Choice cards: a title and its explanation, one chosen.
export function ChoiceCards(props: {
  value: string;
  onChange(v: string): void;
  items: { value: string; title: string; text?: string }[];
  label?: string;
}) {
  const radios = useRadioGroup(
    props.items.map((c) => c.value),
    props.value,
    props.onChange,
  );
  const name = useName(props.label);
  return (
    <div class="choice-cards" {...name} {...radios.group}>
      {props.items.map((c) => (
        <button
          type="button"
          key={c.value}
          {...radios.radio(c.value)}
          class={c.value === props.value ? "choice-card active" : "choice-card"}
        >
          <strong>{c.title}</strong>
          {c.text && <small>{c.text}</small>}
        </button>
      ))}
    </div>
  );
}
