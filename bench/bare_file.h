#pragma once
// A shop's file as a build from before the running figures found it, for the
// benchmarks that measure an older build (VT_BENCH_EXE) on the history this
// one writes: with VT_BENCH_BARE=1 the file handed to the program loses the
// running figures' tables and triggers and the bill list's index, none of
// which that build made, read or kept up; its own open makes what it does
// know (bills_range, for one). Otherwise the older build would be measured
// writing this build's figures on every sale and reading through an index it
// never had.
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/schema.h"

namespace vt::bench {

inline bool bareWanted() {
  const char* v = std::getenv("VT_BENCH_BARE");
  return v && *v && std::string_view(v) != "0";
}

// Strips the file at dbPath when VT_BENCH_BARE asks for it; false on an error.
inline bool bareFile(const std::string& dbPath) {
  if (!bareWanted()) return true;
  std::string text = "BEGIN IMMEDIATE;";
  for (std::string_view name : core::kSchemaCode) text += "DROP TRIGGER IF EXISTS " + std::string(name) + ";";
  for (std::string_view table : core::kFigureTables) text += "DROP TABLE IF EXISTS " + std::string(table) + ";";
  text += "DROP INDEX IF EXISTS bills_listed; COMMIT;";
  sqlite3* db = nullptr;
  char* err = nullptr;
  bool ok = sqlite3_open(dbPath.c_str(), &db) == SQLITE_OK &&
            sqlite3_exec(db, text.c_str(), nullptr, nullptr, &err) == SQLITE_OK;
  if (!ok) std::fprintf(stderr, "bare file %s: %s\n", dbPath.c_str(), err ? err : sqlite3_errmsg(db));
  sqlite3_free(err);
  sqlite3_close(db);
  return ok;
}

}  // namespace vt::bench
