// The entries editor's arithmetic: a new entry, the text import for single
// players, and the list as it is sent.
import type { CupEntry, CupPerson } from "../lib/records";
import { hexID } from "./labels";

export const kImportNoName = "هر سطر باید نام داشته باشد";
export const kImportTeams = "ورود متن برای جام تک‌نفره است؛ تیم دونفره را از فرم اضافه کنید";

export function newMember(name = "", phone = ""): CupPerson {
  return { id: hexID(), name, phone, customer_id: 0 };
}

export function newEntry(teamSize: number, fee: number, name = "", phone = "", team = ""): CupEntry {
  const members = Array.from({ length: Math.max(1, teamSize) }, () => newMember());
  if (teamSize === 1) Object.assign(members[0], { name, phone });
  return {
    id: hexID(),
    name,
    phone,
    members,
    team,
    seed: 0,
    group: 0,
    status: "confirmed",
    present: false,
    fee,
    penalty: 0,
    note: "",
  };
}

// Lines split at LF or CR LF, blank ones dropped; cells at tabs, commas,
// Arabic commas and semicolons, each trimmed: name, phone, team.
export function splitImport(text: string): string[][] {
  return text
    .split(/\r?\n/)
    .filter((line) => line.trim() !== "")
    .map((line) => line.split(/[\t,،;]/).map((cell) => cell.trim()));
}

export type ImportResult = { entries: CupEntry[]; error?: undefined } | { error: string; entries?: undefined };

// Capacity is not checked here: the server refuses a list that is too long.
export function importEntries(text: string, teamSize: number, fee: number): ImportResult {
  const rows = splitImport(text);
  if (rows.some((cells) => cells[0] === "")) return { error: kImportNoName };
  if (teamSize !== 1) return { error: kImportTeams };
  return { entries: rows.map(([name, phone = "", team = ""]) => newEntry(1, fee, name, phone, team)) };
}

// A single player's member is the entry itself.
export function entriesToSend(entries: readonly CupEntry[], teamSize: number): CupEntry[] {
  return entries.map((e) => {
    if (teamSize !== 1) return e;
    const [first, ...rest] = e.members.length ? e.members : [newMember()];
    return { ...e, members: [{ ...first, name: e.name, phone: e.phone }, ...rest] };
  });
}
