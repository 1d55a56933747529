#include "core/database.h"

#include "core/local_time.h"

#include <ctime>
#include <map>

#include "core/log.h"
#include "core/schema.h"

namespace vt {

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
  db.exec(core::kSchemaIndexes);
  db.tx([](db::Tx& q) {
    try {
      std::string shape;
      for (const auto& r :
           q.query("SELECT name||' '||type||' '||pk FROM pragma_table_info('request_answers') ORDER BY cid"))
        shape += (shape.empty() ? "" : ",") + r.s(0);
      // A table of another shape under the name (a foreign file's) would
      // fail every kept write: it goes, and with it only answers.
      if (!shape.empty() && shape != core::kAnswersColumns) q.exec("DROP TABLE request_answers");
      q.exec(core::kSchemaAnswers);
    } catch (const std::exception& e) {
      throw wrapError("kept answers", e);
    }
  });
  db.tx([](db::Tx& q) {
    try {
      // A kept table of another shape than ours under one of their names is
      // made anew from the rows, never trusted.
      for (const auto& kept : core::kKeptFigures) {
        std::string table(kept.table), shape;
        if (q.queryInt("SELECT COUNT(*) FROM sqlite_master WHERE type='table' AND name=?", table) == 0) continue;
        for (const auto& r : q.query("SELECT name||' '||type||' '||pk FROM pragma_table_info(?) ORDER BY cid", table))
          shape += (shape.empty() ? "" : ",") + r.s(0);
        if (shape != kept.columns) q.exec("DROP TABLE " + table);
      }
      q.exec(core::schemaFigures());
    } catch (const std::exception& e) {
      throw wrapError("running figures", e);
    }
  });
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
  for (std::string_view name : core::kSchemaCode) t.exec("DROP TRIGGER IF EXISTS " + std::string(name));
  t.exec("DROP TABLE IF EXISTS workday_figures");
  for (const auto& kept : core::kKeptFigures) t.exec("DROP TABLE IF EXISTS " + std::string(kept.table));
  t.exec(core::schemaFigures());
}

}  // namespace vt
