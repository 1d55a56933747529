// The results file made in the browser from the display projection: one row
// per match, every cell quoted, a leading apostrophe before anything a
// spreadsheet would read as a formula.
import type { CupPublic } from "../lib/records";
import { kStages } from "./labels";

const kHeader = ["مسابقه", "مرحله", "طرف اول", "طرف دوم", "گل اول", "گل دوم", "برنده"];

export function csvCell(value: unknown): string {
  let text = value === null || value === undefined ? "" : String(value);
  if (/^[=+@\-\t\r]/.test(text)) text = "'" + text;
  return '"' + text.replace(/"/g, '""') + '"';
}

export function resultsRows(cup: Pick<CupPublic, "entries" | "matches">): string[][] {
  const names = new Map(cup.entries.map((e) => [e.id, e.name]));
  const name = (id: string) => (id ? (names.get(id) ?? "") : "");
  const rows = [kHeader];
  for (const m of cup.matches) {
    const r = m.result;
    rows.push([
      m.id,
      kStages[m.stage] ?? m.stage,
      name(m.a),
      name(m.b),
      r ? String(r.a) : "",
      r ? String(r.b) : "",
      name(m.winner),
    ]);
  }
  return rows;
}

// CR LF between rows and none after the last, behind the byte-order mark.
export function resultsCSV(cup: Pick<CupPublic, "entries" | "matches">): string {
  return (
    "\uFEFF" +
    resultsRows(cup)
      .map((row) => row.map(csvCell).join(","))
      .join("\r\n")
  );
}

export function resultsFileName(id: number): string {
  return `cup-${id}-results.csv`;
}

export function downloadResults(cup: CupPublic): void {
  const blob = new Blob([resultsCSV(cup)], { type: "text/csv;charset=utf-8" });
  const url = URL.createObjectURL(blob);
  const a = document.createElement("a");
  a.href = url;
  a.download = resultsFileName(cup.id);
  document.body.appendChild(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 1000);
}
