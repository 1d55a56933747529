// The ids that make a write that moves money or stock, or makes a record,
// apply once however often it is sent. The server keeps each such write's
// answer under its id: the same write sent again under the same id is
// answered from what was kept and changes nothing. So an id lives exactly as
// long as the write's fate is unknown: it is made when the write is first
// sent, sent again with every retry of the same content, and forgotten once
// an answer came (the write is done, or refused and kept nowhere). A write
// of other content is another intent and gets an id of its own.

// The writes whose answer the server keeps under an id (POST only).
const kKeptWrites = [
  /^\/api\/sales$/,
  /^\/api\/sessions$/,
  /^\/api\/sessions\/\d+\/(items|checkout|cancel)$/,
  /^\/api\/bills\/\d+\/(pay|void)$/,
  /^\/api\/customers$/,
  /^\/api\/customers\/\d+\/(wallet|wallet-withdraw|settle)$/,
  /^\/api\/products\/\d+\/(purchase|adjust)$/,
  /^\/api\/expenses$/,
  /^\/api\/workday\/close$/,
];

export function keepsAnswer(method: string, path: string): boolean {
  return method === "POST" && kKeptWrites.some((r) => r.test(path));
}

// How long an unanswered write's id waits for the same write again. A lost
// answer is sent again within moments, or once the server is back; the same
// content much later (the same charge of the same wallet an hour on) is a
// new intent, which the server must not answer from the first one's answer.
export const kRetryWindowMs = 15 * 60 * 1000;

type RandomSource = { randomUUID?: () => string; getRandomValues?: (bytes: Uint8Array) => unknown };

// A new id. randomUUID exists only on a secure origin, and the shop's other
// machines reach the server over plain HTTP by its LAN address; random bytes
// exist on every origin.
export function newRequestID(source: RandomSource | undefined = globalThis.crypto): string {
  if (source?.randomUUID) return source.randomUUID();
  const bytes = new Uint8Array(16);
  if (source?.getRandomValues) source.getRandomValues(bytes);
  else for (let i = 0; i < bytes.length; i++) bytes[i] = Math.floor(Math.random() * 256);
  return Array.from(bytes, (b) => b.toString(16).padStart(2, "0")).join("");
}

// The write's content as the server compares it: its JSON with the keys in
// order, so that two bodies built in another key order are the same write.
export function contentKey(path: string, body: unknown): string {
  return path + " " + JSON.stringify(body, (_, v: unknown) => (isPlainObject(v) ? sortedKeys(v) : v));
}

function isPlainObject(v: unknown): v is Record<string, unknown> {
  return v !== null && typeof v === "object" && !Array.isArray(v);
}

function sortedKeys(v: Record<string, unknown>): Record<string, unknown> {
  const out: Record<string, unknown> = {};
  for (const k of Object.keys(v).sort()) out[k] = v[k];
  return out;
}

export class RequestIDs {
  private kept = new Map<string, { id: string; at: number }>();

  constructor(
    private readonly make: () => string = () => newRequestID(),
    private readonly now: () => number = () => Date.now(),
  ) {}

  // The id to send this content under: the unanswered one of the same
  // content, or a new one.
  take(key: string): string {
    const now = this.now();
    for (const [k, v] of this.kept) if (now - v.at > kRetryWindowMs) this.kept.delete(k);
    const kept = this.kept.get(key);
    if (kept) {
      kept.at = now;
      return kept.id;
    }
    const id = this.make();
    this.kept.set(key, { id, at: now });
    return id;
  }

  // An answer came: the next write of this content is a new one.
  answered(key: string): void {
    this.kept.delete(key);
  }

  // Another workspace is another database: nothing sent to the last one is
  // the same write there.
  clear(): void {
    this.kept.clear();
  }
}
