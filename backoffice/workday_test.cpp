// The open cash day: one at a time however many callers race, and none
// invented for a caller that writes money.
#include "backoffice/workday.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <barrier>
#include <functional>
#include <set>
#include <thread>

#include "app/wiring.h"
#include "core/schema.h"
#include "testing/failing_q.h"
#include "testing/tempdir.h"

namespace vt {
namespace {

using testing::TempDir;

// Writes the mode file before newApp opens the folder. Called again on the same folder, it opens
// the database already there, which is how the tests below look at what an open does.
std::unique_ptr<App> workApp(const TempDir& d) {
  testing::writeText(d / "workspace.json", "{\"mode\":\"work\"}");
  return newApp(d.path(), 0, false, false, wire);
}

using testing::FailingQ;

TEST(CashDay, RacingCallersOpenOneDay) {
  TempDir d;
  auto app = workApp(d);
  for (int round = 0; round < 20; ++round) {
    // Shuts the day left by the round before, so that the six callers again start with no open
    // day.
    app->db->exec("UPDATE workdays SET closed_at=1 WHERE closed_at=0");
    constexpr int kCallers = 6;
    // Holds the threads until all six have arrived, which makes it likely that they look for an
    // open day at the same moment.
    std::barrier sync(kCallers);
    std::vector<int64_t> ids(kCallers);
    std::vector<std::thread> ts;
    for (int t = 0; t < kCallers; ++t)
      ts.emplace_back([&, t] {
        sync.arrive_and_wait();
        // Each thread writes its own element of a vector that is already at full size, so no lock
        // is needed.
        ids[t] = backoffice::currentWorkday(*app, *app->db).id;
      });
    for (auto& t : ts) t.join();
    // One open row is not enough on its own: the callers must also have been given that row's id,
    // which the set below checks.
    EXPECT_EQ(app->db->queryInt("SELECT COUNT(*) FROM workdays WHERE closed_at=0"), 1) << "round " << round;
    EXPECT_EQ(std::set<int64_t>(ids.begin(), ids.end()).size(), 1u) << "round " << round;
  }
  app->close();
}

TEST(CashDay, NoDayIsInventedForMoneyWriters) {
  TempDir d;
  auto app = workApp(d);
  auto first = backoffice::currentWorkday(*app, *app->db);
  // The first call opens a day with nothing in the till; the second must find that day and not
  // open another.
  EXPECT_EQ(first.opening_cash, 0);
  EXPECT_EQ(backoffice::currentWorkday(*app, *app->db).id, first.id);

  // Stands in for a database whose reads fail, and counts the writes tried on it. The error must
  // reach the caller, because a day opened after a failed read could stand beside one that is
  // already open.
  FailingQ broken;
  try {
    backoffice::currentWorkday(*app, broken);
    ADD_FAILURE() << "a failed read gave a day";
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()), "disk I/O error");
  }
  EXPECT_EQ(broken.writes, 0) << "a failed read must not open a day";
  // A caller that merely shows the day gets one with id 0 and a usable opening time from the same
  // broken database.
  auto unsaved = backoffice::currentWorkdayOrUnsaved(*app, broken);
  EXPECT_EQ(unsaved.id, 0);
  EXPECT_GT(unsaved.opened_at, 0);
  app->close();
}

TEST(CashDay, ARowReadsThroughItsOneColumnList) {
  TempDir d;
  auto app = workApp(d);
  // The difference is counted minus expected, 950-1000=-50. The received figure in the text is
  // 2^63, one more than a signed 64-bit integer holds, while the figure next to it must still read
  // 700.
  app->db->exec(
      "INSERT INTO workdays(opened_at,closed_at,opening_cash,counted_cash,expected_cash,note,user,summary) "
      "VALUES(10,20,100,950,1000,'n','u','{\"sales_total\":700,\"received_total\":9223372036854775808}')");
  auto row = app->db->queryOne("SELECT " + db::columns<backoffice::Workday>() + " FROM workdays WHERE closed_at=20");
  ASSERT_TRUE(row);
  backoffice::Workday w = backoffice::scanWorkday(*row);
  EXPECT_EQ(w.opened_at, 10);
  EXPECT_EQ(w.opening_cash, 100);
  EXPECT_EQ(w.note, "n");
  EXPECT_EQ(w.user, "u");
  EXPECT_EQ(w.diff, -50);
  EXPECT_EQ(w.total_sales, 700);
  EXPECT_EQ(w.received, 0) << "a figure beyond the 64-bit range reads 0, never wrapped";
  app->close();
}

// The open day's figures the live state reads after every sale come from
// running figures beside the bills; whatever writes the rows, and however
// absurd their amounts, the state's figures are those the rows give.
class RunningFigures : public ::testing::Test {
 protected:
  // Asking for the current day opens it, so the tests start with its id known and the helpers can
  // write rows for it.
  void SetUp() override {
    app = workApp(d);
    day = backoffice::currentWorkday(*app, *app->db).id;
  }
  void TearDown() override {
    // app stays null when opening it in SetUp throws, and TearDown still runs then.
    if (app) app->close();
  }
  // Closes the first App before the second opens the same folder; the rows stay, and whatever an
  // open rebuilds is rebuilt.
  void reopen() {
    app->close();
    app = workApp(d);
  }
  // The figures as the rows give them, read as the state read them before.
  json plain() {
    // The measure for the tests: the same sums that cashDayState falls back to. If the kinds or
    // conditions change there, they have to change here too.
    auto b = app->db->queryOne(
        "SELECT CAST(TOTAL(total) AS INTEGER), COUNT(CASE WHEN type='session' THEN 1 END) FROM bills "
        "WHERE status<>'void' AND workday_id=?",
        day);
    int64_t received = app->db->queryInt(
        "SELECT CAST(TOTAL(amount) AS INTEGER) FROM payments WHERE void=0 AND method_id<>'wallet' AND kind IN "
        "('bill','wallet_charge','debt_settle','tournament') AND workday_id=?",
        day);
    return json{{"sales", b->i(0)}, {"sessions", b->i(1)}, {"received", received}};
  }
  json shown() {
    // Goes through the value kept on the handle, so a part that is not read again after a write
    // shows up as a difference from plain().
    json today = backoffice::cashDayState(*app, *app->db)["today"];
    return json{{"sales", today["sales"]}, {"sessions", today["sessions"]}, {"received", today["received"]}};
  }
  // Whether the day's sales and receipts are held as exact running figures.
  std::pair<bool, bool> held() {
    auto r = app->db->queryOne(
        "SELECT sales_weight IS NOT NULL, received_weight IS NOT NULL FROM workday_figures WHERE workday_id=?", day);
    // A day with no row in the table counts as holding neither figure.
    if (!r) return {false, false};
    return {r->i(0) == 1, r->i(1) == 1};
  }
  // The total is pasted in as SQL text and not bound, so a step can store any literal. Without
  // onDay, or with 0, the bill goes to the open day.
  void bill(const char* type, const char* status, const std::string& total, int64_t onDay = 0) {
    app->db->exec("INSERT INTO bills(type,status,total,workday_id,created_at) VALUES(?,?," + total + ",?,1)", type,
                  status, onDay ? onDay : day);
  }
  // The amount is SQL text here too, which lets a step store '12ab' or 2.5 where a bound integer
  // could not.
  void payment(const char* kind, const char* method, const std::string& amount) {
    app->db->exec("INSERT INTO payments(kind,method_id,amount,workday_id,created_at) VALUES(?,?," + amount + ",?,1)",
                  kind, method, day);
  }
  // Declared before app and so destroyed after it: the folder outlives the App that has its files
  // open.
  TempDir d;
  std::unique_ptr<App> app;
  int64_t day = 0;
};

TEST_F(RunningFigures, EveryWriteOfTheRowsShowsAsThePlainReading) {
  // An id with no row in workdays, so bills written to it must leave the open day's figures alone.
  const int64_t other = day + 100;
  // One write, with what held() must say after it for the sales and for the receipts.
  struct Step {
    const char* what;
    std::function<void()> write;
    bool salesHeld, receivedHeld;
  };
  // The steps build on one another, so their order matters and id=1 is the first sale. The sales
  // go 50000, 170000 with the play, 50000 while it is void, 170000 again, 181000 once bill 1 is
  // 61000, 120000 while that bill is on the other day, 181000, then 178000 after the negative
  // total. The next total is 2^52+1, which ends the exact sales figure. The receipts reach 96000
  // with the tournament's fee and stand at 58000 when the text amount ends theirs.
  const Step kSteps[] = {
      {"a sale", [&] { bill("buffet", "open", "50000"); }, true, true},
      {"a play's bill", [&] { bill("session", "paid", "120000"); }, true, true},
      {"a bill paid", [&] { app->db->exec("UPDATE bills SET status='paid',paid=total WHERE id=1"); }, true, true},
      {"cash for a bill", [&] { payment("bill", "cash", "50000"); }, true, true},
      {"from the wallet", [&] { payment("bill", "wallet", "1000"); }, true, true},
      {"a wallet charged", [&] { payment("wallet_charge", "card", "30000"); }, true, true},
      {"a debt settled", [&] { payment("debt_settle", "cash", "7000"); }, true, true},
      {"a tournament's fee", [&] { payment("tournament", "cash", "9000"); }, true, true},
      {"money of another kind", [&] { payment("refund", "cash", "400"); }, true, true},
      {"a payment voided", [&] { app->db->exec("UPDATE payments SET void=1 WHERE kind='debt_settle'"); }, true, true},
      {"a payment's amount changed", [&] { app->db->exec("UPDATE payments SET amount=8000 WHERE kind='tournament'"); },
       true, true},
      {"a payment moved to the wallet",
       [&] {
         app->db->exec(
             "UPDATE payments SET method_id='wallet' WHERE "
             "kind='wallet_charge'");
       },
       true, true},
      {"a bill voided", [&] { app->db->exec("UPDATE bills SET status='void' WHERE type='session'"); }, true, true},
      {"a void bill live again", [&] { app->db->exec("UPDATE bills SET status='open' WHERE type='session'"); }, true,
       true},
      {"a bill's total changed", [&] { app->db->exec("UPDATE bills SET total=61000 WHERE id=1"); }, true, true},
      {"a bill of another day", [&] { bill("buffet", "paid", "5000", other); }, true, true},
      {"a bill moved to another day", [&] { app->db->exec("UPDATE bills SET workday_id=? WHERE id=1", other); }, true,
       true},
      {"a bill moved back", [&] { app->db->exec("UPDATE bills SET workday_id=? WHERE id=1", day); }, true, true},
      {"a bill deleted", [&] { app->db->exec("DELETE FROM bills WHERE workday_id=?", other); }, true, true},
      {"a payment deleted", [&] { app->db->exec("DELETE FROM payments WHERE kind='refund'"); }, true, true},
      {"a negative total", [&] { bill("buffet", "paid", "-3000"); }, true, true},
      {"a total past 2^52", [&] { bill("buffet", "open", "4503599627370497"); }, false, true},
      {"the sales stay read from the rows after it is voided",
       [&] { app->db->exec("UPDATE bills SET status='void' WHERE total=4503599627370497"); }, false, true},
      {"an amount as text", [&] { payment("bill", "cash", "'12ab'"); }, false, false},
      {"an amount of a fraction", [&] { payment("bill", "cash", "2.5"); }, false, false},
      {"the greatest total", [&] { bill("buffet", "open", "9223372036854775807"); }, false, false},
      {"the least amount", [&] { payment("bill", "cash", "-9223372036854775808"); }, false, false},
  };
  // Checked before any write, so the first step is known to start from running figures and not
  // from the rows.
  EXPECT_EQ(held(), std::make_pair(true, true)) << "the open day has its figures from the start";
  for (const Step& step : kSteps) {
    SCOPED_TRACE(step.what);
    step.write();
    EXPECT_EQ(shown(), plain());
    // Equal figures alone would not show which way they were read; this pins the step at which
    // each side goes over to the rows.
    EXPECT_EQ(held(), std::make_pair(step.salesHeld, step.receivedHeld));
  }
  // The next open reads the figures again from the rows: exact again once
  // the absurd rows are gone.
  app->db->exec("DELETE FROM bills WHERE total>4503599627370496");
  // Takes out the text, the fraction and the least amount, as the line above took out the two
  // totals over 2^52. What is left sums exactly.
  app->db->exec("DELETE FROM payments WHERE typeof(amount)<>'integer' OR amount<-4503599627370496");
  EXPECT_EQ(held(), std::make_pair(false, false)) << "until then";
  reopen();
  EXPECT_EQ(held(), std::make_pair(true, true));
  EXPECT_EQ(shown(), plain());
  // A further sale shows that the rebuilt figures are also kept up by later writes, not just right
  // at the open.
  bill("buffet", "open", "1000");
  EXPECT_EQ(shown(), plain());
  EXPECT_EQ(held(), std::make_pair(true, true));
}

// A file from before the running figures, and one that brings code of its
// own under their triggers' names: the open makes them from the rows and
// from this program's text.
TEST_F(RunningFigures, AnOpenMakesThemFromTheRowsAndItsOwnText) {
  bill("buffet", "open", "25000");
  payment("bill", "cash", "25000");
  std::vector<std::string> ours;
  // The text of the triggers as this program makes them, ordered by name so that the two lists can
  // be compared item by item.
  for (const auto& r : app->db->query("SELECT sql FROM sqlite_master WHERE type='trigger' ORDER BY name"))
    ours.push_back(r.s(0));
  ASSERT_EQ(ours.size(), core::kSchemaCode.size());

  // The triggers go along with the table, since one left behind would still fire on the next bill
  // and fail on the missing table.
  std::string drop = "DROP TABLE workday_figures;";
  for (std::string_view name : core::kSchemaCode) drop += "DROP TRIGGER " + std::string(name) + ";";
  app->db->exec(drop);
  // Written with no trigger in place, so this 70000 can enter the figures only when the open sums
  // the rows: 25000+70000=95000.
  bill("session", "paid", "70000");
  reopen();
  EXPECT_EQ(held(), std::make_pair(true, true));
  EXPECT_EQ(shown(), plain());
  EXPECT_EQ(plain()["sales"], 95000);

  // Same name, other body: while it stands, any new bill would empty the payments table.
  app->db->exec(
      "DROP TRIGGER workday_figures_bill_in; CREATE TRIGGER workday_figures_bill_in AFTER INSERT ON bills "
      "BEGIN DELETE FROM payments; END;");
  reopen();
  std::vector<std::string> now;
  for (const auto& r : app->db->query("SELECT sql FROM sqlite_master WHERE type='trigger' ORDER BY name"))
    now.push_back(r.s(0));
  EXPECT_EQ(now, ours);
  // Fires the insert trigger once more. The payment made at the start must still be there, so the
  // foreign body is gone in effect and not just in the listed text.
  bill("buffet", "open", "5000");
  EXPECT_EQ(app->db->queryInt("SELECT COUNT(*) FROM payments"), 1);
  EXPECT_EQ(shown(), plain());
}

}  // namespace
}  // namespace vt
