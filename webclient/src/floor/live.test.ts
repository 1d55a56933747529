import { describe, expect, it } from "vitest";

import { cardFace, dueAlerts, estimate, typedTime } from "./live";

const at = 1_000_000_000;
const play = (over: Record<string, unknown> = {}, quote: Record<string, unknown> = {}) => ({
  id: 7,
  status: "active",
  planned_minutes: null as number | null,
  ...over,
  quote: {
    at,
    played_seconds: 600,
    game_exact: 10000,
    rate_per_hour: 60000,
    buffet_amount: 3000,
    service_amount: 2000,
    running: true,
    ...quote,
  },
});

describe("estimate", () => {
  it.each([
    // name, play, now, alert minutes, status, played seconds, cost
    ["running counts up from the quote", play(), at + 60_000, 5, "active", 660, 10000 + 1000 + 5000],
    ["paused holds the quote", play({ status: "paused" }), at + 60_000, 5, "paused", 600, 15000],
    ["a quote that says not running holds", play({}, { running: false }), at + 60_000, 5, "active", 600, 15000],
    ["a clock behind the quote counts nothing", play(), at - 30_000, 5, "active", 600, 15000],
    ["up while paused", play({ status: "paused", planned_minutes: 10 }), at + 60_000, 5, "up", 600, 15000],
    ["near with five minutes left", play({ planned_minutes: 15 }), at, 5, "near", 600, 15000],
    ["not near with alerts off", play({ planned_minutes: 15 }), at, 0, "active", 600, 15000],
    ["near is not shown while paused", play({ status: "paused", planned_minutes: 14 }), at, 5, "paused", 600, 15000],
  ])("%s", (_name, p, now, alert, status, played, cost) => {
    const e = estimate(p, now, alert);
    expect(e.status).toBe(status);
    expect(e.playedSeconds).toBeCloseTo(played, 6);
    expect(e.cost).toBeCloseTo(cost, 6);
  });

  it("gives the countdown's remaining time and progress, capped at whole", () => {
    const e = estimate(play({ planned_minutes: 20 }), at + 60_000, 5);
    expect(e.remaining).toBeCloseTo(1200 - 660, 6);
    expect(e.progress).toBeCloseTo(660 / 1200, 6);
    expect(estimate(play({ planned_minutes: 5 }), at, 5).progress).toBe(1);
    expect(estimate(null, at, 5).status).toBe("free");
  });
});

describe("a card's face", () => {
  const face = (p: ReturnType<typeof play> | null, now: number) => cardFace(estimate(p, now, 5));
  it.each([
    // name, play, first instant, second instant, the card draws again
    ["a free card never changes", null, at, at + 60_000, false],
    [
      "a running play within its second and its unit of money",
      play({}, { rate_per_hour: 3600 }),
      at + 100,
      at + 400,
      false,
    ],
    ["a running play a second later", play(), at + 900, at + 1_100, true],
    ["a paused play holds", play({ status: "paused" }), at, at + 60_000, false],
    ["a countdown moving on with the play", play({ planned_minutes: 60 }), at + 900, at + 1_100, true],
    [
      "a paused play whose countdown ran out holds",
      play({ status: "paused", planned_minutes: 5 }),
      at,
      at + 60_000,
      false,
    ],
    [
      "running into its last minutes turns it near",
      play({ planned_minutes: 15 }, { played_seconds: 599 }),
      at,
      at + 1_500,
      true,
    ],
  ])("%s", (_n, p, first, second, changes) => {
    expect(face(p, first) !== face(p, second)).toBe(changes);
  });
});

describe("countdown alerts", () => {
  const station = (p: ReturnType<typeof play>) => ({ id: 1, name: "PS5 ۱", active: true, session: p });

  it("gives near once, then up once", () => {
    const given = new Set<string>();
    const s = [station(play({ planned_minutes: 14 }))];
    expect(dueAlerts(s, at, 5, given).map((a) => a.kind)).toEqual(["near"]);
    expect(dueAlerts(s, at + 1000, 5, given)).toEqual([]);
    expect(dueAlerts(s, at + 241_000, 5, given).map((a) => a.kind)).toEqual(["up"]);
    expect(dueAlerts(s, at + 300_000, 5, given)).toEqual([]);
  });

  it("marks near as given when the end comes first", () => {
    const given = new Set<string>();
    const s = [station(play({ planned_minutes: 10 }))];
    expect(dueAlerts(s, at, 5, given).map((a) => a.kind)).toEqual(["up"]);
    expect(given.has("7:10:near")).toBe(true);
  });

  it("with alerts at 0 gives only the end alarm", () => {
    const given = new Set<string>();
    expect(dueAlerts([station(play({ planned_minutes: 11 }))], at, 0, given)).toEqual([]);
    expect(dueAlerts([station(play({ planned_minutes: 11 }))], at + 61_000, 0, given).map((a) => a.kind)).toEqual([
      "up",
    ]);
  });

  it("alerts again after the countdown changes", () => {
    const given = new Set<string>();
    dueAlerts([station(play({ planned_minutes: 10 }))], at, 5, given);
    const longer = [station(play({ planned_minutes: 13 }))];
    expect(dueAlerts(longer, at, 5, given).map((a) => a.kind)).toEqual(["near"]);
    expect(dueAlerts(longer, at + 200_000, 5, given).map((a) => a.kind)).toEqual(["up"]);
  });

  it("ignores plays without a countdown and inactive stations", () => {
    const given = new Set<string>();
    expect(
      dueAlerts([station(play()), { ...station(play({ planned_minutes: 1 })), active: false }], at, 5, given),
    ).toEqual([]);
  });
});

describe("a typed start time", () => {
  const now = new Date(2026, 0, 2, 0, 10, 0).getTime();
  it.each([
    ["before now is today", "00:05", new Date(2026, 0, 2, 0, 5).getTime()],
    ["23:50 shortly after midnight is yesterday", "23:50", new Date(2026, 0, 1, 23, 50).getTime()],
    ["within 30 s after now is today", "00:10", new Date(2026, 0, 2, 0, 10).getTime()],
    ["in Persian digits", "۲۳:۵۰", new Date(2026, 0, 1, 23, 50).getTime()],
    ["in Arabic-Indic digits", "٠٠:٠٥", new Date(2026, 0, 2, 0, 5).getTime()],
    ["digits of both kinds, spaces around", " ۰0:0۵ ", new Date(2026, 0, 2, 0, 5).getTime()],
    ["not a time", "25:00", null],
    ["not a time in Persian digits", "۲۵:۰۰", null],
    ["not a time either", "abc", null],
  ])("%s", (_n, text, want) => {
    expect(typedTime(text, now)).toBe(want);
  });
});
