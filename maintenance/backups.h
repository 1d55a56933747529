#pragma once
// Copies of the active workspace's database, kept as files in its "backups"
// folder: one a day at start-up and one per closed cash day ("auto", pruned to
// the configured number), made by hand ("manual") and as safety copies before
// a restore or an update (never pruned).
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/app.h"
#include "platform/bind.h"

namespace vt::maintenance {

struct BackupItem {
  std::string name;
  int64_t size = 0;
  int64_t created_at = 0;  // the file's modification time, Unix ms
};
VT_RECORD(BackupItem, name, size, created_at)

// The backups folder of the active workspace, made (with its parents) when
// missing; a folder that cannot be made is not reported here.
std::string backupDir(App& app);

// The folder's ".db" files, newest first; empty when it cannot be read.
std::vector<BackupItem> listBackupFiles(App& app);

// What a backup does when the engine cannot copy the database (it is
// damaged): fail, or copy its file as it lies, so that a damaged shop can
// still be kept before a good backup replaces it. The plain copy is for a
// caller that holds the write side of the App's lock.
enum class WhenDamaged { Fail, CopyFile };

// What a test holds a copy at: called on the copying thread once the copy
// is whole, before it is named. The program sets nothing.
struct BackupSteps {
  std::function<void()> copied;
};
BackupSteps& backupSteps(App& app);

// A complete copy of the database as of one moment, named after the real
// clock's local time and kind, readable by the shop's account only, then its
// copy in the second folder when one is set, then the pruning. Throws Error
// when the copy itself or reading its file fails; no file that lists as a
// backup is left then.
BackupItem makeBackup(App& app, const std::string& kind, WhenDamaged damaged = WhenDamaged::Fail);

// The close's automatic backup, made behind its answer: a task of its own
// copies from a snapshot taken after the close's commit, one such copy at a
// time, and logs its failure ("auto backup failed: ..."), as the start-up's
// backup does. Caller holds the read side of mu; the task holds a share of it
// until its copy is whole, so the workspace is neither switched nor restored
// under the copy, and close waits for it. Never throws.
void autoBackupBehind(App& app);

// Waits until every backup started behind an answer has ended.
void awaitBackupsBehind(App& app);

// Removes the automatic backups beyond the newest keep (30 when keep < 1).
// Never fails.
void pruneBackups(App& app, int64_t keep);

// Copies every byte of from to to, written beside it as to + ".part" and
// renamed when whole, so an existing to stays as it was until then; nothing
// when to is from itself. Throws Error, leaving no ".part" behind.
void copyFile(const std::string& from, const std::string& to);

// Removes the ".part" copies (and their journals) that a crash left in the
// backups folder and the second folder. Never fails.
void sweepPartials(App& app);

// What a crash left unfinished (backup copies, restore uploads, update
// downloads), removed before the server answers: run beside the serving, it
// removed a restore's upload that the first request was writing. Never fails.
void sweepOnStart(App& app);

// The day's automatic backup at start-up, unless a non-empty one of today's
// is there or the setting is off. Logs its own failure.
void autoBackupOnStart(App& app);

// Registers the backup routes.
void install(App& app);

}  // namespace vt::maintenance
