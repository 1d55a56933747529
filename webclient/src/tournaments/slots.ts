// Whether a match can start on a station, by the rules the server applies to
// a start, worked out from the tournament's own document: which rule stands
// in the way (the station taken by another match, or a player still playing
// or resting), from when the match can start, and the stations in the order
// they are offered. The server alone decides; this says why it refused and
// what to try instead. Other tournaments' matches are not in the document:
// a clash with one of them is the server's to tell.
import type { Cup, CupMatch } from "../lib/records";
import { kKinds } from "../ui/kinds";

const kMinute = 60_000;

// Playing, paused or waiting for its result's confirmation: the match holds
// its station and its players until then.
export function holds(state: string): boolean {
  return state === "running" || state === "paused" || state === "submitted";
}

// The player the two matches share (by customer, by phone and name, or by
// the person's own id, as the server compares them), by name; "" for none.
export function sharedPlayer(cup: Pick<Cup, "entries">, m: CupMatch, other: CupMatch): string {
  const entries = new Map(cup.entries.map((e) => [e.id, e]));
  const keys = new Map<string, string>();
  for (const side of [m.a, m.b]) {
    const e = side ? entries.get(side) : undefined;
    for (const p of e?.members ?? []) {
      const name = p.name || e!.name;
      if (p.customer_id > 0) keys.set("c" + p.customer_id, name);
      if (p.phone) keys.set("p" + p.phone + "/" + p.name, name);
      keys.set("id" + p.id, name);
    }
  }
  for (const side of [other.a, other.b]) {
    const e = side ? entries.get(side) : undefined;
    for (const p of e?.members ?? []) {
      const found =
        (p.customer_id > 0 && keys.get("c" + p.customer_id)) ||
        (p.phone && keys.get("p" + p.phone + "/" + p.name)) ||
        keys.get("id" + p.id);
      if (found) return found;
    }
  }
  return "";
}

export interface Clash {
  // station: the station is another match's at that time; player: a player
  // plays another match or rests after one.
  rule: "station" | "player";
  // The other match.
  match: string;
  // The player, for the player's rule.
  player: string;
  // The other match is still being played: nothing can start before it
  // ends, however its planned length has run.
  held: boolean;
  // When the other match starts or started (0 when not placed).
  from: number;
  // When the other match ends (as played or as planned), with the rest after
  // it for a shared player.
  until: number;
}

// Every rule that stands against starting `m` on the station at `at`, in
// the order the server tests them.
export function clashesAt(
  cup: Pick<Cup, "entries" | "matches" | "rules">,
  m: CupMatch,
  stationID: number,
  at: number,
): Clash[] {
  const out: Clash[] = [];
  const length = cup.rules.minutes * kMinute;
  const rest = cup.rules.rest_minutes * kMinute;
  for (const om of cup.matches) {
    if (om.id === m.id || om.state === "void" || om.state === "skipped") continue;
    const player = sharedPlayer(cup, m, om);
    const sameStation = stationID > 0 && om.station_id === stationID;
    if (!player && !sameStation) continue;
    const from = om.started_at > 0 ? om.started_at : om.scheduled_at;
    const to = om.ended_at > 0 ? om.ended_at : from + length;
    const gap = player ? rest : 0;
    const clash = (held: boolean): Clash => ({
      rule: player ? "player" : "station",
      match: om.id,
      player,
      held,
      from,
      until: from > 0 ? to + gap : 0,
    });
    if (holds(om.state)) out.push(clash(true));
    else if (from > 0 && at < to + gap && from < at + length + gap) out.push(clash(false));
  }
  return out;
}

// The first of them, the one the server names; null when none stands.
export function clashAt(
  cup: Pick<Cup, "entries" | "matches" | "rules">,
  m: CupMatch,
  stationID: number,
  at: number,
): Clash | null {
  return clashesAt(cup, m, stationID, at)[0] ?? null;
}

export interface Earliest {
  // The first instant from `now` on with no clash, as far as the known times
  // tell.
  at: number;
  // A match still being played comes first: its end is not known.
  after: string;
}

// From when `m` can start on the station: each clash moves the start to its
// end, until none is left.
export function earliestStart(
  cup: Pick<Cup, "entries" | "matches" | "rules">,
  m: CupMatch,
  stationID: number,
  now: number,
): Earliest {
  let at = now;
  for (let i = 0; i <= cup.matches.length; i++) {
    const clashes = clashesAt(cup, m, stationID, at);
    if (!clashes.length) break;
    const end = Math.max(at, ...clashes.map((c) => c.until));
    const held = clashes.find((c) => c.held);
    if (held) return { at: end, after: held.match };
    at = Math.max(at + 1, end);
  }
  return { at, after: "" };
}

export interface OfferedStation {
  id: number;
  kind: string;
  active?: boolean;
  session?: unknown;
  cup_busy?: boolean;
}

// Whether the station is of the tournament's platform, which is typed freely:
// the kind's own word, its short label or its Persian name, in any capitals.
// A tournament without a platform takes any station.
export function onPlatform(station: Pick<OfferedStation, "kind">, platform: string): boolean {
  const want = platform.trim().toLowerCase();
  if (!want) return true;
  const kind = kKinds.find((k) => k.kind === station.kind);
  return [station.kind, kind?.short, kind?.name].some((word) => word?.toLowerCase() === want);
}

// Nothing is played on it, neither a play of the board nor a match, and no
// match of this tournament stands against starting there now.
export function isFree(
  s: OfferedStation,
  cup: Pick<Cup, "entries" | "matches" | "rules">,
  m: CupMatch,
  now: number,
): boolean {
  if (s.session || s.cup_busy) return false;
  return !clashesAt(cup, m, s.id, now).some((c) => c.rule === "station");
}

// The stations in the order a start offers them: the free ones of the
// tournament's platform first, then the platform's others, then the rest,
// each group in the shop's order.
export function offeredStations<S extends OfferedStation>(
  stations: readonly S[],
  cup: Pick<Cup, "entries" | "matches" | "rules" | "platform">,
  m: CupMatch,
  now: number,
): S[] {
  const rank = (s: S) => (onPlatform(s, cup.platform) ? 0 : 2) + (isFree(s, cup, m, now) ? 0 : 1);
  return stations
    .map((s, i) => ({ s, i, r: rank(s) }))
    .sort((a, b) => a.r - b.r || a.i - b.i)
    .map((x) => x.s);
}

// The station a start proposes: the match's own when it is free, else the
// first offered.
export function proposedStation<S extends OfferedStation>(
  offered: readonly S[],
  cup: Pick<Cup, "entries" | "matches" | "rules">,
  m: CupMatch,
  now: number,
): S | undefined {
  const own = offered.find((s) => s.id === m.station_id);
  return own && isFree(own, cup, m, now) ? own : offered[0];
}
