// Closing cash days over HTTP: the count against the expected cash, the next
// day opened at the same instant, the frozen summary, the list of closed days,
// the backup a close asks for, and a close that fails leaving the day open.
#include <gtest/gtest.h>

#include "backoffice/messages.h"
#include "core/messages.h"
#include "core/util.h"
#include "backoffice/workday.h"
#include "money/money_fixture.h"

namespace vt {
namespace {

namespace msg = backoffice::msg;

// Runs each close through the real route and reads the result back from the answer, the workday
// routes and the log. The fixture supplies the app, its settable clock and its sales, while this
// class replaces the backup seam with a counter, so a test sees a backup being asked for without
// one being made. Each successful close also opens the next day, so the tests follow ids from one
// answer's "next" to the following answer's "closed".
class Closing : public testing::MoneyFixture {
 protected:
  void wireApp(App& a) override {
    // The base wiring runs first, so the counter assigned below is what stays in the seam.
    MoneyFixture::wireApp(a);
    backoffice::seams(a).closeBackup = [this](App&) { ++backups; };
  }
  json close(const json& body) {
    testing::Reply r = post("/api/workday/close", body);
    // EXPECT rather than ASSERT, because ASSERT can only return from a void function; the answer's
    // text is printed on a failure.
    EXPECT_EQ(r.status, 200) << r.text;
    return r.body();
  }
  int backups = 0;
};

TEST_F(Closing, TheCountAgainstTheExpectedCash) {
  // This close only gives the day under test a known opening cash.
  json first = close({{"next_opening_cash", 100000}});
  EXPECT_EQ(first["next"]["opening_cash"], 100000);
  at(12, 0);
  saleOf(0, 250000, json::array({pay("cash", 250000)}), 0);
  ASSERT_EQ(post("/api/expenses", {{"title", "نان"}, {"amount", 40000}}).status, 200);
  int64_t open = first["next"]["id"];

  json live = get("/api/workday").body();
  EXPECT_EQ(live["workday"]["id"], open);
  // 100000 at opening plus 250000 of cash sales less the 40000 expense, which names no method and
  // so counts as cash.
  EXPECT_EQ(live["summary"]["expected_cash"], 310000);
  EXPECT_EQ(live["summary"]["to"], clockMs.load()) << "a live summary runs to now";
  EXPECT_EQ(live["active_sessions"], 0);

  at(13, 0);
  json r = close({{"counted_cash", 300000}, {"next_opening_cash", 50000}, {"note", std::string(600, 'n')}});
  json closed = r["closed"];
  EXPECT_EQ(closed["id"], open);
  EXPECT_EQ(closed["expected_cash"], 310000);
  EXPECT_EQ(closed["counted_cash"], 300000);
  // Counted less expected, 300000 - 310000, so a shortage is negative.
  EXPECT_EQ(closed["diff"], -10000);
  EXPECT_EQ(closed["total_sales"], 250000);
  EXPECT_EQ(closed["received"], 250000);
  // The 600 letters sent are cut to 500, and the close still succeeds.
  EXPECT_EQ(closed["note"], std::string(500, 'n'));
  EXPECT_FALSE(closed.contains("summary"));
  // One instant ends one day and starts the next, so no moment falls between them or in both.
  EXPECT_EQ(r["next"]["opened_at"], closed["closed_at"]);
  EXPECT_EQ(r["next"]["opening_cash"], 50000);
  EXPECT_EQ(r["next"]["closed_at"], 0);
  EXPECT_EQ(r["summary"]["expected_cash"], 310000);
  EXPECT_EQ(r["summary"]["to"], closed["closed_at"]);
  EXPECT_EQ(
      lastLog("workday_close"),
      "بستن روز کاری #" + faDigits(std::to_string(open)) +
          " — فروش ۲۵۰,۰۰۰، دریافتی ۲۵۰,۰۰۰، صندوق شمارش‌شده ۳۰۰,۰۰۰ (انتظار ۳۱۰,۰۰۰)");
  EXPECT_EQ(backups, 2) << "one backup per close";
}

TEST_F(Closing, EmptyClosesTheListAndTheFrozenSummary) {
  int64_t bill = saleOf(0, 30000, json::array({pay("cash", 30000)}), 0);
  json a = close(nullptr);
  EXPECT_EQ(a["closed"]["counted_cash"], 0);
  EXPECT_EQ(a["next"]["opening_cash"], 0);
  json b = close(json::object());
  EXPECT_EQ(b["closed"]["id"], a["next"]["id"]) << "the second close closes the day the first opened";
  EXPECT_EQ(b["summary"]["bills_count"], 0);
  close(nullptr);

  std::vector<int64_t> ids;
  for (const json& w : get("/api/workdays")["items"]) ids.push_back(w["id"]);
  // Three closes leave three closed days and a fourth open; ids run consecutively, so the third is
  // d2 + 1.
  int64_t d1 = a["closed"]["id"], d2 = b["closed"]["id"], d3 = d2 + 1;
  EXPECT_EQ(ids, (std::vector<int64_t>{d3, d2, d1})) << "the open day is never listed";
  ids.clear();
  // The offset 1.7 counts as 1: only d3 is skipped, where rounding up to 2 would leave d1 alone.
  for (const json& w : get("/api/workdays?limit=2&offset=1.7")["items"]) ids.push_back(w["id"]);
  EXPECT_EQ(ids, (std::vector<int64_t>{d2, d1}));

  // The bill belongs to the first day, already closed, so voiding it would show if that day's
  // summary were computed again.
  ASSERT_EQ(post("/api/bills/" + std::to_string(bill) + "/void", {{"reason", "x"}}).status, 200);
  json day = get("/api/workdays/" + std::to_string(d1)).body();
  EXPECT_EQ(day["summary"]["sales_total"], 30000) << "a closed day keeps its frozen summary";
  EXPECT_EQ(day["workday"]["total_sales"], 30000);
  int64_t open = app->db->queryInt("SELECT id FROM workdays WHERE closed_at=0");
  day = get("/api/workdays/" + std::to_string(open)).body();
  EXPECT_EQ(day["workday"]["closed_at"], 0);
  EXPECT_EQ(day["summary"]["to"], clockMs.load());

  setSetting("backup", {{"auto_on_close_day", false}});
  // The fourth close, so the count of 3 comes from the earlier ones.
  close(nullptr);
  EXPECT_EQ(backups, 3) << "none with the setting off";
}

TEST_F(Closing, RefusalsAndFailuresLeaveTheDayOpen) {
  saleOf(0, 1000, json::array({pay("cash", 1000)}), 0);
  // The trigger breaks the insertion of the next day, so the close fails partway, after its input
  // has been accepted.
  app->db->exec("CREATE TRIGGER no_day BEFORE INSERT ON workdays BEGIN SELECT RAISE(ABORT,'refused by test'); END");
  expectRefusals(
      {
          {"", "POST", "/api/workday/close", {{"counted_cash", -1}}, 400, msg::kBadAmounts},
          {"", "POST", "/api/workday/close", {{"next_opening_cash", -1}}, 400, msg::kBadAmounts},
          {"the next day cannot be opened",
           "POST",
           "/api/workday/close",
           {{"counted_cash", 5}},
           500,
           std::string(vt::msg::kServerError) + "refused by test"},
          {"", "GET", "/api/workdays/999", nullptr, 404, msg::kWorkdayNotFound},
          {"", "GET", "/api/workdays/abc", nullptr, 404, msg::kWorkdayNotFound},
      },
      kMoneyTables);
  app->db->exec("DROP TRIGGER no_day");
  // A close that did not go through asks for no backup.
  EXPECT_EQ(backups, 0);
}

}  // namespace
}  // namespace vt
