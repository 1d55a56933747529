// What a write answers is the state it committed: the answer of every change
// of a play, every checkout, sale, payment and void is byte for byte what a
// read right after it gives, and writers racing on one play each see their
// own commit in their answer, never a later writer's.
#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "core/http.h"
#include "money/money_fixture.h"

namespace vt {
namespace {

class CommittedAnswers : public testing::MoneyFixture {
 protected:
  void SetUp() override {
    MoneyFixture::SetUp();
    cola = product({{"name", "نوشابه"}, {"price", 20000}, {"cost", 12000}, {"stock", 1000}});
    ali = customer("09120000001", "علی");
  }
  int64_t cola = 0, ali = 0;
};

TEST_F(CommittedAnswers, EveryChangeOfAPlayAnswersWhatAReadGives) {
  json first = start({{"station_id", s1}, {"customer_id", ali}, {"note", "تولد"}});
  int64_t id = first["id"];
  EXPECT_EQ(post("/api/sessions", {{"station_id", s2}}).status, 200);  // another play beside it

  struct Step {
    const char* name;
    std::string method, tail;
    json body;
    int64_t minutes;  // the clock moves this far before the step
  };
  const Step kSteps[] = {
      {"items",
       "POST",
       "/items",
       {{"items", {{{"product_id", cola}, {"qty", 2}}, {{"name", "شارژ"}, {"unit_price", 5000}}}}},
       5},
      {"more of one", "POST", "/items", {{"items", {{{"product_id", cola}}}}}, 1},
      {"plan", "POST", "/plan", {{"plan_id", "b"}}, 10},
      {"pause", "POST", "/pause", nullptr, 20},
      {"countdown", "POST", "/countdown", {{"planned_minutes", 90}}, 1},
      {"resume", "POST", "/resume", nullptr, 5},
      {"note", "POST", "/note", {{"note", "  مهمان \"ویژه\"  "}}, 0},
      {"customer", "POST", "/customer", {{"phone", "09120000002"}, {"name", "سارا"}}, 1},
      {"transfer", "POST", "/transfer", {{"station_id", s3}}, 7},
      {"start time", "POST", "/start-time", {{"started_at", kTen - 15 * kMinute}}, 0},
  };
  for (const Step& s : kSteps) {
    clockMs += s.minutes * kMinute;
    testing::Reply r = call(s.method, sessionPath(id, s.tail), s.body);
    ASSERT_EQ(r.status, 200) << s.name << ": " << r.text;
    EXPECT_EQ(r.text, get(sessionPath(id)).text) << s.name;
  }
  // The item changes, which answer the play without the item they drop.
  json items = play(id)["items"];
  ASSERT_EQ(items.size(), 2u);
  std::string item = std::to_string(items[0]["id"].get<int64_t>());
  testing::Reply r = put(sessionPath(id, "/items/" + item), {{"qty", 1}});
  ASSERT_EQ(r.status, 200) << r.text;
  EXPECT_EQ(r.text, get(sessionPath(id)).text);
  r = del(sessionPath(id, "/items/" + item));
  ASSERT_EQ(r.status, 200) << r.text;
  EXPECT_EQ(r.text, get(sessionPath(id)).text);
}

TEST_F(CommittedAnswers, TheQuoteIsThePlayPricedAtTheEnd) {
  int64_t id = start({{"station_id", s1}, {"customer_id", ali}})["id"];
  ASSERT_EQ(post(sessionPath(id, "/items"), {{"items", {{{"product_id", cola}}}}}).status, 200);
  clockMs += 95 * kMinute;
  for (const std::string& query :
       {std::string(), std::string("?manual_discount=3000"), "?end_at=" + std::to_string(kTen + 30 * kMinute)}) {
    testing::Reply r = get(sessionPath(id, "/quote" + query));
    ASSERT_EQ(r.status, 200) << r.text;
    json body = r.body();
    EXPECT_EQ(body["quote"], body["session"]["quote"]) << query;
    // Sorted keys and the tree's number forms: the text is its own tree's dump.
    EXPECT_EQ(r.text, dumpJSON(body) + "\n") << query;
  }
  // Without a discount or an earlier end, the quote's play is the play as read.
  EXPECT_EQ(get(sessionPath(id, "/quote")).body()["session"], play(id));
}

TEST_F(CommittedAnswers, EveryBillWriteAnswersWhatAReadGives) {
  charge(ali, 30000);
  int64_t id = start({{"station_id", s1}, {"customer_id", ali}})["id"];
  ASSERT_EQ(post(sessionPath(id, "/items"), {{"items", {{{"product_id", cola}, {"qty", 2}}}}}).status, 200);
  clockMs += 70 * kMinute;
  testing::Reply r = checkout(id, {{"payments", {pay("cash", 20000), pay("wallet", 30000)}}, {"note", "میز ۲"}});
  ASSERT_EQ(r.status, 200) << r.text;
  int64_t bill = r["bill"]["id"];
  std::string path = "/api/bills/" + std::to_string(bill);
  EXPECT_EQ(r.text, get(path).text) << "checkout";

  r = post(path + "/pay", {{"payments", {pay("cash", 10000)}}});
  ASSERT_EQ(r.status, 200) << r.text;
  EXPECT_EQ(r.text, get(path).text) << "pay";

  r = post("/api/sales", {{"items", {{{"product_id", cola}}, {{"name", "خدمت"}, {"unit_price", 7000}}}},
                          {"customer_id", ali},
                          {"payments", {pay("cash", 20000)}},
                          {"credit", 7000}});
  ASSERT_EQ(r.status, 200) << r.text;
  int64_t sale = r["bill"]["id"];
  EXPECT_EQ(r.text, get("/api/bills/" + std::to_string(sale)).text) << "sale";

  r = post("/api/bills/" + std::to_string(sale) + "/void", {{"reason", "اشتباه"}});
  ASSERT_EQ(r.status, 200) << r.text;
  EXPECT_EQ(r.text, get("/api/bills/" + std::to_string(sale)).text) << "void";

  // The list in the tree's form, and each of its rows as the list reads it.
  r = get("/api/bills");
  ASSERT_EQ(r.status, 200) << r.text;
  EXPECT_EQ(r.text, dumpJSON(r.body()) + "\n");
  EXPECT_EQ(r["total_count"], 2);
  EXPECT_EQ(r["items"][0]["id"], sale);
}

TEST_F(CommittedAnswers, RacingWritersEachAnswerTheirOwnCommit) {
  // Each write adds one to the play's one item: the answers of all of them
  // must show every count once. An answer read after the next writer's
  // commit would show that writer's count twice.
  int64_t id = start({{"station_id", s1}})["id"];
  constexpr int kWriters = 4, kEach = 15;
  std::mutex m;
  std::multiset<int64_t> seen;
  std::vector<std::string> failures;
  std::vector<std::thread> ts;
  for (int i = 0; i < kWriters; ++i)
    ts.emplace_back([&] {
      for (int k = 0; k < kEach; ++k) {
        testing::Reply r = post(sessionPath(id, "/items"), {{"items", {{{"product_id", cola}}}}});
        std::lock_guard<std::mutex> g(m);
        json items = r.body().is_object() ? r.body()["session"]["items"] : json();
        if (r.status != 200 || !items.is_array() || items.size() != 1) failures.push_back(r.text);
        else seen.insert(items[0]["qty"].get<int64_t>());
      }
    });
  for (auto& t : ts) t.join();
  EXPECT_TRUE(failures.empty()) << failures.size()
                                << " failed, the first: " << (failures.empty() ? "" : failures.front());
  std::multiset<int64_t> want;
  for (int64_t n = 1; n <= kWriters * kEach; ++n) want.insert(n);
  EXPECT_EQ(seen, want);
  EXPECT_EQ(stock(cola), 1000 - kWriters * kEach);
}

}  // namespace
}  // namespace vt
