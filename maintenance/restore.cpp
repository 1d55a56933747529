#include "maintenance/restore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>
#include <shared_mutex>

#include "core/actionlog.h"
#include "core/database.h"
#include "core/files.h"
#include "core/log.h"
#include "core/patterns.h"
#include "core/request_body.h"
#include "core/router.h"
#include "core/saturating.h"
#include "core/schema.h"
#include "core/server.h"
#include "core/util.h"
#include "core/workspace.h"
#include "maintenance/backups.h"
#include "maintenance/messages.h"

namespace vt::maintenance {
namespace {

struct NameRequest {
  std::string name;
};
VT_RECORD(NameRequest, name)

void removeQuietly(const std::string& path) { ::unlink(path.c_str()); }

// The upload and what the engine may put beside it while it is looked at.
void removeUpload(const std::string& path) {
  for (const char* tail : {"", "-wal", "-shm", "-journal"}) removeQuietly(path + tail);
}

struct UploadFile {
  std::string path;
  ~UploadFile() { removeUpload(path); }
};

// The upload may take what the disk holds free beyond the reserve, and no
// more than the largest upload.
int64_t uploadCap(const std::string& folder, const RestoreLimits& limits) {
  int64_t cap = limits.maxBytes;
  struct statvfs fs {};
  if (::statvfs(folder.c_str(), &fs) == 0) {
    auto clamp = [](unsigned long long v) { return static_cast<int64_t>(std::min<unsigned long long>(v, kMaxInt)); };
    int64_t free = mulSat(clamp(fs.f_bavail), clamp(fs.f_frsize));
    cap = std::min(cap, std::max<int64_t>(subSat(free, limits.diskReserve), 0));
  }
  return cap;
}

// Streams the form's part "file" into path. The reads wait limits.stall at
// most for the next bytes, and the part may hold cap bytes.
void receiveUpload(Ctx& c, const std::string& path, const RestoreLimits& limits, int64_t cap) {
  // The library parses form data only; another multipart type is no upload of ours.
  if (!c.reader || !c.req.is_multipart_form_data()) throw ApiError(400, msg::kUploadFailed);
  BodyReads reads(limits.stall);
  int fd = -1;
  bool inFile = false, sawFile = false, tooLarge = false;
  int createErr = 0, writeErr = 0;
  int64_t size = 0;
  bool ok = (*c.reader)(
      [&](const httplib::MultipartFormData& part) {
        // The first part named "file" is the upload; any other part is read past.
        inFile = part.name == "file" && !sawFile;
        if (!inFile) return true;
        sawFile = true;
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0) createErr = errno;
        return fd >= 0;
      },
      [&](const char* data, size_t n) {
        if (!inFile) return true;
        size = addSat(size, static_cast<int64_t>(n));
        if (size > cap) {
          tooLarge = true;
          return false;
        }
        if (writeErr == 0 && !writeAll(fd, data, n)) writeErr = errno ? errno : EIO;
        return true;
      });
  if (fd >= 0 && ::close(fd) != 0 && writeErr == 0) writeErr = errno;
  if (createErr) throw fileError("create", path, createErr);
  // Cut off where the disk had no room for it: said as the disk being full.
  if (tooLarge && cap < limits.maxBytes)
    throw Error("upload: more than the disk holds beyond its reserve", Error::Kind::Plain, 0, 0, Store::Full);
  if (tooLarge || reads.failed()) throw ApiError(400, msg::kUploadBroken);
  if (!ok) throw ApiError(400, msg::kUploadFailed);
  if (!sawFile) throw ApiError(400, msg::kNoFileChosen);
  // A file cut short by the disk could still pass the check, which reads its
  // first page only: it must not take the shop's place.
  if (writeErr) throw fileError("write", path, writeErr);
}

// {"name"} of a backup of the workspace folder, copied to path. bodyRead tells
// whether the whole body came.
void copyListed(Ctx& c, const std::string& folder, const std::string& path, const RestoreLimits& limits,
                bool& bodyRead) {
  if (c.reader) {
    BodyReads reads(limits.stall);
    readBody(c.req, *c.reader, c.body);
    bodyRead = !c.body.readFailed;
  }
  NameRequest in;
  readJSON(c, in);
  if (!isBackupName(in.name)) throw ApiError(400, msg::kBadFileName);
  std::string listed = folder + "/backups/" + in.name;
  // A log beside the file holds commits its pages do not: restored without
  // them, the shop would come back short with no word said. The file is not
  // opened to fold them in, which would write into the backups folder.
  struct stat wal {};
  if (::stat((listed + "-wal").c_str(), &wal) == 0 && wal.st_size > 0)
    throw ApiError(400, fillIn(msg::kBackupHasWAL, {in.name + "-wal"}));
  try {
    copyFile(listed, path);
  } catch (const Error& e) {
    if (e.store() != Store::Writable) throw;
    throw ApiError(404, msg::kBackupNotFound);
  }
}

// After a failed swap: the database as it was open again. When the file in
// place is no longer the old one, the pre-restore backup is copied back first.
// Gives what went wrong on the way back, empty when the shop is whole again.
std::string reopenPrevious(App& app, const std::string& saved, bool putBack) {
  try {
    if (std::shared_ptr<db::DB> h = app.db; h && !h->closed()) h->close();
    removeQuietly(app.dbPath + "-wal");
    removeQuietly(app.dbPath + "-shm");
    if (putBack) copyFile(saved, app.dbPath);
    app.openDatabase();
    return "";
  } catch (const std::exception& e) {
    logf("restore: the previous database could not be opened again: {}", e.what());
    return e.what();
  }
}

Error swapFailed(const std::string& step, const std::exception& e, const std::string& back) {
  std::string text = "restore: " + step + ": " + e.what();
  text += back.empty() ? "; the database as it was is open again"
                       : "; putting the previous database back failed: " + back + "; restart the program";
  return Error(text);
}

// The swap, with no request running: the old handle closed with everything it
// pooled, its companion files gone, the upload copied over the file and
// opened with its upgrade and first content.
void swapIn(App& app, const std::string& upload, const std::string& saved) {
  std::shared_ptr<db::DB> old = app.db;
  if (old) {
    bestEffort("the checkpoint before a restore", [&] { old->exec("PRAGMA wal_checkpoint(TRUNCATE)"); });
    old->close();
  }
  removeQuietly(app.dbPath + "-wal");
  removeQuietly(app.dbPath + "-shm");
  const RestoreLimits& limits = restoreLimits(app);
  try {
    (limits.copyOver ? limits.copyOver : copyFile)(upload, app.dbPath);
  } catch (const std::exception& e) {
    // The copy renames only when whole, so the old file is still in place;
    // should it not open, the pre-restore backup is.
    std::string back = reopenPrevious(app, saved, false);
    if (!back.empty()) back = reopenPrevious(app, saved, true);
    throw swapFailed("copying the backup into place", e, back);
  }
  try {
    app.openDatabase();
  } catch (const std::exception& e) {
    // What the check let through and the opening refused after all is the
    // backup's fault, not the server's: once the shop is whole again it is
    // refused as a backup is.
    std::string back = reopenPrevious(app, saved, true);
    if (!back.empty()) throw swapFailed("opening the restored database", e, back);
    logf("restore: the restored database did not open: {}; the database as it was is open again", e.what());
    throw ApiError(400, msg::kRestoredWontOpen);
  }
}

// The checked upload with its running figures made anew from its rows: they
// are the program's to make, and the figures a file keeps would otherwise
// outlive its open, right or wrong. Made here, on the request's own copy
// before the swap, so the shop is not held while every bill is read.
void remakeUploadFigures(const std::string& upload) {
  try {
    std::shared_ptr<db::DB> h = db::DB::open(upload);
    h->tx([](db::Tx& t) { remakeRunningFigures(t); });
    h->exec("PRAGMA wal_checkpoint(TRUNCATE)");
    h->close();
  } catch (const std::exception& e) {
    throw wrapError("restore: making the backup's running figures", e);
  }
}

}  // namespace

RestoreLimits& restoreLimits(App& app) { return app.rooms.get<RestoreLimits>(); }

namespace {

// One restore at a time: the upload has one name in the workspace folder.
struct RestoreRun {
  std::mutex m;
};

// What refuses a restore in the shop as it is now. Caller holds a side of mu.
void checkShop(App& app, Ctx& c) {
  if (app.updatePending) throw conflict(vt::msg::kSwitchUpdating);
  if (app.mode == "work" && getMeta(c.q(), "setup_complete") != "1") throw conflict(vt::msg::kSetupFirst);
  // A match being played would lose its place on the floor; live plays are
  // the restored shop's own business.
  if (busyWith(app, c.q(), {kBusyMatches})) throw conflict(msg::kMatchRunning);
}

}  // namespace

void restoreBackup(Ctx& c) {
  App& app = c.app;
  bool bodyRead = false;
  // The login before any lock; the upload received and checked under none,
  // so a slow or stalled one holds nobody; the write side, with a bounded
  // wait, for the pre-restore copy and the swap. It is had once before the
  // body is read too, and let go: a restore that a hold (an export, a backup
  // being copied) would turn away is turned away before its file is sent,
  // not after, with the words of what holds the shop.
  runRaw(c, {RawLock::None, true, RawRoute::Login::Admin}, [&](RawFrame& frame) -> std::optional<json> {
    std::unique_lock running(app.rooms.get<RestoreRun>().m, std::try_to_lock);
    if (!running) throw conflict(msg::kRestoreRunning);
    if (!frame.takeExclusive(kExclusiveWait, vt::msg::kShopBusy)) return std::nullopt;
    frame.letGo();
    std::string folder;
    RestoreLimits limits;
    {
      std::shared_lock read(app.mu);
      checkShop(app, c);
      folder = app.workspaceDir;
      limits = restoreLimits(app);
    }

    UploadFile upload{folder + "/" + kRestoreUpload};
    if (c.req.get_header_value("Content-Type").rfind("multipart/", 0) == 0) {
      receiveUpload(c, upload.path, limits, uploadCap(folder, limits));
      bodyRead = true;  // a form that failed may have left some of it unread
    } else {
      copyListed(c, folder, upload.path, limits, bodyRead);
    }
    validateBackupFile(app, upload.path);
    remakeUploadFigures(upload.path);

    if (!frame.takeExclusive(kExclusiveWait, vt::msg::kShopBusy)) return std::nullopt;
    // The shop may have changed while the upload came: another workspace, a
    // match begun, an installation started.
    if (app.workspaceDir != folder) {
      writeWorkspaceChanged(c.res);
      return std::nullopt;
    }
    checkShop(app, c);
    const std::optional<User>& user = frame.user();

    BackupItem saved;
    try {
      saved = makeBackup(app, "pre-restore", WhenDamaged::CopyFile);
    } catch (const std::exception& e) {
      throw Error(std::string(msg::kPreRestoreFailed) + e.what());
    }
    swapIn(app, upload.path, backupDir(app) + "/" + saved.name);

    db::Q& q = c.q();
    if (app.mode == "work") setMeta(q, "setup_complete", "1");
    app.hooks.dropLogins(app);
    logAction(q, nowMs(app), user ? user->name : "", "restore", msg::kLogRestored);
    return json{{"ok", true}};
  });
  // Refused before its body was read, or cut off while reading it: what is
  // left of the body must not be taken for the next request.
  if (!bodyRead && c.reader) {
    c.res.set_header("Connection", "close");
    closeAfterThisRequest();
  }
}

void sweepRestoreUploads(App& app) {
  for (const std::string& folder :
       {workspacePath(app.dataDir, "work"), workspacePath(app.dataDir, "demo"), workspacePath(app.dataDir, "legacy")}) {
    std::string path = folder + "/" + kRestoreUpload;
    if (::access(path.c_str(), F_OK) == 0) logf("removed an unfinished restore upload: {}", path);
    removeUpload(path);
    // What a copy cut off by a crash leaves: the listed backup on its way to
    // the upload, and the upload on its way over the database.
    for (const std::string& part : {path + ".part", folder + "/vyratolme.db.part"})
      if (::unlink(part.c_str()) == 0) logf("removed an unfinished restore copy: {}", part);
  }
}

}  // namespace vt::maintenance
