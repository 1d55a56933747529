// Keeping what an answer did not change: a poll brings every record anew,
// and a component that compares its slice by identity would draw again for
// nothing. The new answer is laid over the old one, and every part equal to
// its old self is the old object.

function isPlain(v: unknown): v is Record<string, unknown> {
  return v !== null && typeof v === "object" && !Array.isArray(v);
}

// `next`, with each part that equals the same part of `old` replaced by it;
// `old` itself when nothing differs.
export function keepSame<T>(old: unknown, next: T): T {
  if (Object.is(old, next)) return next;
  if (Array.isArray(old) && Array.isArray(next)) {
    let same = old.length === next.length;
    const out = next.map((v, i) => {
      const kept = i < old.length ? keepSame(old[i], v) : v;
      if (kept !== old[i]) same = false;
      return kept;
    });
    return (same ? old : out) as T;
  }
  if (isPlain(old) && isPlain(next)) {
    const keys = Object.keys(next);
    let same = keys.length === Object.keys(old).length;
    const out: Record<string, unknown> = {};
    for (const k of keys) {
      const kept = k in old ? keepSame(old[k], next[k]) : next[k];
      if (kept !== old[k] || !(k in old)) same = false;
      out[k] = kept;
    }
    return (same ? old : out) as T;
  }
  return next;
}

// Equal by identity, or lists and plain objects whose items are: what a
// component's slice of the store is compared by.
export function shallowEqual(a: unknown, b: unknown): boolean {
  if (Object.is(a, b)) return true;
  if (Array.isArray(a) && Array.isArray(b)) return a.length === b.length && a.every((v, i) => Object.is(v, b[i]));
  if (isPlain(a) && isPlain(b)) {
    const keys = Object.keys(a);
    return keys.length === Object.keys(b).length && keys.every((k) => k in b && Object.is(a[k], b[k]));
  }
  return false;
}
