// The look at a file offered for a restore, before anything of the shop is
// copied or replaced: a file the program would fail to open, or would open
// into a shop nobody can use, is refused here with what is wrong with it.
#include <algorithm>
#include <array>
#include <cctype>
#include <map>
#include <set>
#include <string_view>
#include <vector>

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

// A definition as the engine reads it: blanks run together and dropped
// beside punctuation, keywords and names in one case, a plain name the same
// quoted or not; a quoted text as written. Files made by the same statements
// compare equal whoever wrote them and however they spaced them.
std::string normalised(std::string_view sql) {
  std::string out;
  out.reserve(sql.size());
  bool blank = false;
  auto punct = [](char c) { return c == '(' || c == ')' || c == ','; };
  auto lower = [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); };
  auto plainName = [](std::string_view t) {
    if (t.empty() || std::isdigit(static_cast<unsigned char>(t[0]))) return false;
    return std::all_of(t.begin(), t.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
  };
  for (size_t i = 0; i < sql.size(); ++i) {
    char c = sql[i];
    if (std::isspace(static_cast<unsigned char>(c))) {
      blank = true;
      continue;
    }
    if (blank && !out.empty() && !punct(out.back()) && !punct(c)) out += ' ';
    blank = false;
    if (c == '\'' || c == '"' || c == '`' || c == '[') {
      char end = c == '[' ? ']' : c;
      size_t j = i + 1;
      for (; j < sql.size(); ++j) {
        if (sql[j] != end) continue;
        if (end == ']' || j + 1 == sql.size() || sql[j + 1] != end) break;
        ++j;  // a quote doubled inside stays part of the text
      }
      std::string_view quoted = sql.substr(i, j + 1 - i), inside = sql.substr(i + 1, j - i - 1);
      if (c != '\'' && j < sql.size() && plainName(inside)) {
        for (char ch : inside) out += lower(ch);
      } else {
        out.append(quoted);
      }
      i = j;
      continue;
    }
    out += lower(c);
  }
  return out;
}

// A table or index of a file, without the engine's own (sqlite_...).
struct Object {
  std::string type, table, sql;  // sql normalised
};
using Objects = std::map<std::string, Object>;

// A file's objects in the order they were made.
std::vector<std::pair<std::string, Object>> objectsOf(db::Conn& c) {
  std::vector<std::pair<std::string, Object>> out;
  for (const auto& r : c.query("SELECT name, type, tbl_name, sql FROM sqlite_master WHERE type IN ('table','index') "
                               "AND name NOT LIKE 'sqlite%' ORDER BY rowid",
                               {}, false))
    out.emplace_back(r.s(0), Object{r.s(1), r.s(2), r.isNull(3) ? "" : normalised(r.s(3))});
  return out;
}

Objects byName(db::Conn& c) {
  Objects out;
  for (auto& [name, o] : objectsOf(c)) out.emplace(name, std::move(o));
  return out;
}

// The program's own definitions, made once in memory from the very scripts an
// open runs: what the versioned scripts leave at each version, what every
// open makes beside them (unversioned indexes, kept answers), the running
// figures' tables, which a restore makes anew from the rows, and what an
// open drops (an index an earlier program made).
struct Ours {
  std::array<Objects, kSchemaVersion> at;
  Objects beside;
  std::set<std::string> remade, dropped;
  std::set<std::string> tables;  // every table of ours, whatever makes it
};

const Ours& programDefinitions() {
  static const Ours o = [] {
    Ours out;
    const std::array<const char*, kSchemaVersion> scripts = {core::kSchemaV1, core::kSchemaV2, core::kSchemaV3};
    db::Conn mem(":memory:");
    for (size_t i = 0; i < scripts.size(); ++i) {
      mem.exec(scripts[i], {});
      out.at[i] = byName(mem);
    }
    mem.exec(core::kSchemaIndexes, {});
    mem.exec(core::kSchemaAnswers, {});
    for (auto& [name, obj] : byName(mem))
      if (!out.at.back().count(name)) out.beside.emplace(name, std::move(obj));
    mem.exec(core::schemaFigures(), {});
    for (auto& [name, obj] : byName(mem)) {
      if (obj.type == "table") out.tables.insert(name);
      if (!out.at.back().count(name) && !out.beside.count(name)) out.remade.insert(name);
    }
    std::string_view text = core::kSchemaIndexes, drop = "DROP INDEX IF EXISTS ";
    for (size_t at = text.find(drop); at != std::string_view::npos; at = text.find(drop, at)) {
      at += drop.size();
      size_t end = at;
      while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_')) ++end;
      out.dropped.insert(std::string(text.substr(at, end - at)));
    }
    return out;
  }();
  return o;
}

// What the file of version v holds that the program would not run as its
// own: an index its version makes that it lacks, a table or index of ours
// defined otherwise (a constraint, a default, a condition of its own), or an
// index of its own on a table of ours. A table of its own, with its indexes,
// is left: nothing of the shop reads or writes it (foreign keys are off).
// The running figures' tables are not looked at: the restore makes them anew.
void checkDefinitions(db::Conn& c, int64_t v) {
  const Ours& o = programDefinitions();
  std::vector<std::pair<std::string, Object>> file = objectsOf(c);
  std::set<std::string> names;
  for (const auto& [name, obj] : file) names.insert(name);
  for (const auto& [name, obj] : o.at[static_cast<size_t>(v - 1)])
    if (!names.count(name)) throw ApiError(400, fillIn(msg::kBackupIncomplete, {name}));
  for (const auto& [name, obj] : file) {
    if (o.remade.count(name) || o.remade.count(obj.table) || o.dropped.count(name)) continue;
    // As the file's version has it, or as the upgrade makes it, or as every open does.
    const Object* want = nullptr;
    for (size_t k = static_cast<size_t>(v - 1); k < o.at.size() && !want; ++k)
      if (auto it = o.at[k].find(name); it != o.at[k].end()) want = &it->second;
    if (auto it = o.beside.find(name); !want && it != o.beside.end()) want = &it->second;
    if (want) {
      if (want->type != obj.type || want->table != obj.table || want->sql != obj.sql)
        throw ApiError(400, fillIn(msg::kBackupForeignDefinition, {name}));
    } else if (obj.type == "index" && o.tables.count(obj.table)) {
      throw ApiError(400, fillIn(msg::kBackupForeignObject, {name}));
    }
  }
}

// A station as the refusals name it: its name, or # and its id when it has none.
std::string stationLabel(const db::Row& r) {
  if (!r.isNull(1) && !r.s(1).empty()) return r.s(1);
  return "#" + faDigits(r.s(0));
}

// The rules of the rows that the program keeps with every write and that its
// code reads as given: one open cash day at most (the open day is the newest
// one; another's sales are never shown or closed); one live play per
// station (the floor shows and ends one); a live play only on a station that
// is there (the floor shows only those, and a live play keeps the day from
// closing); and an unfinished segment for a running play and none for a
// paused one (the price runs for each unfinished segment).
void checkRules(db::Conn& c) {
  if (c.query("SELECT COUNT(*) FROM workdays WHERE closed_at=0", {}, true).at(0).i(0) > 1)
    throw ApiError(400, msg::kBackupOpenDays);
  // The live plays, by their stations, that break a rule: the first one named.
  const std::string plays =
      "SELECT s.station_id, (SELECT name FROM stations WHERE id=s.station_id) FROM sessions s "
      "WHERE s.status IN ('active','paused') ";
  struct Rule {
    const char* rest;
    const char* text;
  };
  const Rule kRules[] = {
      {"GROUP BY s.station_id HAVING COUNT(*)>1 ORDER BY s.station_id", msg::kBackupStationPlays},
      {"AND NOT EXISTS (SELECT 1 FROM stations t WHERE t.id=s.station_id AND t.deleted=0) ORDER BY s.id",
       msg::kBackupPlayNoStation},
      {"AND (SELECT COUNT(*) FROM segments g WHERE g.session_id=s.id AND g.ended_at=0)<>"
       "(CASE WHEN s.status='active' THEN 1 ELSE 0 END) ORDER BY s.id",
       msg::kBackupPlaySegments},
  };
  for (const Rule& rule : kRules) {
    auto rows = c.query(plays + rule.rest, {}, true);
    if (!rows.empty()) throw ApiError(400, fillIn(rule.text, {stationLabel(rows.front())}));
  }
}

}  // namespace

void validateBackupFile(App& app, const std::string& path) {
  std::optional<db::Conn> conn;
  std::optional<int64_t> ours;
  std::string foreign;  // the first trigger, view or virtual table the program does not make
  try {
    conn.emplace(path, db::Conn::Inspect{});
    auto rows = conn->query(
        "SELECT COUNT(*) FROM sqlite_master WHERE type='table' AND name IN ('settings','stations','bills','customers')",
        {}, true);
    if (!rows.empty()) ours = rows.front().i(0);
    // The program's triggers by their names only: a restore makes them anew.
    for (const auto& r : conn->query("SELECT name, type FROM sqlite_master WHERE type IN ('trigger','view') "
                                     "OR (type='table' AND sql LIKE 'CREATE VIRTUAL TABLE%') ORDER BY rowid",
                                     {}, false)) {
      std::string name = r.s(0);
      bool known = r.s(1) == "trigger" &&
                   std::find(core::kSchemaCode.begin(), core::kSchemaCode.end(), name) != core::kSchemaCode.end();
      if (!known) {
        foreign = name;
        break;
      }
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
  if (!foreign.empty()) throw ApiError(400, fillIn(msg::kBackupForeignObject, {foreign}));

  try {
    int64_t v = conn->query("PRAGMA user_version", {}, true).front().i(0);
    if (v > kSchemaVersion) throw ApiError(400, msg::kBackupNewer);
    if (v < 1) throw ApiError(400, msg::kBackupBadVersion);
    Shape shape = shapeOf(*conn);
    checkShape(shape, v);
    checkDefinitions(*conn, v);

    InspectQ q(*conn);
    if (loadSettings(q).security.require_login && !access::canRequireLogins(app, q))
      throw ApiError(400, msg::kBackupNoLogin);
    if (shape.count("tournaments") && tournaments::cupHoldingUnreadable(q))
      throw ApiError(400, msg::kBackupCupUnreadable);
    checkRules(*conn);
  } catch (const ApiError&) {
    throw;
  } catch (const std::exception&) {
    // The file read whole above; a read that fails now is a file of ours no more.
    throw ApiError(400, msg::kBackupDamaged);
  }
}

}  // namespace vt::maintenance
