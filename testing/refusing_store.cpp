/*
 * Puts a layer over SQLite's default VFS that forwards calls to it but can refuse writes, the
 * mapping of the WAL index, or the opening of an existing database for writing. The choice is one
 * atomic value for the whole process, read at the moment of each such call, so a test can change
 * it while connections are open. While a RefusingStore lives its layer is the default VFS, and
 * connections opened by default then go through it. Its destructor ends the refusals and makes the
 * earlier default current again.
 */
#include "testing/refusing_store.h"

#include <sqlite3.h>

#include <stdexcept>

namespace vt::testing {
namespace {

using Refusal = RefusingStore::Refusal;

// Set by refusingVFS before the layer is registered, so the functions below use it without a
// check.
sqlite3_vfs* underlying = nullptr;

// One open file: the engine's own after it.
struct File {
  // Must stay first: SQLite hands back a sqlite3_file pointer, which realOf casts to File.
  sqlite3_file base;
  // Points just past this struct, into the same block that SQLite allocated, so nothing here frees
  // it.
  sqlite3_file* real;
};

sqlite3_file* realOf(sqlite3_file* f) { return reinterpret_cast<File*>(f)->real; }

int closeFile(sqlite3_file* f) { return realOf(f)->pMethods->xClose(realOf(f)); }
int readFile(sqlite3_file* f, void* p, int n, sqlite3_int64 at) {
  return realOf(f)->pMethods->xRead(realOf(f), p, n, at);
}
int writeFile(sqlite3_file* f, const void* p, int n, sqlite3_int64 at) {
  Refusal r = RefusingStore::refusal().load();
  // Refused before anything is passed on, so no part of the data is written. The files opened
  // through this layer share this function, journals and WAL included.
  if (r == Refusal::Writes || r == Refusal::WritesAndIndex) return SQLITE_FULL;
  return realOf(f)->pMethods->xWrite(realOf(f), p, n, at);
}
int truncateFile(sqlite3_file* f, sqlite3_int64 size) { return realOf(f)->pMethods->xTruncate(realOf(f), size); }
int syncFile(sqlite3_file* f, int flags) { return realOf(f)->pMethods->xSync(realOf(f), flags); }
int fileSize(sqlite3_file* f, sqlite3_int64* size) { return realOf(f)->pMethods->xFileSize(realOf(f), size); }
int lockFile(sqlite3_file* f, int level) { return realOf(f)->pMethods->xLock(realOf(f), level); }
int unlockFile(sqlite3_file* f, int level) { return realOf(f)->pMethods->xUnlock(realOf(f), level); }
int checkReserved(sqlite3_file* f, int* out) { return realOf(f)->pMethods->xCheckReservedLock(realOf(f), out); }
int fileControl(sqlite3_file* f, int op, void* arg) { return realOf(f)->pMethods->xFileControl(realOf(f), op, arg); }
int sectorSize(sqlite3_file* f) { return realOf(f)->pMethods->xSectorSize(realOf(f)); }
int deviceCharacteristics(sqlite3_file* f) { return realOf(f)->pMethods->xDeviceCharacteristics(realOf(f)); }
int shmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out) {
  // Fails whether the region exists already or would have to be made.
  if (RefusingStore::refusal().load() == Refusal::WritesAndIndex) return SQLITE_IOERR_SHMSIZE;
  return realOf(f)->pMethods->xShmMap(realOf(f), region, size, extend, out);
}
int shmLock(sqlite3_file* f, int offset, int n, int flags) {
  return realOf(f)->pMethods->xShmLock(realOf(f), offset, n, flags);
}
void shmBarrier(sqlite3_file* f) { realOf(f)->pMethods->xShmBarrier(realOf(f)); }
int shmUnmap(sqlite3_file* f, int drop) { return realOf(f)->pMethods->xShmUnmap(realOf(f), drop); }
int fetch(sqlite3_file* f, sqlite3_int64 at, int n, void** out) {
  return realOf(f)->pMethods->xFetch(realOf(f), at, n, out);
}
int unfetch(sqlite3_file* f, sqlite3_int64 at, void* p) { return realOf(f)->pMethods->xUnfetch(realOf(f), at, p); }

// Filled by position, so the order must be that of sqlite3_io_methods. Version 3 is what makes
// SQLite look at the last two entries, fetch and unfetch.
const sqlite3_io_methods kFileMethods = {
    3,          closeFile,     readFile,    writeFile,  truncateFile,          syncFile, fileSize, lockFile,
    unlockFile, checkReserved, fileControl, sectorSize, deviceCharacteristics, shmMap,   shmLock,  shmBarrier,
    shmUnmap,   fetch,         unfetch};

// f is a block of szOsFile bytes: our File first, then the room for the engine's own file.
int openFile(sqlite3_vfs*, const char* name, sqlite3_file* f, int flags, int* outFlags) {
  auto* file = reinterpret_cast<File*>(f);
  file->real = reinterpret_cast<sqlite3_file*>(file + 1);
  // Null methods tell SQLite that there is nothing to close, should the open fail.
  file->base.pMethods = nullptr;
  // As the engine's layer does when the file's open for writing is refused:
  // open it for reading, and say so.
  if (RefusingStore::refusal().load() == Refusal::OpenForWriting && (flags & SQLITE_OPEN_MAIN_DB) != 0 &&
      (flags & SQLITE_OPEN_READWRITE) != 0) {
    int exists = 0;
    // A file that does not exist keeps its flags and can still be created. For one that does,
    // read-write, create and main database (0x106) become read-only and main database (0x101).
    if (underlying->xAccess(underlying, name, SQLITE_ACCESS_EXISTS, &exists) == SQLITE_OK && exists)
      flags = (flags & ~(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)) | SQLITE_OPEN_READONLY;
  }
  int rc = underlying->xOpen(underlying, name, file->real, flags, outFlags);
  // The engine may set its methods even when its open fails, and SQLite then calls xClose. Ours
  // follow suit so that this call reaches the engine's file.
  if (file->real->pMethods) file->base.pMethods = &kFileMethods;
  return rc;
}

// The engine's functions get underlying as their first argument, not our layer, since they may
// read their own data from it.
int deleteFile(sqlite3_vfs*, const char* name, int sync) { return underlying->xDelete(underlying, name, sync); }
int access(sqlite3_vfs*, const char* name, int flags, int* out) {
  return underlying->xAccess(underlying, name, flags, out);
}
int fullPathname(sqlite3_vfs*, const char* name, int n, char* out) {
  return underlying->xFullPathname(underlying, name, n, out);
}
void* dlOpen(sqlite3_vfs*, const char* name) { return underlying->xDlOpen(underlying, name); }
void dlError(sqlite3_vfs*, int n, char* out) { underlying->xDlError(underlying, n, out); }
void (*dlSym(sqlite3_vfs*, void* lib, const char* name))(void) { return underlying->xDlSym(underlying, lib, name); }
void dlClose(sqlite3_vfs*, void* lib) { underlying->xDlClose(underlying, lib); }
int randomness(sqlite3_vfs*, int n, char* out) { return underlying->xRandomness(underlying, n, out); }
int sleepFor(sqlite3_vfs*, int us) { return underlying->xSleep(underlying, us); }
int currentTime(sqlite3_vfs*, double* out) { return underlying->xCurrentTime(underlying, out); }
int lastError(sqlite3_vfs*, int n, char* out) { return underlying->xGetLastError(underlying, n, out); }
int currentTimeInt64(sqlite3_vfs*, sqlite3_int64* out) { return underlying->xCurrentTimeInt64(underlying, out); }

// Made once and never unregistered: a connection keeps the layer it was
// opened with until it closes, which may be after the RefusingStore is gone.
sqlite3_vfs* refusingVFS() {
  // A local static is built once even when threads race to it; if the lookup throws, the next call
  // tries again.
  static sqlite3_vfs vfs = [] {
    sqlite3_initialize();
    // Looked up before our layer is ever registered; finding ours here would make each call
    // forward to itself.
    underlying = sqlite3_vfs_find(nullptr);
    // Version 2 brought xCurrentTimeInt64, which currentTimeInt64 forwards to.
    if (!underlying || underlying->iVersion < 2) throw std::runtime_error("no default VFS of version 2");
    sqlite3_vfs v{};
    v.iVersion = 2;
    // Room for both parts of the block: a File of 16 bytes and an engine that asks for 120 give
    // 136.
    v.szOsFile = static_cast<int>(sizeof(File)) + underlying->szOsFile;
    v.mxPathname = underlying->mxPathname;
    v.zName = "vt-refusing-store";
    v.xOpen = openFile;
    v.xDelete = deleteFile;
    v.xAccess = access;
    v.xFullPathname = fullPathname;
    v.xDlOpen = dlOpen;
    v.xDlError = dlError;
    v.xDlSym = dlSym;
    v.xDlClose = dlClose;
    v.xRandomness = randomness;
    v.xSleep = sleepFor;
    v.xCurrentTime = currentTime;
    v.xGetLastError = lastError;
    v.xCurrentTimeInt64 = currentTimeInt64;
    return v;
  }();
  // SQLite links this very struct into its list, so the address must stay valid for the life of
  // the process.
  return &vfs;
}

}  // namespace

std::atomic<Refusal>& RefusingStore::refusal() {
  // Built on first use, so it does not depend on the order in which other statics are set up.
  static std::atomic<Refusal> r{Refusal::None};
  return r;
}

RefusingStore::RefusingStore() {
  sqlite3_vfs* ours = refusingVFS();
  // Read before ours is registered, or the destructor would bring back our own layer.
  before_ = sqlite3_vfs_find(nullptr);
  refusal().store(Refusal::None);
  sqlite3_vfs_register(ours, 1);
}

RefusingStore::~RefusingStore() {
  // Connections still open on this layer go on using it, so refusals are lifted for them as well.
  refusal().store(Refusal::None);
  // Registering again makes it the default once more; ours stays listed.
  if (before_) sqlite3_vfs_register(before_, 1);
}

}  // namespace vt::testing
