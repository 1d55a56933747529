import { afterEach, describe, expect, it, vi } from "vitest";

// Building a locale's formatter or collator reads that locale's data: done
// while the script loads, it held up the first screen longer than all the
// rest of the script's own start. Every one is made at its first use.
describe("loading the client's script", () => {
  afterEach(() => vi.unstubAllGlobals());

  it("builds no locale formatter or collator", async () => {
    const made: string[] = [];
    const counted = <T extends object>(name: string, real: T): T =>
      new Proxy(real, {
        construct(target, args) {
          made.push(name);
          return Reflect.construct(target as never, args);
        },
        apply(target, self, args) {
          made.push(name);
          return Reflect.apply(target as never, self, args);
        },
      });
    vi.stubGlobal("Intl", {
      __proto__: Intl,
      Collator: counted("Collator", Intl.Collator),
      DateTimeFormat: counted("DateTimeFormat", Intl.DateTimeFormat),
      NumberFormat: counted("NumberFormat", Intl.NumberFormat),
      PluralRules: counted("PluralRules", Intl.PluralRules),
      RelativeTimeFormat: counted("RelativeTimeFormat", Intl.RelativeTimeFormat),
    });
    vi.resetModules();
    // Everything the page's script holds, through its root.
    await import("../App");
    expect(made).toEqual([]);
  }, 120_000);
});
