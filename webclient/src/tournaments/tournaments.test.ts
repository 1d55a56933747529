import { afterEach, describe, expect, it } from "vitest";

import type { CupPublic, PublicMatch } from "../lib/records";
import { entriesToSend, importEntries, kImportNoName, kImportTeams, newEntry, splitImport } from "./entries";
import { setFormatSettings } from "../lib/format";
import { hexID, requestID } from "./labels";
import { matchButtons, matchColumns, placeTitle, stateLine, type ButtonContext } from "./matches";
import { csvCell, resultsCSV } from "./results";

const kRequestPattern = /^[A-Za-z0-9_-]{8,80}$/;

describe("request ids", () => {
  const bytes = (fill: number[]) => ({
    getRandomValues<T extends ArrayBufferView | null>(a: T): T {
      const view = a as unknown as Uint8Array;
      for (let i = 0; i < view.length; i++) view[i] = fill[i % fill.length];
      return a;
    },
  });
  it("takes the browser's UUID where there is one", () => {
    const id = requestID({ ...bytes([1]), randomUUID: () => "0f8e1c2a-3b4d-4e5f-8a9b-0c1d2e3f4a5b" });
    expect(id).toBe("0f8e1c2a-3b4d-4e5f-8a9b-0c1d2e3f4a5b");
    expect(id).toMatch(kRequestPattern);
  });
  it("outside a secure context: 20 random bytes as 40 lowercase hex digits", () => {
    const id = requestID(bytes([0, 0xab, 0x0f, 0xff]));
    expect(id).toBe("00ab0fff".repeat(5));
    expect(id).toMatch(kRequestPattern);
  });
  it("the real source gives fresh ids of the server's pattern", () => {
    const a = requestID();
    const b = hexID();
    expect(a).toMatch(kRequestPattern);
    expect(b).toMatch(/^[0-9a-f]{40}$/);
    expect(a).not.toBe(requestID());
  });
});

describe("numbers and instants are written as on every other page", () => {
  afterEach(() => setFormatSettings({}));
  // 18 December 2026, 14:05 in Tehran: 27 Azar 1405.
  const at = Date.UTC(2026, 11, 18, 10, 35);
  it.each([
    [{}, "حذفی، دور ۱,۲۰۰، گروه ۳", "آماده، ۱۴۰۵/۰۹/۲۷ ۱۴:۰۵، دستگاه ۱۲"],
    [{ persian_digits: false }, "حذفی، دور 1,200، گروه 3", "آماده، 1405/09/27 14:05، دستگاه 12"],
  ])("with the settings %j", (general, title, line) => {
    setFormatSettings(general);
    expect(placeTitle({ stage: "knockout", round: 1200, group: 3 })).toBe(title);
    expect(stateLine({ state: "ready", scheduled_at: at, station_id: 12 })).toBe(line);
  });
});

describe("results file", () => {
  const m = (over: Partial<PublicMatch>): PublicMatch => ({
    id: "M0001",
    stage: "knockout",
    round: 1,
    group: 0,
    a: "",
    b: "",
    state: "waiting",
    winner: "",
    result: null,
    station_id: 0,
    scheduled_at: 0,
    two_leg: false,
    from_a: { match: "", outcome: "" },
    from_b: { match: "", outcome: "" },
    ...over,
  });
  const result = (a: number, b: number) => ({
    a,
    b,
    pen_a: 0,
    pen_b: 0,
    leg_a: 0,
    leg_b: 0,
    extra: false,
    kind: "normal",
    winner: "",
    note: "",
  });
  const header = '"مسابقه","مرحله","طرف اول","طرف دوم","گل اول","گل دوم","برنده"';

  it.each([
    ["=SUM(A1)", `"'=SUM(A1)"`],
    ["+98", `"'+98"`],
    ["@x", `"'@x"`],
    ["-1", `"'-1"`],
    ["\tx", `"'\tx"`],
    ["\rx", `"'\rx"`],
    ['a "b"', `"a ""b"""`],
    ['="x"', `"'=""x"""`],
    ["علی", `"علی"`],
    [3, `"3"`],
    ["", `""`],
  ])("cell %j", (value, want) => expect(csvCell(value)).toBe(want));

  it("without matches: the header alone, behind the BOM, no line end after it", () => {
    expect(resultsCSV({ entries: [], matches: [] })).toBe("\uFEFF" + header);
  });

  it("a row per match in document order, CR LF between rows and none after the last", () => {
    const cup: Pick<CupPublic, "entries" | "matches"> = {
      entries: [
        { id: "e1", name: "=آرش", team: "", group: 0 },
        { id: "e2", name: 'بردیا "ب"', team: "", group: 0 },
      ],
      matches: [
        m({ id: "M0001", stage: "knockout", a: "e1", b: "e2", state: "confirmed", winner: "e2", result: result(1, 2) }),
        m({ id: "M0002", stage: "final", a: "e2", b: "", from_b: { match: "M0001", outcome: "loser" } }),
        m({ id: "M0003", stage: "extra_stage", a: "gone", b: "e1" }),
      ],
    };
    const text = resultsCSV(cup);
    expect(text.startsWith("\uFEFF")).toBe(true);
    expect(text.endsWith("\r\n")).toBe(false);
    expect(text.slice(1).split("\r\n")).toEqual([
      header,
      `"M0001","حذفی","'=آرش","بردیا ""ب""","1","2","بردیا ""ب"""`,
      `"M0002","فینال","بردیا ""ب""","","","",""`,
      `"M0003","extra_stage","","'=آرش","","",""`,
    ]);
    expect(text.match(/\n/g)?.length).toBe(3);
  });
});

describe("match columns", () => {
  it("group by stage, group and round in the order each first occurs", () => {
    const ms = [
      { id: "1", stage: "league", group: 1, round: 1 },
      { id: "2", stage: "league", group: 2, round: 1 },
      { id: "3", stage: "league", group: 1, round: 2 },
      { id: "4", stage: "league", group: 1, round: 1 },
      { id: "5", stage: "knockout", group: 0, round: 1 },
      { id: "6", stage: "final", group: 0, round: 2 },
      { id: "7", stage: "knockout", group: 0, round: 1 },
      { id: "8", stage: "third", group: 0, round: 2 },
    ];
    const cols = matchColumns(ms);
    expect(cols.map((c) => [c.stage, c.group, c.round, c.matches.map((x) => x.id)])).toEqual([
      ["league", 1, 1, ["1", "4"]],
      ["league", 2, 1, ["2"]],
      ["league", 1, 2, ["3"]],
      ["knockout", 0, 1, ["5", "7"]],
      ["final", 0, 2, ["6"]],
      ["third", 0, 2, ["8"]],
    ]);
    expect(matchColumns([])).toEqual([]);
  });
  it("titles name the stage, the round and a group above 0", () => {
    expect(placeTitle({ stage: "league", round: 2, group: 3 })).toBe("لیگ، دور ۲، گروه ۳");
    expect(placeTitle({ stage: "upper", round: 1, group: 0 })).toBe("جدول برندگان، دور ۱");
    expect(placeTitle({ stage: "odd", round: 1, group: 0 })).toBe("odd، دور ۱");
  });
});

describe("match buttons", () => {
  const admin: ButtonContext = { admin: true, readOnly: false, started: true, display: false };
  const operator: ButtonContext = { ...admin, admin: false };
  it.each([
    ["waiting", ["dispute"], ["dispute"]],
    ["ready", ["start", "schedule", "dispute"], ["start", "dispute"]],
    ["running", ["result", "pause", "dispute", "reopen"], ["result", "pause", "dispute"]],
    ["paused", ["result", "resume", "dispute", "reopen"], ["result", "resume", "dispute"]],
    ["submitted", ["result", "confirm", "dispute", "reopen"], ["result", "dispute"]],
    ["confirmed", ["reopen"], []],
    ["bye", [], []],
    ["void", [], []],
    ["skipped", [], []],
  ])("%s", (state, forAdmin, forOperator) => {
    expect(matchButtons(state, admin)).toEqual(forAdmin);
    expect(matchButtons(state, operator)).toEqual(forOperator);
  });
  it.each([
    ["read only", { readOnly: true }],
    ["not started", { started: false }],
    ["the display view", { display: true }],
  ])("none in %s", (_, over) => {
    for (const state of ["ready", "running", "paused", "submitted", "confirmed"])
      expect(matchButtons(state, { ...admin, ...over })).toEqual([]);
  });
});

describe("text import", () => {
  it.each([
    ["tab", "علی\t0912\tرئال"],
    ["comma", "علی,0912,رئال"],
    ["Arabic comma", "علی،0912،رئال"],
    ["semicolon", "علی;0912;رئال"],
    ["mixed, with blanks around cells", "  علی ; 0912 ،رئال  "],
  ])("splits cells at a %s", (_, line) => expect(splitImport(line)).toEqual([["علی", "0912", "رئال"]]));

  it("splits lines at LF and CR LF and drops empty ones", () => {
    expect(splitImport("الف\r\n\r\nب\n  \nج\r\n")).toEqual([["الف"], ["ب"], ["ج"]]);
  });

  it("makes single-player entries with the rules' fee", () => {
    const r = importEntries("علی,0912\r\nرضا\tx\tپرسپولیس", 1, 5000);
    expect(r.error).toBeUndefined();
    expect(r.entries!.map((e) => [e.name, e.phone, e.team, e.seed, e.status, e.present, e.fee])).toEqual([
      ["علی", "0912", "", 0, "confirmed", false, 5000],
      ["رضا", "x", "پرسپولیس", 0, "confirmed", false, 5000],
    ]);
    expect(r.entries!.map((e) => e.members.map((p) => [p.name, p.phone]))).toEqual([[["علی", "0912"]], [["رضا", "x"]]]);
    expect(new Set(r.entries!.map((e) => e.id)).size).toBe(2);
  });

  it.each([
    ["a line without a name", "علی\n,0912", 1, kImportNoName],
    ["a team tournament", "علی\nرضا", 2, kImportTeams],
  ])("refuses %s", (_, text, size, error) => expect(importEntries(text, size, 0)).toEqual({ error }));
});

describe("entries as sent", () => {
  it("a single player's member takes the entry's name and phone; a team keeps its members", () => {
    const single = { ...newEntry(1, 0), name: "علی", phone: "0912" };
    expect(entriesToSend([single], 1)[0].members.map((m) => [m.name, m.phone])).toEqual([["علی", "0912"]]);
    const team = newEntry(2, 0);
    team.members[0].name = "الف";
    team.members[1].name = "ب";
    expect(entriesToSend([{ ...team, name: "تیم" }], 2)[0].members.map((m) => m.name)).toEqual(["الف", "ب"]);
    expect(team.members.length).toBe(2);
  });
});
