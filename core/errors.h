#pragma once
// The error model: every failure of ours is an Error; its kind and status survive
// wrapping, so a handler's 409 still answers 409 after a helper adds context.
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace vt {

// Why the store refused a write, where it did: the disk is full (a write may
// land once space is freed), the file or its file system takes no writes, or
// the database was opened for reading only because the disk was full then
// (no write lands before the next start).
enum class Store { Writable, Full, ReadOnly, OpenedFull };

class Error : public std::runtime_error {
 public:
  enum class Kind { Plain, Api, NoRow, Db };

  explicit Error(const std::string& msg, Kind kind = Kind::Plain, int status = 0, int code = 0,
                 Store store = Store::Writable)
      : std::runtime_error(msg), kind_(kind), status_(status), code_(code), store_(store), message_(msg) {}

  Kind kind() const { return kind_; }
  // HTTP status of an API error; 0 for the other kinds.
  int status() const { return status_; }
  // The database engine's primary result code of a database error; 0 otherwise.
  int code() const { return code_; }
  // Whether the store refused the write this error ended, and why; kept
  // through wrapping, so the answer can say what to do about it.
  Store store() const { return store_; }

  // The innermost message: for an API error, the text the user sees, whatever
  // context wrapping has added to what().
  const std::string& message() const { return message_; }

  // The same error with "prefix: " in front of what().
  Error wrapped(const std::string& prefix) const {
    Error e(prefix + ": " + what(), kind_, status_, code_, store_);
    e.message_ = message_;
    return e;
  }

  // The same error, the store's refusal for the reason given.
  Error refusedFor(Store why) const {
    Error e = *this;
    e.store_ = why;
    return e;
  }

 private:
  Kind kind_;
  int status_;
  int code_;
  Store store_;
  std::string message_;
};

// An answer the user sees: a status and the system's own (Persian) message.
class ApiError : public Error {
 public:
  ApiError(int status, const std::string& msg) : Error(msg, Kind::Api, status) {}
};

// A single-row read found no row.
class NoRowError : public Error {
 public:
  NoRowError() : Error("no rows in result set", Kind::NoRow) {}
};

// A failed call on a file ("write /path: No space left on device"), with
// what its errno says of the store.
inline Error fileError(const std::string& what, const std::string& path, int err) {
  Store why = err == ENOSPC || err == EDQUOT ? Store::Full : err == EROFS ? Store::ReadOnly : Store::Writable;
  return Error(what + " " + path + ": " + std::strerror(err), Error::Kind::Plain, 0, 0, why);
}

// Wraps any exception with context, keeping the kind of ours.
inline Error wrapError(const std::string& prefix, const std::exception& e) {
  if (auto* ours = dynamic_cast<const Error*>(&e)) return ours->wrapped(prefix);
  return Error(prefix + ": " + e.what());
}

}  // namespace vt
