// The shared controls every screen is drawn from.
import { createContext, type ComponentChildren, type JSX, type RefObject } from "preact";
import { useContext, useEffect, useId, useLayoutEffect, useRef, useState } from "preact/hooks";
import { AlertTriangle, CheckCircle2, Info, Loader2, RefreshCw, X, XCircle } from "lucide-preact";

import { decimal, digits, number, typedMoney, typedNumber, typedPhone } from "../lib/format";
import { useStore } from "./context";

type ButtonProps = JSX.HTMLAttributes<HTMLButtonElement> & {
  variant?: "primary" | "ghost" | "subtle" | "danger" | "warning" | "success" | "cyan";
  size?: "sm" | "lg" | "xl";
  full?: boolean;
  // Its own operation runs (with a spinner), or another one that a press
  // would wait on: the button is refused but keeps the focus, which a
  // disabled one would drop to the page.
  loading?: boolean;
  busy?: boolean;
  disabled?: boolean;
  icon?: ComponentChildren;
};

export function Button({
  variant = "primary",
  size,
  full,
  loading,
  icon,
  children,
  class: cls,
  disabled,
  busy,
  onClick,
  ...rest
}: ButtonProps) {
  const waits = !disabled && (loading || busy);
  const classes = ["btn", `btn-${variant}`, size && `btn-${size}`, full && "btn-full", !children && "btn-icon", cls]
    .filter(Boolean)
    .join(" ");
  return (
    <button
      type="button"
      class={classes}
      disabled={disabled}
      aria-disabled={waits ? "true" : undefined}
      onClick={(e) => {
        if (waits) e.preventDefault();
        else onClick?.call(e.currentTarget, e);
      }}
      {...rest}
    >
      {loading ? <Loader2 class="spin" size={18} /> : icon}
      {children}
    </button>
  );
}

// A page's button that reads it again; its icon turns while the read runs.
export function RefreshButton(props: { loading: boolean; onClick(): void }) {
  return (
    <Button variant="ghost" icon={<RefreshCw size={16} class={props.loading ? "spin" : ""} />} onClick={props.onClick}>
      به‌روزرسانی
    </Button>
  );
}

// A dialog's foot that saves or gives up: what it says first (a figure that
// takes the free room), the button that saves, then the one that cancels.
export function SaveFoot(props: {
  label: ComponentChildren;
  busy: boolean;
  disabled?: boolean;
  variant?: "primary" | "danger";
  lead?: ComponentChildren;
  onSave(): unknown;
  onCancel(): void;
}) {
  return (
    <>
      {props.lead}
      <Button
        variant={props.variant}
        disabled={props.disabled}
        loading={props.busy}
        onClick={() => void props.onSave()}
      >
        {props.label}
      </Button>
      <Button variant="ghost" onClick={props.onCancel}>
        انصراف
      </Button>
    </>
  );
}

export function Spinner() {
  return <Loader2 class="spin spinner" size={32} aria-label="در حال بارگذاری" />;
}

export function Callout({ type = "warn", children }: { type?: "warn" | "danger"; children: ComponentChildren }) {
  return (
    <div class={`callout callout-${type}`} role="alert">
      <AlertTriangle size={18} />
      <div>{children}</div>
    </div>
  );
}

// The id of the visible text that names the controls drawn inside it (a
// settings row), for the controls that are no label's own.
export const NamedBy = createContext<string | undefined>(undefined);

// What names a control: its own words when given, else the row it sits in.
export function useName(label?: string): { "aria-label"?: string; "aria-labelledby"?: string } {
  const by = useContext(NamedBy);
  if (label) return { "aria-label": label };
  return by ? { "aria-labelledby": by } : {};
}

export function Field({ label, hint, children }: { label: string; hint?: string; children: ComponentChildren }) {
  return (
    <label class="field">
      <span class="field-label">{label}</span>
      {children}
      {hint && <span class="field-hint">{hint}</span>}
    </label>
  );
}

// Open dialogs and drawers, the newest last: only the newest takes Escape
// and keeps Tab inside itself.
interface Layer {
  el: HTMLElement;
  opener: HTMLElement | null;
  // Where the opener stood, for when it is gone or disabled at closing.
  place: Place | null;
}
const layers: Layer[] = [];

const kFocusable =
  'a[href], button:not([disabled]), input:not([disabled]):not([type="hidden"]), select:not([disabled]), textarea:not([disabled]), [tabindex]:not([tabindex="-1"])';
const kFields = 'input:not([disabled]):not([type="hidden"]), select:not([disabled]), textarea:not([disabled])';

// Drawn ones in the Tab order only: a control taken out of it (the tabs
// of a strip but the chosen one) is not where Tab goes.
function focusables(root: Element, selector = kFocusable): HTMLElement[] {
  return Array.from(root.querySelectorAll<HTMLElement>(selector)).filter(
    (el) => el.tabIndex >= 0 && el.getClientRects().length > 0,
  );
}

// A box the phone's keyboard comes up for when it takes the focus.
const kTyped =
  'input:not([type="checkbox"]):not([type="radio"]):not([type="button"]):not([type="submit"]):not([type="range"]):not([type="color"]):not([type="file"]), textarea';

// The body's first field, else its first control, else the foot's first
// button: the head's close button only when there is nothing else. On a
// touch screen no text box is taken: its keyboard would come up over the
// dialog before the finger chose to type.
function firstTarget(el: HTMLElement): HTMLElement {
  const body = el.querySelector(".modal-body");
  const foot = el.querySelector(".modal-foot");
  const touch = typeof matchMedia === "function" && matchMedia("(pointer: coarse)").matches;
  const pick = (list: HTMLElement[]) => (touch ? list.filter((c) => !c.matches(kTyped)) : list)[0];
  return (
    (body && (pick(focusables(body, kFields)) ?? pick(focusables(body)))) ??
    (foot && focusables(foot)[0]) ??
    focusables(el)[0] ??
    el
  );
}

function usable(el: Element | null): el is HTMLElement {
  return el instanceof HTMLElement && el.isConnected && el !== document.body;
}

// A control the focus can stay on: still in the page, drawn and not disabled.
function holdable(el: Element | null): el is HTMLElement {
  return usable(el) && el.getClientRects().length > 0 && !el.matches(":disabled");
}

// Where a control stood: each of its ancestors with the index of the child
// on the way down to it, so that once it is gone (a row confirmed, a list
// drawn anew) or disabled the control that took its place is found.
interface Place {
  el: HTMLElement;
  path: { node: Element; at: number }[];
}

function placeOf(el: HTMLElement): Place {
  const path: Place["path"] = [];
  for (let child: Element = el; child.parentElement; child = child.parentElement)
    path.push({ node: child.parentElement, at: Array.prototype.indexOf.call(child.parentElement.children, child) });
  return { el, path };
}

// A touch screen's: a text box given the focus there opens its keyboard
// over the page, unasked.
export const touchFirst = () => typeof matchMedia === "function" && matchMedia("(pointer: coarse)").matches;

const typing = (el: Element) =>
  el instanceof HTMLTextAreaElement ||
  (el instanceof HTMLInputElement && !["checkbox", "radio", "button", "submit", "range", "color"].includes(el.type));

// The focus put back near where it was, inside the newest layer or else the
// page's main: the control now where it stood or the next one after it in
// its list, else the one before, then the same one level up; at last the
// page's heading. Never the page's top (the sidebar), whose first control a
// lost focus would start Tab from again.
function recover(place: Place | null) {
  // On a touch screen the focus goes to the next control that is no text box.
  const coarse = touchFirst();
  const top = layers[layers.length - 1]?.el;
  const scope = top ?? document.querySelector<HTMLElement>("main") ?? document.body;
  for (const { node, at } of place?.path ?? []) {
    if (!node.isConnected || !scope.contains(node)) continue;
    const kids = Array.from(node.children);
    const after = kids.slice(at).flatMap((k) => (k.matches(kFocusable) ? [k, ...focusables(k)] : focusables(k)));
    const before = kids.slice(0, at).flatMap((k) => (k.matches(kFocusable) ? [k, ...focusables(k)] : focusables(k)));
    const target = [...after, ...before.reverse()].find(
      (k): k is HTMLElement => k instanceof HTMLElement && k.tabIndex >= 0 && holdable(k) && !(coarse && typing(k)),
    );
    if (target) {
      target.focus();
      return;
    }
    if (node === scope) break;
  }
  const heading = scope.querySelector<HTMLElement>("h1") ?? (top ? null : document.querySelector("h1"));
  const to = heading ?? scope;
  if (to === document.body) return;
  if (!to.hasAttribute("tabindex")) to.tabIndex = -1;
  to.focus();
}

// The focus at the heading of the page now drawn, once it is drawn: for a
// page the program opened by its own reload (another workspace), whose
// focus would start at the document's start, the sidebar's top.
export function useHeadingFocus(wanted: boolean) {
  useEffect(() => {
    if (!wanted) return;
    const end = Date.now() + 5000;
    let frame = 0;
    const look = () => {
      const active = document.activeElement;
      if (active && active !== document.body) return;
      if (document.querySelector("main h1") || Date.now() > end) recover(null);
      else frame = requestAnimationFrame(look);
    };
    look();
    return () => cancelAnimationFrame(frame);
  }, []);
}

// The control that last held the focus, and the check, once the browser has
// settled where a lost focus went, that a focus dropped to the page because
// its control was removed, disabled or hidden is put back near it. A focus
// left by a press on the page's empty space stays left.
let lastPlace: Place | null = null;
let keeping = false;
export function keepFocus() {
  if (keeping) return;
  keeping = true;
  document.addEventListener("focusin", (e) => {
    if (e.target instanceof HTMLElement && e.target !== document.body) lastPlace = placeOf(e.target);
  });
  document.addEventListener("focusout", (e) => {
    if (e.relatedTarget) return;
    const place = lastPlace;
    setTimeout(() => {
      const active = document.activeElement;
      if (active && active !== document.body) return;
      if (!place || place !== lastPlace || holdable(place.el)) return;
      recover(place);
    });
  });
}

// Given back once the closing layer's nodes are gone, so that a layer closed
// with its parent, or opened in the same moment, is seen as it is.
function giveBack(opener: HTMLElement | null, place: Place | null) {
  const top = layers[layers.length - 1];
  if (!top) {
    // The page may have put it where its next step starts already.
    const active = document.activeElement;
    if (active && active !== document.body) return;
    if (holdable(opener)) opener.focus();
    else recover(place);
    return;
  }
  // A layer opened as this one closed (the checkout after the drawer) gives
  // the focus back where this one would have.
  if (!usable(top.opener) && usable(opener) && !top.el.contains(opener)) {
    top.opener = opener;
    top.place = place;
  }
  if (!top.el.contains(document.activeElement))
    (usable(opener) && top.el.contains(opener) ? opener : firstTarget(top.el)).focus();
}

// Tab moves on by the page's own order inside the layer and wraps at its
// ends. The order is the document's: a control the list does not hold (a
// scrolling body the browser lets the keyboard into) is passed on from, not
// sent back to the first control.
function trapTab(e: KeyboardEvent, el: HTMLElement) {
  const list = focusables(el);
  if (!list.length) {
    e.preventDefault();
    el.focus();
    return;
  }
  const active = document.activeElement;
  const first = list[0];
  const last = list[list.length - 1];
  // Where the active element stands against a listed one: a scroller that
  // holds the first control comes before it.
  const follows = (a: Element, b: Element) => (b.compareDocumentPosition(a) & Node.DOCUMENT_POSITION_FOLLOWING) !== 0;
  const precedes = (a: Element, b: Element) => (b.compareDocumentPosition(a) & Node.DOCUMENT_POSITION_PRECEDING) !== 0;
  if (!(active instanceof HTMLElement) || active === el || !el.contains(active)) {
    e.preventDefault();
    (e.shiftKey ? last : first).focus();
  } else if (e.shiftKey && (active === first || precedes(active, first))) {
    e.preventDefault();
    last.focus();
  } else if (!e.shiftKey && (active === last || follows(active, last))) {
    e.preventDefault();
    first.focus();
  }
}

// A dialog or drawer takes the focus when it opens (the target it names,
// after `delay` ms when it asks for one, else its first field), keeps Tab
// inside while it is the newest, closes on Escape and gives the focus back
// to what held it before.
function useLayer(box: RefObject<HTMLElement>, onClose: () => void, initial?: RefObject<HTMLElement>, delay = 0) {
  const close = useRef(onClose);
  close.current = onClose;
  // Read while drawing, before a child's own effect (the picker's) moves it.
  const [active] = useState(() => document.activeElement);
  // The last control inside that held the focus.
  const held = useRef<HTMLElement | null>(null);
  useLayoutEffect(() => {
    const el = box.current!;
    const opener = usable(active) && !el.contains(active) ? active : null;
    const layer: Layer = { el, opener, place: opener && placeOf(opener) };
    layers.push(layer);
    const onFocus = (e: FocusEvent) => void (e.target instanceof HTMLElement && (held.current = e.target));
    el.addEventListener("focusin", onFocus);
    const take = () => (initial?.current ?? firstTarget(el)).focus();
    let timer: ReturnType<typeof setTimeout> | undefined;
    if (delay > 0) timer = setTimeout(take, delay);
    else take();
    const onKey = (e: KeyboardEvent) => {
      if (layers[layers.length - 1] !== layer) return;
      if (e.key === "Escape") close.current();
      else if (e.key === "Tab") trapTab(e, el);
    };
    window.addEventListener("keydown", onKey);
    return () => {
      clearTimeout(timer);
      window.removeEventListener("keydown", onKey);
      el.removeEventListener("focusin", onFocus);
      layers.splice(layers.indexOf(layer), 1);
      queueMicrotask(() => giveBack(layer.opener, layer.place));
    };
  }, []);
  // The browser drops the focus of a control disabled while it held it (a
  // checkout's method while its quote is read again) to the page: once drawn
  // with it usable again, the layer gives it back. A control that is gone (a
  // closed inner dialog's) is giveBack's. Looked at once the events of the moment are over: a drawing made while
  // Tab moves on (a box's blur that sets its state) sees the page holding
  // the focus for an instant, and would pull it back into the box left.
  useLayoutEffect(() => {
    const timer = setTimeout(() => {
      const el = box.current;
      const back = held.current;
      if (!el || !back || layers[layers.length - 1]?.el !== el) return;
      if (document.activeElement && document.activeElement !== document.body) return;
      if (back.isConnected && el.contains(back) && !back.matches(":disabled")) back.focus();
    });
    return () => clearTimeout(timer);
  });
}

// A press closes from the overlay only when it began there: a drag out of
// the dialog ends on the overlay too, and the second press of a double
// click on the button that opened the dialog lands on its new overlay.
function useOverlayPress(onClose: () => void) {
  const began = useRef(false);
  return {
    down: (e: MouseEvent) => void (began.current = e.target === e.currentTarget && e.detail <= 1),
    click: (e: MouseEvent) => {
      const ok = began.current && e.target === e.currentTarget;
      began.current = false;
      if (ok) onClose();
    },
  };
}

export function Modal(props: {
  title: string;
  icon?: ComponentChildren;
  onClose(): void;
  children: ComponentChildren;
  footer?: ComponentChildren;
  size?: "sm" | "md" | "lg" | "xl";
  closeOnOverlay?: boolean;
  // What takes the focus on opening, and after how many ms; else the first field.
  initialFocus?: RefObject<HTMLElement>;
  focusDelay?: number;
  class?: string;
}) {
  const { title, icon, onClose, children, footer, size = "md", closeOnOverlay = true } = props;
  const box = useRef<HTMLDivElement>(null);
  useLayer(box, onClose, props.initialFocus, props.focusDelay);
  const press = useOverlayPress(onClose);
  return (
    <div class="overlay" onMouseDown={press.down} onClick={(e) => closeOnOverlay && press.click(e)}>
      <div
        ref={box}
        class={`modal modal-${size}${props.class ? " " + props.class : ""}`}
        role="dialog"
        aria-modal="true"
        aria-label={title}
        tabIndex={-1}
      >
        <div class="modal-head">
          {icon}
          <h2>{title}</h2>
          <Button variant="ghost" size="sm" title="بستن" aria-label="بستن" icon={<X size={18} />} onClick={onClose} />
        </div>
        <div class="modal-body">{children}</div>
        {footer && <div class="modal-foot">{footer}</div>}
      </div>
    </div>
  );
}

const kToastIcons = { success: CheckCircle2, error: XCircle, warn: AlertTriangle, info: Info };

export function Toasts() {
  const toasts = useStore((s) => s.toasts);
  return (
    <div class="toasts" aria-live="polite">
      {toasts.map((t) => {
        const Icon = kToastIcons[t.type] ?? Info;
        return (
          <div key={t.id} class={`toast toast-${t.type}`} role="status">
            <Icon size={18} />
            <span>{t.message}</span>
          </div>
        );
      })}
    </div>
  );
}

export function ConfirmDialog() {
  const req = useStore((s) => s.confirmReq);
  const ok = useRef<HTMLButtonElement>(null);
  const cancel = useRef<HTMLButtonElement>(null);
  if (!req) return null;
  // A question that throws something away opens on "no": Enter pressed by
  // habit keeps the work.
  return (
    <Modal
      title={req.title || "تأیید"}
      size="sm"
      initialFocus={req.danger ? cancel : ok}
      focusDelay={50}
      icon={req.danger ? <AlertTriangle size={20} class="danger-icon" /> : undefined}
      onClose={() => req.resolve(false)}
      footer={
        <>
          <button
            ref={ok}
            type="button"
            class={`btn ${req.danger ? "btn-danger" : "btn-primary"}`}
            onClick={() => req.resolve(true)}
          >
            {req.okText || "بله، انجام بده"}
          </button>
          <button ref={cancel} type="button" class="btn btn-ghost" onClick={() => req.resolve(false)}>
            {req.cancelText || "انصراف"}
          </button>
        </>
      }
    >
      <p class="confirm-text">{req.text}</p>
    </Modal>
  );
}

export function Logo({ size = 56 }: { size?: number }) {
  return <img class="logo" src="/quorvante-logo.svg" width={size} height={size} alt="" />;
}

export function Panel(props: {
  title?: string;
  icon?: ComponentChildren;
  actions?: ComponentChildren;
  glow?: boolean;
  children: ComponentChildren;
}) {
  return (
    <section class={props.glow ? "panel glow-border" : "panel"}>
      {(props.title || props.actions) && (
        <div class="panel-head">
          {props.icon}
          {props.title && <h2>{props.title}</h2>}
          <div class="panel-actions">{props.actions}</div>
        </div>
      )}
      {props.children}
    </section>
  );
}

export function Drawer(props: {
  title: string;
  onClose(): void;
  children: ComponentChildren;
  footer?: ComponentChildren;
  // A page's own class beside "drawer" (a wider panel).
  class?: string;
}) {
  const box = useRef<HTMLDivElement>(null);
  useLayer(box, props.onClose);
  const press = useOverlayPress(props.onClose);
  return (
    <div class="overlay drawer-overlay" onMouseDown={press.down} onClick={press.click}>
      <div
        ref={box}
        class={props.class ? "drawer " + props.class : "drawer"}
        role="dialog"
        aria-modal="true"
        aria-label={props.title}
        tabIndex={-1}
      >
        <div class="modal-head">
          <h2>{props.title}</h2>
          <Button
            variant="ghost"
            size="sm"
            title="بستن"
            aria-label="بستن"
            icon={<X size={18} />}
            onClick={props.onClose}
          />
        </div>
        <div class="modal-body">{props.children}</div>
        {props.footer && <div class="modal-foot">{props.footer}</div>}
      </div>
    </div>
  );
}

export interface TabItem {
  value: string;
  label: string;
  count?: number;
  sub?: string;
  disabled?: boolean;
}

// The id a tab strip gives the tab of a value, for its panel's name.
export const tabID = (strip: string, value: string) => strip + "-" + value;

// The tab strip: one tab in the Tab order, the arrow keys (and Home, End)
// moving the choice along it in the page's direction; `panel` names the
// element that shows the chosen tab's content.
export function Tabs(props: {
  items: TabItem[];
  value: string;
  onChange(v: string): void;
  kind?: "tabs" | "pills" | "segments";
  label?: string;
  // The strip's id, which its tabs' ids begin with (tabID), and the id of
  // the element that shows the chosen tab's content.
  id?: string;
  panel?: string;
}) {
  const kind = props.kind ?? "tabs";
  const own = useId();
  const strip = props.id ?? own;
  const usable = props.items.filter((t) => !t.disabled);
  const chosen = props.items.some((t) => t.value === props.value && !t.disabled) ? props.value : usable[0]?.value;
  const onKey = (e: KeyboardEvent) => {
    const at = usable.findIndex((t) => t.value === chosen);
    const rtl = getComputedStyle(e.currentTarget as Element).direction === "rtl";
    const step = e.key === "ArrowLeft" ? (rtl ? 1 : -1) : e.key === "ArrowRight" ? (rtl ? -1 : 1) : 0;
    let to = -1;
    if (step) to = (at + step + usable.length) % usable.length;
    else if (e.key === "Home") to = 0;
    else if (e.key === "End") to = usable.length - 1;
    if (to < 0 || !usable.length) return;
    e.preventDefault();
    const next = usable[to].value;
    props.onChange(next);
    // By id: a tab that changes the route is drawn anew with its page.
    requestAnimationFrame(() => document.getElementById(tabID(strip, next))?.focus());
  };
  return (
    <div class={kind} role="tablist" aria-label={props.label} onKeyDown={onKey}>
      {props.items.map((t) => {
        const on = t.value === props.value;
        return (
          <button
            type="button"
            role="tab"
            key={t.value}
            id={tabID(strip, t.value)}
            data-tab={t.value}
            aria-selected={on}
            aria-controls={on ? props.panel : undefined}
            tabIndex={t.value === chosen ? 0 : -1}
            disabled={t.disabled}
            class={on ? "tab active" : "tab"}
            onClick={() => props.onChange(t.value)}
          >
            {/* Isolated, so a label ending in a digit ("PS5") and its count stay two words. */}
            <bdi>{t.label}</bdi>
            {kind === "pills" && t.count !== undefined && <bdi class="count">{digits(t.count)}</bdi>}
            {kind === "segments" && t.sub && <small>{t.sub}</small>}
          </button>
        );
      })}
    </div>
  );
}

type InputProps = Omit<JSX.InputHTMLAttributes<HTMLInputElement>, "value" | "onChange">;

export function TextInput(props: InputProps & { value: string; onChange(v: string): void }) {
  const { value, onChange, ...rest } = props;
  const name = useName();
  return <input class="input" {...name} value={value} onInput={(e) => onChange(e.currentTarget.value)} {...rest} />;
}

export function TextArea(props: {
  value: string;
  onChange(v: string): void;
  rows?: number;
  placeholder?: string;
  maxLength?: number;
  label?: string;
}) {
  const name = useName(props.label);
  return (
    <textarea
      class="input"
      {...name}
      rows={props.rows ?? 3}
      placeholder={props.placeholder}
      maxLength={props.maxLength}
      value={props.value}
      onInput={(e) => props.onChange(e.currentTarget.value)}
    />
  );
}

export function MoneyInput(props: {
  value: number | null;
  onChange(v: number): void;
  allowNegative?: boolean;
  suffix?: string;
  label?: string;
}) {
  const shown = props.value === null || props.value === undefined ? "" : number(props.value);
  const name = useName(props.label);
  return (
    <span class="input-wrap">
      <input
        class="input"
        inputMode="numeric"
        {...name}
        value={shown}
        onFocus={(e) => e.currentTarget.select()}
        onInput={(e) => props.onChange(typedMoney(e.currentTarget.value, props.allowNegative))}
      />
      {props.suffix && <span class="suffix">{props.suffix}</span>}
    </span>
  );
}

export function NumberInput(props: {
  value: number | null;
  onChange(v: number): void;
  suffix?: string;
  label?: string;
}) {
  const name = useName(props.label);
  return (
    <span class="input-wrap">
      <input
        class="input"
        inputMode="decimal"
        {...name}
        value={props.value === null ? "" : decimal(props.value)}
        onInput={(e) => props.onChange(typedNumber(e.currentTarget.value))}
      />
      {props.suffix && <span class="suffix">{props.suffix}</span>}
    </span>
  );
}

export function PhoneInput(props: { value: string; onChange(v: string): void }) {
  return (
    <input
      class="input as-typed phone"
      dir="ltr"
      inputMode="tel"
      placeholder="09xxxxxxxxx"
      value={props.value}
      onInput={(e) => props.onChange(typedPhone(e.currentTarget.value))}
    />
  );
}

export function Select(props: {
  value: string;
  onChange(v: string): void;
  options: { value: string; label: string }[];
  placeholder?: string;
  // Its name for a reader when no field's label names it.
  label?: string;
}) {
  const name = useName(props.label);
  return (
    <select class="input" value={props.value} {...name} onChange={(e) => props.onChange(e.currentTarget.value)}>
      {props.placeholder !== undefined && <option value="">{props.placeholder}</option>}
      {props.options.map((o) => (
        <option key={o.value} value={o.value}>
          {o.label}
        </option>
      ))}
    </select>
  );
}

// A switch: the box itself is hidden from sight but not from the keyboard,
// which reaches it by Tab and turns it with Space; the track shows its focus.
export function Toggle(props: {
  checked: boolean;
  onChange(v: boolean): void;
  label?: string;
  disabled?: boolean;
  name?: string;
}) {
  const name = useName(props.label ? undefined : props.name);
  return (
    <label class={props.disabled ? "toggle disabled" : "toggle"}>
      <input
        type="checkbox"
        role="switch"
        checked={props.checked}
        disabled={props.disabled}
        {...name}
        onChange={(e) => props.onChange(e.currentTarget.checked)}
      />
      <span class="track" />
      {props.label && <span>{props.label}</span>}
    </label>
  );
}

// `subject` is what is counted (a line's goods), which its buttons name.
export function QtyStepper(props: {
  value: number;
  onChange(v: number): void;
  min?: number;
  max?: number;
  subject?: string;
}) {
  const min = props.min ?? 0;
  const max = props.max ?? 9999;
  const of = props.subject ? " " + props.subject : "";
  return (
    <span class="qty">
      <button
        type="button"
        title="افزایش"
        aria-label={"افزایش" + of}
        disabled={props.value >= max}
        onClick={() => props.onChange(Math.min(max, props.value + 1))}
      >
        +
      </button>
      <span>{digits(props.value)}</span>
      <button
        type="button"
        title="کاهش"
        aria-label={"کاهش" + of}
        disabled={props.value <= min}
        onClick={() => props.onChange(Math.max(min, props.value - 1))}
      >
        −
      </button>
    </span>
  );
}

export function Badge({ children }: { children: ComponentChildren }) {
  return <span class="badge">{children}</span>;
}

export function StatCard(props: { label: string; value: ComponentChildren; onClick?(): void }) {
  const body = (
    <>
      <span class="stat-value">{props.value}</span>
      <span class="stat-label">{props.label}</span>
    </>
  );
  return props.onClick ? (
    <button type="button" class="stat" onClick={props.onClick}>
      {body}
    </button>
  ) : (
    <div class="stat">{body}</div>
  );
}

// `wraps` for a value that is a name, which may wrap (an amount never does).
export function KeyValue({ k, v, wraps }: { k: ComponentChildren; v: ComponentChildren; wraps?: boolean }) {
  return (
    <div class={wraps ? "kv wraps" : "kv"}>
      <span class="muted">{k}</span>
      <span>{v}</span>
    </div>
  );
}

export function EmptyState(props: {
  icon?: ComponentChildren;
  title?: string;
  text?: string;
  actions?: ComponentChildren;
}) {
  return (
    <div class="empty">
      {props.icon}
      <h2>{props.title ?? "موردی یافت نشد"}</h2>
      {props.text && <p>{props.text}</p>}
      {props.actions}
    </div>
  );
}
