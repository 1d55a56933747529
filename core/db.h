#pragma once
// The database layer: a pool of at most four SQLite connections over one file,
// the query interface Q that both the pool and an open transaction satisfy, and
// transactions that roll back on any exception.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "core/errors.h"

struct sqlite3;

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

// The query interface. Arguments bind positionally to "?".
class Q {
 public:
  virtual ~Q() = default;

  template <class... A>
  ExecResult exec(std::string_view sql, A&&... a) {
    return execv(sql, {toValue(std::forward<A>(a))...});
  }
  template <class... A>
  std::vector<Row> query(std::string_view sql, A&&... a) {
    return queryv(sql, {toValue(std::forward<A>(a))...});
  }
  // The first row; NoRowError when there is none.
  template <class... A>
  Row queryRow(std::string_view sql, A&&... a) {
    return queryRowv(sql, {toValue(std::forward<A>(a))...});
  }

  // A text of several statements runs them in order and stops at the first
  // failure; such texts take no arguments.
  virtual ExecResult execv(std::string_view sql, const std::vector<Value>& args) = 0;
  virtual std::vector<Row> queryv(std::string_view sql, const std::vector<Value>& args) = 0;
  virtual Row queryRowv(std::string_view sql, const std::vector<Value>& args) = 0;
};

// One connection, set up with the four settings before its first use.
class Conn {
 public:
  explicit Conn(const std::string& path);  // throws Error
  ~Conn();
  Conn(const Conn&) = delete;
  Conn& operator=(const Conn&) = delete;
  ExecResult exec(std::string_view sql, const std::vector<Value>& args);
  std::vector<Row> query(std::string_view sql, const std::vector<Value>& args, bool firstOnly);
  bool inTransaction() const;

 private:
  sqlite3* db_ = nullptr;
};

class DB;

// An open transaction: every call runs on its one connection.
class Tx : public Q {
 public:
  ExecResult execv(std::string_view sql, const std::vector<Value>& args) override;
  std::vector<Row> queryv(std::string_view sql, const std::vector<Value>& args) override;
  Row queryRowv(std::string_view sql, const std::vector<Value>& args) override;

 private:
  friend class DB;
  explicit Tx(Conn& c) : conn_(c) {}
  Conn& conn_;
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
  Row queryRowv(std::string_view sql, const std::vector<Value>& args) override;

  // Runs fn inside one transaction begun with BEGIN IMMEDIATE, so a
  // read-then-write cannot fail halfway on a stale snapshot. Commits when fn
  // returns; rolls back when it throws, and the exception travels on unchanged.
  template <class F>
  auto tx(F&& fn) -> decltype(fn(std::declval<Q&>()));

  // Closes every connection; connections in use close when they come back.
  void close();
  bool closed();
  const std::string& path() const { return path_; }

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
  Lease acquire();
  void release(std::unique_ptr<Conn> c);
  void beginTx(Conn& c);
  void commitTx(Conn& c);
  void rollbackTx(Conn& c) noexcept;

  std::string path_;
  std::mutex m_;
  std::condition_variable cv_;
  std::vector<std::unique_ptr<Conn>> idle_;
  int open_ = 0;
  bool closed_ = false;
};

template <class F>
auto DB::tx(F&& fn) -> decltype(fn(std::declval<Q&>())) {
  Lease c = acquire();
  beginTx(*c);
  Tx t(*c);
  using R = decltype(fn(std::declval<Q&>()));
  try {
    if constexpr (std::is_void_v<R>) {
      fn(static_cast<Q&>(t));
      commitTx(*c);
    } else {
      R r = fn(static_cast<Q&>(t));
      commitTx(*c);
      return r;
    }
  } catch (...) {
    rollbackTx(*c);
    throw;
  }
}

// The database engine's error as one of ours, with its result code.
Error dbError(sqlite3* db, int rc);

}  // namespace vt::db
