// The shell's pages in sidebar order, each with its icon and the component
// the shell draws for it, and the route a location hash names (lib/route.ts
// writes one). A page's folder keeps its own style sheet, imported by the
// page: it comes after the shared styles.css, which main.tsx imports first,
// and the sheets follow each other in the order of the imports here.
import type { ComponentType } from "preact";
import {
  BarChart3,
  Boxes,
  Calculator,
  Coins,
  Gamepad2,
  LayoutDashboard,
  Receipt,
  Settings,
  ShoppingCart,
  Trophy,
  Users,
  Wallet,
  type LucideIcon,
} from "lucide-preact";

import type { PageID, PageProps, Route } from "../lib/route";
import { BillsPage } from "../books/bills";
import { CustomersPage } from "../books/customers";
import { DebtsPage } from "../books/debts";
import { TournamentsPage } from "../tournaments/list";
import { BoardPage } from "../floor/board";
import { SalePage } from "../floor/sale";
import { ExpensesPage } from "../backoffice/expenses";
import { InventoryPage } from "../backoffice/inventory/page";
import { ReportsPage } from "../backoffice/reports";
import { TodayPage } from "../backoffice/today";
import { WorkdayPage } from "../backoffice/workday";
import { SettingsPage } from "../settings/page";

export interface PageInfo {
  id: PageID;
  label: string;
  icon: LucideIcon;
  // A page not built yet has none: the shell says so in its place.
  page?: ComponentType<PageProps>;
  adminOnly?: boolean;
}

export const kPages: PageInfo[] = [
  { id: "stations", label: "میزها", icon: Gamepad2, page: BoardPage },
  { id: "today", label: "داشبورد امروز", icon: LayoutDashboard, page: TodayPage },
  { id: "sale", label: "فروش بوفه", icon: ShoppingCart, page: SalePage },
  { id: "customers", label: "مشتریان", icon: Users, page: CustomersPage },
  { id: "debts", label: "نسیه‌ها", icon: Wallet, page: DebtsPage },
  { id: "bills", label: "فاکتورها", icon: Receipt, page: BillsPage },
  { id: "inventory", label: "انبار بوفه", icon: Boxes, page: InventoryPage },
  { id: "expenses", label: "هزینه‌ها", icon: Coins, page: ExpensesPage },
  { id: "workday", label: "پایان روز", icon: Calculator, page: WorkdayPage },
  { id: "reports", label: "گزارشات", icon: BarChart3, page: ReportsPage },
  { id: "tournaments", label: "جام‌ها", icon: Trophy, page: TournamentsPage },
  { id: "settings", label: "تنظیمات", icon: Settings, page: SettingsPage, adminOnly: true },
];

export function allowedPages(isAdmin: boolean): PageInfo[] {
  return kPages.filter((p) => !p.adminOnly || isAdmin);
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
  const page = allowed.find((p) => p.id === first) ?? allowed[0];
  return { page: page.id, param: page.id === first ? param : "" };
}
