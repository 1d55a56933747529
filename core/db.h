#pragma once
// The database layer: a pool of at most four SQLite connections over one file,
// the query interface Q that both the pool and an open transaction satisfy, and
// transactions that roll back on any exception.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/errors.h"
#include "core/log.h"
#include "core/sync.h"

struct sqlite3;
struct sqlite3_stmt;

namespace vt::db {

using Value = std::variant<std::nullptr_t, int64_t, double, std::string>;

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

// An empty optional is NULL.
template <class T>
Value toValue(T&& v) {
  using D = std::decay_t<T>;
  if constexpr (IsOptional<D>::value) return v ? toValue(*v) : Value(nullptr);
  else if constexpr (std::is_same_v<D, bool>) return Value(int64_t(v ? 1 : 0));
  else if constexpr (std::is_integral_v<D>) return Value(static_cast<int64_t>(v));
  else if constexpr (std::is_floating_point_v<D>) return Value(static_cast<double>(v));
  else if constexpr (std::is_same_v<D, std::nullptr_t>) return Value(nullptr);
  else return Value(std::string(std::forward<T>(v)));
}

struct ExecResult {
  int64_t lastInsertId = 0;
  int64_t rowsAffected = 0;
};

class Row;

// A result row read in place, valid only while the callback that is handed it
// runs: for long reads whose rows are each used once, where copying every
// value out (as Row does) costs more than the query. Reads by Row's rules.
class Cursor {
 public:
  explicit Cursor(const Row& r) : row_(&r) {}
  explicit Cursor(sqlite3_stmt* s);
  // Integer and REAL columns convert; a text column must hold a decimal integer.
  int64_t i(size_t col) const;
  // The value of a column that holds an integer, else none.
  std::optional<int64_t> integer(size_t col) const;
  // The column as text, as Row::s gives it; scratch holds a converted number.
  std::string_view s(size_t col, std::string& scratch) const;

 private:
  const Row* row_ = nullptr;
  sqlite3_stmt* stmt_ = nullptr;
  size_t n_ = 0;
};

// One result row, read out of the statement.
class Row {
 public:
  explicit Row(std::vector<Value> cols) : cols_(std::move(cols)) {}
  size_t size() const { return cols_.size(); }
  bool isNull(size_t i) const;
  // Integer and REAL columns convert; a text column must hold a decimal integer.
  int64_t i(size_t i) const;
  double d(size_t i) const;
  std::string s(size_t i) const;
  bool b(size_t col) const { return i(col) != 0; }
  const Value& at(size_t i) const;

 private:
  std::vector<Value> cols_;
};

class DB;

// Where a read may take a value its handle keeps (see kept below): the
// handle, and whether a value read through this interface may be kept there.
struct Keeper {
  DB* db = nullptr;  // none: read the tables
  bool store = false;
};

// The query interface. Arguments bind positionally to "?".
class Q {
 public:
  virtual ~Q() = default;

  // Where a kept value may be taken (keptRead): the handle's pool and a
  // transaction see the committed tables, and what they read may be kept,
  // save the tables the transaction wrote (written), which it reads itself.
  // A read snapshot keeps nothing, since it may be older than the counts, and
  // takes a kept value only while no write has been counted since its first
  // read, when it still sees the committed tables. Anything else reads.
  virtual Keeper keeper() { return {}; }
  // The slots (bits of tableSlot) of the tables this handle's open
  // transaction has written.
  virtual uint64_t written() const { return 0; }

  template <class... A>
  ExecResult exec(std::string_view sql, A&&... a) {
    return execv(sql, {toValue(std::forward<A>(a))...});
  }
  template <class... A>
  std::vector<Row> query(std::string_view sql, A&&... a) {
    return queryv(sql, {toValue(std::forward<A>(a))...});
  }
  // The first row, or none: absence is a value, and the caller decides what it
  // means (a 404 with its own text, a default, a NoRowError passed on).
  template <class... A>
  std::optional<Row> queryOne(std::string_view sql, A&&... a) {
    return queryOnev(sql, {toValue(std::forward<A>(a))...});
  }
  // The first column of the one row an aggregate (COUNT, SUM, a PRAGMA) always
  // gives; throws Error when the statement gave no row after all.
  template <class... A>
  int64_t queryInt(std::string_view sql, A&&... a) {
    auto row = queryOnev(sql, {toValue(std::forward<A>(a))...});
    if (!row) throw Error("sql: no row from " + std::string(sql));
    return row->i(0);
  }

  // Hands each row to fn as it is read, so that a long result is never held
  // whole; an exception of fn ends the read and passes on. The statement keeps
  // its connection meanwhile: a read of the pool inside fn takes another.
  template <class F, class... A>
  void each(std::string_view sql, F&& fn, A&&... a) {
    eachv(sql, {toValue(std::forward<A>(a))...}, fn);
  }

  // A text of several statements runs them in order and stops at the first
  // failure; such texts take no arguments.
  virtual ExecResult execv(std::string_view sql, const std::vector<Value>& args) = 0;
  virtual std::vector<Row> queryv(std::string_view sql, const std::vector<Value>& args) = 0;
  virtual std::optional<Row> queryOnev(std::string_view sql, const std::vector<Value>& args) = 0;
  // By default through queryv; the real handles stream.
  virtual void eachv(std::string_view sql, const std::vector<Value>& args, const std::function<void(const Row&)>& fn) {
    for (const Row& r : queryv(sql, args)) fn(r);
  }
  // Hands each row to fn read in place (Cursor). By default through eachv; a
  // read snapshot reads the statement itself.
  virtual void eachInPlace(std::string_view sql, const std::vector<Value>& args,
                           const std::function<void(const Cursor&)>& fn) {
    eachv(sql, args, [&](const Row& r) { fn(Cursor(r)); });
  }
};

// The slot of a table in every handle's count of writes (see DB::writes):
// the same for every handle, found once per name.
int tableSlot(std::string_view table);

// The tables read on this thread while one lives: each statement adds the
// tables it reads as it runs (noted by the authorizer when it was prepared),
// and a kept value taken instead of a read adds those its load read. Nested,
// as loads are: what an inner one saw counts for the outer one too.
class ReadTables {
 public:
  ReadTables();
  ~ReadTables();
  ReadTables(const ReadTables&) = delete;
  ReadTables& operator=(const ReadTables&) = delete;
  uint64_t slots() const { return slots_; }

 private:
  uint64_t slots_ = 0;
  uint64_t* outer_;
};
// Adds slots to what the innermost ReadTables of this thread has seen.
void noteRead(uint64_t slots);

// One connection, set up with the four settings before its first use.
class Conn {
 public:
  // writes: the handle's counts of writes per table slot, raised once a
  // statement that writes a table has ended outside any transaction (after
  // its commit, or its rollback). Null for none.
  // unchanging: the file is read as it lies, without the write-ahead log's
  // shared index or any lock, and nothing is written (see DB::open).
  explicit Conn(const std::string& path, std::atomic<uint64_t>* writes = nullptr,
                bool unchanging = false);  // throws Error
  // A file that came from outside, opened to be looked at: read-only, without
  // the four settings (which would write), with nothing of its schema trusted
  // to run and no extension loadable. Throws Error.
  struct Inspect {};
  Conn(const std::string& path, Inspect);
  ~Conn();
  Conn(const Conn&) = delete;
  Conn& operator=(const Conn&) = delete;
  ExecResult exec(std::string_view sql, const std::vector<Value>& args);
  // A statement of its own, prepared for this read and finalized after it.
  void eachInPlace(std::string_view sql, const std::vector<Value>& args, const std::function<void(const Cursor&)>& fn);
  std::vector<Row> query(std::string_view sql, const std::vector<Value>& args, bool firstOnly);
  // Hands the log's frame count after each commit to the pool (in place of
  // the engine's own automatic checkpoint, see DB::checkpointIfDue).
  void reportCommits(DB& pool);
  // fn returns false to stop reading.
  void each(std::string_view sql, const std::vector<Value>& args, const std::function<bool(Row&&)>& fn);
  bool inTransaction() const;
  // Whether the engine opened the file for reading only (a file or a file
  // system that takes no writes).
  bool readOnly() const;
  // How long a statement waits for a lock another connection holds.
  void setBusyTimeout(int ms);
  // Ends the open transaction. A commit turns the counts of the tables it
  // wrote odd while it runs and even after, so no reader keeps a value read
  // meanwhile; a rollback leaves them, as it leaves the tables.
  void commit();
  void rollback();
  // The slots of the tables the open transaction has written.
  uint64_t written() const { return pending_; }

 private:
  // The statement of a text prepared once and kept: a poll of the live state
  // runs the same few hundred statements, and parsing them again each time
  // cost more than running them. Texts are our own (values are always bound),
  // so the set is small; the bound only guards against a leak.
  static constexpr size_t kMaxKept = 256;
  struct Kept {
    sqlite3_stmt* stmt;
    uint64_t writes;  // the slots of the tables it writes
    uint64_t reads;   // and of those it reads
  };
  const Kept* kept(std::string_view sql);
  const Kept* keep(std::string_view sql, sqlite3_stmt* s, uint64_t writes, uint64_t reads);
  void dropKept();
  // Prepares one statement, noting the tables it writes and reads.
  int prepare(const char* sql, int n, sqlite3_stmt** s, const char** tail, uint64_t& writes, uint64_t& reads);
  // Raises the handle's counts of those slots.
  void raise(uint64_t slots, uint64_t by);
  // Around one run of a statement that writes the tables of `writes`: one
  // that commits alone turns their counts odd before it runs and even again
  // after; in a transaction they wait for its commit.
  class Counting {
   public:
    Counting(Conn& c, uint64_t writes);
    ~Counting();
    Counting(const Counting&) = delete;
    Counting& operator=(const Counting&) = delete;

   private:
    Conn& c_;
    uint64_t writes_;
    bool alone_;
  };
  static int authorize(void* self, int action, const char* a, const char* b, const char* c, const char* d);

  // Looked up by the text as given, without copying it into a string.
  struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };

  sqlite3* db_ = nullptr;
  std::unordered_map<std::string, Kept, TextHash, std::equal_to<>> kept_;
  std::atomic<uint64_t>* writes_ = nullptr;
  uint64_t* preparing_ = nullptr;  // where the authorizer notes written tables
  uint64_t* reading_ = nullptr;    // and read ones
  uint64_t pending_ = 0;           // written in the open transaction
};

// An open transaction: every call runs on its one connection. Only DB::tx makes
// one, so a helper that takes Tx& cannot be handed the pool by mistake.
//
// Some failures make the engine roll the whole transaction back on its own
// (RAISE(ROLLBACK), a full disk, an I/O error). A caller that swallowed such a
// failure would then write the rest of its change statement by statement, each
// committing alone; so once the connection is out of its transaction, every
// further statement of this Tx, and its commit, is refused, and the change
// fails whole.
class Tx : public Q {
 public:
  Tx(const Tx&) = delete;
  Tx& operator=(const Tx&) = delete;
  ExecResult execv(std::string_view sql, const std::vector<Value>& args) override;
  std::vector<Row> queryv(std::string_view sql, const std::vector<Value>& args) override;
  std::optional<Row> queryOnev(std::string_view sql, const std::vector<Value>& args) override;
  void eachv(std::string_view sql, const std::vector<Value>& args, const std::function<void(const Row&)>& fn) override;

  // Runs fn under a savepoint: when it throws, what it wrote is undone, the
  // rest of the transaction stands, and the answer is false. For a part that
  // must never fail the change around it (the action log's row). When the
  // failure ended the whole transaction, the next statement is refused.
  template <class F>
  bool besides(F&& fn) noexcept;

  Keeper keeper() override;
  uint64_t written() const override { return conn_.written(); }

 private:
  friend class DB;
  Tx(DB& db, Conn& c) : db_(db), conn_(c) {}
  void ensureOpen() const;
  DB& db_;
  Conn& conn_;
};

template <class F>
bool Tx::besides(F&& fn) noexcept {
  try {
    execv("SAVEPOINT vt_besides", {});
  } catch (...) {
    return false;
  }
  try {
    fn();
    execv("RELEASE vt_besides", {});
    return true;
  } catch (...) {
  }
  try {
    execv("ROLLBACK TO vt_besides", {});
    execv("RELEASE vt_besides", {});
  } catch (...) {
  }
  return false;
}

// A read transaction: every call reads one snapshot on one connection, and a
// write is refused. Only DB::read makes one.
class Snapshot : public Q {
 public:
  Snapshot(const Snapshot&) = delete;
  Snapshot& operator=(const Snapshot&) = delete;
  ExecResult execv(std::string_view sql, const std::vector<Value>& args) override;
  std::vector<Row> queryv(std::string_view sql, const std::vector<Value>& args) override;
  std::optional<Row> queryOnev(std::string_view sql, const std::vector<Value>& args) override;
  void eachInPlace(std::string_view sql, const std::vector<Value>& args,
                   const std::function<void(const Cursor&)>& fn) override;
  void eachv(std::string_view sql, const std::vector<Value>& args, const std::function<void(const Row&)>& fn) override;
  Keeper keeper() override;

 private:
  friend class DB;
  Snapshot(DB& db, Conn& c) : db_(db), conn_(c) {}
  // Before the first read, which takes the snapshot: the counts it was taken
  // at or after.
  void begin();
  DB& db_;
  Conn& conn_;
  bool begun_ = false;
  std::pair<uint64_t, bool> at_{};
};

// The handle onto one database file. Safe for many threads; a closed handle
// answers every call with an error.
class DB : public Q, public std::enable_shared_from_this<DB> {
 public:
  static constexpr int kMaxConns = 4;

  // Opens path (made absolute), creating the file when missing, and opens the
  // first connection at once so a bad file fails here. Throws Error.
  // A shop's file on a disk so full that the engine cannot make the
  // write-ahead log's shared index beside it, or in a folder that takes no
  // writes, could not even be read: such a file, when its log holds nothing
  // (every commit is in the file), is opened unchanging instead, for reading
  // only, and the handle refuses its writes for the reason (store()).
  static std::shared_ptr<DB> open(const std::string& path);
  ~DB() override;

  ExecResult execv(std::string_view sql, const std::vector<Value>& args) override;
  std::vector<Row> queryv(std::string_view sql, const std::vector<Value>& args) override;
  std::optional<Row> queryOnev(std::string_view sql, const std::vector<Value>& args) override;
  void eachv(std::string_view sql, const std::vector<Value>& args, const std::function<void(const Row&)>& fn) override;

  // Runs fn(Tx&) inside one transaction begun with BEGIN IMMEDIATE (not the
  // plain deferred BEGIN: IMMEDIATE takes the write lock now, so a
  // read-then-write cannot fail halfway on a stale snapshot). Commits when fn
  // returns; rolls back when it throws, and the exception travels on unchanged.
  template <class F>
  auto tx(F&& fn) -> decltype(fn(std::declval<Tx&>()));

  // Runs fn(Snapshot&) inside one deferred read transaction: the many reads of
  // one answer see one state of the file and take one connection from the
  // pool once, instead of once per statement. Never blocks a writer.
  template <class F>
  auto read(F&& fn) -> decltype(fn(std::declval<Snapshot&>()));

  // The write-ahead log is checkpointed outside the commit that grew it and
  // off every request's thread: the engine's automatic checkpoint ran inside
  // the committing write, with the write mutex held, and its two syncs held
  // every other write back; run after the answer on the request's thread, it
  // held back the next request of that keep-alive connection. A commit that
  // leaves kCheckpointFrames or more in the log wakes the handle's own
  // checkpointer, a thread started at the first such commit, which runs a
  // passive checkpoint (readers and writers go on beside it). No commit
  // checkpoints itself: one that caught up with a log grown behind a long
  // read (a backup's) held every write back for its copy and syncs.
  static constexpr int kCheckpointFrames = 1000;  // the engine's own default
  // A log of kRestartFrames or more is made to start again with the next
  // write: up to kCatchUpRounds passive checkpoints bring what is left to
  // move down to kCatchUpFrames, then writes wait for the rest and for the
  // reads on the log at most kRestartWaitMs beyond the copy; one that could
  // not start is tried again when the log has grown by kCheckpointFrames. The
  // file keeps the length of the longest log (one grown behind a backup's
  // read) until the handle closes: cutting it back cost the next write a
  // truncation of hundreds of megabytes, over 100 ms.
  static constexpr int kRestartFrames = 4 * kCheckpointFrames;
  static constexpr int kCatchUpFrames = 256;
  static constexpr int kCatchUpRounds = 3;
  static constexpr int kRestartWaitMs = 10;
  static constexpr int kBusyTimeoutMs = 8000;
  // Held for as long as a long read on a connection of its own runs (a
  // backup's copy): the log cannot start again beside it, so meanwhile the
  // checkpointer only moves frames and holds no write back trying.
  class LongRead {
   public:
    explicit LongRead(DB& db) : db_(db) { db_.longReads_.fetch_add(1); }
    ~LongRead() { db_.longReads_.fetch_sub(1); }
    LongRead(const LongRead&) = delete;
    LongRead& operator=(const LongRead&) = delete;

   private:
    DB& db_;
  };
  // Runs a passive checkpoint now, on the caller's thread, when one is due.
  // Never throws: a checkpoint that fails is left to the next one.
  void checkpointIfDue() noexcept;
  // Called by the commit's hook with the frames now in the log.
  void logFrames(int frames) noexcept;

  // Whether the store takes this handle's writes, and why not: a handle
  // opened for reading only keeps its reason (the disk full then, a file
  // that takes no writes); on another, a write the store refused sets it and
  // the next write that lands clears it.
  Store store() const { return store_.load(std::memory_order_relaxed); }
  // Whether the handle was opened for reading only.
  bool openedReadOnly() const { return opened_ != Store::Writable; }
  // Runs sql on every connection of the handle, those open now and each one
  // opened later. Only while the handle is opened, before anyone else uses it.
  void onEveryConnection(const std::string& sql);

  // Closes every connection; connections in use close when they come back.
  void close();
  bool closed();
  const std::string& path() const { return path_; }

  static constexpr int kTableSlots = 64;

  // Each table slot counts the commits of this handle that wrote its table:
  // odd while one is being committed, raised again once it is. A value read
  // from the tables while their counts stand still and even is theirs. The
  // stamp is the sum of the counts of those slots (it moves whenever one
  // moves), and whether one of them is being committed.
  std::pair<uint64_t, bool> stamp(uint64_t slots) const;

  Keeper keeper() override { return {this, true}; }

 private:
  class Lease {
   public:
    Lease(DB& db, std::unique_ptr<Conn> c) : db_(db), c_(std::move(c)) {}
    ~Lease() { db_.release(std::move(c_)); }
    Conn& operator*() { return *c_; }
    Conn* operator->() { return c_.get(); }

   private:
    DB& db_;
    std::unique_ptr<Conn> c_;
  };

  explicit DB(std::string path) : path_(std::move(path)) {}
  // A write transaction takes the connection the last one ran on, and reads
  // leave it to the writes while another connection can serve them: a
  // connection drops its page cache whenever another one has written since
  // its last use, so the writes, which run one at a time under the write
  // mutex, then read a warm cache instead of the file again.
  Lease acquire(bool forWrite = false);
  void release(std::unique_ptr<Conn> c);
  // Runs fn(T&) on one connection between begin and COMMIT, rolling back when it throws.
  template <class T, class F>
  auto within(const char* begin, F&& fn) -> decltype(fn(std::declval<T&>()));
  void commitTx(Conn& c);
  void rollbackTx(Conn& c) noexcept;
  // Notes a write that landed (wrote: it wrote anything) in store().
  void landed(bool wrote) noexcept;
  // Rethrows the exception in flight, noting a refusal of the store in
  // store(), as the refusal this handle gives when it was opened for reading only.
  [[noreturn]] void rethrowRefusal();

  // The value of type T that load() reads, kept on this handle while none of
  // the tables it read has been written since (see keptRead).
  template <class T, class Load>
  std::shared_ptr<const T> kept(Q& q, bool store, Load&& load);
  template <class T, class Load>
  friend std::shared_ptr<const T> keptRead(Q& q, Load&& load);

  std::string path_;
  std::atomic<uint64_t> writes_[kTableSlots] = {};
  struct KeptValue {
    uint64_t reads = 0;  // the slots of the tables its load read
    uint64_t stamp = 0;  // their stamp when it was read
    std::shared_ptr<const void> value;
  };
  std::shared_mutex keptM_;
  std::unordered_map<std::type_index, KeptValue> keptValues_;
  std::mutex m_;
  std::condition_variable cv_;
  std::vector<std::unique_ptr<Conn>> idle_;
  const Conn* writer_ = nullptr;  // the last write transaction's, idle or leased
  std::atomic<int> walFrames_{0};
  std::atomic<int> longReads_{0};
  // Held by every write transaction, and alone by the checkpoint that makes
  // the log start again, which would otherwise meet a write's lock in the
  // engine and leave it to sleep out the engine's own waits.
  RWLock logGate_;
  std::mutex checkpointMu_;  // one checkpoint at a time
  int64_t restartFrom_ = 0;  // the log's length for the next try, under checkpointMu_
  // The checkpointer: woken by a commit (due), ended by close (stopping).
  void checkpointLoop() noexcept;
  std::mutex checkpointerMu_;
  std::condition_variable checkpointerWake_;
  std::thread checkpointer_;
  bool checkpointDue_ = false;
  bool checkpointerStopping_ = false;
  int open_ = 0;
  bool closed_ = false;
  bool unchanging_ = false;         // every connection opens the file unchanging
  Store opened_ = Store::Writable;  // why it was opened for reading only
  std::atomic<Store> store_{Store::Writable};
  std::string everyConnection_;  // run on each new connection, under m_
};

template <class T, class F>
auto DB::within(const char* begin, F&& fn) -> decltype(fn(std::declval<T&>())) {
  std::shared_lock<RWLock> gate;
  if constexpr (std::is_same_v<T, Tx>) gate = std::shared_lock(logGate_);
  Lease c = acquire(std::is_same_v<T, Tx>);
  try {
    c->exec(begin, {});
  } catch (...) {
    rethrowRefusal();
  }
  T t(*this, *c);
  using R = decltype(fn(std::declval<T&>()));
  try {
    if constexpr (std::is_void_v<R>) {
      fn(t);
      bool wrote = c->written() != 0;
      commitTx(*c);
      landed(wrote);
    } else {
      R r = fn(t);
      bool wrote = c->written() != 0;
      commitTx(*c);
      landed(wrote);
      return r;
    }
  } catch (...) {
    rollbackTx(*c);
    rethrowRefusal();
  }
}

template <class F>
auto DB::tx(F&& fn) -> decltype(fn(std::declval<Tx&>())) {
  return within<Tx>("BEGIN IMMEDIATE", std::forward<F>(fn));
}

template <class F>
auto DB::read(F&& fn) -> decltype(fn(std::declval<Snapshot&>())) {
  return within<Snapshot>("BEGIN", std::forward<F>(fn));
}

template <class T, class Load>
std::shared_ptr<const T> DB::kept(Q& q, bool store, Load&& load) {
  const std::type_index key(typeid(T));
  {
    std::shared_lock l(keptM_);
    auto it = keptValues_.find(key);
    if (it != keptValues_.end()) {
      const KeptValue& k = it->second;
      auto [now, busy] = stamp(k.reads);
      if (!busy && now == k.stamp && (q.written() & k.reads) == 0) {
        noteRead(k.reads);
        return std::static_pointer_cast<const T>(k.value);
      }
    }
  }
  uint64_t before[kTableSlots];
  for (int i = 0; i < kTableSlots; ++i) before[i] = writes_[i].load(std::memory_order_acquire);
  const uint64_t fallbacks = fallbacksOnThisThread();
  std::shared_ptr<const T> value;
  uint64_t reads = 0;
  {
    ReadTables reading;
    value = std::make_shared<const T>(load());
    reads = reading.slots();
  }
  if (!store || fallbacksOnThisThread() != fallbacks || (q.written() & reads) != 0 || !q.keeper().db) return value;
  // Kept only when the counts of every table it read stood still and even
  // across the read: a write committed meanwhile, or one rolled back, is then
  // never kept in place of the tables.
  uint64_t sum = 0;
  for (int i = 0; i < kTableSlots; ++i) {
    if (!(reads & (uint64_t(1) << i))) continue;
    if ((before[i] & 1) != 0 || writes_[i].load(std::memory_order_acquire) != before[i]) return value;
    sum += before[i];
  }
  std::unique_lock l(keptM_);
  keptValues_[key] = KeptValue{reads, sum, value};
  return value;
}

// The one way to a kept value: the value of type T that load(q) reads, taken
// from what q's handle keeps where q may (Q::keeper), else read through q.
// What nearly every request reads and a write seldom changes (the settings,
// the users, the meta rows, the board's rows) is read once and kept while
// none of the tables its load read has been written since: the tables are
// those its statements read, as the engine names them, so a join added to a
// load can never be forgotten in a list. One kept value per type. A value is
// never kept when a read fell back during its load (orFallback, fellBack):
// that is how a load says that what it read is not the tables' own. A
// transaction reads its own where it wrote, and a new handle (a restore, a
// workspace switch) starts with nothing kept.
template <class T, class Load>
std::shared_ptr<const T> keptRead(Q& q, Load&& load) {
  Keeper k = q.keeper();
  if (!k.db) return std::make_shared<const T>(load(q));
  return k.db->template kept<T>(q, k.store, [&] { return load(q); });
}

// Runs fn on one snapshot of q: a read transaction of its own when q is the
// pool, q itself when it is a transaction already (whose reads see its writes).
template <class F>
auto snapshot(Q& q, F&& fn) {
  if (auto* pool = dynamic_cast<DB*>(&q)) return pool->read([&](Snapshot& s) { return fn(static_cast<Q&>(s)); });
  return fn(q);
}

// The database engine's error as one of ours, with its result code.
Error dbError(sqlite3* db, int rc);

// One list per row: VT_ROW(Type, column...) gives the column list a query
// selects, the readers of such a row (scan, and readInPlace for a Cursor) and
// the values an insert binds, from one list of fields named like the columns,
// so no scan reads by position against a list kept elsewhere and no insert
// pairs columns with values by hand.
// Fields derived from the columns are filled by the caller after the read.
inline void readColumn(const Row& r, size_t i, int64_t& v) { v = r.i(i); }
// Flags are 1 when set; any other stored value reads as not set.
inline void readColumn(const Row& r, size_t i, bool& v) { v = r.i(i) == 1; }
inline void readColumn(const Row& r, size_t i, double& v) { v = r.d(i); }
inline void readColumn(const Row& r, size_t i, std::string& v) { v = r.s(i); }
// The value of a column that holds an integer, else none: what is stored as
// anything else, a REAL or a text, is told from it.
inline void readColumn(const Row& r, size_t i, std::optional<int64_t>& v) {
  if (auto* p = std::get_if<int64_t>(&r.at(i))) v = *p;
  else v.reset();
}

// The same read in place (Cursor), by the same rules; a text is copied into
// the field's own room, which a row read again and again keeps.
inline void readColumn(const Cursor& c, size_t i, int64_t& v) { v = c.i(i); }
inline void readColumn(const Cursor& c, size_t i, bool& v) { v = c.i(i) == 1; }
inline void readColumn(const Cursor& c, size_t i, std::optional<int64_t>& v) { v = c.integer(i); }
inline void readColumn(const Cursor& c, size_t i, std::string& v) {
  std::string_view text = c.s(i, v);  // a number is written into v itself
  if (text.data() != v.data()) v.assign(text);
}

std::string joinColumns(std::initializer_list<const char*> names);

// "a,b,c" of a VT_ROW type.
template <class T>
const std::string& columns() {
  return rowColumns(static_cast<const T*>(nullptr));
}

// How many columns a VT_ROW type reads: a query may select more after them,
// read by position from there.
template <class T>
size_t columnCount() {
  static const size_t n = 1 + static_cast<size_t>(std::count(columns<T>().begin(), columns<T>().end(), ','));
  return n;
}

template <class T>
T scan(const Row& r) {
  T t{};
  readRow(r, t);
  return t;
}

// Reads a VT_ROW type from the row a cursor is on, its columns from `first`
// on: a long read reads every row into the same one, without copying the
// row out first (as Row does) or making a row each time.
template <class T>
void readInPlace(const Cursor& c, T& t, size_t first = 0) {
  readRow(c, t, first);
}

// What an insert of a row with these columns writes: the columns and their
// places, without the id, which is the table's to give.
struct InsertShape {
  std::string columns;
  std::string marks;
  size_t id = std::string::npos;  // the id's place among the fields, if any
};
InsertShape insertShape(const std::string& columns);

// Inserts one row of a VT_ROW type into table: its columns named by the same
// list the readers select, each bound to its field, so no insert pairs
// columns and values by hand. A field named id is read, never written: the
// table gives it.
template <class T>
ExecResult insertRow(Q& q, std::string_view table, const T& row) {
  static const InsertShape shape = insertShape(columns<T>());
  std::vector<Value> values = rowValues(row);
  if (shape.id != std::string::npos) values.erase(values.begin() + static_cast<std::ptrdiff_t>(shape.id));
  return q.execv("INSERT INTO " + std::string(table) + "(" + shape.columns + ") VALUES(" + shape.marks + ")", values);
}

}  // namespace vt::db

#define VT_ROW_NAME(f) #f,
#define VT_ROW_READ(f) ::vt::db::readColumn(r, i++, t.f);
#define VT_ROW_VALUE(f) out.push_back(::vt::db::toValue(t.f));
#define VT_ROW(Type, ...)                                                                                             \
  inline const std::string& rowColumns(const Type*) {                                                                 \
    static const std::string names =                                                                                  \
        ::vt::db::joinColumns({NLOHMANN_JSON_EXPAND(NLOHMANN_JSON_PASTE(VT_ROW_NAME, __VA_ARGS__))});                 \
    return names;                                                                                                     \
  }                                                                                                                   \
  inline void readRow(const ::vt::db::Row& r, Type& t) {                                                              \
    size_t i = 0;                                                                                                     \
    NLOHMANN_JSON_EXPAND(NLOHMANN_JSON_PASTE(VT_ROW_READ, __VA_ARGS__))                                               \
  }                                                                                                                   \
  /* A template, so that a row never read in place needs no in-place reader */                                        \
  /* for each of its fields' types. */                                                                                \
  template <class C>                                                                                                  \
  requires std::is_same_v<C, ::vt::db::Cursor>                                                                        \
  void readRow(const C& r, Type& t, size_t i) { NLOHMANN_JSON_EXPAND(NLOHMANN_JSON_PASTE(VT_ROW_READ, __VA_ARGS__)) } \
  inline std::vector<::vt::db::Value> rowValues(const Type& t) {                                                      \
    std::vector<::vt::db::Value> out;                                                                                 \
    NLOHMANN_JSON_EXPAND(NLOHMANN_JSON_PASTE(VT_ROW_VALUE, __VA_ARGS__))                                              \
    return out;                                                                                                       \
  }
