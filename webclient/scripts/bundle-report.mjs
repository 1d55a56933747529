// What the client's one script holds: the bundler's own account of each
// module's part of the output (after tree shaking), each part minified alone
// to weigh it in UTF-8 bytes as served, summed by package and by source
// folder, largest first. Builds into a scratch folder; webdist is left as it is.
//   node webclient/scripts/bundle-report.mjs [how many modules to list]
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, relative, resolve } from "node:path";
import { fileURLToPath } from "node:url";

import { build, transformWithEsbuild } from "vite";

const here = fileURLToPath(new URL(".", import.meta.url));
const root = resolve(here, "..");
const top = Number(process.argv[2] ?? 25);
const out = mkdtempSync(join(tmpdir(), "vt-bundle-"));

const parts = [];
let script = 0;
try {
  await build({
    root,
    configFile: join(root, "vite.config.ts"),
    logLevel: "warn",
    build: { outDir: out, emptyOutDir: true },
    plugins: [
      {
        name: "bundle-report",
        generateBundle(_, bundle) {
          for (const chunk of Object.values(bundle)) {
            if (chunk.type !== "chunk") continue;
            script += Buffer.byteLength(chunk.code);
            for (const [id, m] of Object.entries(chunk.modules)) if (m.code) parts.push({ id, code: m.code });
          }
        },
      },
    ],
  });
} finally {
  rmSync(out, { recursive: true, force: true });
}

const modules = [];
for (const { id, code } of parts) {
  const min = await transformWithEsbuild(code, "part.js", { minify: true, charset: "utf8", format: "esm" });
  modules.push({ id, bytes: Buffer.byteLength(min.code) });
}

// A package's name, or the source folder of one of the client's own files.
const groupOf = (id) => {
  const nm = id.lastIndexOf("node_modules/");
  if (nm >= 0) {
    const names = id.slice(nm + "node_modules/".length).split("/");
    return names[0].startsWith("@") ? `${names[0]}/${names[1]}` : names[0];
  }
  const rel = relative(join(root, "src"), id).split("\\").join("/");
  return rel.includes("/") ? `src/${rel.slice(0, rel.indexOf("/"))}` : "src";
};
const kb = (n) => `${(n / 1024).toFixed(1)} KB`;
const total = modules.reduce((s, m) => s + m.bytes, 0);
const groups = new Map();
for (const m of modules) groups.set(groupOf(m.id), (groups.get(groupOf(m.id)) ?? 0) + m.bytes);

console.log(`script: ${kb(script)}; its ${modules.length} modules minified one by one: ${kb(total)}`);
console.log("by package or folder:");
for (const [g, b] of [...groups].sort((a, b) => b[1] - a[1])) console.log(`  ${kb(b).padStart(9)}  ${g}`);
console.log(`largest ${top} modules:`);
for (const m of modules.sort((a, b) => b.bytes - a.bytes).slice(0, top))
  console.log(`  ${kb(m.bytes).padStart(9)}  ${relative(root, m.id).split("\\").join("/")}`);
