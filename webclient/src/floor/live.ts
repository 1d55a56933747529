// A live play between two polls: the time and the money counted up from the
// last quote by the server's clock, the card's status, and the countdown
// alerts that are still owed.
import { toAsciiDigits } from "../lib/format";
import type { Quote, Session, Settings } from "../lib/records";

export type Status = "free" | "active" | "paused" | "near" | "up";

export interface Estimate {
  status: Status;
  running: boolean;
  playedSeconds: number;
  gameEstimate: number;
  extras: number;
  cost: number;
  // Only with a countdown.
  plannedSeconds: number | null;
  remaining: number | null;
  progress: number | null;
}

// What the estimate reads of a play; the quote's figures are read as 0 when
// absent.
export type PlayClock = Pick<Session, "status" | "planned_minutes"> & {
  quote?: Partial<
    Pick<
      Quote,
      "at" | "played_seconds" | "game_exact" | "rate_per_hour" | "buffet_amount" | "service_amount" | "running"
    >
  >;
};

export function alertBeforeMinutes(settings: Partial<Settings>): number {
  const v = settings?.session?.alert_before_minutes;
  return typeof v === "number" && Number.isFinite(v) ? v : 5;
}

const free: Estimate = {
  status: "free",
  running: false,
  playedSeconds: 0,
  gameEstimate: 0,
  extras: 0,
  cost: 0,
  plannedSeconds: null,
  remaining: null,
  progress: null,
};

export function estimate(play: PlayClock | null | undefined, now: number, alertBefore: number): Estimate {
  if (!play) return free;
  const q = play.quote ?? {};
  const running = play.status === "active" && q.running !== false;
  const elapsed = running ? Math.max(0, now - Number(q.at ?? now)) : 0;
  const playedSeconds = Number(q.played_seconds ?? 0) + elapsed / 1000;
  const gameEstimate = Number(q.game_exact ?? 0) + (running ? (Number(q.rate_per_hour ?? 0) * elapsed) / 3_600_000 : 0);
  const extras = Number(q.buffet_amount ?? 0) + Number(q.service_amount ?? 0);
  const paused = play.status === "paused";
  let status: Status = paused ? "paused" : "active";
  let plannedSeconds: number | null = null;
  let remaining: number | null = null;
  let progress: number | null = null;
  if (typeof play.planned_minutes === "number" && play.planned_minutes > 0) {
    plannedSeconds = play.planned_minutes * 60;
    remaining = plannedSeconds - playedSeconds;
    progress = Math.min(1, playedSeconds / plannedSeconds);
    if (remaining <= 0) status = "up";
    else if (!paused && remaining <= alertBefore * 60) status = "near";
  }
  return {
    status,
    running,
    playedSeconds,
    gameEstimate,
    extras,
    cost: gameEstimate + extras,
    plannedSeconds,
    remaining,
    progress,
  };
}

// What a card shows of an estimate, to the second and to the unit of money:
// a card is drawn again only when this changes, so the free cards of a big
// board (and a paused play) are not drawn every second for nothing.
export function cardFace(e: Estimate): string {
  const remaining = e.remaining === null ? "" : (e.remaining > 0 ? "+" : "-") + Math.floor(Math.abs(e.remaining));
  const progress = e.progress === null ? "" : Math.round(e.progress * 100);
  return `${e.status}|${Math.floor(Math.max(0, e.playedSeconds))}|${Math.round(e.cost)}|${remaining}|${progress}`;
}

export interface Alert<S> {
  kind: "up" | "near";
  station: S;
  remaining: number;
}

type Countdown = PlayClock & Pick<Session, "id">;

export function alertKey(play: Pick<Session, "id" | "planned_minutes">, which: "up" | "near"): string {
  return `${play.id}:${play.planned_minutes}:${which}`;
}

// The alerts owed at this tick; the keys of those returned are remembered in
// `given`, so each comes once per play and countdown.
export function dueAlerts<S extends { active?: boolean; session?: Countdown | null }>(
  stations: S[],
  now: number,
  alertBefore: number,
  given: Set<string>,
): Alert<S>[] {
  const out: Alert<S>[] = [];
  for (const station of stations) {
    const play = station.session;
    if (station.active === false || !play || !(typeof play.planned_minutes === "number" && play.planned_minutes > 0))
      continue;
    const e = estimate(play, now, alertBefore);
    const remaining = e.remaining ?? 0;
    const up = alertKey(play, "up");
    const near = alertKey(play, "near");
    if (remaining <= 0) {
      if (!given.has(up)) {
        given.add(up);
        given.add(near);
        out.push({ kind: "up", station, remaining });
      }
    } else if (alertBefore > 0 && remaining <= alertBefore * 60 && !given.has(near)) {
      given.add(near);
      out.push({ kind: "near", station, remaining });
    }
  }
  return out;
}

export const kStatusLabels: Record<Status, string> = {
  free: "آزاد",
  active: "در حال بازی",
  paused: "متوقف",
  near: "رو به اتمام",
  up: "زمان تمام شد",
};

// The tone of a status's badge, on the card and in the drawer.
export const kStatusTones: Record<Status, string> = {
  free: "ok",
  active: "cyan",
  paused: "warn",
  near: "warn",
  up: "danger",
};

// The station a play is on now: a transfer moves the play, not the drawer.
export function stationOfPlay<S extends { session?: { id: number } | null }>(
  stations: S[],
  playID: number | null,
): S | undefined {
  return playID === null ? undefined : stations.find((s) => s.session?.id === playID);
}

// A time typed as HH:MM is that time today, or yesterday when it lies more
// than 30 seconds after now (a start chosen shortly after midnight).
export function typedTime(text: string, now: number): number | null {
  const m = /^([0-9]{1,2}):([0-9]{2})$/.exec(toAsciiDigits(text.trim()));
  if (!m) return null;
  const h = Number(m[1]);
  const min = Number(m[2]);
  if (h > 23 || min > 59) return null;
  const d = new Date(now);
  d.setHours(h, min, 0, 0);
  let at = d.getTime();
  if (at > now + 30_000) {
    d.setDate(d.getDate() - 1);
    at = d.getTime();
  }
  return at;
}

export interface CountdownChoice {
  value: string;
  label: string;
  sub: string;
}

export const kCountdowns: CountdownChoice[] = [
  { value: "none", label: "آزاد", sub: "بدون محدودیت" },
  { value: "30", label: "۳۰", sub: "دقیقه" },
  { value: "60", label: "۱", sub: "ساعت" },
  { value: "90", label: "۱:۳۰", sub: "ساعت" },
  { value: "120", label: "۲", sub: "ساعت" },
  { value: "custom", label: "دلخواه", sub: "دقیقه" },
];

// The countdown a choice stands for: null for none, the custom value when
// above 0 and rounded, else undefined (nothing chosen).
export function countdownOf(choice: string, custom: number): number | null | undefined {
  if (choice === "none") return null;
  if (choice === "custom") return custom > 0 ? Math.round(custom) : undefined;
  const n = Number(choice);
  return Number.isFinite(n) && n > 0 ? n : undefined;
}

export function planIndex(settings: Partial<Settings>, plans: number): number {
  const asked = Number(settings?.session?.default_plan_index ?? 0);
  return Math.max(0, Math.min(Number.isFinite(asked) ? Math.trunc(asked) : 0, plans - 1));
}
