// What the measuring scripts share: a program started on a fresh data folder
// at a free port, its API called from Node, and Debian's Chromium.
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";

import { chromium } from "playwright-core";

export const kTZ = "Asia/Tehran";

// The calendar fields of an instant in the program's zone, as numbers (hour
// 0-23). Read from formatToParts: the formatted text of a locale ("en-CA"'s
// dashes, "en-US"'s hour 24) differs between ICU versions, and Debian 12's
// Node 18 carries an older one than newer Nodes.
const kZoned = new Intl.DateTimeFormat("en-US", {
  timeZone: kTZ,
  year: "numeric",
  month: "numeric",
  day: "numeric",
  hour: "numeric",
  minute: "numeric",
  hourCycle: "h23",
});
export function zonedParts(ms) {
  const parts = Object.fromEntries(kZoned.formatToParts(new Date(ms)).map((x) => [x.type, x.value]));
  return { year: +parts.year, month: +parts.month, day: +parts.day, hour: +parts.hour % 24, minute: +parts.minute };
}

export function freePort() {
  return new Promise((resolve, reject) => {
    const s = createServer();
    s.once("error", reject);
    s.listen(0, "127.0.0.1", () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
}

// Waits until the program at `base` answers its ping, for a minute at most:
// a start on a loaded machine (a build or another run beside it) may take
// seconds, so the wait is bounded by time, not by a count of tries.
export async function waitForServer(base, ms = 60_000) {
  for (const deadline = Date.now() + ms; Date.now() < deadline;) {
    try {
      if ((await fetch(base + "api/ping")).ok) return;
    } catch {
      // not yet
    }
    await new Promise((r) => setTimeout(r, 50));
  }
  throw new Error("the server did not start");
}

// The program on its own data folder, switched to the workspace of `mode`
// (none for "", which leaves the first start's choice on screen);
// `args` are added to its command line (for example -web with a folder of
// the client). `data` names a folder of the caller's instead, which the stop
// leaves, and `port` and `env` a port and variables of its own, for a
// program started again on the same folder.
export async function startProgram(exe, args = [], mode = "demo", { data: given, port: fixed, env: extra = {} } = {}) {
  const data = given ?? mkdtempSync(join(tmpdir(), "vt-bench-"));
  const port = fixed ?? (await freePort());
  const base = `http://127.0.0.1:${port}/`;
  const child = spawn(exe, ["-no-browser", "-data", data, "-port", String(port), ...args], {
    env: { ...process.env, TZ: kTZ, DISPLAY: "", WAYLAND_DISPLAY: "", ...extra },
    stdio: "ignore",
  });
  await waitForServer(base);
  let env = "";
  const call = async (method, path, body) => {
    const r = await fetch(base + path.replace(/^\//, ""), {
      method,
      headers: { "Content-Type": "application/json", ...(env ? { "X-Vyra-Environment": env } : {}) },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const text = await r.text();
    if (!r.ok) throw new Error(`${method} ${path}: ${r.status} ${text}`);
    return text ? JSON.parse(text) : null;
  };
  if (mode) await call("POST", "/api/workspace/switch", { mode });
  env = mode;
  return {
    base,
    call,
    async stop() {
      if (child.exitCode === null) {
        const done = new Promise((r) => child.once("exit", r));
        child.kill("SIGTERM");
        await done;
      }
      if (!given) rmSync(data, { recursive: true, force: true });
    },
  };
}

export function launchBrowser() {
  return chromium.launch({
    executablePath: process.env.VT_CHROMIUM ?? "/usr/bin/chromium",
    args: ["--disable-quic", "--disable-sync", "--no-sandbox"],
  });
}

export const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
