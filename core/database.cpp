#include "core/database.h"

#include "core/local_time.h"

#include <ctime>
#include <map>
#include <set>

#include "core/crypto.h"
#include "core/log.h"
#include "core/schema.h"

namespace vt {

namespace {

// The meta row that names what made the running figures (figuresDigest).
constexpr const char* kFiguresMeta = "figures";

// The text that makes the running figures and their objects as the file
// holds them (the tables and triggers of that text, and whatever else is
// made on their tables), as one digest: the meta row holds the one taken
// when the figures were made, so a later open tells whether they were made by
// this program's text and kept by its triggers since. Another program's text,
// or a file whose triggers were dropped or replaced, gives another.
std::string figuresDigest(db::Q& q) {
  std::set<std::string, std::less<>> names(core::kSchemaCode.begin(), core::kSchemaCode.end()),
      tables(core::kFigureTables.begin(), core::kFigureTables.end());
  crypto::SHA256 h;
  auto add = [&](const std::string& part) { h.update(part.data(), part.size() + 1); };
  add(core::schemaFigures());
  q.each("SELECT type,name,tbl_name,sql FROM sqlite_master ORDER BY name,type", [&](const db::Row& r) {
    if (names.count(r.s(1)) == 0 && tables.count(r.s(1)) == 0 && tables.count(r.s(2)) == 0) return;
    for (size_t i = 0; i < 4; ++i) add(r.s(i));
  });
  return crypto::hexOf(h.digest());
}

// "name type pk" of each column of request_answers, in order; "" without it.
std::string answersShape(db::Q& q) {
  std::string shape;
  for (const auto& r :
       q.query("SELECT name||' '||type||' '||pk FROM pragma_table_info('request_answers') ORDER BY cid"))
    shape += (shape.empty() ? "" : ",") + r.s(0);
  return shape;
}

}  // namespace

std::shared_ptr<db::DB> openDB(const std::string& path) { return db::DB::open(path); }

int64_t schemaVersion(db::Q& q) { return q.queryInt("PRAGMA user_version"); }

void migrate(db::DB& db) {
  int64_t v = schemaVersion(db);
  if (v > kSchemaVersion) throw Error("database version " + std::to_string(v) + " requires a newer Quorvante");
  if (v <= 0) {
    // Outside any transaction: each statement commits alone, and every one is
    // IF NOT EXISTS, so a start cut off before the version is written runs it again.
    try {
      db.exec(core::kSchemaV1);
    } catch (const std::exception& e) {
      throw wrapError("schema v1", e);
    }
    db.exec("PRAGMA user_version = 1");
  }
  if (v < 2) {
    // The step and its version number land together or not at all.
    db.tx([](db::Tx& q) {
      try {
        q.exec(core::kSchemaV2);
      } catch (const std::exception& e) {
        throw wrapError("schema v2", e);
      }
    });
  }
  if (v < 3) {
    db.tx([](db::Tx& q) { q.exec(core::kSchemaV3); });
  }
  // Each IF NOT EXISTS of an index that is there, like the DROP of one that
  // is not, writes nothing: a file that takes no writes passes.
  db.exec(core::kSchemaIndexes);
  // Made only when they are not as this program makes them, so that an open
  // that needs no change writes nothing.
  if (answersShape(db) != core::kAnswersColumns ||
      db.queryInt("SELECT COUNT(*) FROM sqlite_master WHERE type='index' AND name='request_answers_created'") == 0) {
    db.tx([](db::Tx& q) {
      try {
        // A table of another shape under the name (a foreign file's) would
        // fail every kept write: it goes, and with it only answers.
        if (std::string shape = answersShape(q); !shape.empty() && shape != core::kAnswersColumns)
          q.exec("DROP TABLE request_answers");
        q.exec(core::kSchemaAnswers);
      } catch (const std::exception& e) {
        throw wrapError("kept answers", e);
      }
    });
  }
  // The running figures as the triggers kept them, while this program's text
  // made them and nothing has changed them since (reading them all again
  // from the rows walked every item and bill ever written); else made anew.
  // Where they cannot be made, the store refusing the write (a full disk, a
  // file that takes no writes), the shop still opens for reading, and reads
  // them from the rows.
  bool kept = lookupMeta(db, kFiguresMeta).value_or("") == figuresDigest(db);
  if (!kept) {
    try {
      db.tx([](db::Tx& t) {
        try {
          remakeRunningFigures(t);
        } catch (const std::exception& e) {
          throw wrapError("running figures", e);
        }
      });
    } catch (const Error& e) {
      if (e.store() == Store::Writable) throw;
      logf("running figures: {}: they are read from the rows", e.what());
      db.onEveryConnection(core::figuresFromRows());
    }
  } else if (db.queryInt(core::kFiguresNotExactFound) != 0) {
    // Those no longer held as exact read again, as when they were made: their
    // readers read the rows meanwhile, so a store that refuses it loses nothing.
    bestEffort("the running figures not held as exact",
               [&] { db.tx([](db::Tx& q) { q.exec(core::figuresNotExact()); }); });
  }
  // bench/startup_floor.cpp runs these steps by hand, as the start-up's
  // floor: a new step goes there too.
}

std::string preUpgradeName(const std::string& dbPath, int toVersion) {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  std::tm tm{};
  localParts(ts.tv_sec, tm);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d-%02d%02d%02d.%09ld", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec, ts.tv_nsec);
  return dbPath + ".pre-v" + std::to_string(toVersion) + "-" + buf + ".db";
}

std::optional<std::string> lookupMeta(db::Q& q, const std::string& key) {
  // The setup gate reads a row on every write: the table is kept whole on the
  // handle between its writes.
  using MetaRows = std::map<std::string, std::string, std::less<>>;
  auto rows = db::keptRead<MetaRows>(q, [](db::Q& r) {
    MetaRows m;
    r.each("SELECT key,value FROM meta", [&](const db::Row& row) { m.emplace(row.s(0), row.s(1)); });
    return m;
  });
  auto it = rows->find(key);
  if (it == rows->end()) return std::nullopt;
  return it->second;
}

std::string getMeta(db::Q& q, const std::string& key) {
  return orFallback("meta " + key, std::string(), [&] { return lookupMeta(q, key).value_or(""); });
}

void setMeta(db::Q& q, const std::string& key, const std::string& value) {
  q.exec("INSERT INTO meta(key,value) VALUES(?,?) ON CONFLICT(key) DO UPDATE SET value=excluded.value", key, value);
}

void remakeRunningFigures(db::Tx& t) {
  // Whatever the tables hold, and whatever their shape, is not trusted.
  for (std::string_view name : core::kSchemaCode) t.exec("DROP TRIGGER IF EXISTS " + std::string(name));
  for (std::string_view table : core::kFigureTables) t.exec("DROP TABLE IF EXISTS " + std::string(table));
  t.exec(core::schemaFigures());
  // With the figures, in their transaction: what made them, so that an open
  // takes them as they are.
  setMeta(t, kFiguresMeta, figuresDigest(t));
}

}  // namespace vt
