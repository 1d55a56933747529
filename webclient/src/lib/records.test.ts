import { describe, expect, it } from "vitest";

import { kAnswers, mismatches, type Shape } from "./records";

const shape = {
  id: "number",
  name: "string",
  on: "boolean",
  ended_at: { $null: "number" },
  items: { $opt: ["number"] },
  tables: { $map: [{ id: "string" }] },
  doc: "json",
} as const satisfies Shape;

const good = { id: 1, name: "x", on: true, ended_at: null, tables: { "0": [{ id: "a" }] }, doc: { any: [1] } };

describe("a value against its shape", () => {
  it.each([
    ["every key with its kind", good, []],
    ["an optional list present", { ...good, items: [1, 2] }, []],
    ["a nullable value present", { ...good, ended_at: 5 }, []],
    ["a key missing", { ...good, id: undefined }, ["$.id: missing"]],
    ["a number as text", { ...good, id: "1" }, ["$.id: string, not a number"]],
    ["a number that is not finite", { ...good, id: Number.NaN }, ["$.id: number, not a number"]],
    ["null where none is allowed", { ...good, name: null }, ["$.name: null, not a string"]],
    ["a key nobody declared", { ...good, extra: 1 }, ["$.extra: not declared"]],
    ["a wrong element of a list", { ...good, items: [1, "2"] }, ["$.items[1]: string, not a number"]],
    ["a list where an object belongs", { ...good, tables: [] }, ["$.tables: a list, not an object"]],
    ["a wrong key inside a map", { ...good, tables: { "1": [{ id: 3 }] } }, ["$.tables.1[0].id: number, not a string"]],
    ["an absent json value", { ...good, doc: undefined }, ["$.doc: missing"]],
  ])("%s", (_name, value, want) => {
    const present = Object.fromEntries(Object.entries(value).filter(([, v]) => v !== undefined));
    expect(mismatches(present, shape)).toEqual(want);
  });

  it("names the path of a fault deep in an answer", () => {
    const state = {
      stations: [
        {
          id: 1,
          name: "a",
          kind: "ps5",
          tariff_id: 1,
          color: "",
          sort: 0,
          active: true,
          note: "",
          session: null,
          cup_busy: "no",
        },
      ],
      today: { active_count: 0, rate_per_minute: 0, sales: 0, received: 0, open_bills: 0, open_due: 0, sessions: 0 },
      workday: { id: 1, opened_at: 0, opening_cash: 0 },
      alerts: { low_stock: 0 },
      environment: "demo",
      storage: null,
      server_time: 1,
    };
    expect(mismatches(state, kAnswers["GET /api/state"])).toEqual(["$.stations[0].cup_busy: string, not a boolean"]);
  });
});
