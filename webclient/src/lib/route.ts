// The shell's pages in sidebar order and the location hash that names one:
// "#/" + page id, optionally "/" and one URI-encoded parameter.

export interface PageInfo {
  id: string;
  label: string;
  adminOnly?: boolean;
}

export const kPages: PageInfo[] = [
  { id: "stations", label: "میزها" },
  { id: "today", label: "داشبورد امروز" },
  { id: "sale", label: "فروش بوفه" },
  { id: "customers", label: "مشتریان" },
  { id: "debts", label: "نسیهها" },
  { id: "bills", label: "فاکتورها" },
  { id: "inventory", label: "انبار بوفه" },
  { id: "expenses", label: "هزینهها" },
  { id: "workday", label: "پایان روز" },
  { id: "reports", label: "گزارشات" },
  { id: "tournaments", label: "جامها" },
  { id: "settings", label: "تنظیمات", adminOnly: true },
];

export function allowedPages(isAdmin: boolean): PageInfo[] {
  return kPages.filter((p) => !p.adminOnly || isAdmin);
}

export interface Route {
  page: string;
  param: string;
}

// An unknown page, or one the user may not open, is the first allowed page.
export function parseRoute(hash: string, isAdmin: boolean): Route {
  const text = hash.startsWith("#/") ? hash.slice(2) : hash.startsWith("#") ? hash.slice(1) : hash;
  const [first = "", second] = text.split("/");
  let param = "";
  if (second !== undefined) {
    try {
      param = decodeURIComponent(second);
    } catch {
      param = second;
    }
  }
  const allowed = allowedPages(isAdmin);
  const page = allowed.some((p) => p.id === first) ? first : allowed[0].id;
  return { page, param: page === first ? param : "" };
}

export function routeHash(page: string, param?: string | number): string {
  return param === undefined || param === "" ? `#/${page}` : `#/${page}/${encodeURIComponent(String(param))}`;
}
