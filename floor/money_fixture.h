#pragma once
// The plays' shop with money in it: customers, a wallet charge, checkouts and
// sales, and the money invariants checked after every test besides the
// floor's own.
#include <gtest/gtest.h>

#include <string>

#include "floor/plays_fixture.h"
#include "testing/invariants.h"

namespace vt::testing {

class MoneyFixture : public PlayFixture {
 protected:
  void TearDown() override {
    if (app && app->db) checkMoney();
    PlayFixture::TearDown();
  }

  int64_t customer(const std::string& phone, const std::string& name) {
    return made(post("/api/customers", {{"phone", phone}, {"name", name}}), "customer");
  }
  std::string customerPath(int64_t id, const std::string& tail) { return "/api/customers/" + std::to_string(id) + tail; }
  int64_t wallet(int64_t id) { return app->db->queryInt("SELECT wallet FROM customers WHERE id=?", id); }
  int64_t debt(int64_t id) { return app->db->queryInt("SELECT debt FROM customers WHERE id=?", id); }
  void charge(int64_t id, int64_t amount) {
    Reply r = post(customerPath(id, "/wallet"), {{"amount", amount}});
    ASSERT_EQ(r.status, 200) << r.text;
  }
  // The bill of a sale of one free-text line at the price, paid and put on
  // credit as given; extra adds keys to the request (a note).
  int64_t saleOf(int64_t customerID, int64_t price, const json& payments, int64_t credit,
                 const json& extra = json::object()) {
    json body = extra;
    body["items"] = {{{"name", "خدمت"}, {"unit_price", price}}};
    body["payments"] = payments;
    body["credit"] = credit;
    if (customerID) body["customer_id"] = customerID;
    return settled(post("/api/sales", body))["id"];
  }
  Reply checkout(int64_t play, const json& body) { return post(sessionPath(play, "/checkout"), body); }
  // The bill of a checkout or sale that must pass.
  json settled(const Reply& r) {
    EXPECT_EQ(r.status, 200) << r.text;
    return r["bill"];
  }
  static json pay(const std::string& method, int64_t amount) { return {{"method_id", method}, {"amount", amount}}; }
  // kind:method:amount of the bill's payments, oldest first.
  std::string paymentsOf(int64_t bill) {
    std::string out;
    for (const auto& r : app->db->query(
             "SELECT kind,method_id,method_name,amount,void FROM payments WHERE bill_id=? ORDER BY id", bill))
      out += r.s(0) + ":" + r.s(1) + ":" + r.s(2) + ":" + r.s(3) + (r.i(4) ? ":void" : "") + " ";
    return out;
  }
  // account:amount:ref_type:ref_id:note of the customer's ledger, oldest first.
  std::string ledgerOf(int64_t customerID) {
    std::string out;
    for (const auto& r : app->db->query(
             "SELECT account,amount,ref_type,ref_id,note FROM ledger WHERE customer_id=? ORDER BY id", customerID))
      out += r.s(0) + ":" + r.s(1) + ":" + r.s(2) + ":" + r.s(3) + ":" + r.s(4) + "\n";
    return out;
  }

  // Every table a money change may touch.
  static constexpr std::initializer_list<const char*> kMoneyTables = {
      "bills", "payments", "ledger", "customers", "items", "segments", "sessions", "products", "stock_moves",
      "workdays", "logs"};

  void checkMoney() { expectMoneyInvariants(*app->db); }
};

}  // namespace vt::testing
