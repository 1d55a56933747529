// Reading back what Chromium printed to PDF, with poppler's tools
// (poppler-utils): the pages with their words, and the ink in a page's margins.
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, readdirSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

export const pt = (mm) => (mm * 72) / 25.4;

// Every page of a PDF with its words, in points from the top left.
export function pdfPages(file) {
  const xml = execFileSync("pdftotext", ["-bbox", file, "-"], { encoding: "utf8" });
  const attr = (s, k) => Number(new RegExp(`${k}="([-0-9.]+)"`).exec(s)[1]);
  const pages = [];
  for (const [, head, body] of xml.matchAll(/<page ([^>]*)>([\s\S]*?)<\/page>/g)) {
    const words = [...body.matchAll(/<word ([^>]*)>([^<]*)<\/word>/g)].map((w) => ({
      x0: attr(w[1], "xMin"),
      y0: attr(w[1], "yMin"),
      x1: attr(w[1], "xMax"),
      y1: attr(w[1], "yMax"),
      text: w[2],
    }));
    pages.push({ width: attr(head, "width"), height: attr(head, "height"), words });
  }
  return pages;
}

// The darkest grey (0 black, 255 white) in the strips of a page that lie
// within `margins` millimetres of its edges ({ left, right, top, bottom }).
export function marginInk(file, page, margins) {
  const dpi = 48;
  const dir = mkdtempSync(join(tmpdir(), "vt-pdf-"));
  try {
    execFileSync("pdftoppm", [
      "-gray",
      "-r",
      String(dpi),
      "-f",
      String(page),
      "-l",
      String(page),
      file,
      join(dir, "p"),
    ]);
    const pgm = readFileSync(join(dir, readdirSync(dir)[0]));
    const [, w, h] = /^P5\s+(\d+)\s+(\d+)\s+255\s/.exec(pgm.toString("latin1", 0, 40)).map(Number);
    const start = pgm.length - w * h;
    // Whole pixels only, one short of the strip, so the edge of the
    // printed area itself does not count.
    const px = (mm) => Math.max(0, Math.floor(((mm ?? 0) * dpi) / 25.4) - 1);
    const [left, right, top, bottom] = [px(margins.left), px(margins.right), px(margins.top), px(margins.bottom)];
    let darkest = 255;
    for (let y = 0; y < h; y++)
      for (let x = 0; x < w; x++)
        if (x < left || x >= w - right || y < top || y >= h - bottom)
          darkest = Math.min(darkest, pgm[start + y * w + x]);
    return darkest;
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

// A page's words in lines: words whose heights overlap by more than half
// stand on one line (a table's cells side by side are one line of the
// paper), each line's words from right to left as a right-to-left reader
// meets them.
export function pdfLines(words) {
  const lines = [];
  for (const w of [...words].sort((a, b) => a.y0 - b.y0)) {
    const line = lines.find((l) => Math.min(l.y1, w.y1) - Math.max(l.y0, w.y0) > (w.y1 - w.y0) / 2);
    if (line) {
      line.words.push(w);
      line.y0 = Math.min(line.y0, w.y0);
      line.y1 = Math.max(line.y1, w.y1);
    } else lines.push({ y0: w.y0, y1: w.y1, words: [w] });
  }
  for (const l of lines) l.words.sort((a, b) => b.x1 - a.x1);
  return lines;
}
