// What the measuring scripts share: a program started on a fresh data folder
// at a port it reports, its API called from Node, and Debian's Chromium.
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
// seconds, so the wait is bounded by time, not by a count of tries, and so
// is each try: a socket closed before any answer leaves Node's fetch waiting.
// A `child` that ends meanwhile ends the wait at once, with what it printed.
export async function waitForServer(base, ms = 60_000, child = null) {
  for (const deadline = Date.now() + ms; Date.now() < deadline;) {
    if (child && ended(child)) throw new Error(endedText(child, "before its ping"));
    try {
      const signal = AbortSignal.timeout(Math.max(1, deadline - Date.now()));
      if ((await fetch(base + "api/ping", { signal })).ok) return;
    } catch {
      // not yet
    }
    await new Promise((r) => setTimeout(r, 50));
  }
  throw new Error("the server did not start");
}

// The line of the banner that names the address the program bound.
const kBanner = /^ {2}>> Open in your browser: {2}http:\/\/127\.0\.0\.1:(\d+)\/$/m;
// What a start prints when a server of ours already answers on one of the
// twenty ports it would try, before it leaves to that server.
const kHandedOver = "is already running.";
// How much of a program's output is kept to tell why it did not start.
const kKeptOutput = 64 * 1024;

const ended = (child) => child.exitCode !== null || child.signalCode !== null;

// Ends `child` with `signal` and waits until it has.
async function end(child, signal) {
  if (ended(child)) return;
  const done = new Promise((r) => child.once("exit", r));
  child.kill(signal);
  await done;
}

function endedText(child, when) {
  const how = child.signalCode ? `signal ${child.signalCode}` : `exit code ${child.exitCode}`;
  return `${child.spawnfile} ended ${when} (${how}); it printed:\n${child.printed()}`;
}

// Starts the program with `first` as the first of the twenty ports it tries
// and learns from its banner the one it bound: another process may take a
// port between a look for a free one and the program's bind, and the program
// then binds the next. Its output is read for as long as it runs, so that it
// never blocks on a full pipe, and the last of it kept for the error of a
// start that fails; a program that ends before its banner fails the start at
// once. Resolves to the child and its port, or to null for a start that left
// to a server of ours already there.
function spawnProgram(exe, data, first, args, env, ms) {
  const child = spawn(exe, ["-no-browser", "-data", data, "-port", String(first), ...args], {
    env,
    stdio: ["ignore", "pipe", "pipe"],
  });
  let printed = "";
  const keep = (chunk) => {
    printed += chunk;
    if (printed.length > 2 * kKeptOutput) printed = printed.slice(-kKeptOutput);
  };
  child.printed = () => printed.slice(-kKeptOutput);
  child.stdout.setEncoding("utf8");
  child.stderr.setEncoding("utf8");
  child.stderr.on("data", keep);
  return new Promise((resolve, reject) => {
    let out = "";
    const timer = setTimeout(() => {
      finish();
      const e = new Error(`${exe} printed no address within ${ms / 1000} s; it printed:\n${child.printed()}`);
      end(child, "SIGKILL").then(() => reject(e));
    }, ms);
    const onOut = (chunk) => {
      keep(chunk);
      out += chunk;
      const m = kBanner.exec(out);
      if (!m) return;
      finish();
      resolve({ child, port: Number(m[1]) });
    };
    // Not "exit": the output that tells why comes with the pipes' end.
    const onClose = () => {
      finish();
      if (child.exitCode === 0 && printed.includes(kHandedOver)) resolve(null);
      else reject(new Error(endedText(child, "before its banner")));
    };
    const onError = (e) => {
      finish();
      reject(new Error(`${exe} did not start: ${e.message}`));
    };
    function finish() {
      clearTimeout(timer);
      child.stdout.off("data", onOut);
      child.stdout.on("data", keep);
      child.off("close", onClose);
      child.off("error", onError);
    }
    child.stdout.on("data", onOut);
    child.once("close", onClose);
    child.once("error", onError);
  });
}

// How many starts the harness makes before it gives up on finding ports of
// its own: each one beyond the first follows a start that left to a server
// of ours (another run's) within its twenty ports.
const kStarts = 5;

// The program on its own data folder, switched to the workspace of `mode`
// (none for "", which leaves the first start's choice on screen);
// `args` are added to its command line (for example -web with a folder of
// the client). `data` names a folder of the caller's instead, which the stop
// leaves, and `port` the first port to try and `env` variables of its own,
// for a program started again on the same folder; `port` of the answer is
// the one it bound, which `base` names.
export async function startProgram(exe, args = [], mode = "demo", { data: given, port: fixed, env: extra = {} } = {}) {
  const data = given ?? mkdtempSync(join(tmpdir(), "vt-bench-"));
  const env = { ...process.env, TZ: kTZ, DISPLAY: "", WAYLAND_DISPLAY: "", ...extra };
  let started = null;
  let workspace = "";
  const call = async (method, path, body) => {
    const r = await fetch(started.base + path.replace(/^\//, ""), {
      method,
      headers: { "Content-Type": "application/json", ...(workspace ? { "X-Vyra-Environment": workspace } : {}) },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const text = await r.text();
    if (!r.ok) throw new Error(`${method} ${path}: ${r.status} ${text}`);
    return text ? JSON.parse(text) : null;
  };
  try {
    // A server of ours that another run started near the port looked up
    // takes the start over; a fresh look finds ports away from it.
    for (let i = 0; !started; i++) {
      if (i === kStarts) throw new Error(`${exe} left to a server already there on each of ${kStarts} starts`);
      const first = i === 0 && fixed ? fixed : await freePort();
      started = await spawnProgram(exe, data, first, args, env, 60_000);
    }
    started.base = `http://127.0.0.1:${started.port}/`;
    await waitForServer(started.base, 60_000, started.child);
    if (mode) await call("POST", "/api/workspace/switch", { mode });
    workspace = mode;
  } catch (e) {
    if (started) await end(started.child, "SIGKILL");
    if (!given) rmSync(data, { recursive: true, force: true });
    throw e;
  }
  const { child, port, base } = started;
  return {
    base,
    port,
    data,
    call,
    async stop() {
      await end(child, "SIGTERM");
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
