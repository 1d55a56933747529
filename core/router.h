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
  // A route behind the handler wrapper with its flags.
  void handle(const std::string& method, const std::string& pattern, HandlerFunc h, int flags = 0);
  // A route that makes its own checks. With streamsBody the handler reads the
  // body itself through Ctx::reader.
  void raw(const std::string& method, const std::string& pattern, RawHandler h,
           bool streamsBody = false);

  struct Route {
    std::string method;
    std::vector<std::string> segments;  // "{name}" for a wildcard
    HandlerFunc wrapped;
    RawHandler rawHandler;
    int flags = 0;
    bool streamsBody = false;
  };

  // The route for method and path; a literal segment beats a wildcard at the
  // same place, and GET routes take HEAD.
  const Route* match(const std::string& method, const std::string& path, Params& params) const;

 private:
  std::vector<Route> routes_;
};

// The origin guard's decision for a request under /api/: empty when it passes,
// else the refusal's message.
std::string guardRefusal(const httplib::Request& req);

// Keeps the guards (locks) alive until the answer already set in res has been
// written to the connection.
void holdUntilWritten(httplib::Response& res, std::shared_ptr<void> guards);

// Answers a raw route with fn's value: a returned error through writeErr, a
// failure logged as "panic" and answered 500 (beforeFailure runs first, so a
// held write mutex is free before that answer goes out).
void answerRaw(Ctx& c, const std::function<json()>& fn, const std::function<void()>& beforeFailure = nullptr);

// Mounts the whole request path on the server: guard, gate, router (with the
// /api/ catch-all) and the web client's files for every other path.
void mount(App& app, httplib::Server& svr, std::shared_ptr<const Router> router, StaticHandler files);

}  // namespace vt
