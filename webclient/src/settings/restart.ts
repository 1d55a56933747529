// After an update is installed: the program comes back as the new version.
// Pings every 2 s, each given 2 s, for at most 120 s; a failed ping is
// only a program not up yet.

export interface Waiter {
  // The new version's answer to a ping, or anything else.
  ping(timeoutMs: number): Promise<string | null>;
  sleep(ms: number): Promise<void>;
  now(): number;
  // False once the tab is left: the loop ends without a word.
  alive(): boolean;
}

export const kPingEveryMs = 2000;
export const kWaitMs = 120000;

export type WaitOutcome = "back" | "timeout" | "left";

export async function waitForVersion(version: string, w: Waiter): Promise<WaitOutcome> {
  const until = w.now() + kWaitMs;
  while (w.alive()) {
    await w.sleep(kPingEveryMs);
    if (!w.alive()) return "left";
    let answered: string | null = null;
    try {
      answered = await w.ping(kPingEveryMs);
    } catch {
      answered = null;
    }
    if (!w.alive()) return "left";
    if (answered === version) return "back";
    if (w.now() >= until) return "timeout";
  }
  return "left";
}

// The browser's ping: no cache, cut off after its time-out.
export async function pingVersion(timeoutMs: number): Promise<string | null> {
  const ctl = new AbortController();
  const t = setTimeout(() => ctl.abort(), timeoutMs);
  try {
    const r = await fetch("/api/ping", { cache: "no-store", signal: ctl.signal });
    const body = (await r.json()) as { version?: unknown };
    return typeof body?.version === "string" ? body.version : null;
  } finally {
    clearTimeout(t);
  }
}
