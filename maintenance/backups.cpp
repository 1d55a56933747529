#include "maintenance/backups.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <fmt/format.h>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <system_error>
#include <thread>

#include "core/actionlog.h"
#include "core/files.h"
#include "core/holds.h"
#include "core/http.h"
#include "core/local_time.h"
#include "core/log.h"
#include "core/patterns.h"
#include "core/router.h"
#include "core/settings.h"
#include "core/static_files.h"
#include "maintenance/messages.h"
#include "maintenance/releases.h"
#include "maintenance/restore.h"

namespace vt::maintenance {
namespace {

constexpr int64_t kDefaultKeep = 30;

Error sysError(const std::string& what, const std::string& path, int err) { return fileError(what, path, err); }

bool isExempt(const std::string& name) {
  return name.find("-manual") != std::string::npos || name.find("pre-restore") != std::string::npos ||
         name.find("pre-update") != std::string::npos;
}

// The real clock's local time as "yyyymmdd-hhmmss.nnnnnnnnn".
std::string localStamp() {
  auto now = std::chrono::system_clock::now();
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count();
  time_t secs = static_cast<time_t>(ns / 1000000000);
  long frac = static_cast<long>(ns % 1000000000);
  if (frac < 0) {
    frac += 1000000000;
    --secs;
  }
  struct tm tm {};
  localParts(secs, tm);
  return fmt::format("{:04}{:02}{:02}-{:02}{:02}{:02}.{:09}", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                     tm.tm_min, tm.tm_sec, frac);
}

std::string todayDigits() { return localStamp().substr(0, 8); }

// The file as it lies, for a database the engine cannot copy page by page
// (a damaged one): its log folded in first where that still works. The caller
// holds the write side of the App's lock, so no commit lands meanwhile.
void copyDamaged(db::DB& h, const std::string& dbPath, const std::string& target, const std::exception& why) {
  logf("the engine's copy failed ({}); the database file is copied as it lies", why.what());
  bestEffort("the checkpoint before a plain copy", [&] { h.exec("PRAGMA wal_checkpoint(TRUNCATE)"); });
  try {
    copyFile(dbPath, target);
  } catch (const std::exception& e) {
    throw Error(std::string(why.what()) + "; the plain copy failed too: " + e.what());
  }
}

BackupItem itemOf(const std::string& name, const struct stat& st) {
  int64_t ms = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
  return BackupItem{name, static_cast<int64_t>(st.st_size), ms};
}

// Flushed before the rename, so that a name that lists as a backup never
// stands for bytes still in the page cache when the power goes.
void syncPath(const std::string& path, int flags) {
  int fd = ::open(path.c_str(), flags | O_CLOEXEC);
  if (fd < 0) throw sysError("open", path, errno);
  int rc = ::fsync(fd);
  int err = errno;
  ::close(fd);
  if (rc != 0) throw sysError("sync", path, err);
}

// Starts the writeback of a copy while it is being written. Left whole to
// the one sync at its end, a big shop's copy kept the disk busy with hundreds
// of megabytes at once, and the writes beside it stalled behind them.
class Writeback {
 public:
  explicit Writeback(std::string path) : path_(std::move(path)) {
    try {
      thread_ = std::thread([this] {
        while (!done_.waitFor(std::chrono::milliseconds(50))) {
          int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
          if (fd < 0) continue;
          ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
          ::close(fd);
        }
      });
    } catch (const std::system_error&) {
      // No thread: the sync at the end writes it all.
    }
  }
  ~Writeback() {
    done_.fire();
    if (thread_.joinable()) thread_.join();
  }
  Writeback(const Writeback&) = delete;
  Writeback& operator=(const Writeback&) = delete;

 private:
  std::string path_;
  Event done_;
  std::thread thread_;
};

void removeQuietly(const std::string& path) { ::unlink(path.c_str()); }

// The partial copy with the journal the engine keeps beside it while writing.
void removePartial(const std::string& path) {
  removeQuietly(path);
  removeQuietly(path + "-journal");
}

// A name from a request, checked before it is joined to the folder.
std::string checkedName(Ctx& c) {
  std::string name = c.params["name"];
  if (!isBackupName(name)) throw badRequest(msg::kBadFileName);
  return name;
}

json listBackups(Ctx& c) { return json{{"dir", backupDir(c.app)}, {"items", listBackupFiles(c.app)}}; }

// The wrapper's checks run under the write mutex, the copy without it: it
// reads a snapshot of its own, and a checkout meanwhile waits for nothing of
// it. The mutex is taken again for the log's row alone.
json createBackup(Ctx& c) {
  if (c.releaseWrite) c.releaseWrite();
  // The read side stays held for the copy, so a restore or a switch behind it
  // is told what it waits for.
  BackupItem item = [&] {
    Holds::Note copying(holdsOf(c.app), msg::kBackupHolds);
    return makeBackup(c.app, "manual");
  }();
  std::lock_guard write(c.app.wmu);
  logAction(c.q(), nowMs(c.app), userName(c), "backup", msg::kLogBackupMade + item.name);
  return json{{"item", item}};
}

// The file goes without the write mutex too: freeing the blocks of a big
// shop's copy takes the file system a good part of a second.
json deleteBackup(Ctx& c) {
  std::string name = checkedName(c);
  if (c.releaseWrite) c.releaseWrite();
  if (::unlink((backupDir(c.app) + "/" + name).c_str()) != 0) throw ApiError(404, msg::kBackupNotFound);
  std::lock_guard write(c.app.wmu);
  logAction(c.q(), nowMs(c.app), userName(c), "backup", msg::kLogBackupDeleted + name);
  return nullptr;
}

// The file itself, beside other requests. The read side of mu is held only to
// find and open it in the workspace's folder: the bytes go out from the open
// file, which a restore (it writes new files and renames them into place), a
// prune or a switch never changes under it, so a paused or slow reader keeps
// nobody waiting. It answers whichever workspace the client loaded.
void downloadBackup(Ctx& c) {
  runRaw(c, {RawLock::Read, false, RawRoute::Login::Admin}, [&](RawFrame& frame) -> std::optional<json> {
    std::string name = checkedName(c);
    if (!answerDiskFile(c.req, c.res, backupDir(c.app) + "/" + name, "application/octet-stream"))
      throw ApiError(404, msg::kBackupNotFound);
    c.res.set_header("Content-Disposition", "attachment; filename=\"" + name + "\"");
    frame.letGo();
    return std::nullopt;
  });
}

}  // namespace

BackupSteps& backupSteps(App& app) { return app.rooms.get<BackupSteps>(); }

std::string backupDir(App& app) {
  std::string dir = app.workspaceDir + "/backups";
  makeDirs(dir, 0700);
  return dir;
}

std::vector<BackupItem> listBackupFiles(App& app) {
  std::string dir = backupDir(app);
  std::vector<BackupItem> items;
  DIR* d = ::opendir(dir.c_str());
  if (!d) return items;
  while (struct dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (!name.ends_with(".db")) continue;
    struct stat st {};
    if (::stat((dir + "/" + name).c_str(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
    items.push_back(itemOf(name, st));
  }
  ::closedir(d);
  // Equal times fall back to the name, whose stamp runs to the nanosecond, so
  // pruning removes the same files whatever order the folder gives.
  std::sort(items.begin(), items.end(), [](const BackupItem& a, const BackupItem& b) {
    return a.created_at != b.created_at ? a.created_at > b.created_at : a.name > b.name;
  });
  return items;
}

BackupItem makeBackup(App& app, const std::string& kind, WhenDamaged damaged) {
  std::shared_ptr<db::DB> h = app.db;
  if (!h) throw Error("sql: database is closed");
  std::string dir = backupDir(app);
  std::string name = fmt::format("vyratolme-{}-{}.db", localStamp(), kind);
  std::string target = dir + "/" + name;
  // Written under a name that does not list as a backup and renamed when
  // whole: a copy that fails or is cut off by a crash is never offered for a
  // restore. The engine needs a target that does not exist yet.
  std::string partial = target + ".part";
  removePartial(partial);
  try {
    // On a connection of its own, outside the pool: VACUUM INTO reads one
    // snapshot of the file in a read transaction of its own, so writes commit
    // beside it wherever the caller holds no write mutex, the copy holds
    // exactly what was committed when it began, and the pool's connections
    // stay free for the requests.
    {
      Writeback writeback(partial);
      db::DB::LongRead reading(*h);
      db::Conn own(h->path());
      own.exec("VACUUM INTO ?", {partial});
    }
    // The engine makes the file as it makes a database; the copy holds the
    // PIN hashes and the books, so only the shop's account reads it.
    if (::chmod(partial.c_str(), 0600) != 0) throw sysError("chmod", partial, errno);
    syncPath(partial, O_RDONLY);
    if (const BackupSteps& steps = backupSteps(app); steps.copied) steps.copied();
    if (::rename(partial.c_str(), target.c_str()) != 0) throw sysError("rename", partial, errno);
  } catch (const std::exception& e) {
    removePartial(partial);
    if (damaged != WhenDamaged::CopyFile) throw;
    copyDamaged(*h, app.dbPath, target, e);
  }
  try {
    syncPath(dir, O_RDONLY | O_DIRECTORY);
  } catch (const Error&) {
    // The copy is whole and named; only its name may not yet be on the disk.
  }
  struct stat st {};
  if (::stat(target.c_str(), &st) != 0) throw sysError("stat", target, errno);
  BackupItem item = itemOf(name, st);

  Settings s = loadSettings(*h);
  if (!s.backup.extra_dir.empty() && makeDirs(s.backup.extra_dir, 0700)) {
    try {
      copyFile(target, s.backup.extra_dir + "/" + name);
    } catch (const Error& e) {
      logf("extra backup copy failed: {}", e.what());
    }
  }
  pruneBackups(app, s.backup.keep);
  return item;
}

namespace {

// The backups made behind an answer: one copy at a time, and a count that
// lets a caller wait for them.
struct BehindTasks {
  std::mutex one;  // one copy at a time: two closes in a row copy in turn
  std::mutex m;
  std::condition_variable idle;
  int running = 0;
};

void logBackupFailure(const std::exception& e) { logf("auto backup failed: {}", e.what()); }

}  // namespace

void autoBackupBehind(App& app) {
  BehindTasks& tasks = app.rooms.get<BehindTasks>();
  app.mu.lock_shared_again();
  std::shared_lock<RWLock> hold(app.mu, std::adopt_lock);
  {
    std::lock_guard l(tasks.m);
    ++tasks.running;
  }
  // Named from here until its hold goes, for a restore or a switch it keeps waiting.
  auto copying = std::make_shared<Holds::Note>(holdsOf(app), msg::kCloseBackupHolds);
  // The count goes down before the hold goes: close, which waits for the
  // hold, then never finds a task still touching the App.
  auto run = [&app, &tasks, copying]() mutable {
    try {
      std::lock_guard one(tasks.one);
      makeBackup(app, "auto");
    } catch (const std::exception& e) {
      logBackupFailure(e);
    }
    copying.reset();
    std::lock_guard l(tasks.m);
    --tasks.running;
    tasks.idle.notify_all();
  };
  try {
    std::thread([run, hold = std::move(hold)]() mutable {
      run();
      hold.unlock();
    }).detach();
  } catch (const std::system_error&) {
    // No thread to be had: the copy is made here, as it was before.
    run();
  }
}

void awaitBackupsBehind(App& app) {
  BehindTasks& tasks = app.rooms.get<BehindTasks>();
  std::unique_lock l(tasks.m);
  tasks.idle.wait(l, [&] { return tasks.running == 0; });
}

void pruneBackups(App& app, int64_t keep) {
  int64_t limit = keep <= 0 ? kDefaultKeep : keep;
  std::string dir = backupDir(app);
  int64_t counted = 0;
  for (const auto& item : listBackupFiles(app)) {
    if (isExempt(item.name)) continue;
    if (++counted > limit) removeQuietly(dir + "/" + item.name);
  }
}

void copyFile(const std::string& from, const std::string& to) {
  int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) throw sysError("open", from, errno);
  struct stat src {
  }, dst{};
  if (::fstat(in, &src) != 0) {
    int err = errno;
    ::close(in);
    throw sysError("stat", from, err);
  }
  // A second folder that is the backups folder itself (or a link to it) names
  // the source as the target: opening it for writing would empty it.
  if (::stat(to.c_str(), &dst) == 0 && dst.st_dev == src.st_dev && dst.st_ino == src.st_ino) {
    ::close(in);
    return;
  }
  // Written aside and renamed when whole, as the first copy is: a crash or a
  // full disk leaves a ".part" that never lists as a backup.
  std::string partial = to + ".part";
  int out = ::open(partial.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (out < 0) {
    int err = errno;
    ::close(in);
    throw sysError("create", partial, err);
  }
  // A ".part" a crash left keeps the mode it was made with.
  std::optional<Error> failed;
  if (::fchmod(out, 0600) != 0) failed = sysError("chmod", partial, errno);
  std::vector<char> buf(256 * 1024);
  while (!failed) {
    ssize_t got = ::read(in, buf.data(), buf.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) failed = sysError("read", from, errno);
    if (got <= 0) break;
    errno = 0;
    if (!writeAll(out, buf.data(), static_cast<size_t>(got))) failed = sysError("write", partial, errno ? errno : EIO);
  }
  ::close(in);
  if (!failed && ::fsync(out) != 0) failed = sysError("sync", partial, errno);
  if (::close(out) != 0 && !failed) failed = sysError("close", partial, errno);
  if (!failed && ::rename(partial.c_str(), to.c_str()) != 0) failed = sysError("rename", partial, errno);
  if (failed) {
    removeQuietly(partial);
    throw *failed;
  }
}

void sweepPartials(App& app) {
  std::vector<std::string> dirs = {backupDir(app)};
  bestEffort("the second backup folder", [&] {
    std::shared_ptr<db::DB> h = app.db;
    if (h) {
      std::string extra = loadSettings(*h).backup.extra_dir;
      if (!extra.empty()) dirs.push_back(extra);
    }
  });
  for (const std::string& dir : dirs) {
    DIR* d = ::opendir(dir.c_str());
    if (!d) continue;
    std::vector<std::string> stale;
    while (struct dirent* e = ::readdir(d)) {
      std::string_view name = e->d_name;
      // Only what a copy of ours leaves: a backup's name with ".part", and
      // the engine's journal beside it.
      for (std::string_view tail : {std::string_view(".part"), std::string_view(".part-journal")})
        if (name.size() > tail.size() && name.ends_with(tail) &&
            isBackupName(name.substr(0, name.size() - tail.size())))
          stale.emplace_back(name);
    }
    ::closedir(d);
    for (const std::string& name : stale) {
      std::string path = dir + "/" + name;
      struct stat st {};
      if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::unlink(path.c_str()) == 0)
        logf("removed an unfinished backup copy: {}", path);
    }
  }
}

void sweepOnStart(App& app) {
  sweepPartials(app);
  sweepRestoreUploads(app);
  sweepDownloads(app);
}

void autoBackupOnStart(App& app) {
  try {
    std::shared_ptr<db::DB> h = app.db;
    if (!h) throw Error("sql: database is closed");
    if (!loadSettings(*h).backup.auto_on_start) return;
    std::string today = todayDigits();
    // An empty file of today's is no backup: it must not stand in for one.
    for (const auto& item : listBackupFiles(app)) {
      if (item.size > 0 && item.name.find(today) != std::string::npos && item.name.find("-auto") != std::string::npos)
        return;
    }
    makeBackup(app, "auto");
  } catch (const std::exception& e) {
    logBackupFailure(e);
  }
}

void install(App& app) {
  app.hooks.routes.push_back([](Router& r) {
    r.handle("GET", "/api/backups", listBackups, kAdminOnly);
    r.handle("POST", "/api/backups", createBackup, kAdminOnly);
    r.raw("POST", "/api/backups/restore", restoreBackup, Router::kStreamsBody);
    r.raw("GET", "/api/backups/{name...}", downloadBackup, Router::kAnswersRanges);
    r.handle("DELETE", "/api/backups/{name...}", deleteBackup, kAdminOnly);
  });
}

}  // namespace vt::maintenance
