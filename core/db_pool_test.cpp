// The pool's connections: the writes keep to one connection, whose page cache
// no other writer invalidates, and reads leave it to them without ever
// waiting for it while it is the only one free.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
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

// The first salt of the log's header (bytes 16 to 19 of the file, as the
// engine's file format lays them out), which the engine changes each time the
// log starts again.
uint32_t logSalt(const std::string& wal) {
  std::ifstream f(wal, std::ios::binary);
  unsigned char b[20] = {};
  f.read(reinterpret_cast<char*>(b), sizeof b);
  return uint32_t(b[16]) << 24 | uint32_t(b[17]) << 16 | uint32_t(b[18]) << 8 | uint32_t(b[19]);
}

// Writes back to back, each beginning before the checkpointer has moved the
// last one's frames, with short reads back to back beside them, as a shop's
// polls and pages make: the log must still start again, not grow by every
// write for as long as they go on. How many writes that takes depends on the
// disk's syncs (about a thousand on a quiet machine, many thousands when
// other programs sync too), so the writes go on until it has started again, up to a number
// that only a log which never starts again reaches.
TEST(Pool, TheLogStartsAgainUnderWritesBackToBack) {
  TempDir d;
  std::string path = d / "log.db";
  auto h = db::DB::open(path);
  h->exec("CREATE TABLE t(id INTEGER PRIMARY KEY, v BLOB)");
  std::atomic<bool> done{false};
  std::thread reader([&] {
    while (!done) h->read([](db::Snapshot& s) { return s.queryInt("SELECT COALESCE(MAX(id), 0) FROM t"); });
  });
  auto write = [&] { h->tx([](db::Tx& t) { t.exec("INSERT INTO t(v) VALUES(zeroblob(6000))"); }); };
  write();  // the log's header, with the salt it begins with
  const uint32_t first = logSalt(path + "-wal");
  int writes = 1;
  bool again = false;
  // Each write adds two pages or more: 30,000 of them are over 400 MB of log
  // if it never starts again.
  while (!again && writes < 30000) {
    write();
    ++writes;
    again = logSalt(path + "-wal") != first;
  }
  done = true;
  reader.join();
  std::error_code e;
  EXPECT_TRUE(again) << "the log grew by every write: " << std::filesystem::file_size(path + "-wal", e)
                     << " bytes after " << writes << " writes";
  EXPECT_EQ(h->queryInt("SELECT COUNT(*) FROM t"), writes);
  h->close();
}

}  // namespace
}  // namespace vt
