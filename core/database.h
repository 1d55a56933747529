#pragma once
// Opening a workspace database: the schema version, the migrations with their
// pre-upgrade copies, and the meta table.
#include <memory>
#include <optional>
#include <string>

#include "core/db.h"

namespace vt {

inline constexpr int kSchemaVersion = 3;

// Opens the file (created when missing); throws Error, leaving nothing open.
std::shared_ptr<db::DB> openDB(const std::string& path);

// Brings the file to the current schema version, with the running figures
// (core/schema.h) as this program makes them. A file the store refuses to
// write (a full disk, a file that takes no writes) still opens for reading
// when it needs no upgrade: its figures are then read from the rows where
// they cannot be made. Throws Error.
void migrate(db::DB& db);

// The schema version in the file's header.
int64_t schemaVersion(db::Q& q);

// The pre-upgrade copy's name: dbPath + ".pre-v<to>-" + local yyyymmdd-hhmmss.nnnnnnnnn + ".db".
std::string preUpgradeName(const std::string& dbPath, int toVersion);

// A meta value; "" when absent and also when the read fails.
std::string getMeta(db::Q& q, const std::string& key);

// A meta value that tells the cases apart: nullopt when absent; throws Error when
// the read fails. Seeders use it, so a failed read can never reset state.
std::optional<std::string> lookupMeta(db::Q& q, const std::string& key);

void setMeta(db::Q& q, const std::string& key, const std::string& value);

// Makes a file's running figures (core/schema.h) anew from its rows,
// whatever it held under their names, for a file whose figures cannot be
// trusted (a restored backup's): their tables and the triggers dropped, then
// made again by this program's text, which reads every figure from the rows,
// and the meta row "figures" noting that this text made them, so that the
// open after it keeps them. Also what an open does where that row does not
// match. For a file no handle of the shop has open.
void remakeRunningFigures(db::Tx& t);

}  // namespace vt
