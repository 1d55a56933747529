// Opening workspace databases: migrations, pre-upgrade copies, seeding,
// transactions and the open cash day.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <barrier>
#include <filesystem>
#include <regex>
#include <set>
#include <thread>

#include "app/wiring.h"
#include "core/app.h"
#include "core/database.h"
#include "core/schema.h"
#include "testing/api.h"
#include "testing/failing_q.h"
#include "testing/tempdir.h"

namespace vt {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// Writes a database file with the given SQL through the plain engine, as an
// older release of the program would have left it.
void makeFile(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  char* err = nullptr;
  ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "");
  sqlite3_close(db);
}

std::unique_ptr<App> appOn(const std::string& dir, const std::string& mode) {
  auto app = std::make_unique<App>();
  app->dataDir = dir;
  app->mode = mode;
  app->workspaceDir = dir;
  app->dbPath = dir + "/vyratolme.db";
  wire(*app);
  return app;
}

std::vector<std::string> names(db::Q& q, const char* type) {
  std::vector<std::string> out;
  for (auto& r : q.query("SELECT name FROM sqlite_master WHERE type=? AND name NOT LIKE 'sqlite_%' "
                         "ORDER BY name",
                         type))
    out.push_back(r.s(0));
  return out;
}

const std::vector<std::string> kTables = {"bills",
                                          "categories",
                                          "customer_figures",
                                          "customers",
                                          "expenses",
                                          "items",
                                          "ledger",
                                          "logs",
                                          "meta",
                                          "payments",
                                          "product_sold",
                                          "products",
                                          "request_answers",
                                          "segments",
                                          "sessions",
                                          "settings",
                                          "stations",
                                          "stock_moves",
                                          "tariffs",
                                          "tournament_commands",
                                          "tournament_money",
                                          "tournaments",
                                          "users",
                                          "warehouses",
                                          "workday_figures",
                                          "workdays"};
const std::vector<std::string> kIndexes = {
    "bills_created",      "bills_customer",  "bills_listed",        "bills_open",       "bills_visits",
    "bills_workday",      "customers_phone", "items_bill",          "items_product",    "items_session",
    "ledger_customer",    "payments_bill",   "payments_created",    "payments_workday", "request_answers_created",
    "segments_session",   "sessions_status", "stock_moves_product", "stock_moves_ref",  "tournament_money_cup",
    "tournaments_holding"};

std::vector<std::string> copiesIn(const std::string& dir) {
  std::vector<std::string> out;
  for (auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string().find(".pre-v") != std::string::npos) out.push_back(e.path().filename().string());
  return out;
}

// The schema text and version of a file, read without our layer.
std::string schemaOf(const std::string& path) {
  sqlite3* db = nullptr;
  std::string out;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_exec(
        db, "SELECT sql FROM sqlite_master ORDER BY name; PRAGMA user_version;",
        [](void* o, int n, char** v, char**) {
          for (int i = 0; i < n; ++i) *static_cast<std::string*>(o) += v[i] ? v[i] : "";
          return 0;
        },
        &out, nullptr);
  }
  sqlite3_close(db);
  return out;
}

// The text of the Error fn throws; "" when it throws nothing (a failure then).
std::string errorOf(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const Error& e) {
    return e.what();
  }
  ADD_FAILURE() << "no error";
  return "";
}

int64_t versionOf(const std::string& path) {
  auto h = db::DB::open(path);
  return schemaVersion(*h);
}

TEST(Migrations, FromEveryVersion) {
  struct Case {
    const char* name;
    std::string sql;        // the file before the open; empty = no file
    const char* copyInfix;  // nullptr = no copy
    int64_t copyVersion;
  };
  const std::string v1 = std::string(core::kSchemaV1) +
                         "PRAGMA user_version = 1;"
                         "INSERT INTO products(name) VALUES('چای');";
  const std::string v2 = v1 + core::kSchemaV2;
  const std::string v3 = v2 + core::kSchemaV3;
  const Case kCases[] = {
      {"new file", "", nullptr, 0},     {"empty version 0", "PRAGMA user_version = 0;", nullptr, 0},
      {"version 1", v1, ".pre-v2-", 1}, {"version 2", v2, ".pre-v3-", 2},
      {"version 3", v3, nullptr, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    TempDir d;
    if (!c.sql.empty()) makeFile(d / "vyratolme.db", c.sql);
    auto app = appOn(d.path(), "work");
    app->openDatabase();
    EXPECT_EQ(schemaVersion(*app->db), 3);
    EXPECT_EQ(names(*app->db, "table"), kTables);
    EXPECT_EQ(names(*app->db, "index"), kIndexes);
    auto copies = copiesIn(d.path());
    if (!c.copyInfix) {
      EXPECT_TRUE(copies.empty());
    } else {
      ASSERT_EQ(copies.size(), 1u);
      std::regex name(std::string(R"(vyratolme\.db)") + std::regex_replace(c.copyInfix, std::regex(R"(\.)"), R"(\.)") +
                      R"(\d{8}-\d{6}\.\d{9}\.db)");
      EXPECT_TRUE(std::regex_match(copies[0], name)) << copies[0];
      EXPECT_EQ(versionOf(d / copies[0]), c.copyVersion) << "the copy holds the file as it was";
    }
    if (c.sql.find("INSERT INTO products") != std::string::npos) {
      auto r = app->db->queryOne("SELECT name,warehouse_id FROM products");
      ASSERT_TRUE(r);
      EXPECT_EQ(r->s(0), "چای");
      EXPECT_EQ(r->i(1), 0);
    }
    app->close();
  }
}

TEST(Migrations, RefusesWhatCannotBeOpened) {
  struct Case {
    const char* name;
    std::string content;  // raw bytes of the file
    bool sqlFile;         // content is SQL to build a database from
    const char* error;
  };
  std::string v4 = std::string(core::kSchemaV1) + core::kSchemaV2 + core::kSchemaV3 + "PRAGMA user_version = 4;";
  // A file at version 1 whose products already carry the version-2 column.
  std::string dup = std::string(core::kSchemaV1) +
                    "ALTER TABLE products ADD COLUMN warehouse_id INTEGER NOT NULL DEFAULT 0;"
                    "PRAGMA user_version = 1;";
  const Case kCases[] = {
      {"newer version", v4, true, "database version 4 requires a newer Quorvante"},
      {"not a database", "this is a text file, not a database at all.........", false, "file is not a database"},
      {"failing version-2 step", dup, true, "schema v2: duplicate column name: warehouse_id"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    TempDir d;
    if (c.sqlFile) makeFile(d / "vyratolme.db", c.content);
    else testing::writeText(d / "vyratolme.db", c.content);
    std::string before = c.sqlFile ? schemaOf(d / "vyratolme.db") : testing::readText(d / "vyratolme.db");
    auto app = appOn(d.path(), "work");
    try {
      app->openDatabase();
      FAIL() << "opened";
    } catch (const std::exception& e) {
      EXPECT_EQ(std::string(e.what()), c.error);
    }
    EXPECT_EQ(app->db, nullptr) << "no handle stays open";
    if (std::string(c.name) == "failing version-2 step") {
      // The copy was made; the step left no trace and the version stays 1.
      EXPECT_EQ(copiesIn(d.path()).size(), 1u);
      auto h = db::DB::open(d / "vyratolme.db");
      EXPECT_EQ(schemaVersion(*h), 1);
      EXPECT_TRUE(h->query("SELECT 1 FROM sqlite_master WHERE name='warehouses'").empty());
    } else {
      // Opening switches a file to the write-ahead log, which rewrites two header
      // bytes; its schema, version and rows stay as they were.
      std::string after = c.sqlFile ? schemaOf(d / "vyratolme.db") : testing::readText(d / "vyratolme.db");
      EXPECT_TRUE(after == before) << "the file must stay untouched";
      EXPECT_TRUE(copiesIn(d.path()).empty());
    }
  }
}

TEST(Seeding, NewWorkDatabase) {
  TempDir d;
  auto app = appOn(d.path(), "work");
  app->openDatabase();
  EXPECT_EQ(getMeta(*app->db, "seeded"), "1");
  EXPECT_EQ(getMeta(*app->db, "setup_complete"), "0");
  EXPECT_EQ(app->db->queryInt("SELECT COUNT(*) FROM workdays WHERE closed_at=0"), 1);
  EXPECT_EQ(getMeta(*app->db, "never written"), "");

  // A shop that is set up stays set up when opened again.
  setMeta(*app->db, "setup_complete", "1");
  app->close();
  auto again = appOn(d.path(), "work");
  again->openDatabase();
  EXPECT_EQ(getMeta(*again->db, "setup_complete"), "1");
  EXPECT_EQ(again->db->queryInt("SELECT COUNT(*) FROM workdays"), 1) << "a day is opened only when none is open";
  again->db->exec("DELETE FROM meta WHERE key='setup_complete'");
  again->close();
  auto third = appOn(d.path(), "work");
  third->openDatabase();
  EXPECT_TRUE(third->db->query("SELECT 1 FROM meta WHERE key='setup_complete'").empty())
      << "seeded is 1: nothing is written";
  third->close();
}

TEST(Seeding, OtherModesLeaveTheSeedKeysToTheirOwners) {
  for (const char* mode : {"welcome", "demo", "legacy"}) {
    TempDir d;
    auto app = appOn(d.path(), mode);
    app->openDatabase();
    // The core writes no work keys here; "seeded" is the sample shop's own,
    // written with its rows.
    EXPECT_TRUE(app->db->query("SELECT 1 FROM meta WHERE key='setup_complete'").empty()) << mode;
    EXPECT_EQ(getMeta(*app->db, "seeded"), "1") << mode;
    EXPECT_EQ(app->db->queryInt("SELECT COUNT(*) FROM stations"), 8) << mode;
    // The sample tournaments' key belongs to their room, which writes it in
    // the demo workspace only.
    EXPECT_EQ(app->db->query("SELECT 1 FROM meta WHERE key='cup_examples_v1'").empty(), std::string(mode) != "demo")
        << mode;
    EXPECT_EQ(app->db->queryInt("SELECT COUNT(*) FROM workdays WHERE closed_at=0"), 1) << mode;
    app->close();
  }
}

using testing::FailingQ;

TEST(Meta, AFailedReadIsNotAbsent) {
  FailingQ q;
  EXPECT_EQ(getMeta(q, "seeded"), "") << "getMeta never fails";
  EXPECT_EQ(errorOf([&] { lookupMeta(q, "seeded"); }), "disk I/O error") << "seeders must see the failure";
}

TEST(Seeding, AFailedMetaReadFailsTheOpenAndWritesNothing) {
  TempDir d;
  {
    auto app = appOn(d.path(), "work");
    app->openDatabase();
    setMeta(*app->db, "setup_complete", "1");
    // The meta table made unreadable while writes to it would still succeed.
    app->db->exec(
        "ALTER TABLE meta RENAME TO meta_kept;"
        "CREATE VIEW meta AS SELECT key, value FROM missing_table;");
    app->close();
  }
  auto app = appOn(d.path(), "work");
  EXPECT_EQ(errorOf([&] { app->openDatabase(); }), "no such table: main.missing_table");
  auto h = db::DB::open(d / "vyratolme.db");
  EXPECT_EQ(h->queryOne("SELECT value FROM meta_kept WHERE key='setup_complete'")->s(0), "1");
}

TEST(Transactions, RollBackOnEveryFailure) {
  TempDir d;
  auto app = appOn(d.path(), "work");
  app->openDatabase();
  auto count = [&] { return app->db->queryInt("SELECT COUNT(*) FROM logs"); };

  try {
    app->tx([](db::Tx& q) {
      q.exec("INSERT INTO logs(at,action) VALUES(1,'a')");
      throw ApiError(409, "تداخل");
    });
    FAIL();
  } catch (const ApiError& e) {
    EXPECT_EQ(e.status(), 409);
    EXPECT_EQ(std::string(e.what()), "تداخل");
  }
  EXPECT_EQ(count(), 0);

  EXPECT_EQ(errorOf([&] {
              app->tx([](db::Tx& t) {
                t.exec("INSERT INTO logs(at,action) VALUES(1,'a')");
                t.exec("INSERT INTO logs(at) VALUES(1)");  // action has no default
              });
            }),
            "NOT NULL constraint failed: logs.action");
  EXPECT_EQ(count(), 0);

  EXPECT_THROW(app->tx([](db::Tx& q) {
    q.exec("INSERT INTO logs(at,action) VALUES(1,'a')");
    throw std::out_of_range("index");
  }),
               std::out_of_range);
  EXPECT_EQ(count(), 0);

  int64_t id = app->tx([](db::Tx& q) { return q.exec("INSERT INTO logs(at,action) VALUES(1,'kept')").lastInsertId; });
  EXPECT_EQ(count(), 1);
  EXPECT_EQ(app->db->queryOne("SELECT action FROM logs WHERE id=?", id)->s(0), "kept");
  EXPECT_FALSE(app->db->queryOne("SELECT action FROM logs WHERE id=?", id + 1)) << "absence is a value";
  app->close();
}

// A failure that ends the transaction inside the engine (RAISE(ROLLBACK), and
// by the engine's documentation a full disk or an I/O error) is no failure of
// one statement: a caller that swallowed it must not go on writing in
// autocommit, one statement at a time.
TEST(Transactions, AfterTheEngineRolledBackNothingMoreIsWritten) {
  TempDir d;
  auto app = appOn(d.path(), "work");
  app->openDatabase();
  app->db->exec("CREATE TABLE t(v INTEGER)");
  app->db->exec("CREATE TRIGGER no_nine BEFORE INSERT ON t WHEN NEW.v=9 BEGIN SELECT RAISE(ROLLBACK,'refused'); END");
  auto rows = [&] { return testing::tableRows(*app->db, "t"); };

  std::vector<std::string> seen;
  EXPECT_EQ(errorOf([&] {
              app->tx([&](db::Tx& t) {
                t.exec("INSERT INTO t VALUES(1)");
                try {
                  t.exec("INSERT INTO t VALUES(9)");
                } catch (const Error& e) {
                  seen.push_back(e.what());
                }
                for (const char* sql : {"INSERT INTO t VALUES(2)", "SELECT v FROM t"}) {
                  try {
                    t.exec(sql);
                  } catch (const Error& e) {
                    seen.push_back(e.what());
                  }
                }
                t.exec("INSERT INTO t VALUES(3)");
              });
            }),
            "sql: the transaction was rolled back by the database");
  EXPECT_EQ(seen, (std::vector<std::string>{"refused", "sql: the transaction was rolled back by the database",
                                            "sql: the transaction was rolled back by the database"}));
  EXPECT_EQ(rows(), "") << "neither the row before the failure nor any after it";

  // Swallowed to the end: the commit itself is refused.
  EXPECT_EQ(errorOf([&] {
              app->tx([&](db::Tx& t) {
                t.exec("INSERT INTO t VALUES(1)");
                EXPECT_THROW(t.exec("INSERT INTO t VALUES(9)"), Error);
              });
            }),
            "sql: the transaction was rolled back by the database");
  EXPECT_EQ(rows(), "");
  app->tx([](db::Tx& t) { t.exec("INSERT INTO t VALUES(4)"); });
  EXPECT_EQ(rows(), "4\n") << "the pool's connections are sound afterwards";
  app->close();
}

TEST(Transactions, BesidesUndoesOnlyItsOwnPart) {
  TempDir d;
  auto app = appOn(d.path(), "work");
  app->openDatabase();
  app->db->exec("CREATE TABLE t(v INTEGER)");
  app->db->exec("CREATE TRIGGER no_abort BEFORE INSERT ON t WHEN NEW.v=8 BEGIN SELECT RAISE(ABORT,'refused'); END");
  app->db->exec("CREATE TRIGGER no_fail BEFORE INSERT ON t WHEN NEW.v=9 BEGIN SELECT RAISE(FAIL,'refused'); END");
  app->db->exec("CREATE TRIGGER no_tx BEFORE INSERT ON t WHEN NEW.v=7 BEGIN SELECT RAISE(ROLLBACK,'refused'); END");
  auto rows = [&] { return testing::tableRows(*app->db, "t"); };

  app->tx([](db::Tx& t) {
    t.exec("INSERT INTO t VALUES(1)");
    EXPECT_TRUE(t.besides([&] { t.exec("INSERT INTO t VALUES(2)"); }));
    // RAISE(FAIL) keeps what its statement wrote before; the savepoint does not.
    EXPECT_FALSE(t.besides([&] {
      t.exec("INSERT INTO t VALUES(3)");
      t.exec("INSERT INTO t VALUES(9)");
    }));
    EXPECT_FALSE(t.besides([&] { t.exec("INSERT INTO t VALUES(8)"); }));
    EXPECT_FALSE(t.besides([&] { throw std::out_of_range("index"); }));
    t.exec("INSERT INTO t VALUES(5)");
  });
  EXPECT_EQ(rows(), "1\n2\n5\n");

  // A part whose failure ended the transaction fails the change around it.
  EXPECT_THROW(app->tx([](db::Tx& t) {
    t.exec("INSERT INTO t VALUES(6)");
    EXPECT_FALSE(t.besides([&] { t.exec("INSERT INTO t VALUES(7)"); }));
    t.exec("INSERT INTO t VALUES(6)");
  }),
               Error);
  EXPECT_EQ(rows(), "1\n2\n5\n");
  app->close();
}

TEST(Transactions, ConcurrentReadThenWriteNeverFailsHalfway) {
  TempDir d;
  auto app = appOn(d.path(), "work");
  app->openDatabase();
  std::atomic<int> failures{0};
  std::vector<std::thread> ts;
  for (int t = 0; t < 4; ++t)
    ts.emplace_back([&] {
      for (int i = 0; i < 25; ++i) {
        try {
          app->tx([](db::Tx& q) {
            int64_t n = q.queryInt("SELECT COUNT(*) FROM logs");
            q.exec("INSERT INTO logs(at,action) VALUES(?, 'n')", n);
          });
        } catch (const std::exception&) {
          failures++;
        }
      }
    });
  for (auto& t : ts) t.join();
  EXPECT_EQ(failures.load(), 0);
  // Each saw the one before it: the counts written are 0..99 without a repeat.
  EXPECT_EQ(app->db->queryInt("SELECT COUNT(DISTINCT at) FROM logs"), 100);
  app->close();
}

TEST(Statements, AKeptStatementIsResetAndFollowsTheSchema) {
  TempDir d;
  auto h = db::DB::open(d / "kept.db");
  h->exec("CREATE TABLE t(id INTEGER PRIMARY KEY, v TEXT)");
  h->exec("INSERT INTO t(v) VALUES('a'),('b')");
  // A first row taken from a statement left mid-step must not keep the table
  // busy: dropping it would fail with "database table is locked".
  EXPECT_EQ(h->queryOne("SELECT v FROM t ORDER BY id")->s(0), "a");
  EXPECT_EQ(errorOf([&] { h->query("SELECT v FROM t WHERE id=?"); }), "sql: expected 1 arguments, got 0");
  EXPECT_EQ(h->query("SELECT v FROM t WHERE id=?", 2)[0].s(0), "b") << "a failed call leaves no binding behind";
  h->exec("ALTER TABLE t RENAME TO gone");
  EXPECT_EQ(errorOf([&] { h->queryOne("SELECT v FROM t ORDER BY id"); }), "no such table: t");
  h->exec("CREATE TABLE t(id INTEGER PRIMARY KEY, v TEXT, w INTEGER)");
  h->exec("INSERT INTO t(v,w) VALUES('c',1)");
  EXPECT_EQ(h->queryOne("SELECT v FROM t ORDER BY id")->s(0), "c") << "the same text on the new table";
  h->exec("DROP TABLE t");
  h->close();
}

TEST(Statements, ASnapshotReadsOneStateAndRefusesWrites) {
  TempDir d;
  auto h = db::DB::open(d / "snap.db");
  h->exec("CREATE TABLE t(id INTEGER PRIMARY KEY)");
  h->exec("INSERT INTO t DEFAULT VALUES");
  int64_t seen = h->read([&](db::Snapshot& s) {
    int64_t before = s.queryInt("SELECT COUNT(*) FROM t");
    h->tx([](db::Tx& t) { t.exec("INSERT INTO t DEFAULT VALUES"); });  // a writer is not held back
    EXPECT_EQ(s.queryInt("SELECT COUNT(*) FROM t"), before) << "the snapshot does not see the later write";
    EXPECT_EQ(errorOf([&] { s.exec("INSERT INTO t DEFAULT VALUES"); }), "sql: a write inside a read snapshot");
    return before;
  });
  EXPECT_EQ(seen, 1);
  EXPECT_EQ(h->queryInt("SELECT COUNT(*) FROM t"), 2);
  // On a transaction the reads are the transaction's own, its writes included.
  h->tx([](db::Tx& t) {
    t.exec("INSERT INTO t DEFAULT VALUES");
    EXPECT_EQ(db::snapshot(t, [](db::Q& q) { return q.queryInt("SELECT COUNT(*) FROM t"); }), 3);
  });
  h->close();
}

// A value kept on the handle, counting how often it was read from the table.
struct KeptSum {
  int64_t sum = 0;
};

struct KeptReader {
  std::atomic<int> reads{0};
  int64_t operator()(db::Q& q) {
    return db::keptRead<KeptSum>(q,
                                 [&](db::Q& r) {
                                   ++reads;
                                   return KeptSum{r.queryInt("SELECT COALESCE(SUM(v),0) FROM kept_t")};
                                 })
        ->sum;
  }
};

TEST(KeptValues, ReadAgainOnlyAfterAWriteOfTheirTableEnded) {
  TempDir d;
  auto h = db::DB::open(d / "kept.db");
  h->exec("CREATE TABLE kept_t(v INTEGER)");
  h->exec("CREATE TABLE other(v INTEGER)");
  h->exec("CREATE TABLE kept_log(v INTEGER)");
  h->exec("CREATE TRIGGER logged AFTER INSERT ON kept_log BEGIN INSERT INTO kept_t(v) VALUES(NEW.v); END");
  KeptReader read;
  auto expect = [&](int64_t sum, int reads, const char* what) {
    EXPECT_EQ(read(*h), sum) << what;
    EXPECT_EQ(read.reads.load(), reads) << what;
  };
  expect(0, 1, "the first read reads");
  expect(0, 1, "then it is kept");
  h->exec("INSERT INTO other(v) VALUES(5)");
  expect(0, 1, "a write of another table leaves it");
  h->exec("INSERT INTO kept_t(v) VALUES(2)");
  expect(2, 2, "a statement that commits alone");
  h->tx([](db::Tx& t) { t.exec("INSERT INTO kept_t(v) VALUES(3)"); });
  expect(5, 3, "a committed transaction");
  EXPECT_THROW(h->tx([](db::Tx& t) {
    t.exec("INSERT INTO kept_t(v) VALUES(100)");
    throw std::runtime_error("refused");
  }),
               std::runtime_error);
  expect(5, 3, "a rolled-back write changed nothing, and nothing of it is seen");
  h->exec("INSERT INTO kept_log(v) VALUES(4)");
  expect(9, 4, "a trigger's write");
  h->exec("BEGIN; INSERT INTO kept_t(v) VALUES(1); COMMIT;");
  expect(10, 5, "a text that commits by itself");

  // Inside a transaction that wrote the table, the reads are its own; the
  // others keep seeing the committed value until it commits.
  h->tx([&](db::Tx& t) {
    EXPECT_EQ(read(t), 10) << "before its write the kept value serves";
    t.exec("INSERT INTO kept_t(v) VALUES(7)");
    EXPECT_EQ(read(t), 17);
    EXPECT_EQ(read(t), 17);
    EXPECT_EQ(read(*h), 10) << "the pool sees the committed table";
  });
  EXPECT_EQ(read(*h), 17);

  // A snapshot may be older than the counts: it reads through itself and keeps nothing.
  h->read([&](db::Snapshot& s) {
    s.queryInt("SELECT COUNT(*) FROM kept_t");  // the snapshot begins at its first read
    h->exec("INSERT INTO kept_t(v) VALUES(1)");
    EXPECT_EQ(read(s), 17) << "the snapshot's own state";
    EXPECT_EQ(read(*h), 18);
  });
  int before = read.reads.load();
  EXPECT_EQ(read(*h), 18);
  EXPECT_EQ(read.reads.load(), before) << "the snapshot's read was not kept over the table's";

  // A failed read keeps nothing.
  h->exec("INSERT INTO kept_t(v) VALUES(2)");
  struct Failing {};
  EXPECT_THROW(db::keptRead<KeptSum>(*h, [](db::Q&) -> KeptSum { throw Failing{}; }), Failing);
  EXPECT_EQ(read(*h), 20);
  h->close();

  // Another handle on the same file starts with nothing kept.
  auto again = db::DB::open(d / "kept.db");
  KeptReader fresh;
  EXPECT_EQ(fresh(*again), 20);
  EXPECT_EQ(fresh.reads.load(), 1);
  again->close();
}

// A snapshot never takes a kept value newer than itself, however the pool
// kept it meanwhile; with no write since its first read it takes the kept one.
TEST(KeptValues, ASnapshotTakesNothingNewerThanItself) {
  TempDir d;
  auto h = db::DB::open(d / "snap.db");
  h->exec("CREATE TABLE kept_t(v INTEGER)");
  h->exec("INSERT INTO kept_t(v) VALUES(4)");
  KeptReader read;
  EXPECT_EQ(read(*h), 4);
  h->read([&](db::Snapshot& s) {
    s.queryInt("SELECT COUNT(*) FROM kept_t");  // the snapshot begins at its first read
    int before = read.reads.load();
    EXPECT_EQ(read(s), 4);
    EXPECT_EQ(read.reads.load(), before) << "nothing written since: the kept value serves";
    h->exec("INSERT INTO kept_t(v) VALUES(1)");
    EXPECT_EQ(read(*h), 5) << "the pool keeps the new value";
    EXPECT_EQ(read(s), 4) << "the snapshot's own state";
  });
  // Asked before its first read, a snapshot reads, since a commit may come
  // before it is taken.
  h->read([&](db::Snapshot& s) {
    int before = read.reads.load();
    EXPECT_EQ(read(s), 5);
    EXPECT_EQ(read.reads.load(), before + 1);
  });
  h->close();
}

// A value that is not the tables' own is read again the next time: one whose
// load said so, and one during which a read fell back.
TEST(KeptValues, AValueThatFellBackIsReadAgain) {
  TempDir d;
  auto h = db::DB::open(d / "fell.db");
  h->exec("CREATE TABLE kept_t(v INTEGER)");
  struct Part {
    int64_t v = 0;
  };
  int reads = 0;
  bool fail = true;
  auto read = [&](bool saysSo) {
    return db::keptRead<Part>(*h,
                              [&](db::Q& r) {
                                ++reads;
                                int64_t v = orFallback("a test figure", int64_t(-1), [&] {
                                  if (fail && !saysSo) throw Error("unreadable");
                                  return r.queryInt("SELECT COUNT(*) FROM kept_t");
                                });
                                if (fail && saysSo) fellBack("debug: a test figure is not the table's own");
                                return Part{v};
                              })
        ->v;
  };
  for (bool saysSo : {false, true}) {
    SCOPED_TRACE(saysSo ? "the load says so" : "a read fell back");
    fail = true;
    int before = reads;
    EXPECT_EQ(read(saysSo), saysSo ? 0 : -1);
    read(saysSo);
    EXPECT_EQ(reads, before + 2) << "not kept";
    fail = false;
    EXPECT_EQ(read(saysSo), 0);
    EXPECT_EQ(read(saysSo), 0);
    EXPECT_EQ(reads, before + 3) << "kept once whole";
    h->exec("INSERT INTO kept_t(v) VALUES(1)");
    h->exec("DELETE FROM kept_t");
  }
  h->close();
}

// A kept value is keyed by the tables its load read, as the engine names
// them, with no list to forget: a joined table, one whose rows are only
// counted, one read only on some paths, one under a subquery, and the table
// of a value kept inside the load. A write of any of them reads it again; a
// write of a table it did not read leaves it.
TEST(KeptValues, KeyedByTheTablesItsLoadRead) {
  TempDir d;
  auto h = db::DB::open(d / "keyed.db");
  for (const char* table : {"kept_t(v INTEGER)", "kept_u(k INTEGER, w INTEGER)", "kept_c(x INTEGER)",
                            "kept_d(v INTEGER)", "kept_e(v INTEGER)", "kept_f(v INTEGER)", "kept_other(v INTEGER)"})
    h->exec(std::string("CREATE TABLE ") + table);
  h->exec("INSERT INTO kept_t(v) VALUES(1),(2)");
  auto figures = [](db::Q& r, int64_t inner) {
    int64_t joined = r.queryInt("SELECT COALESCE(SUM(t.v*u.w),0) FROM kept_t t JOIN kept_u u ON u.k=t.v");
    int64_t counted = r.queryInt("SELECT COUNT(*) FROM kept_c");
    int64_t sometimes = counted > 0 ? r.queryInt("SELECT COALESCE(SUM(v),0) FROM kept_d") : 0;
    int64_t under = r.queryInt("SELECT COUNT(*) FROM kept_t WHERE v IN (SELECT v FROM kept_f)");
    return std::vector<int64_t>{joined, counted, sometimes, under, inner};
  };
  auto innerOf = [](db::Q& r) { return r.queryInt("SELECT COALESCE(SUM(v),0) FROM kept_e"); };
  struct Inner {
    int64_t v = 0;
  };
  struct Outer {
    std::vector<int64_t> v;
  };
  int loads = 0;
  auto read = [&] {
    return db::keptRead<Outer>(*h,
                               [&](db::Q& r) {
                                 ++loads;
                                 int64_t inner = db::keptRead<Inner>(r, [&](db::Q& i) { return Inner{innerOf(i)}; })->v;
                                 return Outer{figures(r, inner)};
                               })
        ->v;
  };
  auto plain = [&] { return figures(*h, innerOf(*h)); };
  EXPECT_EQ(read(), plain());
  EXPECT_EQ(loads, 1);
  struct Step {
    const char* what;
    const char* write;
    bool readAgain;
  };
  const Step kSteps[] = {
      {"a table no statement of the load names", "INSERT INTO kept_other(v) VALUES(1)", false},
      {"a table the load did not reach this time", "INSERT INTO kept_d(v) VALUES(100)", false},
      {"a joined table", "INSERT INTO kept_u(k,w) VALUES(2,10)", true},
      {"a table whose rows are only counted", "INSERT INTO kept_c(x) VALUES(1)", true},
      {"a table read only on some paths", "INSERT INTO kept_d(v) VALUES(5)", true},
      {"a table under a subquery", "INSERT INTO kept_f(v) VALUES(2)", true},
      {"the table of a value kept inside the load", "INSERT INTO kept_e(v) VALUES(7)", true},
      {"the first table", "UPDATE kept_t SET v=3 WHERE v=1", true},
      {"a table no statement of the load names, again", "DELETE FROM kept_other", false},
  };
  for (const Step& step : kSteps) {
    SCOPED_TRACE(step.what);
    const int before = loads;
    h->exec(step.write);
    EXPECT_EQ(read(), plain());
    EXPECT_EQ(loads, before + (step.readAgain ? 1 : 0));
    EXPECT_EQ(read(), plain());
    EXPECT_EQ(loads, before + (step.readAgain ? 1 : 0)) << "then kept";
  }
  h->close();
}

// Readers racing a writer: every value read is one that was committed, and
// once the writer is done every reader sees its last one.
TEST(KeptValues, ReadersRacingCommitsNeverKeepAStaleValue) {
  TempDir d;
  auto h = db::DB::open(d / "race.db");
  h->exec("CREATE TABLE kept_t(v INTEGER)");
  KeptReader read;
  constexpr int kWrites = 300;
  std::atomic<bool> done{false};
  std::vector<std::thread> readers;
  std::atomic<int> wrong{0};
  for (int i = 0; i < 3; ++i)
    readers.emplace_back([&] {
      int64_t last = 0;
      while (!done.load()) {
        int64_t v = read(*h);
        // Sums of 1..n only grow; a value out of that list was never committed.
        if (v < last) ++wrong;
        last = v;
      }
    });
  for (int n = 1; n <= kWrites; ++n) {
    if (n % 2) h->exec("INSERT INTO kept_t(v) VALUES(?)", n);
    else
      h->tx([&](db::Tx& t) {
        t.exec("INSERT INTO kept_t(v) VALUES(?)", n);
        EXPECT_EQ(read(t), int64_t(n) * (n + 1) / 2);
      });
  }
  done = true;
  for (auto& t : readers) t.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(read(*h), int64_t(kWrites) * (kWrites + 1) / 2);
  h->close();
}

// A row read in place gives what the copied row gives, value by value and
// failure by failure, whatever a column holds.
TEST(Statements, ARowReadInPlaceReadsAsTheCopiedRow) {
  TempDir d;
  auto h = db::DB::open(d / "cursor.db");
  h->exec("CREATE TABLE t(id INTEGER PRIMARY KEY, v)");
  h->exec(
      "INSERT INTO t(v) VALUES(5),(-7),(0),(9223372036854775807),(-9223372036854775808),(2.5),(-2.5),(1e300),"
      "(-0.0),('42'),('-3'),(' 3'),('3x'),('x'),(''),('نام'),(NULL),(x'6869'),(x'')");
  auto outcome = [](auto&& read) -> std::string {
    try {
      return "= " + read();
    } catch (const std::exception& e) {
      return std::string("! ") + e.what();
    }
  };
  struct Seen {
    std::string i, integer, s, beyond;
  };
  std::vector<Seen> copied, inPlace;
  h->eachv("SELECT v FROM t ORDER BY id", {}, [&](const db::Row& r) {
    auto* integer = std::get_if<int64_t>(&r.at(0));
    copied.push_back({outcome([&] { return std::to_string(r.i(0)); }),
                      outcome([&] { return integer ? std::to_string(*integer) : "none"; }),
                      outcome([&] { return r.s(0); }), outcome([&] { return std::to_string(r.i(1)); })});
  });
  h->read([&](db::Snapshot& s) {
    s.eachInPlace("SELECT v FROM t ORDER BY id", {}, [&](const db::Cursor& c) {
      std::string scratch;
      inPlace.push_back({outcome([&] { return std::to_string(c.i(0)); }),
                         outcome([&] { return c.integer(0) ? std::to_string(*c.integer(0)) : "none"; }),
                         outcome([&] { return std::string(c.s(0, scratch)); }),
                         outcome([&] { return std::to_string(c.i(1)); })});
    });
  });
  ASSERT_EQ(inPlace.size(), copied.size());
  for (size_t k = 0; k < copied.size(); ++k) {
    SCOPED_TRACE("row " + std::to_string(k + 1));
    EXPECT_EQ(inPlace[k].i, copied[k].i);
    EXPECT_EQ(inPlace[k].integer, copied[k].integer);
    EXPECT_EQ(inPlace[k].s, copied[k].s);
    EXPECT_EQ(inPlace[k].beyond, copied[k].beyond);
  }
  EXPECT_EQ(copied[0].integer, "= 5");
  EXPECT_EQ(copied[5].integer, "= none") << "a fraction is no integer";
  EXPECT_EQ(copied[9].integer, "= none") << "nor is text";
  // A failing statement fails the read, as any other read.
  EXPECT_EQ(errorOf([&] {
              h->read([&](db::Snapshot& s) { s.eachInPlace("SELECT nope FROM t", {}, [](const db::Cursor&) {}); });
            }),
            "no such column: nope");
  h->close();
}

TEST(Handle, AClosedHandleAnswersErrors) {
  TempDir d;
  auto app = appOn(d.path(), "work");
  app->openDatabase();
  auto h = app->db;
  app->close();
  EXPECT_TRUE(h->closed());
  EXPECT_EQ(app->db, h) << "db keeps the closed handle";
  EXPECT_EQ(errorOf([&] { h->query("SELECT 1"); }), "sql: database is closed");
  EXPECT_EQ(errorOf([&] { app->tx([](db::Tx& t) { t.exec("SELECT 1"); }); }), "sql: database is closed");
  EXPECT_FALSE(fs::exists(d / "vyratolme.db-wal") && fs::file_size(d / "vyratolme.db-wal") > 0)
      << "close checkpoints the log";
}

}  // namespace
}  // namespace vt
