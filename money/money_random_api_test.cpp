// A randomised run of a few hundred money operations over HTTP, after which
// the fixtures' invariants must hold and the open day's summary must equal its
// payment rows grouped by method. The seed is printed; VT_SEED=<n> replays a run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <map>
#include <random>

#include "money/money_fixture.h"

namespace vt {
namespace {

// Supplies the random draws. All of them come from one generator, so adding, dropping or
// reordering a draw changes the whole run that a given seed stands for.
class RandomMoney : public testing::MoneyFixture {
 protected:
  uint64_t seed() {
    // strtoull gives 0 for a text without digits, so such a VT_SEED runs with seed 0.
    if (const char* s = std::getenv("VT_SEED")) return std::strtoull(s, nullptr, 10);
    return std::random_device{}();
  }
  // Both ends are included. The standard leaves the distribution's algorithm open, so a seed may
  // give another run under another standard library.
  int64_t pick(std::mt19937_64& rng, int64_t lo, int64_t hi) {
    return std::uniform_int_distribution<int64_t>(lo, hi)(rng);
  }
  // Some of the amount split over methods, the wallet and credit at random.
  json payments(std::mt19937_64& rng, int64_t due, int64_t& credit) {
    static const char* kMethods[] = {"cash", "pos1", "c2c", "wallet", "pos2"};
    json out = json::array();
    // One time in four a part is held back: of 50000 due with 20000 drawn, 30000 is left to
    // spread. due must not be negative, or the range would be reversed.
    int64_t left = due - (pick(rng, 0, 3) == 0 ? pick(rng, 0, due) : 0);  // sometimes a rest stays open
    credit = 0;
    int parts = static_cast<int>(pick(rng, 0, 3));
    for (int i = 0; i < parts && left > 0; ++i) {
      // The last part takes all that is left. With 30000 in three parts, draws of 12000 and 5000
      // leave 13000 for the third. An earlier part may draw 0.
      int64_t amount = i + 1 == parts ? left : pick(rng, 0, left);
      out.push_back(pay(kMethods[pick(rng, 0, 4)], amount));
      left -= amount;
    }
    // left is above 0 here only when parts was 0, as a last part would have used it up. Credit
    // thus comes without payments and covers the whole of left, or is not given.
    if (left > 0 && pick(rng, 0, 1) == 0) credit = left;
    return out;
  }
};

// Refusals are part of the run: amounts, methods and targets are drawn without regard to whether
// the shop will accept them. The checks at the end look only at what was booked.
TEST_F(RandomMoney, InvariantsHoldAfterAMixedRun) {
  const uint64_t s = seed();
  std::cout << "seed " << s << " (VT_SEED=" << s << " replays this run)\n";
  SCOPED_TRACE("VT_SEED=" + std::to_string(s));
  std::mt19937_64 rng(s);
  std::vector<int64_t> customers;
  for (int i = 0; i < 5; ++i) customers.push_back(customer("0912000000" + std::to_string(i), "مشتری"));
  std::vector<int64_t> products = {product({{"name", "نوشابه"}, {"price", 20000}, {"cost", 9000}, {"stock", 40}}),
                                   product({{"name", "چیپس"}, {"price", 35000}, {"stock", 15}}),
                                   product({{"name", "دسته"}, {"kind", "service"}, {"price", 10000}})};
  const int64_t stations[] = {s1, s2, s3, s4};
  std::map<std::string, int> answered;
  // The list must not be empty, or the upper bound would come out below 0. The cases below skip
  // the round first when their list may be empty.
  auto any = [&](const std::vector<int64_t>& v) { return v[static_cast<size_t>(pick(rng, 0, v.size() - 1))]; };
  auto ids = [&](const char* sql) {
    std::vector<int64_t> out;
    for (const auto& r : app->db->query(sql)) out.push_back(r.i(0));
    return out;
  };
  // One item in five is free text with its own price, the rest name a product. Price and quantity
  // may both be 0.
  auto item = [&] {
    if (pick(rng, 0, 4) == 0) return json{{"name", "آزاد"}, {"unit_price", pick(rng, 0, 30) * 1000}};
    return json{{"product_id", any(products)}, {"qty", pick(rng, 0, 3)}};
  };

  // A round with nothing to act on is skipped but still counts, and the clock has already moved.
  // Fewer than 300 requests may thus be sent.
  for (int op = 0; op < 300; ++op) {
    // Moves the clock by up to 12 minutes and 59.999 seconds, so plays gather time between
    // operations.
    clockMs += pick(rng, 0, 12) * kMinute + pick(rng, 0, 59999);
    testing::Reply r;
    std::string kind;
    int64_t credit = 0;
    auto live = ids("SELECT id FROM sessions WHERE status IN ('active','paused')");
    auto open = ids("SELECT id FROM bills WHERE status='open'");
    auto all = ids("SELECT id FROM bills");
    int64_t who = any(customers);
    std::string cpath = customerPath(who, "");
    // There are eleven equal draws. Start, checkout and pay hold two each, so they come up twice
    // as often as the others.
    switch (pick(rng, 0, 10)) {
      case 0:
      case 1: {
        kind = "start";
        json body = {{"station_id", stations[pick(rng, 0, 3)]}};
        if (pick(rng, 0, 1)) body["customer_id"] = who;
        r = post("/api/sessions", body);
        break;
      }
      case 2:
        if (live.empty()) continue;
        kind = "items";
        r = post(sessionPath(any(live), "/items"), {{"items", json::array({item(), item()})}});
        break;
      case 3:
      case 4: {
        if (live.empty()) continue;
        kind = "checkout";
        int64_t id = any(live);
        // The clock stands still between quote and checkout, so the payments are split from the
        // total for that same moment.
        int64_t due = get(sessionPath(id, "/quote"))["quote"]["total"];
        json p = payments(rng, due, credit);
        r = checkout(id, {{"payments", p}, {"credit", credit}});
        break;
      }
      case 5: {
        kind = "sale";
        json body = {{"items", json::array({item(), item()})}};
        if (pick(rng, 0, 1)) body["customer_id"] = who;
        // The quote is asked with the very items and customer of the sale, before payments and
        // credit are added to the body.
        int64_t due = post("/api/sales/quote", body)["quote"]["total"];
        body["payments"] = payments(rng, due, credit);
        body["credit"] = credit;
        r = post("/api/sales", body);
        break;
      }
      case 6: {
        static const char* kRoutes[] = {"/wallet", "/wallet-withdraw", "/settle"};
        kind = kRoutes[pick(rng, 0, 2)];
        json body = {{"amount", pick(rng, 1, 80) * 1000}, {"method_id", pick(rng, 0, 3) ? "cash" : "pos1"}};
        if (kind == "/wallet") body["bonus"] = pick(rng, 0, 1) * 5000;
        // One settlement in three is paid from the wallet, which moves both of the customer's
        // balances.
        if (kind == "/settle" && pick(rng, 0, 2) == 0) body["method_id"] = "wallet";
        r = post(customerPath(who, kind), body);
        break;
      }
      case 7:
      case 8: {
        if (open.empty()) continue;
        kind = "pay";
        int64_t id = any(open);
        int64_t due = get("/api/bills/" + std::to_string(id))["bill"]["due"];
        r = post("/api/bills/" + std::to_string(id) + "/pay",
                 {{"payments", payments(rng, due, credit)}, {"credit", credit}});
        break;
      }
      case 9:
        if (all.empty()) continue;
        kind = "void";
        // Drawn from all bills, void ones included, so a second void of the same bill is tried as
        // well.
        r = post("/api/bills/" + std::to_string(any(all)) + "/void", {{"reason", "آزمون"}});
        break;
      case 10: {
        // Goods sold under one flag are returned under the other.
        kind = "tracking";
        // Only the first two products are drawn, which leaves the service out.
        int64_t goods = products[static_cast<size_t>(pick(rng, 0, 1))];
        bool tracked = app->db->queryInt("SELECT track_stock FROM products WHERE id=?", goods) == 1;
        r = put("/api/products/" + std::to_string(goods), {{"track_stock", !tracked}});
        break;
      }
    }
    // A refusal is a fair outcome. Anything else, a 500 or a 404 among them, ends the run with the
    // operation named.
    ASSERT_TRUE(r.status == 200 || r.status == 400 || r.status == 409) << kind << ": " << r.status << " " << r.text;
    answered[kind + " " + std::to_string(r.status)]++;
  }
  for (const auto& [k, n] : answered) std::cout << "  " << k << ": " << n << "\n";
  // The invariants would also hold if nearly every request were refused, so the run must show
  // enough settled bills and at least one void.
  EXPECT_GT(answered["checkout 200"] + answered["sale 200"], 20) << "the run settled too little to show anything";
  EXPECT_GT(answered["void 200"], 0);

  // The open day's summary against its payment rows grouped by method.
  db::Q& q = *app->db;
  json workday = get("/api/workday").body();
  int64_t day = workday["workday"]["id"];
  const json& sum = workday["summary"];
  // Both maps use keys such as "cash bill", one filled from the payment rows and one from the
  // summary, so a single comparison finds a wrong, missing or surplus line.
  std::map<std::string, int64_t> rows, lines;
  for (const auto& r : q.query("SELECT method_id,kind,SUM(amount) FROM payments WHERE void=0 AND workday_id=? AND "
                               "method_id<>'wallet' GROUP BY method_id,kind",
                               day))
    rows[r.s(0) + " " + r.s(1)] = r.i(2);
  for (const json& m : sum["methods"])
    for (const char* k : {"bill", "wallet_charge", "debt_settle", "wallet_withdraw", "tournament"})
      if (m[k].get<int64_t>() != 0) lines[m["id"].get<std::string>() + " " + k] = m[k];
  EXPECT_EQ(lines, rows);
  // Wallet payments are left out of the rows above and compared here on their own.
  EXPECT_EQ(sum["wallet_used"], q.queryInt("SELECT COALESCE(SUM(amount),0) FROM payments WHERE void=0 AND workday_id=? "
                                           "AND method_id='wallet' AND kind IN ('bill','debt_settle')",
                                           day));
  json today = get("/api/state")["today"];
  EXPECT_EQ(today["sales"], sum["sales_total"]);
  EXPECT_EQ(today["received"], sum["received_total"]);
  EXPECT_EQ(sum["sales_total"],
            q.queryInt("SELECT COALESCE(SUM(total),0) FROM bills WHERE status<>'void' AND workday_id=?", day));
}

}  // namespace
}  // namespace vt
