// The match board's arithmetic: columns by stage, group and round, the
// title of a card, and which buttons a match offers in which state.
import { dateTime } from "../lib/calendar";
import { kSep, number } from "../lib/format";
import type { CupMatch } from "../lib/records";
import { kStages, kStates, label } from "./labels";

export interface Placed {
  stage: string;
  round: number;
  group: number;
}

export interface Column<M extends Placed> {
  key: string;
  stage: string;
  round: number;
  group: number;
  matches: M[];
}

// One column per distinct stage, group and round, in the order each first
// occurs in the match list (the document keeps matches in creation order).
export function matchColumns<M extends Placed>(matches: readonly M[]): Column<M>[] {
  const out = new Map<string, Column<M>>();
  for (const m of matches) {
    const key = `${m.stage}|${m.group}|${m.round}`;
    let col = out.get(key);
    if (!col) out.set(key, (col = { key, stage: m.stage, round: m.round, group: m.group, matches: [] }));
    col.matches.push(m);
  }
  return [...out.values()];
}

export function placeTitle(p: Placed): string {
  let text = label(kStages, p.stage) + kSep + "دور " + number(p.round);
  if (p.group > 0) text += kSep + "گروه " + number(p.group);
  return text;
}

// The card's last line: the state, when it is booked for and its station.
export function stateLine(m: Pick<CupMatch, "state" | "scheduled_at" | "station_id">): string {
  let line = label(kStates, m.state);
  if (m.scheduled_at > 0) line += kSep + dateTime(m.scheduled_at);
  if (m.station_id > 0) line += kSep + "دستگاه " + number(m.station_id);
  return line;
}

// Who a match is between, for the names of the buttons that act on it (the
// page holds many with the same words); a match whose players are not known
// yet by its place and its id, as its card's head shows them.
export function matchSubject(m: Placed & { id: string; a: string; b: string }, nameOf: (id: string) => string): string {
  if (!m.a && !m.b) return placeTitle(m) + kSep + m.id;
  const side = (id: string) => (id ? nameOf(id) : "در انتظار حریف");
  return side(m.a) + " و " + side(m.b);
}

export type MatchButton = "start" | "schedule" | "result" | "pause" | "resume" | "confirm" | "dispute" | "reopen";

export interface ButtonContext {
  admin: boolean;
  // Closed or cancelled.
  readOnly: boolean;
  started: boolean;
  display: boolean;
}

const kFinal = new Set(["confirmed", "bye", "void", "skipped"]);

export function isFinal(state: string): boolean {
  return kFinal.has(state);
}

// In the order the card shows them.
export function matchButtons(state: string, c: ButtonContext): MatchButton[] {
  if (c.display || c.readOnly || !c.started) return [];
  const out: MatchButton[] = [];
  const playing = state === "running" || state === "paused" || state === "submitted";
  if (state === "ready") {
    out.push("start");
    if (c.admin) out.push("schedule");
  }
  if (playing) out.push("result");
  if (state === "running") out.push("pause");
  if (state === "paused") out.push("resume");
  if (state === "submitted" && c.admin) out.push("confirm");
  if (!isFinal(state)) out.push("dispute");
  if ((state === "confirmed" || playing) && c.admin) out.push("reopen");
  return out;
}
