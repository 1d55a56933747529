#pragma once
// Putting a backup in the place of the active workspace's database: one
// uploaded from the browser or one of the backups folder, checked first, the
// database as it was kept as a "pre-restore" backup, then swapped while no
// other request runs, and every login ended.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "core/api.h"

namespace vt::maintenance {

// The upload's name in the workspace folder; removed when the request ends
// and at start-up.
inline constexpr const char* kRestoreUpload = "restore-upload.tmp";

// What bounds the upload, which holds no lock while it comes but does hold
// the one restore that may run. On the App's rooms, so a test shortens them on
// its own App.
struct RestoreLimits {
  // The longest wait for the next bytes of the upload.
  std::chrono::milliseconds stall{30000};
  // The largest upload, and the room it must leave on the disk.
  int64_t maxBytes = int64_t{2} << 30;
  int64_t diskReserve = int64_t{100} << 20;
  // Copies the checked upload over the database file. Tests make it fail.
  std::function<void(const std::string& from, const std::string& to)> copyOver;
};
RestoreLimits& restoreLimits(App& app);

// Throws ApiError 400, with the first thing wrong, unless path is a database
// of ours that would open as a usable shop: readable as SQLite with every page
// whole; holding the tables settings, stations, bills and customers, and no
// trigger, view or virtual table the schema does not make (named when there
// is one); of a schema version from 1 to the program's own, with every table,
// column and index the upgrade from that version and the program need; each
// table and index of ours defined exactly as the program defines it for that
// version (or as the upgrade or every open makes it), and no index of its own
// on a table of ours; when its settings ask for logins, with an active
// administrator who has a PIN; with every tournament that can hold a station
// readable; and with its rows keeping the rules the program's code relies on
// (one open cash day at most, one live play a station, on a station that is
// there, with an unfinished segment while it runs and none while it is
// paused). The running figures' tables are not looked at: the restore makes
// them anew from the rows, with the program's triggers. The file is only
// read, and nothing in it runs.
void validateBackupFile(App& app, const std::string& path);

// POST /api/backups/restore (raw): a multipart form with the part "file", or
// {"name"} of a listed backup.
void restoreBackup(Ctx& c);

// Removes the uploads a crash left in the workspace folders. Never fails.
void sweepRestoreUploads(App& app);

}  // namespace vt::maintenance
