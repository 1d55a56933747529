// The client's folders in their one order, and the check that every import
// points down it: a module may import its own folder and the folders of the
// layers below, never a folder beside its own or above it; a page is
// imported by the page table alone (what two pages share is a module of its
// own); and no two modules may need each other when the script runs (an
// import of types alone is gone by then). A new folder has no place until it
// is given one here.
import { readFileSync, readdirSync, statSync } from "node:fs";
import { dirname, join, relative } from "node:path";
import { fileURLToPath } from "node:url";

import ts from "typescript";
import { describe, expect, it } from "vitest";

// Lowest first. lib: the API, its records, the store and the pure rules, no
// component. ui: the components, hooks and pieces that pages share. floor:
// the board, the sale and the checkout, which the books open to pay a bill
// and whose play clock the day's page reads. Then the other pages' folders,
// none of which imports another; app: the shell, its page table, the login
// and the screens before it; ".": the entry.
export const kLayers: string[][] = [
  ["lib"],
  ["ui"],
  ["floor"],
  ["books", "backoffice", "settings", "setup", "tournaments"],
  ["app"],
  ["."],
];

// The shell's table of pages: the one module that imports a page.
const kPageTable = "app/pages.ts";

const layerOf = new Map(kLayers.flatMap((folders, i) => folders.map((f) => [f, i] as const)));

const folderOf = (path: string) => (path.includes("/") ? path.slice(0, path.indexOf("/")) : ".");

interface Import {
  spec: string;
  // Only types come through it, so the script does not load it.
  typeOnly: boolean;
}

// A module's relative imports and re-exports.
function importsOf(path: string, text: string): Import[] {
  const kind = path.endsWith(".tsx") ? ts.ScriptKind.TSX : ts.ScriptKind.TS;
  const source = ts.createSourceFile(path, text, ts.ScriptTarget.Latest, false, kind);
  const out: Import[] = [];
  for (const s of source.statements) {
    if (!ts.isImportDeclaration(s) && !ts.isExportDeclaration(s)) continue;
    if (!s.moduleSpecifier || !ts.isStringLiteral(s.moduleSpecifier) || !s.moduleSpecifier.text.startsWith("."))
      continue;
    let typeOnly = false;
    if (ts.isExportDeclaration(s)) typeOnly = s.isTypeOnly;
    else if (s.importClause) {
      const c = s.importClause;
      const named = c.namedBindings && ts.isNamedImports(c.namedBindings) ? c.namedBindings.elements : null;
      typeOnly = c.isTypeOnly || (!c.name && !!named && named.length > 0 && named.every((e) => e.isTypeOnly));
    }
    out.push({ spec: s.moduleSpecifier.text, typeOnly });
  }
  return out;
}

// The module an import names, among the known ones; a style sheet is taken
// as named.
function target(from: string, spec: string, known: Set<string>): string {
  const base = join(dirname(from), spec).split("\\").join("/");
  return [base, base + ".ts", base + ".tsx", base + "/index.ts", base + "/index.tsx"].find((c) => known.has(c)) ?? base;
}

// What is wrong with the imports of the modules (path under src/, "/"
// separated, to text), one line each.
export function importProblems(modules: Map<string, string>): string[] {
  const known = new Set(modules.keys());
  const problems: string[] = [];
  const runtime = new Map<string, string[]>();
  const table = modules.get(kPageTable);
  const pages = new Set(
    table === undefined
      ? []
      : importsOf(kPageTable, table)
          .map((i) => target(kPageTable, i.spec, known))
          .filter((to) => folderOf(to) !== "lib"),
  );
  for (const [path, text] of modules) {
    const from = folderOf(path);
    const own = layerOf.get(from);
    if (own === undefined) {
      problems.push(`${path}: the folder ${from} has no layer`);
      continue;
    }
    const needs: string[] = [];
    for (const { spec, typeOnly } of importsOf(path, text)) {
      const to = target(path, spec, known);
      const into = folderOf(to);
      const layer = to.startsWith("..") ? undefined : layerOf.get(into);
      if (layer === undefined) problems.push(`${path} imports ${spec}, outside the layers`);
      else if (into !== from && layer === own) problems.push(`${path} imports ${to}, beside its own folder`);
      else if (layer > own) problems.push(`${path} imports ${to}, above its own folder`);
      else if (pages.has(to) && path !== kPageTable && !/\.test\.tsx?$/.test(path))
        problems.push(`${path} imports the page ${to}`);
      if (!typeOnly && known.has(to)) needs.push(to);
    }
    runtime.set(path, needs);
  }
  for (const cycle of cyclesOf(runtime))
    problems.push(`a cycle when the script runs: ${[...cycle, cycle[0]].join(" -> ")}`);
  return problems;
}

// Each group of modules that need each other (Tarjan's strongly connected
// components), as one way around it from its first module by name.
function cyclesOf(graph: Map<string, string[]>): string[][] {
  let next = 0;
  const index = new Map<string, number>();
  const low = new Map<string, number>();
  const stack: string[] = [];
  const found: string[][] = [];
  const visit = (v: string) => {
    index.set(v, next);
    low.set(v, next++);
    stack.push(v);
    for (const w of graph.get(v) ?? []) {
      if (!index.has(w)) {
        visit(w);
        low.set(v, Math.min(low.get(v)!, low.get(w)!));
      } else if (stack.includes(w)) low.set(v, Math.min(low.get(v)!, index.get(w)!));
    }
    if (low.get(v) !== index.get(v)) return;
    const group = new Set(stack.splice(stack.indexOf(v)));
    if (group.size > 1 || graph.get(v)?.includes(v)) found.push(wayAround(graph, group));
  };
  for (const v of [...graph.keys()].sort()) if (!index.has(v)) visit(v);
  return found;
}

// The shortest way from the group's first module back to itself.
function wayAround(graph: Map<string, string[]>, group: Set<string>): string[] {
  const start = [...group].sort()[0];
  const cameFrom = new Map<string, string | null>([[start, null]]);
  const queue = [start];
  for (let v = queue.shift(); v !== undefined; v = queue.shift()) {
    for (const w of graph.get(v) ?? []) {
      if (w === start) {
        const way: string[] = [];
        for (let u: string | null = v; u !== null; u = cameFrom.get(u)!) way.unshift(u);
        return way;
      }
      if (group.has(w) && !cameFrom.has(w)) {
        cameFrom.set(w, v);
        queue.push(w);
      }
    }
  }
  return [start];
}

function readSources(src: string): Map<string, string> {
  const modules = new Map<string, string>();
  const walk = (dir: string) => {
    for (const name of readdirSync(dir).sort()) {
      const path = join(dir, name);
      if (statSync(path).isDirectory()) walk(path);
      else if (/\.tsx?$/.test(name)) modules.set(relative(src, path).split("\\").join("/"), readFileSync(path, "utf8"));
    }
  };
  walk(src);
  return modules;
}

describe("the imports point down the layers", () => {
  // Parsing every module takes a moment on a busy machine.
  it("in the client's sources, tests included", { timeout: 60_000 }, () => {
    expect(importProblems(readSources(dirname(fileURLToPath(import.meta.url))))).toEqual([]);
  });

  const tree = (files: Record<string, string>) => new Map(Object.entries(files));
  it.each([
    ["down a layer", { "ui/a.tsx": 'import { b } from "../lib/b";', "lib/b.ts": "" }, []],
    [
      "within a folder, types both ways",
      { "lib/a.ts": 'import type { B } from "./b";', "lib/b.ts": 'import { a } from "./a";' },
      [],
    ],
    [
      "a type named inline only",
      { "lib/a.ts": 'import { type B } from "./b";', "lib/b.ts": 'import { a } from "./a";' },
      [],
    ],
    ["a style sheet of its own folder", { "floor/a.tsx": 'import "./floor.css";' }, []],
    [
      "up a layer",
      { "lib/a.ts": 'import { b } from "../ui/b";', "ui/b.tsx": "" },
      ["lib/a.ts imports ui/b.tsx, above its own folder"],
    ],
    [
      "a type up a layer",
      { "lib/a.ts": 'import type { B } from "../app/b";', "app/b.ts": "" },
      ["lib/a.ts imports app/b.ts, above its own folder"],
    ],
    [
      "a re-export up a layer",
      { "lib/a.ts": 'export { b } from "../ui/b";', "ui/b.tsx": "" },
      ["lib/a.ts imports ui/b.tsx, above its own folder"],
    ],
    [
      "a page folder beside",
      { "books/a.tsx": 'import { b } from "../tournaments/b";', "tournaments/b.tsx": "" },
      ["books/a.tsx imports tournaments/b.tsx, beside its own folder"],
    ],
    ["down to the floor", { "books/a.tsx": 'import { b } from "../floor/b";', "floor/b.tsx": "" }, []],
    [
      "a page from another page",
      {
        "app/pages.ts":
          'import type { P } from "../lib/route";\nimport { A } from "../books/a";\nimport { B } from "../books/b";',
        "lib/route.ts": "",
        "books/a.tsx": 'import { b } from "./b";',
        "books/b.tsx": "",
        "books/b.test.ts": 'import { B } from "./b";',
      },
      ["books/a.tsx imports the page books/b.tsx"],
    ],
    ["a folder with no layer", { "extra/a.ts": "" }, ["extra/a.ts: the folder extra has no layer"]],
    [
      "outside the sources",
      { "lib/a.ts": 'import x from "../../x";' },
      ["lib/a.ts imports ../../x, outside the layers"],
    ],
    [
      "a cycle within a folder",
      {
        "lib/a.ts": 'import { b } from "./b";',
        "lib/b.ts": 'import { c } from "./c";',
        "lib/c.ts": 'import { a } from "./a";\nimport { b } from "./b";',
      },
      ["a cycle when the script runs: lib/a.ts -> lib/b.ts -> lib/c.ts -> lib/a.ts"],
    ],
    [
      "a module that needs itself",
      { "lib/a.ts": 'import { a } from "./a";' },
      ["a cycle when the script runs: lib/a.ts -> lib/a.ts"],
    ],
  ])("%s", (_name, files, want) => {
    expect(importProblems(tree(files))).toEqual(want);
  });
});
