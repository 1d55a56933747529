// The floor under the start-up benchmark: a process that creates a workspace
// database as the program does (the connection's settings in the program's
// order, then the schema scripts as the migration runs them, with the row
// that names what made the running figures) and ends. What the program
// spends beyond this is its own start-up.
// Not a benchmark by itself: bench_startup runs it beside the program.
#include <sqlite3.h>

#include <cstdio>
#include <string>

#include "core/schema.h"

namespace {

bool run(sqlite3* db, const char* sql) {
  char* err = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &err) == SQLITE_OK) return true;
  std::fprintf(stderr, "%s\n", err ? err : "sqlite error");
  sqlite3_free(err);
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  std::string path = std::string(argv[1]) + "/vyratolme.db";
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr) !=
      SQLITE_OK)
    return 1;
  using namespace vt::core;
  bool ok =
      run(db, "PRAGMA busy_timeout = 8000") && run(db, "PRAGMA foreign_keys = 0") &&
      run(db, "PRAGMA journal_mode = WAL") && run(db, "PRAGMA synchronous = NORMAL") && run(db, kSchemaV1) &&
      run(db, "PRAGMA user_version = 1") && run(db, "BEGIN IMMEDIATE") && run(db, kSchemaV2) && run(db, "COMMIT") &&
      run(db, "BEGIN IMMEDIATE") && run(db, kSchemaV3) && run(db, "COMMIT") && run(db, kSchemaIndexes) &&
      run(db, "BEGIN IMMEDIATE") && run(db, kSchemaAnswers) && run(db, "COMMIT") && run(db, "BEGIN IMMEDIATE") &&
      run(db, schemaFigures().c_str()) &&
      run(db, "INSERT INTO meta(key,value) VALUES('figures','') ON CONFLICT(key) DO UPDATE SET value=excluded.value") &&
      run(db, "COMMIT");
  sqlite3_close_v2(db);
  return ok ? 0 : 1;
}
