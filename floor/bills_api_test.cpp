// The bill list and the single bill over HTTP: every filter, the search, the
// totals, the two customer forms, keys left out when empty, and sums that no
// stored amount can make fail.
#include <gtest/gtest.h>

#include <limits>

#include "floor/messages.h"
#include "money/money_fixture.h"

namespace vt {
namespace {

namespace msg = floor::msg;

using testing::kMax;

// Five bills over two cash days: 1 paid play of علی, 2 an unpaid sale with a
// note, 3 a play of رضا on credit, 4 a paid sale of مینا (deleted since), and
// 5 a void sale with an unpaid rest. No phone holds a 3, a 5 or a 7.
class Bills : public testing::MoneyFixture {
 protected:
  void SetUp() override {
    MoneyFixture::SetUp();
    int64_t ali = customer("09120000001", "علی");
    int64_t reza = customer("09121111111", "رضا");
    mina = customer("09124444444", "مینا");
    aliID = ali;
    int64_t play = start({{"station_id", s1}, {"customer_id", ali}})["id"];
    at(11, 0);
    b[1] = settled(checkout(play, {{"payments", {pay("cash", 60000)}}}))["id"];
    at(11, 5);
    b[2] = saleOf(0, 30000, json::array(), 0, {{"note", "مهمانی 77"}});
    firstDay = app->db->queryInt("SELECT id FROM workdays WHERE closed_at=0");
    app->db->exec("UPDATE workdays SET closed_at=? WHERE closed_at=0", clockMs.load());
    at(11, 10);
    play = start({{"station_id", s2}, {"customer_id", reza}})["id"];
    at(12, 10);
    b[3] = settled(checkout(play, {{"credit", 60000}}))["id"];
    at(12, 20);
    b[4] = saleOf(mina, 20000, json::array({pay("cash", 20000)}), 0);
    at(12, 30);
    b[5] = saleOf(0, 30000, json::array(), 0);
    app->db->exec("UPDATE bills SET status='void',void_reason='اشتباه' WHERE id=?", b[5]);
    EXPECT_EQ(del(customerPath(mina, "")).status, 200);
  }
  // The ids a list answers, newest first.
  std::vector<int64_t> ids(const std::string& query) {
    std::vector<int64_t> out;
    for (const json& it : get("/api/bills" + query)["items"]) out.push_back(it["id"]);
    return out;
  }
  std::vector<int64_t> of(std::initializer_list<int> numbers) {
    std::vector<int64_t> out;
    for (int n : numbers) out.push_back(b[n]);
    return out;
  }
  int64_t b[6] = {};
  int64_t mina = 0, aliID = 0, firstDay = 0;
};

TEST_F(Bills, FiltersAndSearch) {
  const int64_t t1105 = kTen + 65 * kMinute, t1220 = kTen + 140 * kMinute;
  struct Case {
    std::string query;
    std::vector<int64_t> want;
  };
  const Case cases[] = {
      {"", of({5, 4, 3, 2, 1})},
      {"?status=all", of({5, 4, 3, 2, 1})},
      {"?status=paid", of({4, 1})},
      {"?status=open", of({2})},
      {"?status=credit", of({3})},
      {"?status=void", of({5})},
      {"?type=direct", of({5, 4, 2})},
      {"?type=session&status=paid", of({1})},
      {"?customer_id=" + std::to_string(aliID), of({1})},
      {"?workday_id=" + std::to_string(firstDay), of({2, 1})},
      {"?from=" + std::to_string(t1105) + "&to=" + std::to_string(t1220) + ".9", of({4, 3, 2})},
      {"?from=-5&to=0&workday_id=0&customer_id=abc", of({5, 4, 3, 2, 1})},
      // The search: the number written exactly, station names, notes,
      // customers' names and normalised phones, deleted customers included.
      {"?q=" + std::to_string(b[3]), of({3})},
      {"?q=PS5", of({3, 1})},
      {"?q=%20%2077%20", of({2})},
      {"?q=%D8%B9%D9%84%DB%8C", of({1})},        // علی
      {"?q=%D9%85%DB%8C%D9%86%D8%A7", of({4})},  // مینا, deleted
      {"?q=%DB%B4%DB%B4%DB%B4%DB%B4", of({4})},  // ۴۴۴۴ in Persian digits
      {"?q=%DB%B3", {}},                         // ۳: a phone digit, never a number
      {"?limit=2&offset=1", of({4, 3})},
      {"?limit=0", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(ids(c.query), c.want) << c.query;
}

TEST_F(Bills, TotalsCountVoidBillsButNeverSumThem) {
  struct Case {
    std::string query;
    int64_t count, sum;
  };
  const Case cases[] = {
      {"", 5, 60000 + 30000 + 60000 + 20000},
      {"?status=void", 1, 0},
      {"?type=direct&limit=0", 3, 50000},
      {"?q=nothing", 0, 0},
  };
  for (const Case& c : cases) {
    json list = get("/api/bills" + c.query).body();
    EXPECT_EQ(list["total_count"], c.count) << c.query;
    EXPECT_EQ(list["sum_total"], c.sum) << c.query;
    EXPECT_TRUE(list["items"].is_array()) << c.query;
  }
}

TEST_F(Bills, TheTwoFormsOfABill) {
  json list = get("/api/bills").body()["items"];
  EXPECT_EQ(list[1]["customer"], json({{"id", mina}, {"name", "مینا"}, {"phone", "09124444444"}}))
      << "a list shows a deleted customer's stored name";
  EXPECT_FALSE(list[4].contains("items"));
  EXPECT_FALSE(list[4].contains("lines")) << "lists carry no price lines";

  json deleted = get("/api/bills/" + std::to_string(b[4]))["bill"];
  EXPECT_TRUE(deleted["customer"].is_null()) << "a single bill shows none";
  EXPECT_EQ(deleted["payments"].size(), 1u);

  json play = get("/api/bills/" + std::to_string(b[1]))["bill"];
  EXPECT_EQ(play["customer"]["phone"], "09120000001");
  EXPECT_EQ(play["customer"]["visits"], 1);
  EXPECT_FALSE(play.contains("items")) << "a play without goods";
  EXPECT_EQ(play["lines"].size(), 1u);

  json unpaid = get("/api/bills/" + std::to_string(b[2]))["bill"];
  EXPECT_EQ(unpaid["due"], 30000);
  EXPECT_FALSE(unpaid.contains("payments"));
  EXPECT_FALSE(unpaid.contains("lines"));
  EXPECT_EQ(unpaid["items"].size(), 1u);

  app->db->exec("UPDATE payments SET void=1 WHERE bill_id=?", b[4]);
  app->db->exec("UPDATE bills SET status='void' WHERE id=?", b[4]);
  EXPECT_FALSE(get("/api/bills/" + std::to_string(b[4]))["bill"].contains("payments")) << "a void bill shows none";
  json voided = get("/api/bills/" + std::to_string(b[5]))["bill"];
  EXPECT_EQ(voided["due"], 0);
  EXPECT_EQ(voided["total"], 30000);
  EXPECT_EQ(voided["void_reason"], "اشتباه");

  for (const char* path : {"/api/bills/999", "/api/bills/abc"}) {
    testing::Reply r = get(path);
    EXPECT_EQ(r.status, 404) << path;
    EXPECT_EQ(r["error"], msg::kBillNotFound) << path;
  }
}

TEST_F(Bills, NoStoredAmountBreaksASum) {
  // Two bills whose totals no 64-bit sum holds, as a restored file might carry.
  for (int i = 0; i < 2; ++i)
    app->db->exec(
        "INSERT INTO bills(type,customer_id,total,status,workday_id,created_at) VALUES('direct',?,?,'open',"
        "(SELECT id FROM workdays WHERE closed_at=0),?)",
        aliID, kMax, clockMs.load());
  testing::Reply r = get("/api/bills");
  ASSERT_EQ(r.status, 200) << r.text;
  EXPECT_EQ(r["sum_total"], kMax);
  EXPECT_EQ(r["items"][0]["due"], kMax);
  json today = get("/api/state")["today"];
  EXPECT_EQ(today["sales"], kMax);
  EXPECT_EQ(today["open_due"], kMax);
  EXPECT_EQ(get("/api/customers/lookup?phone=09120000001")["customer"]["total_spent"], kMax);
  EXPECT_EQ(get("/api/customers")["items"].size(), 2u);
  int64_t tea = product({{"name", "چای"}, {"price", 1}});
  for (int i = 0; i < 2; ++i)
    app->db->exec(
        "INSERT INTO items(session_id,bill_id,product_id,name,qty,unit_price,created_at) VALUES(0,?,?,'چای',?,0,0)",
        b[1], tea, kMax);
  r = get("/api/products");
  ASSERT_EQ(r.status, 200) << r.text;
  EXPECT_EQ(r["items"][0]["sold"], kMax);
  app->db->exec("DELETE FROM items WHERE qty=?", kMax);
  app->db->exec("DELETE FROM bills WHERE total=?", kMax);
}

// A history of 6,000 bills with a clock set back for 500 of them (their
// times before those of the bills numbered before them), voids and open
// bills, and a customer's bills scattered over it: each
// list gives the bills, the count and the sum of the plain reading, ORDER BY
// id DESC LIMIT OFFSET over the same condition, whichever way it reads them.
// The rows are the list's alone: their figures are not a cash day's.
class BillPages : public testing::ShopFixture {
 protected:
  void SetUp() override {
    ShopFixture::SetUp();
    app->db->exec(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<6000) "
        "INSERT INTO bills(id,type,customer_id,total,status,created_at) SELECT i,'direct',"
        "CASE WHEN i%97=0 THEN 7 ELSE 0 END, i*100, CASE WHEN i%7=0 THEN 'void' WHEN i%5=0 THEN 'open' ELSE 'paid' "
        "END, CASE WHEN i BETWEEN 3001 AND 3500 THEN ?+(i-1500)*60000 ELSE ?+i*60000 END FROM n",
        kBase, kBase);
  }
  static constexpr int64_t kBase = 1767200000000;
  static int64_t at(int64_t n) { return kBase + n * 60000; }
};

TEST_F(BillPages, EveryPageIsThatOfThePlainOrder) {
  struct Case {
    std::string query;  // after the range, the limit and the offset
    std::string where;  // the same bills as SQL
  };
  const Case conditions[] = {
      {"", "1"},
      {"&from=" + std::to_string(at(0)), "created_at>=" + std::to_string(at(0))},
      {"&from=" + std::to_string(at(0)) + "&to=" + std::to_string(at(7000)), "1"},
      {"&from=" + std::to_string(at(0)) + "&to=" + std::to_string(at(5999)), "created_at<=" + std::to_string(at(5999))},
      {"&from=" + std::to_string(at(1200)) + "&to=" + std::to_string(at(2400)),
       "created_at BETWEEN " + std::to_string(at(1200)) + " AND " + std::to_string(at(2400))},
      {"&from=" + std::to_string(at(5000)), "created_at>=" + std::to_string(at(5000))},
      {"&to=" + std::to_string(at(100)), "created_at<=" + std::to_string(at(100))},
      {"&status=void", "status='void'"},
      {"&customer_id=7", "customer_id=7"},
      {"&status=open&from=" + std::to_string(at(2000)) + "&to=" + std::to_string(at(3000)),
       "status='open' AND created_at BETWEEN " + std::to_string(at(2000)) + " AND " + std::to_string(at(3000))},
  };
  const std::pair<int64_t, int64_t> pages[] = {{200, 0}, {200, 200}, {200, 3800}, {50, 5990}, {1, 0}, {-1, 0}};
  for (const Case& c : conditions) {
    const int64_t count = app->db->queryInt("SELECT COUNT(*) FROM bills WHERE " + c.where);
    const int64_t sum = app->db->queryInt(
        "SELECT CAST(TOTAL(CASE WHEN status<>'void' THEN total END) AS INTEGER) FROM bills WHERE " + c.where);
    for (auto [limit, offset] : pages) {
      const std::string query = "?limit=" + std::to_string(limit) + "&offset=" + std::to_string(offset) + c.query;
      std::vector<int64_t> want;
      for (const auto& r : app->db->query(
               "SELECT id FROM bills WHERE " + c.where + " ORDER BY id DESC LIMIT ? OFFSET ?", limit, offset))
        want.push_back(r.i(0));
      json list = get("/api/bills" + query).body();
      std::vector<int64_t> got;
      for (const json& it : list["items"]) got.push_back(it["id"]);
      EXPECT_EQ(got, want) << query;
      EXPECT_EQ(list["total_count"], count) << query;
      EXPECT_EQ(list["sum_total"], sum) << query;
    }
  }
}

}  // namespace
}  // namespace vt
