// The location hash that names a page: "#/" + page id, optionally "/" and
// one URI-encoded parameter, and what the shell gives every page. The pages
// themselves are in the shell's table (app/pages.ts).
import type { ConfirmOptions } from "./store";

export type PageID =
  | "stations"
  | "today"
  | "sale"
  | "customers"
  | "debts"
  | "bills"
  | "inventory"
  | "expenses"
  | "workday"
  | "reports"
  | "tournaments"
  | "settings";

// What the shell gives every page. A page is drawn afresh when its id or its
// parameter changes.
export interface PageProps {
  // The route's parameter, "" for none.
  param: string;
  navigate(page: PageID, param?: string | number): void;
  // While set, leaving the page (or its route) asks this first; null when
  // there is nothing to lose.
  guardLeave?(ask: ConfirmOptions | null): void;
}

export interface Route {
  page: PageID;
  param: string;
}

export function routeHash(page: PageID, param?: string | number): string {
  return param === undefined || param === "" ? `#/${page}` : `#/${page}/${encodeURIComponent(String(param))}`;
}
