#pragma once
// What a handler sees: the request context, the handler shapes, the route flags,
// and the readers of bodies and parameters.
#include <httplib.h>

#include <functional>
#include <map>
#include <optional>
#include <string>

#include "core/app.h"
#include "core/errors.h"
#include "core/messages.h"
#include "core/user.h"
#include "platform/bind.h"

namespace vt {

// Route flags, combined by bitwise or. kKeepsAnswer: a write that a client
// sends again when its answer was lost takes a request id, and its answer is
// kept under it (core/kept_answers.h).
enum RouteFlag : int { kAdminOnly = 1, kNoLogin = 2, kNoWriteLock = 4, kKeepsAnswer = 8 };

// The first 20 MiB of a request body; the rest was read and dropped.
inline constexpr size_t kBodyLimit = 20 * 1024 * 1024;
// Deeper bodies are refused before parsing, so nesting cannot exhaust the
// stack: a few hundred levels is more than any body or stored row of ours
// needs, and leaves a wide margin on a connection thread's stack in every
// build, the sanitizers' included.
inline constexpr int kMaxJSONDepth = 256;
// Bodies with more values are refused before parsing: the parsed form takes
// about thirty times the text, so this bounds what one body can cost.
inline constexpr int64_t kMaxJSONValues = 200000;

struct Body {
  std::string text;
  bool readFailed = false;
  // Set when the body is not JSON text at all (a multipart form): the reason
  // the body reader gives with its 400.
  std::string notJSON;
};

using Params = std::map<std::string, std::string>;

// A write's request id that nothing was kept under yet, with what binds it:
// the route as requested ("POST /api/bills/7/pay") and the hash of the
// request's content (core/kept_answers.h).
struct KeptRequest {
  std::string id, route, hash;
};

struct Ctx {
  App& app;
  const httplib::Request& req;
  httplib::Response& res;
  Params params;             // the route's wildcards by name
  std::optional<User> user;  // attached by the wrapper only
  Body body;
  // For a raw route that streams its body; null otherwise (the body is in `body`).
  const httplib::ContentReader* reader = nullptr;
  // Set by the wrapper while the request holds wmu: lets the next writer in
  // before this request's answer is built and written (see committedAnswer).
  std::function<void()> releaseWrite;
  // Set by the wrapper when a write of a kKeepsAnswer route carries a new
  // request id: its transaction keeps its answer (writeOnce).
  std::optional<KeptRequest> once;

  // The database of the active workspace; valid while the request holds mu.
  db::Q& q() {
    if (!app.db) throw Error("sql: database is closed");
    return *app.db;
  }
};

// A handler's answer: a JSON value, or null for "no value" ({"ok": true}).
using HandlerFunc = std::function<json(Ctx&)>;
// A raw handler writes its own answer and makes its own checks.
using RawHandler = std::function<void(Ctx&)>;

// Builds a write's answer after its commit from the state it committed, and
// lets the next writer in meanwhile: the read snapshot begins while the write
// mutex is still held, so no later commit shows in the answer, and the mutex
// goes before the reads, the JSON and the wire. build must read through the
// Q it is given only (the snapshot's connection), never the pool.
template <class F>
auto committedAnswer(Ctx& c, F&& build) {
  if (!c.app.db) throw Error("sql: database is closed");
  return c.app.db->read([&](db::Snapshot& s) {
    // A deferred read transaction takes its snapshot at its first read.
    s.queryOne("PRAGMA schema_version");
    if (c.releaseWrite) c.releaseWrite();
    return build(static_cast<db::Q&>(s));
  });
}

inline ApiError forbidden(const std::string& m) { return ApiError(403, m); }
inline ApiError conflict(const std::string& m) { return ApiError(409, m); }
inline ApiError badRequest(const std::string& m) { return ApiError(400, m); }

inline const std::optional<User>& userOf(const Ctx& c) { return c.user; }
// The name written into log rows and records: empty when nobody is logged in.
inline std::string userName(const Ctx& c) { return c.user ? c.user->name : std::string(); }

int64_t pathID(const Ctx& c, const std::string& name);
int64_t qInt(const Ctx& c, const std::string& name, int64_t def);

// What a JSON text would cost to parse, read without parsing it: its deepest
// nesting and (an upper bound of) its number of values.
struct JSONShape {
  int depth = 0;
  int64_t values = 0;
};
JSONShape jsonShape(const std::string& text);

// Stored JSON text (a settings row, a tariff's plans): the same nesting bound
// as request bodies, so a row from a restored backup cannot exhaust the stack.
// Nullopt when it is too deep or does not parse. Never throws.
std::optional<json> parseStored(const std::string& text);

// Parses the body as one JSON value (null when empty or white space). Throws
// ApiError 400 for an unreadable or malformed body.
json parseBody(const Ctx& c);

// Reads the body into target; an empty body or null leaves it as the caller
// prepared it. Throws ApiError 400.
template <class T>
void readJSON(const Ctx& c, T& target) {
  json j = parseBody(c);
  if (j.is_null()) return;
  try {
    using bind::strict;
    strict(j, target, "");
  } catch (const BindError& e) {
    throw ApiError(400, std::string(msg::kBadBody) + e.what());
  }
}

}  // namespace vt
