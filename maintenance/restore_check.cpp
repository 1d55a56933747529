// The look at a file offered for a restore, before anything of the shop is
// copied or replaced: a file the program would fail to open, or would open
// into a shop nobody can use, is refused here with what is wrong with it.
#include <algorithm>
#include <array>
#include <map>
#include <set>

#include "access/auth.h"
#include "core/database.h"
#include "core/schema.h"
#include "core/settings.h"
#include "core/util.h"
#include "maintenance/messages.h"
#include "maintenance/restore.h"
#include "tournaments/tournaments.h"

namespace vt::maintenance {
namespace {

// The shared readers (settings, users, tournaments) over the one read-only
// connection. Nothing read through it is kept on any handle.
class InspectQ : public db::Q {
 public:
  explicit InspectQ(db::Conn& c) : c_(c) {}
  db::ExecResult execv(std::string_view, const std::vector<db::Value>&) override {
    throw Error("sql: a file looked at before a restore is not written");
  }
  std::vector<db::Row> queryv(std::string_view sql, const std::vector<db::Value>& args) override {
    return c_.query(sql, args, false);
  }
  std::optional<db::Row> queryOnev(std::string_view sql, const std::vector<db::Value>& args) override {
    std::vector<db::Row> rows = c_.query(sql, args, true);
    if (rows.empty()) return std::nullopt;
    return std::move(rows.front());
  }

 private:
  db::Conn& c_;
};

// Every table of a file with its columns.
using Shape = std::map<std::string, std::set<std::string>>;

Shape shapeOf(db::Conn& c) {
  Shape s;
  for (const auto& r : c.query("SELECT m.name, p.name FROM sqlite_master AS m, pragma_table_info(m.name) AS p "
                               "WHERE m.type='table' AND m.name NOT LIKE 'sqlite%' ORDER BY 1, 2",
                               {}, false))
    s[r.s(0)].insert(r.s(1));
  return s;
}

// The tables the versioned scripts make up to version v (1 to kSchemaVersion),
// made once in memory: what a file of that version holds, read from the very
// scripts its upgrade runs, so no list of tables is kept by hand.
const Shape& schemaAt(int64_t v) {
  static const std::array<Shape, kSchemaVersion> shapes = [] {
    const std::array<const char*, kSchemaVersion> scripts = {core::kSchemaV1, core::kSchemaV2, core::kSchemaV3};
    std::array<Shape, kSchemaVersion> out;
    db::Conn mem(":memory:");
    for (size_t i = 0; i < scripts.size(); ++i) {
      mem.exec(scripts[i], {});
      out[i] = shapeOf(mem);
    }
    return out;
  }();
  return shapes[static_cast<size_t>(v - 1)];
}

// What the upgrade from version v and the program's reads need and the file
// lacks ("table" or "table.column"), or why the upgrade would fail on it.
// The tables and columns the upgrade makes may be missing; a column it adds
// must be, since adding it again fails.
void checkShape(const Shape& file, int64_t v) {
  const Shape& had = schemaAt(v);
  for (const auto& [table, columns] : schemaAt(kSchemaVersion)) {
    auto in = file.find(table);
    auto old = had.find(table);
    if (old == had.end()) {
      // Made by the upgrade unless there already.
      if (in == file.end()) continue;
      for (const std::string& col : columns)
        if (!in->second.count(col)) throw ApiError(400, fillIn(msg::kBackupIncomplete, {table + "." + col}));
      continue;
    }
    if (in == file.end()) throw ApiError(400, fillIn(msg::kBackupIncomplete, {table}));
    for (const std::string& col : columns) {
      bool wanted = old->second.count(col) > 0;
      if (wanted && !in->second.count(col)) throw ApiError(400, fillIn(msg::kBackupIncomplete, {table + "." + col}));
      if (!wanted && in->second.count(col)) throw ApiError(400, msg::kBackupBadVersion);
    }
  }
}

}  // namespace

void validateBackupFile(App& app, const std::string& path) {
  std::optional<db::Conn> conn;
  std::optional<int64_t> ours;
  bool foreign = false;
  try {
    conn.emplace(path, db::Conn::Inspect{});
    auto rows = conn->query(
        "SELECT COUNT(*) FROM sqlite_master WHERE type='table' AND name IN ('settings','stations','bills','customers')",
        {}, true);
    if (!rows.empty()) ours = rows.front().i(0);
    for (const auto& r : conn->query("SELECT name FROM sqlite_master WHERE type IN ('trigger','view') "
                                     "OR (type='table' AND sql LIKE 'CREATE VIRTUAL TABLE%')",
                                     {}, false)) {
      std::string name = r.s(0);
      if (std::find(core::kSchemaCode.begin(), core::kSchemaCode.end(), name) == core::kSchemaCode.end())
        foreign = true;
    }
  } catch (const std::exception&) {
    throw ApiError(400, msg::kNotADatabase);
  }
  if (!ours) throw ApiError(400, msg::kNotADatabase);
  // Every page of every table and index is read here: a page the shop would
  // fail on later (a bill list, a login) fails the restore now instead.
  bool whole = false;
  try {
    auto check = conn->query("PRAGMA quick_check", {}, true);
    whole = !check.empty() && check.front().s(0) == "ok";
  } catch (const std::exception&) {
  }
  if (!whole) throw ApiError(400, msg::kBackupDamaged);
  if (*ours < 4) throw ApiError(400, msg::kNotOurBackup);
  if (foreign) throw ApiError(400, msg::kNotADatabase);

  try {
    int64_t v = conn->query("PRAGMA user_version", {}, true).front().i(0);
    if (v > kSchemaVersion) throw ApiError(400, msg::kBackupNewer);
    if (v < 1) throw ApiError(400, msg::kBackupBadVersion);
    Shape shape = shapeOf(*conn);
    checkShape(shape, v);

    InspectQ q(*conn);
    if (loadSettings(q).security.require_login && !access::canRequireLogins(app, q))
      throw ApiError(400, msg::kBackupNoLogin);
    if (shape.count("tournaments") && tournaments::cupHoldingUnreadable(q))
      throw ApiError(400, msg::kBackupCupUnreadable);
  } catch (const ApiError&) {
    throw;
  } catch (const std::exception&) {
    // The file read whole above; a read that fails now is a file of ours no more.
    throw ApiError(400, msg::kBackupDamaged);
  }
}

}  // namespace vt::maintenance
