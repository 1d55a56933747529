// The stations tab's list order, its moves and the names of a bulk add.
import { digits, toAsciiDigits } from "../lib/format";

export const kMaxBulk = 50;
// The server keeps a station's name to 50 characters.
export const kStationNameMax = 50;

export function sortedStations<S extends { id: number; sort: number }>(stations: S[]): S[] {
  return stations.slice().sort((a, b) => a.sort - b.sort || a.id - b.id);
}

// The whole list's ids with the station at index swapped with its neighbour.
export function reorderedIDs(stations: { id: number }[], index: number, by: -1 | 1): number[] | null {
  const to = index + by;
  if (index < 0 || to < 0 || index >= stations.length || to >= stations.length) return null;
  const ids = stations.map((s) => s.id);
  [ids[index], ids[to]] = [ids[to], ids[index]];
  return ids;
}

// Typed numbers in any of the three scripts of digits.
const typed = (v: unknown) => Math.round(Number(typeof v === "string" ? toAsciiDigits(v).trim() : v));

export const bulkCount = (v: unknown): number => {
  const n = typed(v);
  return Number.isFinite(n) ? Math.min(kMaxBulk, Math.max(1, n)) : 1;
};

export const bulkStart = (v: unknown): number => {
  const n = typed(v);
  return Number.isFinite(n) ? Math.max(0, n) : 0;
};

export function bulkNames(prefix: string, count: number, start: number): string[] {
  const n = bulkCount(count);
  const from = bulkStart(start);
  return Array.from({ length: n }, (_, i) => (prefix.trim() + " " + digits(from + i)).trim());
}
