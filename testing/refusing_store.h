#pragma once
// A store that refuses the database's writes as a full disk or a read-only
// file does, for the tests that cannot make one: the engine's own file
// system layer (its default VFS) with every call passed on, but while a
// refusal is set, what the engine's layer answers on such a disk. A write
// to a file fails with SQLITE_FULL (what the layer gives for ENOSPC); with
// the shared index of the write-ahead log refused too, the engine cannot
// map it, as on a disk with no room left for that file (SQLITE_IOERR, as
// the layer gives when it cannot grow it); a read-only file opens for
// reading only, as the layer opens one whose open for writing is refused.
// It stands in as the default while one lives, so every connection this
// process opens meanwhile goes through it; one at a time.
#include <atomic>

struct sqlite3_vfs;

namespace vt::testing {

class RefusingStore {
 public:
  enum class Refusal { None, Writes, WritesAndIndex, OpenForWriting };

  RefusingStore();
  ~RefusingStore();
  RefusingStore(const RefusingStore&) = delete;
  RefusingStore& operator=(const RefusingStore&) = delete;

  // Takes effect for every call from now on: a connection already open
  // meets it at its next write.
  void refuse(Refusal r) { refusal().store(r); }

  static std::atomic<Refusal>& refusal();

 private:
  sqlite3_vfs* before_ = nullptr;
};

}  // namespace vt::testing
