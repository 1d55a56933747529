#include "core/router.h"

#include <mutex>
#include <set>
#include <shared_mutex>

#include "core/database.h"
#include "core/holds.h"
#include "core/http.h"
#include "core/kept_answers.h"
#include "core/log.h"
#include "core/origin_guard.h"
#include "core/request_body.h"
#include "core/server.h"
#include "core/update.h"
#include "core/workspace.h"

namespace vt {
namespace {

std::vector<std::string> splitPath(const std::string& path) {
  std::vector<std::string> out;
  size_t start = 1;  // paths begin with "/"
  while (true) {
    size_t slash = path.find('/', start);
    out.push_back(path.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return out;
}

bool isWildcard(const std::string& seg) { return seg.size() > 2 && seg.front() == '{' && seg.back() == '}'; }

// "{name...}" as the last segment takes the rest of the path, slashes and all,
// so that a handler, not the router, judges a name that holds one.
bool isRest(const std::string& seg) { return isWildcard(seg) && seg.size() > 5 && seg.ends_with("...}"); }

std::string wildcardName(const std::string& seg) { return seg.substr(1, seg.size() - (isRest(seg) ? 5 : 2)); }

bool endsInRest(const Router::Route& r) { return !r.segments.empty() && isRest(r.segments.back()); }

bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

}  // namespace

void Router::handle(const std::string& method, const std::string& pattern, HandlerFunc h, int flags) {
  routes_.push_back(Route{method, splitPath(pattern), std::move(h), nullptr, flags, false, false});
}

void Router::raw(const std::string& method, const std::string& pattern, RawHandler h, int rawFlags) {
  routes_.push_back(Route{method, splitPath(pattern), nullptr, std::move(h), 0, (rawFlags & kStreamsBody) != 0,
                          (rawFlags & kAnswersRanges) != 0});
}

const Router::Route* Router::match(const std::string& method, const std::string& path, Params& params) const {
  const std::string& m = method == "HEAD" ? std::string("GET") : method;
  auto segs = splitPath(path);
  const Route* best = nullptr;
  for (const auto& r : routes_) {
    if (r.method != m) continue;
    bool rest = endsInRest(r);
    if (rest ? segs.size() < r.segments.size() : segs.size() != r.segments.size()) continue;
    bool ok = true;
    for (size_t i = 0; i < r.segments.size() && ok; ++i) ok = isWildcard(r.segments[i]) || r.segments[i] == segs[i];
    if (!ok) continue;
    if (!best) {
      best = &r;
      continue;
    }
    // At the first place where the two differ in kind, the literal wins; where
    // none differs, the route without the rest wins.
    bool decided = false;
    for (size_t i = 0; i < std::min(r.segments.size(), best->segments.size()) && !decided; ++i) {
      bool a = isWildcard(r.segments[i]), b = isWildcard(best->segments[i]);
      if (a != b) {
        if (!a) best = &r;
        decided = true;
      }
    }
    if (!decided && endsInRest(*best) && !rest) best = &r;
  }
  if (best) {
    params.clear();
    const auto& rs = best->segments;
    for (size_t i = 0; i < rs.size(); ++i) {
      if (!isWildcard(rs[i])) continue;
      std::string value = segs[i];
      if (isRest(rs[i])) {
        for (size_t j = i + 1; j < segs.size(); ++j) value += "/" + segs[j];
      }
      params[wildcardName(rs[i])] = value;
    }
  }
  return best;
}

namespace {

// The locks a request holds until its answer is on the wire: one side of mu,
// then, for writes, wmu. Released in the reverse order when the answer is out.
struct Held {
  std::shared_lock<RWLock> mu;
  std::unique_lock<RWLock> muExclusive;
  std::unique_lock<std::mutex> wmu;

  // After a failure the write mutex goes before the 500 is written, so the next
  // writer is not held up by that answer.
  void releaseWriteMutex() {
    if (wmu.owns_lock()) wmu.unlock();
  }

  // The checkpoint a commit may have left due is the handle's own
  // checkpointer's, never this connection's: the next request on it would
  // wait for its syncs.
  ~Held() { releaseWriteMutex(); }
};

}  // namespace

void holdUntilWritten(httplib::Response& res, std::shared_ptr<void> held) {
  // The body stays a plain body, so the library writes it whole even after a
  // stop (it stops calling content providers then); the releaser runs when the
  // library destroys the response, which is after the body is on the wire.
  // A file answer has a releaser of its own (its open file): it runs first, and
  // the guards go after it.
  res.content_provider_resource_releaser_ = [before = std::move(res.content_provider_resource_releaser_),
                                             held = std::move(held)](bool ok) mutable {
    if (before) before(ok);
    held.reset();
  };
}

namespace {

void writeUpdateRequired(httplib::Response& res) {
  writeJSON(res, 426, json{{"error", msg::kUpdateRequired}, {"update_required", true}});
}

bool setupExempt(const std::string& path) {
  return startsWith(path, "/api/auth") || startsWith(path, "/api/setup") || startsWith(path, "/api/update") ||
         path == "/api/system/shutdown";
}

std::string failureText(std::exception_ptr ep) {
  try {
    std::rethrow_exception(ep);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown failure";
  }
}

void answerFailure(Ctx& c, const std::string& what) {
  logf("panic {} {}: {}", c.req.method, c.req.path, what);
  writeJSON(c.res, 500, json{{"error", std::string(msg::kInternalError) + what}});
}

// A refusal made before the lock, moved into the request's answer.
void answerWith(httplib::Response& res, httplib::Response& early) {
  res.status = early.status;
  res.body = std::move(early.body);
  for (const auto& [k, v] : early.headers) res.set_header(k, v);
}

// Whether a refusal made on ws before any lock stands: the handle it read was
// open to the end (a swap closes the old one before it publishes the new), and
// still the published one.
bool refusalStands(App& app, const App::Published& ws) {
  return ws.db && !ws.db->closed() && app.published().generation == ws.generation;
}

// The wrapper's checks, in their answer order: the update gate, the workspace
// header, the setup, the login and the role, on the workspace ws. Sets c.user;
// false after writing the refusal into res.
bool admitWrapped(App& app, const Router::Route& route, Ctx& c, const App::Published& ws, httplib::Response& res) {
  const std::string& path = c.req.path;
  bool writing = c.req.method != "GET";
  c.user.reset();
  if (updateRequired(app) && !updateAllowedPath(path)) {
    writeUpdateRequired(res);
    return false;
  }
  if (!checkWorkspaceHeader(ws.mode, c.req, res)) return false;
  if (writing && ws.mode == "work" && !setupExempt(path) && (!ws.db || getMeta(*ws.db, "setup_complete") != "1")) {
    writeErr(res, conflict(msg::kSetupFirst));
    return false;
  }
  if (route.flags & kNoLogin) return true;
  try {
    c.user = app.hooks.authenticate(app, c.req);
  } catch (const Error& e) {
    writeErr(res, e);
    return false;
  }
  if ((route.flags & kAdminOnly) && c.user && c.user->role != "admin") {
    writeErr(res, forbidden(msg::kAdminOnly));
    return false;
  }
  return true;
}

void runWrapped(App& app, const Router::Route& route, Ctx& c) {
  auto held = std::make_shared<Held>();
  bool writing = c.req.method != "GET";
  try {
    // The checks first, with no lock, on the workspace as published: a request
    // they refuse is answered at once, even while a restore or a switch holds
    // the write side. One they admit is checked again once it holds the read
    // side, should the workspace have changed in between.
    App::Published ws = app.published();
    httplib::Response early;
    bool admitted = ws.db && admitWrapped(app, route, c, ws, early);
    if (!admitted && refusalStands(app, ws)) {
      answerWith(c.res, early);
    } else {
      held->mu = std::shared_lock<RWLock>(app.mu);
      if (!admitted || app.published().generation != ws.generation)
        admitted = admitWrapped(app, route, c, app.published(), c.res);
      bool refused = !admitted;
      if (!refused && writing && !(route.flags & kNoWriteLock)) {
        held->wmu = std::unique_lock<std::mutex>(app.wmu);
        if (app.updatePending) {
          writeErr(c.res, conflict(msg::kUpdating));
          refused = true;
        }
        // Departs from holding wmu until the answer is written: a handler that
        // committed may let the next writer in once its answer's snapshot is
        // taken (committedAnswer), so the answer still shows its own commit.
        c.releaseWrite = [h = held.get()] { h->releaseWriteMutex(); };
      }
      if (!refused) {
        try {
          if (!((route.flags & kKeepsAnswer) && writing && answerKept(c))) {
            json v = route.wrapped(c);
            if (v.is_null()) writeJSON(c.res, 200, json{{"ok", true}});
            else writeJSON(c.res, 200, std::move(v));
          }
        } catch (const Error& e) {
          writeErr(c.res, e);
        }
      }
    }
  } catch (...) {
    // A failure, not a returned error: the server goes on.
    std::string what = failureText(std::current_exception());
    held->releaseWriteMutex();
    answerFailure(c, what);
  }
  holdUntilWritten(c.res, std::move(held));
}

struct Dispatcher {
  App& app;
  std::shared_ptr<const Router> router;
  StaticHandler files;

  void operator()(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader* reader) const {
    const std::string& path = req.path;
    // HTTP/1.1 asks for a 400 here: the guard reads one Host, and whatever
    // stands between the browser and us may have read the other.
    if (req.get_header_value_count("Host") > 1) {
      writeJSON(res, 400, json{{"error", msg::kTwoHosts}});
      res.set_header("Connection", "close");
      closeAfterThisRequest();
      return;
    }
    if (!startsWith(path, "/api/")) {
      files(req, res);
      return;
    }
    // A refusal that leaves a body unread must not let its bytes be taken for
    // the next request on the connection.
    auto refuse = [&](int status, json body) {
      writeJSON(res, status, body);
      if (reader) {
        res.set_header("Connection", "close");
        closeAfterThisRequest();
      }
    };
    // API answers are whole JSON values: a Range would cut one (and, on a
    // writing route, after the change was made). Only a route that answers
    // with a file gets it back. The request is the library's own object, not a
    // constant one.
    auto& ranges = const_cast<httplib::Request&>(req).ranges;
    httplib::Ranges asked = std::move(ranges);
    ranges.clear();
    if (std::string why = guardRefusal(req); !why.empty()) return refuse(403, json{{"error", why}});
    if (updateRequired(app) && !updateAllowedPath(path))
      return refuse(426, json{{"error", msg::kUpdateRequired}, {"update_required", true}});

    Ctx c{app, req, res, {}, std::nullopt, {}, nullptr, {}, std::nullopt};
    const Router::Route* route = router->match(req.method, path, c.params);
    if (!route) return refuse(404, json{{"error", msg::kRouteNotFound}});
    if (route->answersRanges) ranges = std::move(asked);

    // The client never compresses: a compressed body would be inflated
    // without bound before anything could judge it.
    std::string encoding = req.get_header_value("Content-Encoding");
    if (reader && !encoding.empty() && encoding != "identity")
      return refuse(415, json{{"error", msg::kCompressedBody}});
    if (reader && route->streamsBody) {
      c.reader = reader;
    } else if (reader) {
      readBody(req, *reader, c.body);
    }
    if (route->rawHandler) route->rawHandler(c);
    else runWrapped(app, *route, c);
  }
};

}  // namespace

namespace {

class HeldFrame : public RawFrame {
 public:
  HeldFrame(Ctx& c, const RawRoute& how, Held& held) : c_(c), app_(c.app), how_(how), held_(held) {}
  void takeWriteMutex() override {
    if (!held_.wmu.owns_lock()) held_.wmu = std::unique_lock<std::mutex>(app_.wmu);
  }
  bool takeExclusive(std::chrono::milliseconds wait, const std::string& busy) override {
    if (held_.mu.owns_lock()) held_.mu.unlock();
    if (!held_.muExclusive.owns_lock()) {
      if (!app_.mu.try_lock_for(wait)) {
        const char* held = holdsOf(app_).oldest();
        throw conflict(held ? std::string(held) : busy);
      }
      held_.muExclusive = std::unique_lock<RWLock>(app_.mu, std::adopt_lock);
    }
    return admitAgain();
  }
  void letGo() override {
    held_.releaseWriteMutex();
    if (held_.mu.owns_lock()) held_.mu.unlock();
    if (held_.muExclusive.owns_lock()) held_.muExclusive.unlock();
  }
  const std::optional<User>& user() const override { return user_; }

  // The checks before any lock. False when a refusal that stands answered.
  bool admitEarly() {
    App::Published ws = app_.published();
    checked_ = ws.generation;
    if (!ws.db) {
      unsure_ = true;
      return true;
    }
    httplib::Response early;
    if (admit(ws, early)) return true;
    if (refusalStands(app_, ws)) {
      answerWith(c_.res, early);
      return false;
    }
    unsure_ = true;
    return true;
  }

  bool unsure() const { return unsure_; }

  // Under a lock: the checks once more when the workspace changed since they
  // were made (or they read a handle being closed). False when they answered.
  bool admitAgain() {
    App::Published ws = app_.published();
    if (!unsure_ && ws.generation == checked_) return true;
    checked_ = ws.generation;
    unsure_ = false;
    return admit(ws, c_.res);
  }

 private:
  // The header, then the login and the role, on ws; false after writing the refusal into res.
  bool admit(const App::Published& ws, httplib::Response& res) {
    user_.reset();
    if (how_.workspaceHeader && !checkWorkspaceHeader(ws.mode, c_.req, res)) return false;
    if (how_.login == RawRoute::Login::None) return true;
    try {
      user_ = app_.hooks.authenticate(app_, c_.req);
    } catch (const Error& e) {
      writeErr(res, e);
      return false;
    }
    if (how_.login == RawRoute::Login::Admin && user_ && user_->role != "admin") {
      writeErr(res, forbidden(how_.notAdmin ? how_.notAdmin : msg::kAdminOnly));
      return false;
    }
    return true;
  }

  Ctx& c_;
  App& app_;
  const RawRoute& how_;
  Held& held_;
  std::optional<User> user_;
  uint64_t checked_ = 0;  // the generation the checks were made on
  bool unsure_ = false;   // they must be made again under the lock
};

}  // namespace

void runRaw(Ctx& c, const RawRoute& how, const RawBody& body) {
  auto held = std::make_shared<Held>();
  HeldFrame frame(c, how, *held);
  try {
    if (frame.admitEarly()) {
      bool admitted = true;
      if (how.lock == RawLock::Exclusive) held->muExclusive = std::unique_lock<RWLock>(c.app.mu);
      else if (how.lock == RawLock::Read) held->mu = std::shared_lock<RWLock>(c.app.mu);
      if (how.lock != RawLock::None) {
        admitted = frame.admitAgain();
      } else if (frame.unsure()) {
        // Checked on a handle a swap was closing: once more on the new one.
        std::shared_lock<RWLock> briefly(c.app.mu);
        admitted = frame.admitAgain();
      }
      if (admitted) {
        if (std::optional<json> v = body(frame)) writeJSON(c.res, 200, std::move(*v));
      }
    }
  } catch (const Error& e) {
    writeErr(c.res, e);
  } catch (...) {
    std::string what = failureText(std::current_exception());
    held->releaseWriteMutex();
    answerFailure(c, what);
  }
  holdUntilWritten(c.res, std::move(held));
}

void mount(App& app, httplib::Server& svr, std::shared_ptr<const Router> router, StaticHandler files) {
  auto d = std::make_shared<Dispatcher>(Dispatcher{app, std::move(router), std::move(files)});
  auto plain = [d](const httplib::Request& req, httplib::Response& res) { (*d)(req, res, nullptr); };
  auto withBody = [d](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
    (*d)(req, res, &reader);
  };
  // A method the library does not know never reaches a route: it answers a
  // bare 400 before reading the headers. Under /api/ that is the router's 404.
  svr.set_error_handler(httplib::Server::HandlerWithResponse([](const httplib::Request& req, httplib::Response& res) {
    static const std::set<std::string> kRouted = {"GET", "HEAD", "POST", "PUT", "PATCH", "DELETE", "OPTIONS"};
    std::string path = req.path.empty() ? req.target : req.path;
    if (res.status != 400 || !res.body.empty() || kRouted.count(req.method) || !startsWith(path, "/api/"))
      return httplib::Server::HandlerResponse::Unhandled;
    writeJSON(res, 404, json{{"error", msg::kRouteNotFound}});
    // The headers after such a request line were never read: taken for
    // the next request they would each be answered again.
    res.set_header("Connection", "close");
    closeAfterThisRequest();
    return httplib::Server::HandlerResponse::Handled;
  }));
  // Every path, line breaks included: "." stops at a decoded "%0A", and the
  // library would answer such a path with its own empty 404.
  const char* const kEveryPath = "[\\s\\S]*";
  svr.Get(kEveryPath, plain);  // and HEAD
  svr.Options(kEveryPath, plain);
  svr.Post(kEveryPath, httplib::Server::HandlerWithContentReader(withBody));
  svr.Put(kEveryPath, httplib::Server::HandlerWithContentReader(withBody));
  svr.Patch(kEveryPath, httplib::Server::HandlerWithContentReader(withBody));
  svr.Delete(kEveryPath, httplib::Server::HandlerWithContentReader(withBody));
}

}  // namespace vt
