// Whose page the address shows, and each user's last page, kept for the
// browser tab: after a change of user the address still names the page the
// one before left open, which is none of the new user's business.
export const kLastPageKey = "qrv-last-page";

// The board: where a user lands who has no page of their own yet.
export const kLandingHash = "#/stations";

interface Record {
  // The user whose page the address shows.
  owner: number | null;
  // Each user's last page, by user id.
  pages: { [user: string]: string };
}

export interface PageStore {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
}

// The tab's session storage; a browser that refuses it keeps nothing, and
// every login then keeps the address as it is.
function tabStore(): PageStore | null {
  try {
    return typeof sessionStorage === "undefined" ? null : sessionStorage;
  } catch {
    return null;
  }
}

function read(store: PageStore | null): Record {
  try {
    const v = JSON.parse(store?.getItem(kLastPageKey) ?? "null");
    if (v && typeof v === "object" && v.pages && typeof v.pages === "object")
      return { owner: typeof v.owner === "number" ? v.owner : null, pages: v.pages };
  } catch {
    // unreadable: nothing kept
  }
  return { owner: null, pages: {} };
}

// The user `user` (null when logins are off) now shows `hash`.
export function notePage(user: number | null, hash: string, store: PageStore | null = tabStore()): void {
  if (user === null || !store) return;
  const rec = read(store);
  rec.owner = user;
  rec.pages[String(user)] = hash;
  try {
    store.setItem(kLastPageKey, JSON.stringify(rec));
  } catch {
    // a full storage keeps the last record
  }
}

// Where `user`, just logged in, lands: null to keep the address (the same
// user back after a lock, or an address nobody's page was drawn at, such as
// a link opened in a new tab), else their own last page or the board.
export function landingFor(user: number, store: PageStore | null = tabStore()): string | null {
  const rec = read(store);
  if (rec.owner === null || rec.owner === user) return null;
  const own = rec.pages[String(user)];
  return typeof own === "string" && own.startsWith("#/") ? own : kLandingHash;
}
