// What the customer and product pickers decide: whether typed text is a phone,
// what registration is offered, the search with its wait and its sequence
// guard, and which products are offered under which tab, in which order.
import { toAsciiDigits } from "../lib/format";
import type { Category, Customer, Product } from "../lib/records";

export function searchText(typed: string): string {
  return toAsciiDigits(typed.trim());
}

export function isPhoneLike(text: string): boolean {
  return /^\+?\d{4,15}$/.test(text);
}

function digitCount(text: string): number {
  return text.replace(/\+/g, "").length;
}

export type Offer = { kind: "phone"; phone: string } | { kind: "name"; name: string } | null;

// Registration is offered when nothing matches the phone exactly and no
// search is running.
export function registrationOffer<C extends Pick<Customer, "phone">>(
  text: string,
  results: C[],
  searching: boolean,
): Offer {
  if (searching) return null;
  if (isPhoneLike(text)) {
    if (results.some((c) => c.phone === text)) return null;
    return digitCount(text) >= 8 ? { kind: "phone", phone: text } : null;
  }
  return text.length >= 2 ? { kind: "name", name: text } : null;
}

export function exactMatch<C extends Pick<Customer, "phone">>(text: string, results: C[]): C | null {
  return isPhoneLike(text) ? (results.find((c) => c.phone === text) ?? null) : null;
}

export type Draft = { phone: string; name: string } | null;

export function draftOf(chosen: object | null, typed: string, nameBox: string): Draft {
  const text = searchText(typed);
  if (chosen || text === "") return null;
  return isPhoneLike(text) ? { phone: text, name: nameBox.trim() } : { phone: "", name: typed.trim() };
}

// What the search reads of a customer it finds.
type Found = Pick<Customer, "id" | "phone">;

export interface CustomerRoutes<C extends Found> {
  list(q: string): Promise<C[]>;
  lookup(phone: string): Promise<C | null>;
}

// The search behind the box: 250 ms after the last change, every answer but
// the newest dropped.
export class CustomerSearch<C extends Found = Customer> {
  private seq = 0;
  private timer: ReturnType<typeof setTimeout> | null = null;
  searching = false;
  constructor(
    private readonly routes: CustomerRoutes<C>,
    private readonly onResults: (results: C[], searching: boolean) => void,
    private readonly waitMs = 250,
  ) {}

  change(typed: string): void {
    const text = searchText(typed);
    if (this.timer) clearTimeout(this.timer);
    this.timer = null;
    const seq = ++this.seq;
    if (text.length < 2) {
      this.searching = false;
      this.onResults([], false);
      return;
    }
    this.searching = true;
    this.timer = setTimeout(() => void this.run(text, seq), this.waitMs);
  }

  private async run(text: string, seq: number): Promise<void> {
    let results: C[] = [];
    try {
      results = await this.routes.list(text);
      if (isPhoneLike(text) && text.length >= 10 && !results.some((c) => c.phone === text)) {
        try {
          const found = await this.routes.lookup(text);
          if (found) results = [found, ...results.filter((c) => c.id !== found.id)];
        } catch {
          // the list stands without it
        }
      }
    } catch {
      results = [];
    }
    if (seq !== this.seq) return;
    this.searching = false;
    this.onResults(results, false);
  }

  stop(): void {
    if (this.timer) clearTimeout(this.timer);
    this.seq++;
  }
}

// Products

// What the product picker reads of a product and a category.
export type PickedProduct = Pick<Product, "id" | "name" | "category_id" | "sort" | "code" | "kind"> &
  Partial<Pick<Product, "active" | "track_stock" | "stock">>;
export type PickerCategory = Pick<Category, "id" | "name" | "icon" | "sort">;

export const kAllTab = "all";
export const kNoCategoryTab = "none";

export function offered<P extends PickedProduct>(products: P[], kinds?: string[]): P[] {
  return products.filter((p) => p.active !== false && (!kinds || kinds.includes(p.kind)));
}

function orderKeys(categories: PickerCategory[]): Map<number, number> {
  return new Map(categories.map((c, i) => [c.id, Number(c.sort ?? 0) * 1000 + i]));
}

export interface Tab {
  value: string;
  label: string;
}

// The tabs, or none when they would be "همه" and one more.
export function productTabs(products: PickedProduct[], categories: PickerCategory[]): Tab[] {
  const keys = orderKeys(categories);
  const used = new Set(products.map((p) => p.category_id));
  const cats = categories.filter((c) => used.has(c.id)).sort((a, b) => keys.get(a.id)! - keys.get(b.id)!);
  const tabs: Tab[] = [{ value: kAllTab, label: "همه" }];
  for (const c of cats) tabs.push({ value: String(c.id), label: c.icon ? `${c.icon} ${c.name}` : c.name });
  if (products.some((p) => !keys.has(p.category_id))) tabs.push({ value: kNoCategoryTab, label: "بدون دسته" });
  return tabs.length > 2 ? tabs : [];
}

// Made at first use: loading the language's collation at the script's start
// held up the first screen.
let collator: Intl.Collator | null | undefined;
const faCollator = () =>
  collator === undefined ? (collator = typeof Intl !== "undefined" ? new Intl.Collator("fa") : null) : collator;

export function filterProducts<P extends PickedProduct>(
  products: P[],
  categories: PickerCategory[],
  tab: string,
  typed: string,
): P[] {
  const keys = orderKeys(categories);
  const q = toAsciiDigits(typed.trim()).toLowerCase();
  const inTab = products.filter((p) =>
    tab === kAllTab ? true : tab === kNoCategoryTab ? !keys.has(p.category_id) : String(p.category_id) === tab,
  );
  const found = q
    ? inTab.filter(
        (p) =>
          String(p.name ?? "")
            .toLowerCase()
            .includes(q) ||
          String(p.code ?? "")
            .toLowerCase()
            .startsWith(q),
      )
    : inTab;
  const rank = (p: P) => keys.get(p.category_id) ?? Number.MAX_SAFE_INTEGER;
  const collator = faCollator();
  return [...found].sort(
    (a, b) =>
      rank(a) - rank(b) ||
      Number(a.sort ?? 0) - Number(b.sort ?? 0) ||
      (collator ? collator.compare(a.name ?? "", b.name ?? "") : String(a.name).localeCompare(String(b.name))),
  );
}

export function isOutOfStock(p: PickedProduct): boolean {
  return p.kind === "goods" && !!p.track_stock && Number(p.stock ?? 0) <= 0;
}

export function stockBadge(p: PickedProduct, lowAt: number): { text: "out" | number; low: boolean } | null {
  if (!(p.kind === "goods" && p.track_stock)) return null;
  const stock = Number(p.stock ?? 0);
  if (stock <= 0) return { text: "out", low: true };
  return { text: stock, low: stock <= lowAt };
}
