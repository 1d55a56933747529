// The pool's connections: the writes keep to one connection, whose page cache
// no other writer invalidates, and reads leave it to them without ever
// waiting for it while it is the only one free.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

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
      h->read([&](db::Snapshot&) { h->tx([](db::Tx& t) { t.exec("INSERT INTO t DEFAULT VALUES"); }); });
    });
  });
  EXPECT_EQ(h->queryInt("SELECT COUNT(*) FROM t"), 2);
  h->close();
}

TEST(Pool, TheLogIsCheckpointedAfterTheCommitThatGrewIt) {
  TempDir d;
  std::string path = d / "log.db";
  auto h = db::DB::open(path);
  h->exec("CREATE TABLE t(id INTEGER PRIMARY KEY, v BLOB)");
  h->checkpointIfDue();
  auto mainFile = [&] { return std::filesystem::file_size(path); };
  auto before = mainFile();
  // About 1,500 pages of 4 KiB: past the checkpoint's mark, short of the
  // commit's own. Nobody asks for the checkpoint: the handle's checkpointer,
  // woken by the commit, moves them into the file on a thread of its own.
  h->tx([](db::Tx& t) { t.exec("INSERT INTO t(v) VALUES(zeroblob(6000000))"); });
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (mainFile() <= before + 6000000u && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_GT(mainFile(), before + 6000000u) << "no checkpoint after the commit moved them into the file";
  // And again for each later commit past the mark.
  auto grown = mainFile();
  for (int i = 0; i < 3; ++i) h->tx([](db::Tx& t) { t.exec("INSERT INTO t(v) VALUES(zeroblob(6000000))"); });
  until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (mainFile() <= grown + 6000000u && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_GT(mainFile(), grown + 6000000u);
  EXPECT_EQ(h->queryInt("SELECT COUNT(*) FROM t"), 4);
  h->close();
}

// Writes back to back, each beginning before the checkpointer has moved the
// last one's frames, with short reads back to back beside them, as a shop's
// polls and pages make: the log must still start again, not grow by every
// write for as long as they go on.
TEST(Pool, TheLogStartsAgainUnderWritesBackToBack) {
  TempDir d;
  std::string path = d / "log.db";
  auto h = db::DB::open(path);
  h->exec("CREATE TABLE t(id INTEGER PRIMARY KEY, v BLOB)");
  std::atomic<bool> done{false};
  std::thread reader([&] {
    while (!done) h->read([](db::Snapshot& s) { return s.queryInt("SELECT COALESCE(MAX(id), 0) FROM t"); });
  });
  uintmax_t longest = 0;
  for (int i = 0; i < 6000; ++i) {
    h->tx([](db::Tx& t) { t.exec("INSERT INTO t(v) VALUES(zeroblob(6000))"); });
    std::error_code e;
    longest = std::max(longest, std::filesystem::file_size(path + "-wal", e));
  }
  done = true;
  reader.join();
  // 6,000 writes of two pages or more each: over 80 MB of log if it never
  // started again, about 16 MB when it starts again every time it is due.
  EXPECT_LT(longest, uintmax_t(64) << 20) << "the log grew by every write";
  EXPECT_EQ(h->queryInt("SELECT COUNT(*) FROM t"), 6000);
  h->close();
}

}  // namespace
}  // namespace vt
