// The pool's connections: the writes keep to one connection, whose page cache
// no other writer invalidates, and reads leave it to them without ever
// waiting for it while it is the only one free.
#include <gtest/gtest.h>

#include <functional>

#include "core/db.h"
#include "testing/tempdir.h"

namespace vt {
namespace {

using testing::TempDir;

// Whether the connection this runs on made the temporary table: such tables
// belong to one connection alone.
bool onTheWritersConnection(db::Q& q) {
  return q.queryInt("SELECT COUNT(*) FROM temp.sqlite_master WHERE name='writers'") == 1;
}

TEST(Pool, WritesKeepToOneConnectionThatReadsLeaveToThem) {
  TempDir d;
  auto h = db::DB::open(d / "pool.db");
  h->exec("CREATE TABLE t(id INTEGER PRIMARY KEY)");
  h->tx([](db::Tx& t) { t.exec("CREATE TEMP TABLE writers(x)"); });
  // A read while the writer's connection is idle and another can be opened.
  EXPECT_FALSE(h->read([](db::Snapshot& s) { return onTheWritersConnection(s); }));
  h->read([&](db::Snapshot& s) {
    EXPECT_FALSE(onTheWritersConnection(s));
    h->tx([](db::Tx& t) {
      EXPECT_TRUE(onTheWritersConnection(t)) << "the write's connection is the last write's";
      t.exec("INSERT INTO t DEFAULT VALUES");
    });
  });
  // With every other connection held by reads, the next read takes the
  // writer's rather than waiting for one to come back.
  std::function<void(int)> nested = [&](int depth) {
    h->read([&](db::Snapshot& s) {
      EXPECT_EQ(s.queryInt("SELECT COUNT(*) FROM t"), 1);
      if (depth == db::DB::kMaxConns) EXPECT_TRUE(onTheWritersConnection(s)) << "the last one free";
      else nested(depth + 1);
    });
  };
  nested(1);
  // A write while reads hold all but one connection runs on that one.
  h->read([&](db::Snapshot&) {
    h->read([&](db::Snapshot&) {
      h->read([&](db::Snapshot&) {
        h->tx([](db::Tx& t) { t.exec("INSERT INTO t DEFAULT VALUES"); });
      });
    });
  });
  EXPECT_EQ(h->queryInt("SELECT COUNT(*) FROM t"), 2);
  h->close();
}

}  // namespace
}  // namespace vt
