#pragma once
// Our own router behind one catch-all per method, and the layers every request
// passes: the origin guard, the update gate, the route, the handler wrapper.
#include <httplib.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/api.h"
#include "core/static_files.h"

namespace vt {

class Router {
 public:
  // A pattern's segments are literals or "{name}" wildcards; a last segment
  // "{name...}" takes the rest of the path, slashes included.
  // A route behind the handler wrapper with its flags.
  void handle(const std::string& method, const std::string& pattern, HandlerFunc h, int flags = 0);
  // What a raw route does beyond the rest, combined by bitwise or.
  enum RawFlag : int {
    kStreamsBody = 1,    // reads the body itself through Ctx::reader
    kAnswersRanges = 2,  // answers with a file, so a Range header stays on the request
  };
  // A route that makes its own checks.
  void raw(const std::string& method, const std::string& pattern, RawHandler h, int rawFlags = 0);

  struct Route {
    std::string method;
    std::vector<std::string> segments;  // "{name}" for a wildcard, "{name...}" for the rest
    HandlerFunc wrapped;
    RawHandler rawHandler;
    int flags = 0;
    bool streamsBody = false;
    bool answersRanges = false;
  };

  // The route for method and path; a literal segment beats a wildcard at the
  // same place, and GET routes take HEAD.
  const Route* match(const std::string& method, const std::string& path, Params& params) const;

 private:
  std::vector<Route> routes_;
};

// Keeps the guards (locks) alive until the answer already set in res has been
// written to the connection.
void holdUntilWritten(httplib::Response& res, std::shared_ptr<void> guards);

// Which side of the App's reader/writer lock a raw route holds for its run.
enum class RawLock {
  None,       // neither (the ping, the logout, and the routes that take the write side late)
  Read,       // beside other requests (the login; downloads and the CSV export until their answer is ready)
  Exclusive,  // alone, with no request running (tests; the switch and the restore wait boundedly instead)
};

// How long a request waits for the write side of the App's lock before it
// answers 409: a long download holds the read side, and a writer that waited
// for it would hold every poll behind itself.
inline constexpr std::chrono::milliseconds kExclusiveWait{2000};

// What the frame of a raw route does before its body runs, in this order:
// the workspace header and the login, both before any lock (on the workspace
// as published, made again under the lock when the workspace changed in
// between), then the lock.
struct RawRoute {
  RawLock lock = RawLock::Read;
  bool workspaceHeader = true;  // 409 when the client loaded another workspace
  enum class Login {
    None,   // the body authenticates itself, or nobody need be logged in
    Any,    // authenticate: 401 while logins are required and none is given
    Admin,  // and a logged-in user who is not an administrator gets 403
  } login = Login::None;
  const char* notAdmin = nullptr;  // the 403's text; msg::kAdminOnly when null
};

// What a raw route's body may ask of its frame.
class RawFrame {
 public:
  virtual ~RawFrame() = default;
  // Takes the write mutex for the rest of the request, after the read lock.
  virtual void takeWriteMutex() = 0;
  // Takes the write side of the App's lock for the rest of the request,
  // letting go of the read side first, within wait: past it, ApiError 409
  // with the text of the hold that kept it (core/holds.h), or busy when none
  // was named. Once it is held, the header and the login are checked again if
  // the workspace changed since; false when one of them answered the request.
  virtual bool takeExclusive(std::chrono::milliseconds wait, const std::string& busy) = 0;
  // Lets go of whatever the frame holds (the write mutex, either side of the
  // App's lock) before the answer is written: for an answer that is whole, or
  // read from a file already open, which a slow reader must not hold the shop
  // for. takeExclusive may take the write side again afterwards.
  virtual void letGo() = 0;
  // The user the frame authenticated; none without a login or Login::None.
  virtual const std::optional<User>& user() const = 0;
};

// The body of a raw route: the value to answer as JSON with status 200, or
// none when it filled the answer itself (a file, a download).
using RawBody = std::function<std::optional<json>(RawFrame&)>;

// The one frame of the routes that run outside the wrapper: makes the checks
// of how, runs body and answers its value. Every exception is caught here: a
// returned error goes out through writeErr, anything else is logged as a
// "panic" and answered 500 (the write mutex released before that answer).
// The locks are held until the answer, a file's last byte included, is on the
// wire, unless the body let go of them (RawFrame::letGo).
void runRaw(Ctx& c, const RawRoute& how, const RawBody& body);

// Mounts the whole request path on the server: guard, gate, router (with the
// /api/ catch-all) and the web client's files for every other path.
void mount(App& app, httplib::Server& svr, std::shared_ptr<const Router> router, StaticHandler files);

}  // namespace vt
