// The built client is embedded as it stands: exactly the page, its two icons,
// one script, one style sheet and the one font. Anything else fails the build.
import { readdirSync, statSync } from "node:fs";
import { join, relative, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const here = fileURLToPath(new URL(".", import.meta.url));
const out = resolve(here, "..", process.env.WEBDIST_OUT ?? "../webdist");

function walk(dir) {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name);
    return statSync(path).isDirectory() ? walk(path) : [relative(out, path).split("\\").join("/")];
  });
}

const wanted = [
  ["index.html", /^index\.html$/],
  ["favicon.svg", /^favicon\.svg$/],
  ["quorvante-logo.svg", /^quorvante-logo\.svg$/],
  ["the script", /^assets\/index-[A-Za-z0-9_-]+\.js$/],
  ["the style sheet", /^assets\/index-[A-Za-z0-9_-]+\.css$/],
  ["the font", /^assets\/Vazirmatn_wght_-[A-Za-z0-9_-]+\.woff2$/],
];

const files = walk(out).sort();
const problems = [];
for (const [what, pattern] of wanted) {
  const found = files.filter((f) => pattern.test(f));
  if (found.length !== 1) problems.push(`${what}: ${found.length} files`);
}
for (const f of files) if (!wanted.some(([, p]) => p.test(f))) problems.push(`unexpected file ${f}`);
if (problems.length) {
  console.error(`webdist check failed in ${out}:\n  ${problems.join("\n  ")}`);
  process.exit(1);
}
console.log(`webdist check: ${files.length} files in ${out}`);
