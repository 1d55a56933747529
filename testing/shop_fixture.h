#pragma once
// The small shop most room tests run in, built through the API on the work
// workspace: two tariffs of several plans and one of a single plan, four
// stations, a clock at 10:00 local time, and the helpers that make plays,
// customers, sales and checkouts. The rooms' fixtures stand on it, each with
// its own seams and checks, none on another room's.
#include <gtest/gtest.h>

#include <initializer_list>
#include <set>
#include <string>

#include "testing/api.h"
#include "testing/invariants.h"

namespace vt::testing {

class ShopFixture : public WorkApiFixture {
 protected:
  // 2026-01-01 10:00 in Tehran (+03:30).
  static constexpr int64_t kTen = 1767249000000;
  static constexpr int64_t kMinute = 60'000;

  void SetUp() override;

  // Stands in for the tournaments on this test's App: a match holds exactly
  // the stations in held.
  void standInForTournaments(App& a);

  static int64_t made(const Reply& r, const char* key) { return created(r, key); }
  int64_t station(const std::string& name, int64_t tariff) { return shop.station(name, tariff); }
  int64_t product(const json& body) { return shop.product(body); }
  json start(const json& body) { return shop.start(body); }
  json play(int64_t id) { return get("/api/sessions/" + std::to_string(id))["session"]; }
  static std::string sessionPath(int64_t id, const std::string& tail = "") {
    return "/api/sessions/" + std::to_string(id) + tail;
  }
  void at(int64_t hour, int64_t minute) { clockMs = kTen + ((hour - 10) * 60 + minute) * kMinute; }
  int64_t stock(int64_t productID) { return app->db->queryInt("SELECT stock FROM products WHERE id=?", productID); }
  // The newest action-log row's details.
  std::string lastLog(const std::string& action);
  void setSetting(const std::string& group, const json& value);

  int64_t customer(const std::string& phone, const std::string& name) { return shop.customer(phone, name); }
  static std::string customerPath(int64_t id, const std::string& tail) {
    return "/api/customers/" + std::to_string(id) + tail;
  }
  int64_t wallet(int64_t id) { return app->db->queryInt("SELECT wallet FROM customers WHERE id=?", id); }
  int64_t debt(int64_t id) { return app->db->queryInt("SELECT debt FROM customers WHERE id=?", id); }
  void charge(int64_t id, int64_t amount);
  // The bill of a sale of one free-text line at the price, paid and put on
  // credit as given; extra adds keys to the request (a note).
  int64_t saleOf(int64_t customerID, int64_t price, const json& payments, int64_t credit,
                 const json& extra = json::object());
  Reply checkout(int64_t play, const json& body) { return post(sessionPath(play, "/checkout"), body); }
  // The bill of a checkout or sale that must pass.
  json settled(const Reply& r) {
    EXPECT_EQ(r.status, 200) << r.text;
    return r["bill"];
  }
  static json pay(const std::string& method, int64_t amount) { return {{"method_id", method}, {"amount", amount}}; }
  // kind:method:amount of the bill's payments, oldest first.
  std::string paymentsOf(int64_t bill);
  // account:amount:ref_type:ref_id:note of the customer's ledger, oldest first.
  std::string ledgerOf(int64_t customerID);

  // Every table a money change may touch.
  static constexpr std::initializer_list<const char*> kMoneyTables = {
      "bills",    "payments", "ledger",      "customers", "items", "segments",
      "sessions", "products", "stock_moves", "workdays",  "logs"};

  void checkInvariants() { expectFloorInvariants(*app->db); }
  void checkMoney() { expectMoneyInvariants(*app->db); }

  std::set<int64_t> held;  // stations a tournament match holds, where the stand-in is in place
  int64_t tariffA = 0, tariffB = 0, tariffC = 0;
  int64_t s1 = 0, s2 = 0, s3 = 0, s4 = 0;
};

}  // namespace vt::testing
