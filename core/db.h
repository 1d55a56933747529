#pragma once
// The database layer: a pool of at most four SQLite connections over one file,
// the query interface Q that both the pool and an open transaction satisfy, and
// transactions that roll back on any exception.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <typeindex>
#include <shared_mutex>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/errors.h"
#include "core/log.h"

struct sqlite3;
struct sqlite3_stmt;

namespace vt::db {

using Value = std::variant<std::nullptr_t, int64_t, double, std::string>;

template <class T>
Value toValue(T&& v) {
  using D = std::decay_t<T>;
  if constexpr (std::is_same_v<D, bool>) return Value(int64_t(v ? 1 : 0));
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

  // For a read of the tables of `slots` (bits of tableSlot): the handle's
  // pool and a transaction see the committed tables, and what they read may
  // be kept; a transaction that wrote one of the tables reads them. A read
  // snapshot keeps nothing, since it may be older than the counts, and takes
  // a kept value only while no write has been counted since its first read,
  // when it still sees the committed tables. Anything else reads.
  virtual Keeper keeper(uint64_t slots) {
    (void)slots;
    return {};
  }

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
inline uint64_t slotBit(std::string_view table) { return uint64_t(1) << tableSlot(table); }

// One connection, set up with the four settings before its first use.
class Conn {
 public:
  // writes: the handle's counts of writes per table slot, raised once a
  // statement that writes a table has ended outside any transaction (after
  // its commit, or its rollback). Null for none.
  explicit Conn(const std::string& path, std::atomic<uint64_t>* writes = nullptr);  // throws Error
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
  // Ends the open transaction. A commit turns the counts of the tables it
  // wrote odd while it runs and even after, so no reader keeps a value read
  // meanwhile; a rollback leaves them, as it leaves the tables.
  void commit();
  void rollback();
  // Whether the open transaction has written a table of those slots.
  bool wrote(uint64_t slots) const { return (pending_ & slots) != 0; }

 private:
  // The statement of a text prepared once and kept: a poll of the live state
  // runs the same few hundred statements, and parsing them again each time
  // cost more than running them. Texts are our own (values are always bound),
  // so the set is small; the bound only guards against a leak.
  static constexpr size_t kMaxKept = 256;
  struct Kept {
    sqlite3_stmt* stmt;
    uint64_t writes;  // the slots of the tables it writes
  };
  const Kept* kept(std::string_view sql);
  const Kept* keep(std::string_view sql, sqlite3_stmt* s, uint64_t writes);
  void dropKept();
  // Prepares one statement, noting the tables it writes.
  int prepare(const char* sql, int n, sqlite3_stmt** s, const char** tail, uint64_t& writes);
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

  Keeper keeper(uint64_t slots) override;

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
  Keeper keeper(uint64_t) override;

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

  // The write-ahead log is checkpointed outside the commit that grew it:
  // the engine's automatic checkpoint ran inside the committing write, with
  // the write mutex held, and its two syncs held every other write back.
  // Past kCheckpointFrames the next call runs a passive checkpoint (readers
  // and writers go on beside it); a log that nobody checkpoints is still
  // checkpointed by the commit that takes it past kCheckpointInline.
  static constexpr int kCheckpointFrames = 1000;  // the engine's own default
  static constexpr int kCheckpointInline = 4 * kCheckpointFrames;
  // Never throws: a checkpoint that fails is left to the next one.
  void checkpointIfDue() noexcept;
  // Called by the commit's hook with the frames now in the log.
  void logFrames(int frames) { walFrames_.store(frames, std::memory_order_relaxed); }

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

  Keeper keeper(uint64_t) override { return {this, true}; }

  // The value of type T read by load() from the tables of `slots`, kept on
  // this handle while none of them has been written since: what nearly every
  // request reads and a write seldom changes (the settings, the users, the
  // meta rows). One kept value per type. A value is kept only when the counts
  // stood still and even across its read, so a write committed meanwhile, or
  // one rolled back, is never kept in place of the tables; a new handle (a
  // restore, a workspace switch) starts with nothing kept. A load may take a
  // bool& and clear it for a value that is not the tables' own; one during
  // which a read fell back (orFallback) is never kept either.
  template <class T, class Load>
  std::shared_ptr<const T> kept(uint64_t slots, bool store, Load&& load);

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

  std::string path_;
  std::atomic<uint64_t> writes_[kTableSlots] = {};
  struct KeptValue {
    uint64_t stamp = 0;
    std::shared_ptr<const void> value;
  };
  std::shared_mutex keptM_;
  std::unordered_map<std::type_index, KeptValue> keptValues_;
  std::mutex m_;
  std::condition_variable cv_;
  std::vector<std::unique_ptr<Conn>> idle_;
  const Conn* writer_ = nullptr;  // the last write transaction's, idle or leased
  std::atomic<int> walFrames_{0};
  std::mutex checkpointMu_;  // one checkpoint at a time
  int open_ = 0;
  bool closed_ = false;
};

template <class T, class F>
auto DB::within(const char* begin, F&& fn) -> decltype(fn(std::declval<T&>())) {
  Lease c = acquire(std::is_same_v<T, Tx>);
  c->exec(begin, {});
  T t(*this, *c);
  using R = decltype(fn(std::declval<T&>()));
  try {
    if constexpr (std::is_void_v<R>) {
      fn(t);
      commitTx(*c);
    } else {
      R r = fn(t);
      commitTx(*c);
      return r;
    }
  } catch (...) {
    rollbackTx(*c);
    throw;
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
std::shared_ptr<const T> DB::kept(uint64_t slots, bool store, Load&& load) {
  auto [before, busy] = stamp(slots);
  const std::type_index key(typeid(T));
  {
    std::shared_lock l(keptM_);
    auto it = keptValues_.find(key);
    if (!busy && it != keptValues_.end() && it->second.stamp == before)
      return std::static_pointer_cast<const T>(it->second.value);
  }
  bool keep = true;
  const uint64_t fallbacks = fallbacksOnThisThread();
  std::shared_ptr<const T> value;
  if constexpr (std::is_invocable_v<Load&, bool&>) value = std::make_shared<const T>(load(keep));
  else value = std::make_shared<const T>(load());
  auto [after, busyAfter] = stamp(slots);
  if (store && keep && fallbacksOnThisThread() == fallbacks && !busy && !busyAfter && after == before) {
    std::unique_lock l(keptM_);
    keptValues_[key] = KeptValue{before, value};
  }
  return value;
}

// The value load(q) reads from the tables of `slots`, taken from what q's
// handle keeps where q may (Q::keeper), else read through q. As with kept, a
// load(q, keep) may clear keep; a transaction that wrote the tables during
// the load keeps nothing of it.
template <class T, class Load>
std::shared_ptr<const T> keptRead(Q& q, uint64_t slots, Load&& load) {
  auto call = [&](bool& keep) {
    if constexpr (std::is_invocable_v<Load&, Q&, bool&>) return load(q, keep);
    else return load(q);
  };
  Keeper k = q.keeper(slots);
  if (!k.db) {
    bool ignored = true;
    return std::make_shared<const T>(call(ignored));
  }
  return k.db->kept<T>(slots, k.store, [&](bool& keep) {
    auto value = call(keep);
    if (!q.keeper(slots).db) keep = false;
    return value;
  });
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
// selects, the reader of such a row and the values an insert binds, from one
// list of fields named like the columns, so no scan reads by position against
// a list kept elsewhere and no insert pairs columns with values by hand.
// Fields derived from the columns are filled by the caller after the read.
inline void readColumn(const Row& r, size_t i, int64_t& v) { v = r.i(i); }
// Flags are 1 when set; any other stored value reads as not set.
inline void readColumn(const Row& r, size_t i, bool& v) { v = r.i(i) == 1; }
inline void readColumn(const Row& r, size_t i, double& v) { v = r.d(i); }
inline void readColumn(const Row& r, size_t i, std::string& v) { v = r.s(i); }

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

// Inserts one row of a VT_ROW type into table: its columns named by the same
// list the readers select, each bound to its field, so no insert pairs
// columns and values by hand. A type written this way lists no id.
template <class T>
ExecResult insertRow(Q& q, std::string_view table, const T& row) {
  std::vector<Value> values = rowValues(row);
  std::string sql = "INSERT INTO " + std::string(table) + "(" + columns<T>() + ") VALUES(";
  for (size_t i = 0; i < values.size(); ++i) sql += i ? ",?" : "?";
  sql += ")";
  return q.execv(sql, values);
}

}  // namespace vt::db

#define VT_ROW_NAME(f) #f,
#define VT_ROW_READ(f) ::vt::db::readColumn(r, i++, t.f);
#define VT_ROW_VALUE(f) out.push_back(::vt::db::toValue(t.f));
#define VT_ROW(Type, ...)                                                                         \
  inline const std::string& rowColumns(const Type*) {                                            \
    static const std::string names =                                                             \
        ::vt::db::joinColumns({NLOHMANN_JSON_EXPAND(NLOHMANN_JSON_PASTE(VT_ROW_NAME, __VA_ARGS__))}); \
    return names;                                                                                \
  }                                                                                              \
  inline void readRow(const ::vt::db::Row& r, Type& t) {                                         \
    size_t i = 0;                                                                                \
    NLOHMANN_JSON_EXPAND(NLOHMANN_JSON_PASTE(VT_ROW_READ, __VA_ARGS__))                          \
  }                                                                                              \
  inline std::vector<::vt::db::Value> rowValues(const Type& t) {                                 \
    std::vector<::vt::db::Value> out;                                                            \
    NLOHMANN_JSON_EXPAND(NLOHMANN_JSON_PASTE(VT_ROW_VALUE, __VA_ARGS__))                         \
    return out;                                                                                  \
  }
