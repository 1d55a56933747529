// What the pages of records share: the typed text taken a moment after the
// last keystroke, the page parameter read and dropped, and a row opened by
// its key.
import { useEffect, useState } from "preact/hooks";

import { routeHash, type PageID } from "../lib/route";

export function useDebounced<T>(value: T, ms: number): T {
  const [settled, setSettled] = useState(value);
  useEffect(() => {
    const t = setTimeout(() => setSettled(value), ms);
    return () => clearTimeout(t);
  }, [value, ms]);
  return settled;
}

// A record's id from the page parameter; null for none or a malformed one.
export function idOf(param: string): number | null {
  const n = Number(param);
  return /^\d+$/.test(param) && n > 0 ? n : null;
}

// The address names the open record, and stops naming it once it closes. The
// hash is replaced, not navigated to: the shell would draw the page afresh
// for a new parameter and lose its search, sort and range.
export function setParam(page: PageID, id?: number): void {
  history.replaceState(history.state, "", routeHash(page, id));
}

export function dropParam(page: PageID): void {
  setParam(page);
}

// Enter (or Space) on a focused row opens its record. The key stops here:
// the dialog it opens puts the focus on a button, which the same key press
// would otherwise reach and press, closing the dialog at once.
export function openByKey(e: KeyboardEvent, open: () => void): void {
  if (e.key !== "Enter" && e.key !== " ") return;
  e.preventDefault();
  open();
}
