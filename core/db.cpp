#include "core/db.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cctype>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <mutex>
#include <thread>

namespace vt::db {

Error dbError(sqlite3* db, int rc) {
  const char* msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  int code = rc & 0xff;
  Store why = code == SQLITE_FULL ? Store::Full : code == SQLITE_READONLY ? Store::ReadOnly : Store::Writable;
  return Error(msg ? msg : sqlite3_errstr(rc), Error::Kind::Db, 0, code, why);
}

// --- Row

const Value& Row::at(size_t i) const {
  if (i >= cols_.size()) throw Error("sql: column index " + std::to_string(i) + " out of range");
  return cols_[i];
}

bool Row::isNull(size_t i) const { return std::holds_alternative<std::nullptr_t>(at(i)); }

namespace {

int64_t asInteger(const Value& v, size_t i) {
  if (auto* p = std::get_if<int64_t>(&v)) return *p;
  if (auto* p = std::get_if<double>(&v)) {
    // A REAL outside the 64-bit range cannot be an integer of ours.
    if (!std::isfinite(*p) || *p >= 9.2233720368547758e18 || *p < -9.2233720368547758e18)
      throw Error("sql: column " + std::to_string(i) + ": real out of integer range");
    return static_cast<int64_t>(*p);
  }
  if (std::holds_alternative<std::nullptr_t>(v)) return 0;
  const std::string& s = std::get<std::string>(v);
  int64_t out = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  if (ec != std::errc() || p != s.data() + s.size())
    throw Error("sql: column " + std::to_string(i) + ": text is not an integer");
  return out;
}

}  // namespace

int64_t Row::i(size_t i) const { return asInteger(at(i), i); }

double Row::d(size_t i) const {
  const Value& v = at(i);
  if (auto* p = std::get_if<double>(&v)) return *p;
  if (auto* p = std::get_if<int64_t>(&v)) return static_cast<double>(*p);
  if (std::holds_alternative<std::nullptr_t>(v)) return 0;
  try {
    size_t used = 0;
    const std::string& s = std::get<std::string>(v);
    double d = std::stod(s, &used);
    if (used == s.size()) return d;
  } catch (const std::exception&) {
  }
  throw Error("sql: column " + std::to_string(i) + ": text is not a number");
}

std::string Row::s(size_t i) const {
  const Value& v = at(i);
  if (auto* p = std::get_if<std::string>(&v)) return *p;
  if (auto* p = std::get_if<int64_t>(&v)) return std::to_string(*p);
  if (auto* p = std::get_if<double>(&v)) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.17g", *p);
    return buf;
  }
  return "";
}

// --- Conn

namespace {

struct Stmt {
  sqlite3_stmt* s = nullptr;
  ~Stmt() { sqlite3_finalize(s); }
};

void bindAll(sqlite3* db, sqlite3_stmt* s, const std::vector<Value>& args) {
  int want = sqlite3_bind_parameter_count(s);
  if (want != static_cast<int>(args.size()))
    throw Error("sql: expected " + std::to_string(want) + " arguments, got " + std::to_string(args.size()));
  for (size_t i = 0; i < args.size(); ++i) {
    int idx = static_cast<int>(i) + 1;
    int rc = std::visit(
        [&](const auto& v) -> int {
          using T = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<T, std::nullptr_t>) return sqlite3_bind_null(s, idx);
          else if constexpr (std::is_same_v<T, int64_t>) return sqlite3_bind_int64(s, idx, v);
          else if constexpr (std::is_same_v<T, double>) return sqlite3_bind_double(s, idx, v);
          else return sqlite3_bind_text64(s, idx, v.data(), v.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        },
        args[i]);
    if (rc != SQLITE_OK) throw dbError(db, rc);
  }
}

Value column(sqlite3_stmt* s, int i) {
  switch (sqlite3_column_type(s, i)) {
    case SQLITE_INTEGER:
      return Value(static_cast<int64_t>(sqlite3_column_int64(s, i)));
    case SQLITE_FLOAT:
      return Value(sqlite3_column_double(s, i));
    case SQLITE_NULL:
      return Value(nullptr);
    default: {
      const unsigned char* t = sqlite3_column_text(s, i);
      int n = sqlite3_column_bytes(s, i);
      return Value(
          std::string(reinterpret_cast<const char*>(t ? t : (const unsigned char*)""), static_cast<size_t>(n)));
    }
  }
}

}  // namespace

// --- Cursor

Cursor::Cursor(sqlite3_stmt* s) : stmt_(s), n_(static_cast<size_t>(sqlite3_column_count(s))) {}

int64_t Cursor::i(size_t col) const {
  if (row_) return row_->i(col);
  if (col >= n_) throw Error("sql: column index " + std::to_string(col) + " out of range");
  int c = static_cast<int>(col);
  if (sqlite3_column_type(stmt_, c) == SQLITE_INTEGER) return sqlite3_column_int64(stmt_, c);
  return asInteger(column(stmt_, c), col);
}

std::optional<int64_t> Cursor::integer(size_t col) const {
  if (row_) {
    if (auto* p = std::get_if<int64_t>(&row_->at(col))) return *p;
    return std::nullopt;
  }
  if (col >= n_) throw Error("sql: column index " + std::to_string(col) + " out of range");
  int c = static_cast<int>(col);
  if (sqlite3_column_type(stmt_, c) != SQLITE_INTEGER) return std::nullopt;
  return sqlite3_column_int64(stmt_, c);
}

std::string_view Cursor::s(size_t col, std::string& scratch) const {
  if (row_) {
    if (auto* p = std::get_if<std::string>(&row_->at(col))) return *p;
    return scratch = row_->s(col);
  }
  if (col >= n_) throw Error("sql: column index " + std::to_string(col) + " out of range");
  int c = static_cast<int>(col);
  switch (sqlite3_column_type(stmt_, c)) {
    case SQLITE_INTEGER:
    case SQLITE_FLOAT:
    case SQLITE_NULL:
      return scratch = Row({column(stmt_, c)}).s(0);
    default: {
      const unsigned char* t = sqlite3_column_text(stmt_, c);
      int n = sqlite3_column_bytes(stmt_, c);
      if (!t) return {};
      return {reinterpret_cast<const char*>(t), static_cast<size_t>(n)};
    }
  }
}

namespace {

// The engine's memory statistics take one global mutex on every allocation,
// which makes concurrent readers queue on each other; nothing reads them.
void configureEngine() {
  static std::once_flag once;
  std::call_once(once, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
}

}  // namespace

int tableSlot(std::string_view table) {
  static std::mutex m;
  static std::vector<std::string> names;
  std::string lower(table);
  for (char& ch : lower)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  std::lock_guard l(m);
  for (size_t i = 0; i < names.size(); ++i)
    if (names[i] == lower) return static_cast<int>(i);
  // Past the last slot, tables share it: their readers only reload more often.
  if (names.size() + 1 >= static_cast<size_t>(DB::kTableSlots)) return DB::kTableSlots - 1;
  names.push_back(lower);
  return static_cast<int>(names.size() - 1);
}

namespace {
thread_local uint64_t* tReading = nullptr;
}  // namespace

ReadTables::ReadTables() : outer_(tReading) { tReading = &slots_; }

ReadTables::~ReadTables() {
  tReading = outer_;
  if (outer_) *outer_ |= slots_;
}

void noteRead(uint64_t slots) {
  if (tReading) *tReading |= slots;
}

int Conn::authorize(void* self, int action, const char* a, const char*, const char*, const char*) {
  auto* c = static_cast<Conn*>(self);
  if (!c->preparing_ || !a) return SQLITE_OK;
  if (action == SQLITE_INSERT || action == SQLITE_UPDATE || action == SQLITE_DELETE)
    *c->preparing_ |= uint64_t(1) << tableSlot(a);
  // Once for each column read, and once with no column for a table whose
  // rows are only counted.
  else if (action == SQLITE_READ) *c->reading_ |= uint64_t(1) << tableSlot(a);
  return SQLITE_OK;
}

int Conn::prepare(const char* sql, int n, sqlite3_stmt** s, const char** tail, uint64_t& writes, uint64_t& reads) {
  writes = reads = 0;
  preparing_ = &writes;
  reading_ = &reads;
  int rc = sqlite3_prepare_v3(db_, sql, n, SQLITE_PREPARE_PERSISTENT, s, tail);
  preparing_ = reading_ = nullptr;
  return rc;
}

void Conn::raise(uint64_t slots, uint64_t by) {
  if (!writes_) return;
  for (int i = 0; i < DB::kTableSlots; ++i)
    if (slots & (uint64_t(1) << i)) writes_[i].fetch_add(by, std::memory_order_acq_rel);
}

Conn::Counting::Counting(Conn& c, uint64_t writes)
    : c_(c), writes_(writes), alone_(writes != 0 && sqlite3_get_autocommit(c.db_) != 0) {
  if (alone_) c_.raise(writes_, 1);
  else c_.pending_ |= writes_;
}

Conn::Counting::~Counting() {
  if (alone_) c_.raise(writes_, 1);
  // A text that ran its own COMMIT, or a transaction the engine ended: its
  // writes are over, counted after the fact.
  if (c_.pending_ && sqlite3_get_autocommit(c_.db_) != 0) {
    c_.raise(c_.pending_, 2);
    c_.pending_ = 0;
  }
}

void Conn::commit() {
  uint64_t w = pending_;
  pending_ = 0;
  raise(w, 1);
  struct After {
    Conn& c;
    uint64_t w;
    ~After() { c.raise(w, 1); }
  } after{*this, w};
  exec("COMMIT", {});
}

void Conn::rollback() {
  // Nothing of the transaction stays: what was kept of the tables still holds.
  pending_ = 0;
  exec("ROLLBACK", {});
}

namespace {

// The file as an unchanging one (the engine's "immutable" URI parameter):
// read as it lies, without locks or the log's shared index.
std::string unchangingURI(const std::string& path) {
  std::string uri = "file:";
  for (unsigned char ch : path) {
    if (std::isalnum(ch) || ch == '/' || ch == '.' || ch == '-' || ch == '_' || ch == '~') {
      uri += static_cast<char>(ch);
    } else {
      char esc[4];
      std::snprintf(esc, sizeof esc, "%%%02X", ch);
      uri += esc;
    }
  }
  return uri + "?immutable=1";
}

}  // namespace

Conn::Conn(const std::string& path, std::atomic<uint64_t>* writes, bool unchanging) : writes_(writes) {
  configureEngine();
  int rc = unchanging ? sqlite3_open_v2(unchangingURI(path).c_str(), &db_,
                                        SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr)
                      : sqlite3_open_v2(path.c_str(), &db_,
                                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    Error e = dbError(db_, rc);
    sqlite3_close_v2(db_);
    db_ = nullptr;
    throw e;
  }
  sqlite3_extended_result_codes(db_, 0);
  // Called while statements are prepared, never while they run: it notes the
  // tables a statement writes, so the handle can count writes per table.
  sqlite3_set_authorizer(db_, &Conn::authorize, this);
  try {
    // In this order: journal_mode reads the file, so a file that is not a
    // database fails here. bench/startup_floor.cpp opens with the same.
    exec("PRAGMA busy_timeout = " + std::to_string(DB::kBusyTimeoutMs), {});
    exec("PRAGMA foreign_keys = 0", {});
    query("PRAGMA journal_mode = WAL", {}, false);
    exec("PRAGMA synchronous = NORMAL", {});
  } catch (...) {
    dropKept();
    sqlite3_close_v2(db_);
    db_ = nullptr;
    throw;
  }
}

Conn::Conn(const std::string& path, Inspect) {
  configureEngine();
  int rc = sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_db_config(db_, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_db_config(db_, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  if (rc != SQLITE_OK) {
    Error e = dbError(db_, rc);
    sqlite3_close_v2(db_);
    db_ = nullptr;
    throw e;
  }
  sqlite3_extended_result_codes(db_, 0);
  sqlite3_busy_timeout(db_, DB::kBusyTimeoutMs);
}

Conn::~Conn() {
  dropKept();
  if (db_) sqlite3_close_v2(db_);
}

bool Conn::inTransaction() const { return db_ && sqlite3_get_autocommit(db_) == 0; }

bool Conn::readOnly() const { return db_ && sqlite3_db_readonly(db_, "main") == 1; }

void Conn::setBusyTimeout(int ms) { sqlite3_busy_timeout(db_, ms); }

namespace {

int onCommit(void* pool, sqlite3*, const char*, int frames) {
  // Never a checkpoint here, with the write mutex held: one that caught up
  // with a log grown behind a long read (a backup's) held every write back
  // for its copy and its syncs. The handle's checkpointer runs it.
  static_cast<DB*>(pool)->logFrames(frames);
  return SQLITE_OK;
}

}  // namespace

void Conn::reportCommits(DB& pool) {
  if (db_) sqlite3_wal_hook(db_, onCommit, &pool);
}

namespace {

// Puts a kept statement back for its next use, whatever happened to this one.
struct Reuse {
  sqlite3_stmt* s;
  ~Reuse() {
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
  }
};

bool onlySpace(const char* p, const char* end) {
  for (; p < end; ++p)
    if (*p != ' ' && *p != '\n' && *p != '\t' && *p != '\r') return false;
  return true;
}

}  // namespace

const Conn::Kept* Conn::kept(std::string_view sql) {
  auto it = kept_.find(sql);
  return it == kept_.end() ? nullptr : &it->second;
}

const Conn::Kept* Conn::keep(std::string_view sql, sqlite3_stmt* s, uint64_t writes, uint64_t reads) {
  if (kept_.size() >= kMaxKept) dropKept();
  return &kept_.emplace(std::string(sql), Kept{s, writes, reads}).first->second;
}

void Conn::dropKept() {
  for (auto& [text, k] : kept_) sqlite3_finalize(k.stmt);
  kept_.clear();
}

ExecResult Conn::exec(std::string_view sql, const std::vector<Value>& args) {
  ExecResult r;
  auto run = [&](sqlite3_stmt* s) {
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) throw dbError(db_, rc);
    r.lastInsertId = sqlite3_last_insert_rowid(db_);
    r.rowsAffected = sqlite3_changes64(db_);
  };
  if (const Kept* k = kept(sql)) {
    noteRead(k->reads);
    Counting counting(*this, k->writes);
    Reuse again{k->stmt};
    bindAll(db_, k->stmt, args);
    run(k->stmt);
    return r;
  }
  const char* p = sql.data();
  const char* end = sql.data() + sql.size();
  bool first = true;
  while (p < end) {
    Stmt st;
    const char* tail = nullptr;
    uint64_t writes = 0, reads = 0;
    int rc = prepare(p, static_cast<int>(end - p), &st.s, &tail, writes, reads);
    if (rc != SQLITE_OK) throw dbError(db_, rc);
    p = tail;
    if (!st.s) continue;  // white space or a comment
    noteRead(reads);
    Counting counting(*this, writes);
    if (first && onlySpace(tail, end)) {
      // One statement: kept for the next call of the same text.
      sqlite3_stmt* s = st.s;
      st.s = nullptr;
      keep(sql, s, writes, reads);
      Reuse again{s};
      bindAll(db_, s, args);
      run(s);
      return r;
    }
    if (first) bindAll(db_, st.s, args);
    else if (!args.empty()) throw Error("sql: arguments with several statements");
    first = false;
    run(st.s);
  }
  return r;
}

void Conn::each(std::string_view sql, const std::vector<Value>& args, const std::function<bool(Row&&)>& fn) {
  const Kept* k = kept(sql);
  if (!k) {
    sqlite3_stmt* fresh = nullptr;
    uint64_t writes = 0, reads = 0;
    int rc = prepare(sql.data(), static_cast<int>(sql.size()), &fresh, nullptr, writes, reads);
    if (rc != SQLITE_OK) throw dbError(db_, rc);
    if (!fresh) throw Error("sql: empty query");
    k = keep(sql, fresh, writes, reads);
  }
  noteRead(k->reads);
  sqlite3_stmt* s = k->stmt;
  Counting counting(*this, k->writes);
  Reuse again{s};
  bindAll(db_, s, args);
  int n = sqlite3_column_count(s);
  int rc;
  while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
    std::vector<Value> cols;
    cols.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) cols.push_back(column(s, i));
    if (!fn(Row(std::move(cols)))) return;
  }
  if (rc != SQLITE_DONE) throw dbError(db_, rc);
}

void Conn::eachInPlace(std::string_view sql, const std::vector<Value>& args,
                       const std::function<void(const Cursor&)>& fn) {
  sqlite3_stmt* s = nullptr;
  uint64_t writes = 0, reads = 0;
  int rc = prepare(sql.data(), static_cast<int>(sql.size()), &s, nullptr, writes, reads);
  struct Finalize {
    sqlite3_stmt* s;
    ~Finalize() { sqlite3_finalize(s); }
  } done{s};
  if (rc != SQLITE_OK) throw dbError(db_, rc);
  if (!s) throw Error("sql: empty query");
  noteRead(reads);
  // Its rows are read without the counting of writes, so it only reads.
  if (!sqlite3_stmt_readonly(s)) throw Error("sql: a write through a row read in place");
  bindAll(db_, s, args);
  Cursor cursor(s);
  while ((rc = sqlite3_step(s)) == SQLITE_ROW) fn(cursor);
  if (rc != SQLITE_DONE) throw dbError(db_, rc);
}

std::vector<Row> Conn::query(std::string_view sql, const std::vector<Value>& args, bool firstOnly) {
  std::vector<Row> rows;
  each(sql, args, [&](Row&& r) {
    rows.push_back(std::move(r));
    return !firstOnly;
  });
  return rows;
}

// --- Tx

void Tx::ensureOpen() const {
  if (!conn_.inTransaction()) throw Error("sql: the transaction was rolled back by the database");
}

ExecResult Tx::execv(std::string_view sql, const std::vector<Value>& args) {
  ensureOpen();
  return conn_.exec(sql, args);
}
std::vector<Row> Tx::queryv(std::string_view sql, const std::vector<Value>& args) {
  ensureOpen();
  return conn_.query(sql, args, false);
}
std::optional<Row> Tx::queryOnev(std::string_view sql, const std::vector<Value>& args) {
  ensureOpen();
  auto rows = conn_.query(sql, args, true);
  if (rows.empty()) return std::nullopt;
  return std::move(rows.front());
}

void Tx::eachv(std::string_view sql, const std::vector<Value>& args, const std::function<void(const Row&)>& fn) {
  ensureOpen();
  conn_.each(sql, args, [&](Row&& r) {
    fn(r);
    return true;
  });
}

// --- Snapshot

ExecResult Snapshot::execv(std::string_view, const std::vector<Value>&) {
  throw Error("sql: a write inside a read snapshot");
}
std::vector<Row> Snapshot::queryv(std::string_view sql, const std::vector<Value>& args) {
  begin();
  return conn_.query(sql, args, false);
}
std::optional<Row> Snapshot::queryOnev(std::string_view sql, const std::vector<Value>& args) {
  begin();
  auto rows = conn_.query(sql, args, true);
  if (rows.empty()) return std::nullopt;
  return std::move(rows.front());
}

void Snapshot::eachInPlace(std::string_view sql, const std::vector<Value>& args,
                           const std::function<void(const Cursor&)>& fn) {
  begin();
  conn_.eachInPlace(sql, args, fn);
}

void Snapshot::eachv(std::string_view sql, const std::vector<Value>& args, const std::function<void(const Row&)>& fn) {
  begin();
  conn_.each(sql, args, [&](Row&& r) {
    fn(r);
    return true;
  });
}

// --- DB

namespace {

// Why a file could not be opened for writing, from the engine's failure:
// one that could not make or grow the log's shared index beside it (an I/O
// error, or a full disk) found no room for it; one that could not open it
// (a file system mounted for reading only, a folder without the right to
// write) found a store that takes no writes.
Store whyUnwritable(const std::string& path, int code) {
  struct statvfs fs {};
  std::string folder = std::filesystem::path(path).parent_path().string();
  if (::statvfs(folder.empty() ? "." : folder.c_str(), &fs) == 0 && (fs.f_flag & ST_RDONLY) != 0)
    return Store::ReadOnly;
  return code == SQLITE_IOERR || code == SQLITE_FULL ? Store::OpenedFull : Store::ReadOnly;
}

}  // namespace

std::shared_ptr<DB> DB::open(const std::string& path) {
  std::error_code ec;
  std::string abs = std::filesystem::absolute(path, ec).string();
  if (ec) abs = path;
  std::shared_ptr<DB> db(new DB(abs));
  // Looked at before the first try, which leaves an empty log behind.
  struct stat file {
  }, log{};
  bool whole = ::stat(abs.c_str(), &file) == 0 && file.st_size > 0 &&
               (::stat((abs + "-wal").c_str(), &log) != 0 || log.st_size == 0);
  // The first connection opens now, so the file and its settings are checked here.
  std::unique_ptr<Conn> first;
  try {
    first = std::make_unique<Conn>(abs, db->writes_);
  } catch (const Error& e) {
    int code = e.code();
    bool unwritable = code == SQLITE_IOERR || code == SQLITE_FULL || code == SQLITE_CANTOPEN || code == SQLITE_READONLY;
    if (!whole || !unwritable) throw;
    try {
      first = std::make_unique<Conn>(abs, db->writes_, true);
    } catch (const std::exception&) {
      throw e;
    }
    db->unchanging_ = true;
    db->opened_ = whyUnwritable(abs, code);
  }
  if (!db->unchanging_ && first->readOnly()) db->opened_ = Store::ReadOnly;
  db->store_.store(db->opened_);
  first->reportCommits(*db);
  db->open_ = 1;
  db->idle_.push_back(std::move(first));
  return db;
}

DB::~DB() { close(); }

std::pair<uint64_t, bool> DB::stamp(uint64_t slots) const {
  uint64_t sum = 0;
  bool busy = false;
  for (int i = 0; i < kTableSlots; ++i)
    if (slots & (uint64_t(1) << i)) {
      uint64_t n = writes_[i].load(std::memory_order_acquire);
      sum += n;
      busy |= (n & 1) != 0;
    }
  return {sum, busy};
}

Keeper Tx::keeper() { return {&db_, true}; }

void Snapshot::begin() {
  if (begun_) return;
  at_ = db_.stamp(~uint64_t(0));
  begun_ = true;
}

Keeper Snapshot::keeper() {
  // Before its first read the snapshot is not taken yet, and may be taken
  // after a later commit than a kept value shows.
  if (!begun_ || at_.second) return {};
  if (db_.stamp(~uint64_t(0)) != at_) return {};
  return {&db_, false};
}

DB::Lease DB::acquire(bool forWrite) {
  std::unique_lock l(m_);
  while (true) {
    if (closed_) throw Error("sql: database is closed");
    // The most recently used idle connection, the writer's only for a write
    // or when no other connection can be had.
    auto pick = idle_.end();
    for (auto it = idle_.rbegin(); it != idle_.rend(); ++it) {
      bool writers = it->get() == writer_;
      if (writers == forWrite) {
        pick = std::prev(it.base());
        break;
      }
    }
    if (pick == idle_.end() && !idle_.empty() && (forWrite || open_ >= kMaxConns)) pick = std::prev(idle_.end());
    if (pick != idle_.end()) {
      auto c = std::move(*pick);
      idle_.erase(pick);
      if (forWrite) writer_ = c.get();
      return Lease(*this, std::move(c));
    }
    if (open_ < kMaxConns) {
      ++open_;
      std::string setup = everyConnection_;
      l.unlock();
      try {
        auto c = std::make_unique<Conn>(path_, writes_, unchanging_);
        if (!setup.empty()) c->exec(setup, {});
        c->reportCommits(*this);
        if (forWrite) {
          l.lock();
          writer_ = c.get();
          l.unlock();
        }
        return Lease(*this, std::move(c));
      } catch (...) {
        l.lock();
        --open_;
        cv_.notify_one();
        throw;
      }
    }
    cv_.wait(l);
  }
}

void DB::release(std::unique_ptr<Conn> c) {
  if (!c) return;
  std::unique_ptr<Conn> drop;
  {
    std::lock_guard l(m_);
    if (closed_ || c->inTransaction()) {
      // A connection left inside a transaction is not trusted again.
      if (c.get() == writer_) writer_ = nullptr;
      drop = std::move(c);
      --open_;
    } else {
      idle_.push_back(std::move(c));
    }
    cv_.notify_one();
  }
}

void DB::close() {
  std::vector<std::unique_ptr<Conn>> drop;
  {
    std::lock_guard l(m_);
    closed_ = true;
    writer_ = nullptr;
    open_ -= static_cast<int>(idle_.size());
    drop.swap(idle_);
    cv_.notify_all();
  }
  // Then the checkpointer, which a closed pool now refuses a connection: one
  // it holds comes back to the closed pool and is dropped.
  std::thread ending;
  {
    std::lock_guard l(checkpointerMu_);
    checkpointerStopping_ = true;
    checkpointerWake_.notify_all();
    ending = std::move(checkpointer_);
  }
  if (ending.joinable()) {
    if (ending.get_id() == std::this_thread::get_id()) ending.detach();
    else ending.join();
  }
}

void DB::checkpointIfDue() noexcept {
  if (walFrames_.load(std::memory_order_relaxed) < kCheckpointFrames) return;
  std::unique_lock one(checkpointMu_, std::try_to_lock);
  if (!one.owns_lock()) return;  // another checkpoint is at it
  try {
    Lease c = acquire();
    // The frames in the log and those of them now in the file, and whether
    // the checkpoint did all its mode asks.
    struct Pass {
      int64_t log = 0, moved = 0;
      bool whole = false;
    };
    auto pass = [&](const char* sql) {
      std::vector<Row> r = c->query(sql, {}, false);
      if (r.empty()) return Pass{};
      return Pass{r[0].i(1), r[0].i(2), r[0].i(0) == 0};
    };
    // Counted again by the next commit, which restarts a log checkpointed whole.
    walFrames_.store(0, std::memory_order_relaxed);
    Pass p = pass("PRAGMA wal_checkpoint(PASSIVE)");
    // The log starts again only when a write begins with every frame of it in
    // the file and no read on a frame of it. With writes back to back the
    // next one began before this thread had moved the last one's, and with
    // reads beside them one always stood on the log: it never started again,
    // growing by hundreds of megabytes a minute, every commit waking a
    // checkpoint and its syncs. Once it is long, what the writes added
    // meanwhile is moved beside them for a few rounds, then the rest with
    // writes held at the gate while the reads still on the log end.
    if (p.log < kRestartFrames) {
      restartFrom_ = 0;  // it has started again since the last try
      return;
    }
    if (p.log < restartFrom_ || longReads_.load() > 0) return;
    // The log's length at the last commit since the first pass (none: 0):
    // what a pass found is behind it by the writes made while that pass ran,
    // which after one that moved the whole of a log grown behind a long read
    // are many.
    auto behind = [&] { return walFrames_.load(std::memory_order_relaxed) - p.moved; };
    for (int round = 0; round < kCatchUpRounds && p.whole && behind() > kCatchUpFrames; ++round)
      p = pass("PRAGMA wal_checkpoint(PASSIVE)");
    bool restarted = false;
    // Writes queue at the gate while the checkpoint waits for it, so a
    // steady stream of them cannot keep it out; it waits kRestartWaitMs at
    // most, as a write that holds the gate may itself wait on a connection.
    if (std::unique_lock gate(logGate_, std::chrono::milliseconds(kRestartWaitMs)); gate.owns_lock()) {
      // Tried again and again rather than left to the engine's own wait,
      // which waits on the lock of a read's place in the log and not on the
      // read: a reader back to back takes that place again for a read that
      // stands on the end of the log, and holds it through every retry.
      // Each try reads afresh which places still hold the log back.
      c->setBusyTimeout(0);
      // A try moves what it may and syncs the file, which may take a while on
      // a busy disk: the wait for the reads is counted from the last try that
      // moved frames (kCatchUpRounds of them at most), as those after it move
      // none and only look at the reads.
      std::chrono::steady_clock::time_point until;
      int64_t moved = -1;
      for (int moving = 0;;) {
        Pass r;
        try {
          r = pass("PRAGMA wal_checkpoint(RESTART)");
        } catch (...) {
        }
        restarted = r.whole;
        if (restarted) break;
        auto now = std::chrono::steady_clock::now();
        if (r.moved > moved) {
          if (++moving > kCatchUpRounds) break;
          moved = r.moved;
          until = now + std::chrono::milliseconds(kRestartWaitMs);
        }
        if (now >= until) break;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
      c->setBusyTimeout(kBusyTimeoutMs);
    }
    // One that could not start (a read that outlasted the wait, a busy
    // moment of the disk or the processor) is tried again once the log has
    // grown by another checkpoint's worth, so the writes are not held at
    // every commit meanwhile. One made to start again reads as long as
    // before until the next write starts it: not tried again meanwhile.
    restartFrom_ = p.log + (restarted ? 1 : kCheckpointFrames);
  } catch (...) {
  }
}

void DB::logFrames(int frames) noexcept {
  walFrames_.store(frames, std::memory_order_relaxed);
  if (frames < kCheckpointFrames) return;
  std::lock_guard l(checkpointerMu_);
  if (checkpointerStopping_ || checkpointDue_) return;
  if (!checkpointer_.joinable()) {
    try {
      checkpointer_ = std::thread([this] { checkpointLoop(); });
    } catch (...) {
      return;  // no thread to be had now: the next commit asks again
    }
  }
  checkpointDue_ = true;
  checkpointerWake_.notify_one();
}

void DB::checkpointLoop() noexcept {
  std::unique_lock l(checkpointerMu_);
  while (true) {
    checkpointerWake_.wait(l, [&] { return checkpointerStopping_ || checkpointDue_; });
    if (checkpointerStopping_) return;
    checkpointDue_ = false;
    l.unlock();
    checkpointIfDue();
    l.lock();
  }
}

bool DB::closed() {
  std::lock_guard l(m_);
  return closed_;
}

ExecResult DB::execv(std::string_view sql, const std::vector<Value>& args) {
  Lease c = acquire();
  try {
    return c->exec(sql, args);
  } catch (...) {
    rethrowRefusal();
  }
}

void DB::onEveryConnection(const std::string& sql) {
  std::lock_guard l(m_);
  for (auto& c : idle_) c->exec(sql, {});
  everyConnection_ += sql;
}

void DB::landed(bool wrote) noexcept {
  if (wrote && opened_ == Store::Writable) store_.store(Store::Writable, std::memory_order_relaxed);
}

void DB::rethrowRefusal() {
  try {
    throw;
  } catch (const Error& e) {
    if (e.store() == Store::Writable) throw;
    // A handle opened for reading only refuses every write for the reason
    // it was opened so, whatever the engine calls it.
    Store why = opened_ != Store::Writable ? opened_ : e.store();
    store_.store(why, std::memory_order_relaxed);
    if (why != e.store()) throw e.refusedFor(why);
    throw;
  }
}

std::vector<Row> DB::queryv(std::string_view sql, const std::vector<Value>& args) {
  Lease c = acquire();
  return c->query(sql, args, false);
}

void DB::eachv(std::string_view sql, const std::vector<Value>& args, const std::function<void(const Row&)>& fn) {
  Lease c = acquire();
  c->each(sql, args, [&](Row&& r) {
    fn(r);
    return true;
  });
}

std::optional<Row> DB::queryOnev(std::string_view sql, const std::vector<Value>& args) {
  Lease c = acquire();
  auto rows = c->query(sql, args, true);
  if (rows.empty()) return std::nullopt;
  return std::move(rows.front());
}

void DB::commitTx(Conn& c) {
  try {
    // A transaction the engine already rolled back must not pass as committed.
    if (!c.inTransaction()) throw Error("sql: the transaction was rolled back by the database");
    c.commit();
  } catch (...) {
    rollbackTx(c);
    throw;
  }
}

void DB::rollbackTx(Conn& c) noexcept {
  try {
    if (c.inTransaction()) c.rollback();
  } catch (...) {
  }
}

InsertShape insertShape(const std::string& columns) {
  InsertShape out;
  size_t field = 0, from = 0;
  while (from <= columns.size()) {
    size_t to = columns.find(',', from);
    if (to == std::string::npos) to = columns.size();
    std::string name = columns.substr(from, to - from);
    if (name == "id") {
      out.id = field;
    } else {
      out.columns += (out.columns.empty() ? "" : ",") + name;
      out.marks += out.marks.empty() ? "?" : ",?";
    }
    ++field;
    from = to + 1;
  }
  return out;
}

std::string joinColumns(std::initializer_list<const char*> names) {
  std::string out;
  for (const char* n : names) {
    if (!out.empty()) out += ',';
    out += n;
  }
  return out;
}

}  // namespace vt::db
