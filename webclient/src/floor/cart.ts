// The buffet sale's cart, kept in the tab's session storage so it survives
// page changes and reloads but not the tab.
import type { CustomerLite, Product } from "../lib/records";

export const kCartKey = "ma_kpwt_hxcl_t8";

export interface CartLine {
  key: string;
  product_id: number | null;
  name: string;
  icon: string;
  kind: string;
  unit_price: number;
  qty: number;
}

export interface Cart {
  lines: CartLine[];
  customer: CustomerLite | null;
}

// What adding and showing a line read of a product.
export type CartProduct = Pick<Product, "id" | "name" | "kind" | "track_stock" | "stock" | "price" | "icon">;

// A line as a sale, its quote and a play's items take it.
export type ItemRequest = { product_id: number; qty: number } | { name: string; unit_price: number; qty: number };

export interface KeyStore {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
}

export const emptyCart = (): Cart => ({ lines: [], customer: null });

// The cart and the next free-text number, above every stored "c" key.
export function loadCart(storage: KeyStore | null): { cart: Cart; counter: number } {
  let cart = emptyCart();
  try {
    const parsed = JSON.parse(storage?.getItem(kCartKey) ?? "null");
    if (parsed && Array.isArray(parsed.lines)) cart = { lines: parsed.lines, customer: parsed.customer ?? null };
  } catch {
    // unreadable: empty
  }
  let counter = 0;
  for (const line of cart.lines) {
    const m = /^c(\d+)$/.exec(String(line?.key ?? ""));
    if (m) counter = Math.max(counter, Number(m[1]));
  }
  return { cart, counter: counter + 1 };
}

export function saveCart(storage: KeyStore | null, cart: Cart): void {
  try {
    storage?.setItem(kCartKey, JSON.stringify(cart));
  } catch {
    // a full or refused storage keeps the cart in memory only
  }
}

export type AddOutcome = { ok: false; warning: string } | { ok: true; cart: Cart; warning?: string };

export function qtyOf(cart: Cart, productID: number): number {
  return cart.lines.find((l) => l.product_id === productID)?.qty ?? 0;
}

// Raising a product line: refused beyond the stock unless negative stock is
// allowed, which warns once, when the stock is first passed.
export function addProduct(cart: Cart, product: CartProduct, allowNegative: boolean): AddOutcome {
  const n = qtyOf(cart, product.id);
  const stock = Number(product.stock ?? 0);
  let warning: string | undefined;
  if (product.kind === "goods" && product.track_stock && n + 1 > stock) {
    if (!allowNegative) return { ok: false, warning: "موجودی «" + product.name + "» کافی نیست" };
    if (n + 1 === stock + 1) warning = "موجودی «" + product.name + "» تمام شده است";
  }
  const key = "p" + product.id;
  const has = cart.lines.some((l) => l.key === key);
  const lines = has
    ? cart.lines.map((l) => (l.key === key ? { ...l, qty: l.qty + 1 } : l))
    : [
        ...cart.lines,
        {
          key,
          product_id: product.id,
          name: product.name,
          icon: product.icon ?? "",
          kind: product.kind,
          unit_price: product.price,
          qty: 1,
        },
      ];
  return { ok: true, cart: { ...cart, lines }, warning };
}

// A quantity typed in the stepper; 0 drops the line.
export function setQty(
  cart: Cart,
  key: string,
  qty: number,
  products: CartProduct[],
  allowNegative: boolean,
): AddOutcome {
  const line = cart.lines.find((l) => l.key === key);
  if (!line) return { ok: true, cart };
  const product = line.product_id !== null ? products.find((p) => p.id === line.product_id) : undefined;
  if (
    product &&
    qty > line.qty &&
    product.kind === "goods" &&
    product.track_stock &&
    qty > Number(product.stock ?? 0) &&
    !allowNegative
  )
    return { ok: false, warning: "موجودی «" + product.name + "» کافی نیست" };
  const lines =
    qty <= 0 ? cart.lines.filter((l) => l.key !== key) : cart.lines.map((l) => (l.key === key ? { ...l, qty } : l));
  return { ok: true, cart: { ...cart, lines } };
}

export function addFreeText(cart: Cart, counter: number, name: string, amount: number): Cart {
  const line: CartLine = {
    key: "c" + counter,
    product_id: null,
    name,
    icon: "✨",
    kind: "service",
    unit_price: amount,
    qty: 1,
  };
  return { ...cart, lines: [...cart.lines, line] };
}

// Lines of known products show the product as it is now.
export function shownLine(line: CartLine, products: CartProduct[]): CartLine {
  const p = line.product_id !== null ? products.find((x) => x.id === line.product_id) : undefined;
  return p ? { ...line, name: p.name, icon: p.icon ?? "", unit_price: p.price, kind: p.kind } : line;
}

export function itemRequests(cart: Cart): ItemRequest[] {
  return cart.lines.map((l) =>
    l.product_id !== null
      ? { product_id: l.product_id, qty: l.qty }
      : { name: l.name, unit_price: l.unit_price, qty: l.qty },
  );
}

export function cartTotal(cart: Cart, products: CartProduct[]): number {
  return cart.lines.reduce((s, l) => {
    const shown = shownLine(l, products);
    return s + shown.unit_price * shown.qty;
  }, 0);
}
