import { describe, expect, it } from "vitest";

import type { Cup, CupEntry, CupMatch } from "../lib/records";
import { kDefaultRules } from "./labels";
import { clashAt, earliestStart, offeredStations, onPlatform, proposedStation, sharedPlayer } from "./slots";

const kMinute = 60_000;
// The last round was confirmed at T0; it is two minutes later now.
const T0 = Date.UTC(2026, 11, 18, 10, 0);
const now = T0 + 2 * kMinute;

const entry = (id: string, customer = 0): CupEntry => ({
  id,
  name: "بازیکن " + id,
  phone: "",
  members: [{ id: "p" + id, name: "بازیکن " + id, phone: "", customer_id: customer }],
  team: "",
  seed: 0,
  group: 0,
  status: "confirmed",
  present: true,
  fee: 0,
  penalty: 0,
  note: "",
});

const match = (id: string, a: string, b: string, fields: Partial<CupMatch> = {}): CupMatch => ({
  id,
  stage: "knockout",
  round: 1,
  group: 0,
  a,
  b,
  from_a: { match: "", outcome: "" },
  from_b: { match: "", outcome: "" },
  state: "ready",
  winner: "",
  loser: "",
  station_id: 0,
  scheduled_at: 0,
  started_at: 0,
  ended_at: 0,
  submitted_by: "",
  confirmed_by: "",
  dispute: "",
  two_leg: false,
  reset: false,
  second_leg: false,
  ...fields,
});

// Twenty minutes a match, ten of rest for a player between two.
const cup = (matches: CupMatch[], entries = ["A", "B", "C", "D", "E", "F", "G", "H", "I"].map((x) => entry(x))) =>
  ({
    platform: "PS5",
    rules: { ...kDefaultRules, minutes: 20, rest_minutes: 10 },
    entries,
    matches,
  }) as unknown as Cup;

const played = match("M0001", "A", "B", {
  state: "confirmed",
  station_id: 1,
  started_at: T0 - 20 * kMinute,
  ended_at: T0,
});
const running = match("M0002", "C", "D", { state: "running", station_id: 2, started_at: T0 - 5 * kMinute });
const next = match("M0003", "A", "E");
const other = match("M0004", "F", "G");
// Booked on station 5 a quarter hour from now.
const booked = match("M0005", "H", "I", { station_id: 5, scheduled_at: now + 15 * kMinute });
const shop = cup([played, running, next, other, booked]);

describe("what keeps a match from starting, and from when it can", () => {
  const cases: {
    name: string;
    m: CupMatch;
    station: number;
    clash: { rule: string; match: string; player: string; held: boolean; until: number } | null;
    earliest: { at: number; after: string };
  }[] = [
    {
      name: "a player of the last round rests ten minutes after it, on every station",
      m: next,
      station: 1,
      clash: { rule: "player", match: "M0001", player: "بازیکن A", held: false, until: T0 + 10 * kMinute },
      earliest: { at: T0 + 10 * kMinute, after: "" },
    },
    {
      name: "the station of a match still played is its own until that match ends",
      m: other,
      station: 2,
      clash: { rule: "station", match: "M0002", player: "", held: true, until: T0 + 15 * kMinute },
      earliest: { at: T0 + 15 * kMinute, after: "M0002" },
    },
    {
      name: "a player of a match still played waits for its end, on any station",
      m: match("M0006", "C", "F"),
      station: 1,
      clash: { rule: "player", match: "M0002", player: "بازیکن C", held: true, until: T0 + 25 * kMinute },
      earliest: { at: T0 + 25 * kMinute, after: "M0002" },
    },
    {
      name: "a station is free again as its match ends, with no rest for it",
      m: other,
      station: 1,
      clash: null,
      earliest: { at: now, after: "" },
    },
    {
      name: "a station booked within the match's length is free after the booked match",
      m: other,
      station: 5,
      clash: { rule: "station", match: "M0005", player: "", held: false, until: now + 35 * kMinute },
      earliest: { at: now + 35 * kMinute, after: "" },
    },
    {
      name: "the rest's end runs into the booking: the start moves past both",
      m: next,
      station: 5,
      clash: { rule: "player", match: "M0001", player: "بازیکن A", held: false, until: T0 + 10 * kMinute },
      earliest: { at: now + 35 * kMinute, after: "" },
    },
  ];
  for (const c of cases)
    it(c.name, () => {
      const got = clashAt(shop, c.m, c.station, now);
      expect(got && { rule: got.rule, match: got.match, player: got.player, held: got.held, until: got.until }).toEqual(
        c.clash,
      );
      expect(earliestStart(shop, c.m, c.station, now)).toEqual(c.earliest);
    });

  it("a void or skipped match holds nothing", () => {
    const gone = cup([{ ...played, state: "void" }, { ...running, state: "skipped" }, next, other]);
    expect(clashAt(gone, next, 1, now)).toBeNull();
    expect(clashAt(gone, other, 2, now)).toBeNull();
  });

  it("the same customer in two entries is the same player", () => {
    const entries = [entry("A", 7), entry("B"), entry("X", 7), entry("Y")];
    const c = cup([played, match("M0009", "X", "Y")], entries);
    expect(sharedPlayer(c, c.matches[1], played)).toBe("بازیکن X");
    expect(clashAt(c, c.matches[1], 3, now)?.rule).toBe("player");
  });
});

describe("the stations a start offers", () => {
  const stations = [
    { id: 1, kind: "ps5" },
    { id: 2, kind: "ps5", cup_busy: true },
    { id: 3, kind: "xbox" },
    { id: 4, kind: "ps5", session: { id: 9 } },
    { id: 5, kind: "ps5" },
  ];

  it("the free stations of the platform first, then its others, then the rest", () => {
    expect(offeredStations(stations, shop, other, now).map((s) => s.id)).toEqual([1, 2, 4, 5, 3]);
  });

  it("a player's rest makes no station less free than another", () => {
    expect(offeredStations(stations, shop, next, now).map((s) => s.id)).toEqual([1, 2, 4, 5, 3]);
  });

  it("the match's own station when it is free, else the first offered", () => {
    const offered = offeredStations(stations, shop, other, now);
    expect(proposedStation(offered, shop, { ...other, station_id: 0 }, now)?.id).toBe(1);
    expect(proposedStation(offered, shop, { ...other, station_id: 5 }, now)?.id).toBe(1);
    expect(proposedStation(offered, shop, { ...other, station_id: 3 }, now)?.id).toBe(3);
  });

  it("the platform is read by the kind's word, label or name, in any capitals", () => {
    const table: [string, string, boolean][] = [
      ["ps5", "PS5", true],
      ["ps5", "ps5", true],
      ["ps5", "پلی‌استیشن ۵", true],
      ["ps4", "PS5", false],
      ["xbox", "Xbox", true],
      ["billiard", "بیلیارد", true],
      ["ps5", "", true],
    ];
    for (const [kind, platform, want] of table)
      expect(onPlatform({ kind }, platform), kind + " " + platform).toBe(want);
  });
});
