import { describe, expect, it } from "vitest";

import { storageNotice, storageOf } from "./storage";

describe("the store's refusal", () => {
  it("says why and what to do, for each cause the server gives", () => {
    expect(storageNotice(null)).toBeNull();
    expect(storageNotice("")).toBeNull();
    const cases: [string, string, string][] = [
      ["full", "فضای دیسک پر است", "دوباره تلاش کنید"],
      ["opened_full", "برنامه فقط برای مشاهده باز است", "برنامه را دوباره اجرا کنید"],
      ["read_only", "برنامه فقط برای مشاهده باز است", "فقط خواندنی"],
      ["a cause of a later server", "تغییرات ذخیره نمی‌شوند", "پوشهٔ داده‌ها"],
    ];
    for (const [cause, title, part] of cases) {
      const notice = storageNotice(cause);
      expect(notice?.title, cause).toBe(title);
      expect(notice?.text, cause).toContain(part);
    }
  });

  it("takes the live state's word over the bootstrap's once there is one", () => {
    expect(storageOf(null, null)).toBeNull();
    expect(storageOf(null, { storage: "opened_full" })).toBe("opened_full");
    expect(storageOf({ storage: null }, { storage: "full" })).toBeNull();
    expect(storageOf({ storage: "full" }, { storage: null })).toBe("full");
  });
});
