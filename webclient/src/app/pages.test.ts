import { describe, expect, it } from "vitest";

import { routeHash } from "../lib/route";
import { parseRoute } from "./pages";

describe("parseRoute", () => {
  it.each([
    ["", true, "stations", ""],
    ["#/", true, "stations", ""],
    ["#/bills/7", true, "bills", "7"],
    ["#bills/7", true, "bills", "7"],
    ["#/customers/%D8%B9%D9%84%DB%8C", false, "customers", "علی"],
    ["#/customers/%E0%A4%A", false, "customers", "%E0%A4%A"],
    ["#/settings", true, "settings", ""],
    ["#/settings/users", false, "stations", ""],
    ["#/nowhere/3", true, "stations", ""],
  ])("%s (admin %s) is %s %s", (hash, admin, page, param) => {
    expect(parseRoute(hash, admin)).toEqual({ page, param });
  });

  it("writes what it reads", () => {
    expect(routeHash("customers", "علی/رضا")).toBe("#/customers/%D8%B9%D9%84%DB%8C%2F%D8%B1%D8%B6%D8%A7");
    expect(parseRoute(routeHash("customers", "علی/رضا"), false).param).toBe("علی/رضا");
    expect(routeHash("bills")).toBe("#/bills");
  });
});
