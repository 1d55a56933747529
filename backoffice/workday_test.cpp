// The open cash day: one at a time however many callers race, and none
// invented for a caller that writes money.
#include "backoffice/workday.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <barrier>
#include <set>
#include <thread>

#include "app/wiring.h"
#include "testing/failing_q.h"
#include "testing/tempdir.h"

namespace vt {
namespace {

using testing::TempDir;

std::unique_ptr<App> workApp(const TempDir& d) {
  testing::writeText(d / "workspace.json", "{\"mode\":\"work\"}");
  return newApp(d.path(), 0, false, false, wire);
}

using testing::FailingQ;

TEST(CashDay, RacingCallersOpenOneDay) {
  TempDir d;
  auto app = workApp(d);
  for (int round = 0; round < 20; ++round) {
    app->db->exec("UPDATE workdays SET closed_at=1 WHERE closed_at=0");
    constexpr int kCallers = 6;
    std::barrier sync(kCallers);
    std::vector<int64_t> ids(kCallers);
    std::vector<std::thread> ts;
    for (int t = 0; t < kCallers; ++t)
      ts.emplace_back([&, t] {
        sync.arrive_and_wait();
        ids[t] = backoffice::currentWorkday(*app, *app->db).id;
      });
    for (auto& t : ts) t.join();
    EXPECT_EQ(app->db->queryInt("SELECT COUNT(*) FROM workdays WHERE closed_at=0"), 1) << "round " << round;
    EXPECT_EQ(std::set<int64_t>(ids.begin(), ids.end()).size(), 1u) << "round " << round;
  }
  app->close();
}

TEST(CashDay, NoDayIsInventedForMoneyWriters) {
  TempDir d;
  auto app = workApp(d);
  auto first = backoffice::currentWorkday(*app, *app->db);
  EXPECT_EQ(first.opening_cash, 0);
  EXPECT_EQ(backoffice::currentWorkday(*app, *app->db).id, first.id);

  FailingQ broken;
  try {
    backoffice::currentWorkday(*app, broken);
    ADD_FAILURE() << "a failed read gave a day";
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()), "disk I/O error");
  }
  EXPECT_EQ(broken.writes, 0) << "a failed read must not open a day";
  auto unsaved = backoffice::currentWorkdayOrUnsaved(*app, broken);
  EXPECT_EQ(unsaved.id, 0);
  EXPECT_GT(unsaved.opened_at, 0);
  app->close();
}

TEST(CashDay, ARowReadsThroughItsOneColumnList) {
  TempDir d;
  auto app = workApp(d);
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

}  // namespace
}  // namespace vt
