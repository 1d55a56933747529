#pragma once
// The plays' shop with money in it: customers, a wallet charge, checkouts and
// sales, and the money invariants checked after every test besides the
// floor's own.
#include <gtest/gtest.h>

#include <string>

#include "floor/plays_fixture.h"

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
  json customerOf(int64_t id) { return get("/api/customers/lookup?phone=" + phoneOf(id))["customer"]; }
  std::string phoneOf(int64_t id) {
    return app->db->queryOne("SELECT phone FROM customers WHERE id=?", id)->s(0);
  }
  int64_t wallet(int64_t id) { return app->db->queryInt("SELECT wallet FROM customers WHERE id=?", id); }
  int64_t debt(int64_t id) { return app->db->queryInt("SELECT debt FROM customers WHERE id=?", id); }
  void charge(int64_t id, int64_t amount) {
    Reply r = post(customerPath(id, "/wallet"), {{"amount", amount}});
    ASSERT_EQ(r.status, 200) << r.text;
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

  // What every run must leave: balances that their ledger explains; bills
  // whose paid amount is their live payments and whose credit is their debt
  // rows, with the status that follows, and void bills without live payments;
  // one open cash day, and every money row on a real one.
  void checkMoney() {
    db::Q& q = *app->db;
    EXPECT_EQ(q.queryInt("SELECT COUNT(*) FROM customers c WHERE wallet<>(SELECT COALESCE(SUM(amount),0) FROM ledger "
                         "l WHERE l.customer_id=c.id AND account='wallet') OR debt<>(SELECT COALESCE(SUM(amount),0) "
                         "FROM ledger l WHERE l.customer_id=c.id AND account='debt')"),
              0)
        << "a balance the ledger does not explain";
    EXPECT_EQ(q.queryInt("SELECT COUNT(*) FROM bills b WHERE status<>'void' AND (paid<>(SELECT COALESCE(SUM(amount),0) "
                         "FROM payments p WHERE p.bill_id=b.id AND kind='bill' AND void=0) OR credit<>(SELECT "
                         "COALESCE(SUM(amount),0) FROM ledger l WHERE l.ref_type='bill' AND l.ref_id=b.id AND "
                         "account='debt'))"),
              0)
        << "a bill's paid amount or credit its rows do not explain";
    EXPECT_EQ(q.queryInt("SELECT COUNT(*) FROM bills WHERE status<>CASE WHEN status='void' THEN 'void' WHEN "
                         "total-paid-credit>0 THEN 'open' WHEN credit>0 THEN 'credit' ELSE 'paid' END"),
              0)
        << "a status that does not follow from the figures";
    EXPECT_EQ(q.queryInt("SELECT COUNT(*) FROM payments p JOIN bills b ON b.id=p.bill_id WHERE b.status='void' AND "
                         "p.kind='bill' AND p.void=0"),
              0)
        << "a live payment on a void bill";
    EXPECT_EQ(q.queryInt("SELECT COUNT(*) FROM workdays WHERE closed_at=0"), 1) << "exactly one open cash day";
    EXPECT_EQ(q.queryInt("SELECT (SELECT COUNT(*) FROM bills WHERE workday_id NOT IN (SELECT id FROM workdays))+"
                         "(SELECT COUNT(*) FROM payments WHERE workday_id NOT IN (SELECT id FROM workdays))+"
                         "(SELECT COUNT(*) FROM ledger WHERE workday_id NOT IN (SELECT id FROM workdays))"),
              0)
        << "a money row bound to no cash day";
  }
};

}  // namespace vt::testing
