// The inventory page's rules apart from its screens: which products a
// filter shows, and how a product is drawn when it has no icon.
import { toAsciiDigits } from "../../lib/format";
import type { Product } from "../../lib/records";
import { finite } from "../chart-math";
import { isTracked, productOrder } from "../figures";

export type Kind = "all" | "goods" | "service" | "low" | "inactive";

// What the page's filters hold: a warehouse's and a category's id as text
// ("all", or "0" for none), the typed search and the kind's tab.
export interface ProductFilter {
  warehouse: string;
  search: string;
  kind: Kind;
  category: string;
}

// At most n characters (code points) of a typed text.
export const firstChars = (text: string, n: number) => Array.from(text).slice(0, n).join("");

export const iconOf = (p: Pick<Product, "icon" | "kind">) => p.icon || (p.kind === "service" ? "✨" : "📦");

// Counted goods at or below the low-stock level.
export const isLow = (p: Product, low: number) => isTracked(p) && finite(p.stock) <= low;

function ofKind(p: Product, kind: Kind, low: number): boolean {
  switch (kind) {
    case "goods":
      return p.kind !== "service";
    case "service":
      return p.kind === "service";
    case "low":
      return isLow(p, low);
    case "inactive":
      return p.active === false;
    default:
      return true;
  }
}

// The products the filter lets through, in the shown order. The search
// matches the name in any case or the code, either typed in Persian digits.
export function shownProducts(products: Product[], f: ProductFilter, low: number): Product[] {
  const q = toAsciiDigits(f.search.trim()).toLowerCase();
  return products
    .filter((p) => f.warehouse === "all" || String(p.warehouse_id) === f.warehouse)
    .filter(
      (p) => !q || toAsciiDigits(String(p.name)).toLowerCase().includes(q) || toAsciiDigits(String(p.code)).includes(q),
    )
    .filter((p) => ofKind(p, f.kind, low))
    .filter((p) => f.category === "all" || String(p.category_id) === f.category)
    .sort(productOrder);
}
