import { describe, expect, it } from "vitest";

import { addProduct, emptyCart, itemRequests, kCartKey, loadCart, saveCart, setQty, type KeyStore } from "./cart";

function memory(value?: string): KeyStore & { data: Map<string, string> } {
  const data = new Map<string, string>();
  if (value !== undefined) data.set(kCartKey, value);
  return { data, getItem: (k) => data.get(k) ?? null, setItem: (k, v) => void data.set(k, v) };
}

describe("loading the cart", () => {
  it.each([
    ["nothing stored", undefined],
    ["not JSON", "{lines:"],
    ["no lines list", JSON.stringify({ lines: "x", customer: { id: 1 } })],
    ["null", "null"],
  ])("%s is the empty cart", (_n, stored) => {
    expect(loadCart(memory(stored)).cart).toEqual(emptyCart());
  });

  it("sets the free-text counter above the highest stored number", () => {
    const stored = { lines: [{ key: "c3" }, { key: "p12" }, { key: "c11" }, { key: "cx" }], customer: null };
    expect(loadCart(memory(JSON.stringify(stored))).counter).toBe(12);
    expect(loadCart(memory()).counter).toBe(1);
  });

  it("survives a round trip, and a refused store is ignored", () => {
    const m = memory();
    const customer = { id: 4, name: "سارا", phone: "09121112233", visits: 2, wallet: 0, debt: 0, discount_percent: 0 };
    const cart = {
      lines: [{ key: "c1", product_id: null, name: "هدست", icon: "✨", kind: "service", unit_price: 5000, qty: 2 }],
      customer,
    };
    saveCart(m, cart);
    expect(loadCart(m).cart).toEqual(cart);
    expect(() =>
      saveCart(
        {
          getItem: () => null,
          setItem: () => {
            throw new Error("full");
          },
        },
        cart,
      ),
    ).not.toThrow();
    expect(itemRequests(cart)).toEqual([{ name: "هدست", unit_price: 5000, qty: 2 }]);
  });
});

describe("adding goods", () => {
  const cola = { id: 5, name: "نوشابه", kind: "goods", track_stock: true, stock: 2, price: 25000, icon: "" };
  const add = (cart: ReturnType<typeof emptyCart>, allow: boolean) => addProduct(cart, cola, allow);

  it("refuses beyond the stock when negative stock is not allowed", () => {
    let cart = emptyCart();
    for (let i = 0; i < 2; i++) {
      const r = add(cart, false);
      if (!r.ok) throw new Error("refused too early");
      cart = r.cart;
    }
    const third = add(cart, false);
    expect(third).toEqual({ ok: false, warning: "موجودی «نوشابه» کافی نیست" });
    expect(cart.lines).toEqual([expect.objectContaining({ key: "p5", qty: 2 })]);
  });

  it("warns once when negative stock is allowed", () => {
    let cart = emptyCart();
    const warnings: (string | undefined)[] = [];
    for (let i = 0; i < 4; i++) {
      const r = add(cart, true);
      if (!r.ok) throw new Error("refused");
      warnings.push(r.warning);
      cart = r.cart;
    }
    expect(warnings).toEqual([undefined, undefined, "موجودی «نوشابه» تمام شده است", undefined]);
    expect(cart.lines[0].qty).toBe(4);
  });

  it("never limits services and untracked goods, and appends new lines at the end", () => {
    let cart = emptyCart();
    for (const p of [
      { ...cola, id: 6, kind: "service", stock: 0 },
      { ...cola, id: 7, track_stock: false, stock: 0 },
    ]) {
      const r = addProduct(cart, p, false);
      if (!r.ok) throw new Error("refused");
      cart = r.cart;
    }
    expect(cart.lines.map((l) => l.key)).toEqual(["p6", "p7"]);
  });

  it("the stepper refuses to pass the stock and drops a line at 0", () => {
    const cart = {
      lines: [{ key: "p5", product_id: 5, name: "نوشابه", icon: "", kind: "goods", unit_price: 25000, qty: 2 }],
      customer: null,
    };
    expect(setQty(cart, "p5", 3, [cola], false).ok).toBe(false);
    expect(setQty(cart, "p5", 3, [cola], true).ok).toBe(true);
    const dropped = setQty(cart, "p5", 0, [cola], false);
    expect(dropped.ok && dropped.cart.lines).toEqual([]);
  });
});
