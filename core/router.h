#pragma once
// Our own router behind one catch-all per method, and the layers every request
// passes: the origin guard, the update gate, the route, the handler wrapper.
#include <httplib.h>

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
  None,       // neither (the logout, which touches only the logins)
  Read,       // beside other requests (the login, downloads, the CSV export)
  Exclusive,  // alone, with no request running (the workspace switch, the restore)
};

// What the frame of a raw route does before its body runs, in this order:
// the lock, the workspace header, the login.
struct RawRoute {
  RawLock lock = RawLock::Read;
  bool workspaceHeader = true;  // 409 when the client loaded another workspace
  enum class Login {
    None,   // the body authenticates itself, or nobody need be logged in
    Any,    // authenticate: 401 while logins are required and none is given
    Admin,  // and a logged-in user who is not an administrator gets 403
  } login = Login::None;
};

// What a raw route's body may ask of its frame.
class RawFrame {
 public:
  virtual ~RawFrame() = default;
  // Takes the write mutex for the rest of the request, after the read lock.
  virtual void takeWriteMutex() = 0;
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
// wire.
void runRaw(Ctx& c, const RawRoute& how, const RawBody& body);

// Mounts the whole request path on the server: guard, gate, router (with the
// /api/ catch-all) and the web client's files for every other path.
void mount(App& app, httplib::Server& svr, std::shared_ptr<const Router> router, StaticHandler files);

}  // namespace vt
