#include "access/auth.h"

#include <mutex>
#include <shared_mutex>

#include "access/messages.h"
#include "access/pin.h"
#include "access/recovery.h"
#include "access/users.h"
#include "core/actionlog.h"
#include "core/database.h"
#include "core/http.h"
#include "core/log.h"
#include "core/router.h"
#include "core/settings.h"
#include "core/util.h"

namespace vt::access {

void Logins::add(const std::string& token, int64_t userID) {
  std::lock_guard l(m_);
  tokens_[token] = userID;
}

void Logins::remove(const std::string& token) {
  std::lock_guard l(m_);
  tokens_.erase(token);
}

void Logins::clear() {
  std::lock_guard l(m_);
  tokens_ = {};
}

int64_t Logins::userOf(const std::string& token) {
  std::lock_guard l(m_);
  auto it = tokens_.find(token);
  return it == tokens_.end() ? 0 : it->second;
}

size_t Logins::size() {
  std::lock_guard l(m_);
  return tokens_.size();
}

Logins& logins(App& app) { return app.rooms.get<Logins>(); }

Sides& sides(App& app) { return app.rooms.get<Sides>(); }

Side sideOf(App& app, const httplib::Request& req) {
  return sides(app).thisMachine(req.remote_addr) ? Side::ThisMachine : Side::Network;
}

void clearAuthSessions(App& app) { logins(app).clear(); }

bool canRequireLogins(App&, db::Q& q) {
  return q.queryInt("SELECT COUNT(*) FROM users WHERE role='admin' AND active=1 AND deleted=0 AND pin_hash<>''") > 0;
}

namespace {

// Cookie parts are trimmed of blanks and tabs only, as browsers write them.
std::string trimBlanks(std::string_view s) {
  const char* ws = " \t";
  size_t b = s.find_first_not_of(ws);
  if (b == std::string_view::npos) return "";
  return std::string(s.substr(b, s.find_last_not_of(ws) - b + 1));
}

// The active user a token names, or none.
std::optional<User> userOfToken(App& app, db::Q& q, const std::string& token) {
  if (token.empty()) return std::nullopt;
  int64_t id = logins(app).userOf(token);
  if (id <= 0) return std::nullopt;
  if (auto u = findUser(q, id); u && u->active) return u;
  return std::nullopt;
}

int64_t metaInt(db::Q& q, const std::string& key) {
  std::string v = getMeta(q, key);
  try {
    size_t used = 0;
    long long n = std::stoll(v, &used);
    return used == v.size() ? n : 0;
  } catch (const std::exception&) {
    return 0;
  }
}

void setMetaQuietly(db::Q& q, const std::string& key, const std::string& value) {
  bestEffort("meta " + key, [&] { setMeta(q, key, value); });
}

struct LoginRequest {
  int64_t user_id = 0;
  std::string pin;
};
VT_RECORD(LoginRequest, user_id, pin)

// The PIN as the user row holds it now.
struct StoredPIN {
  std::string hash;
  bool active = false;
  bool operator==(const StoredPIN&) const = default;
};

std::optional<StoredPIN> storedPIN(db::Q& q, int64_t userID) {
  auto row = q.queryOne("SELECT pin_hash,active FROM users WHERE id=? AND deleted=0", userID);
  if (!row) return std::nullopt;
  return StoredPIN{row->s(0), row->i(1) == 1};
}

// The login's steps. The key derivation, the slow step, runs before the write
// mutex, so logins in parallel hold no other write; under it the block is
// read again, the failure counts are read and written, and the PIN is
// checked once more should it have changed meanwhile. The legacy digest is
// checked only under the mutex: it may store the installation's salt.
json login(Ctx& c, RawFrame& frame, const LoginRequest& in) {
  App& app = c.app;
  db::Q& q = c.q();
  std::string pin = trimSpace(in.pin);  // the one trim of typed input, as the user editor stores it
  Side side = sideOf(app, c.req);
  if (!pinAttemptAllowed(app, q, side, in.user_id)) throw ApiError(403, msg::kBlocked);
  auto seen = storedPIN(q, in.user_id);
  std::optional<bool> right;  // known before the mutex for the derived form only
  if (seen && seen->active && seen->hash.rfind(kPINMarker, 0) == 0) right = verifyPIN(q, pin, seen->hash);

  frame.takeWriteMutex();
  if (!pinAttemptAllowed(app, q, side, in.user_id)) throw ApiError(403, msg::kBlocked);
  auto now = storedPIN(q, in.user_id);
  if (!now || !now->active) throw ApiError(400, msg::kUserNotFound);
  const std::string& stored = now->hash;
  if (stored.empty() && loadSettings(q).security.require_login) throw ApiError(400, msg::kNoPINSet);
  if (!right || !(*now == *seen)) right = stored.empty() || verifyPIN(q, pin, stored);
  if (!*right) {
    pinAttempt(app, q, side, in.user_id, false);
    throw ApiError(400, msg::kWrongPIN);
  }
  pinAttempt(app, q, side, in.user_id, true);
  if (!stored.empty() && stored.rfind(kPINMarker, 0) != 0) {
    try {
      q.exec("UPDATE users SET pin_hash=? WHERE id=?", securePIN(pin), in.user_id);
    } catch (const std::exception& e) {
      logf("login: keeping the older PIN form: {}", e.what());
    }
  }
  std::string token = randomHex(24);
  logins(app).add(token, in.user_id);
  c.res.set_header("Set-Cookie",
                   std::string(kTokenCookie) + "=" + token + "; Path=/; Max-Age=2592000; HttpOnly; SameSite=Lax");
  auto u = findUser(q, in.user_id);
  if (!u) throw NoRowError();  // gone since the check above: nothing to answer with
  logAction(q, nowMs(app), u->name, "login", msg::kLogLogin);
  return json{{"user", *u}};
}

}  // namespace

std::optional<std::string> cookieValue(const httplib::Request& req, const std::string& name) {
  auto range = req.headers.equal_range("Cookie");
  for (auto it = range.first; it != range.second; ++it) {
    const std::string& h = it->second;
    size_t pos = 0;
    while (pos < h.size()) {
      size_t end = h.find(';', pos);
      std::string part =
          trimBlanks(std::string_view(h).substr(pos, end == std::string::npos ? std::string::npos : end - pos));
      pos = end == std::string::npos ? h.size() : end + 1;
      size_t eq = part.find('=');
      if (eq == std::string::npos || trimBlanks(part.substr(0, eq)) != name) continue;
      std::string v = trimBlanks(part.substr(eq + 1));
      if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
      return v;
    }
  }
  return std::nullopt;
}

std::string requestToken(const httplib::Request& req) {
  if (auto c = cookieValue(req, kTokenCookie); c && !c->empty()) return *c;
  std::string h = req.get_header_value("Authorization");
  if (h.size() >= 7 && h.compare(0, 7, "Bearer ") == 0) h = h.substr(7);
  return h;
}

std::optional<User> authenticate(App& app, const httplib::Request& req) {
  // The published handle: the frame authenticates before it takes any lock.
  std::shared_ptr<db::DB> h = app.published().db;
  if (!h) throw Error("sql: database is closed");
  db::Q& q = *h;
  if (auto u = userOfToken(app, q, requestToken(req))) return u;
  if (loadSettings(q).security.require_login) throw ApiError(401, vt::msg::kLoginRequired);
  return std::nullopt;
}

json authInfo(App& app, const httplib::Request& req) {
  json out{{"required", false},
           {"user", nullptr},
           {"users", json::array()},
           {"recovery", recoveryOffered(app)},
           {"shop", ""}};
  std::shared_ptr<db::DB> h = app.published().db;
  if (!h) return out;
  bool required = loadSettings(*h).security.require_login;
  out["required"] = required;
  // The login screen names the shop before anyone may read the settings: the
  // name of the database open now, not one the browser kept from before a
  // restore or a switch of workspace.
  const json general = loadSettingsMap(*h).value("general", json::object());
  if (auto it = general.find("shop_name"); it != general.end() && it->is_string()) out["shop"] = *it;
  if (auto c = cookieValue(req, kTokenCookie))
    if (auto u = userOfToken(app, *h, *c)) out["user"] = *u;
  if (required) {
    out["users"] = orFallback("the users of the login screen", json::array(), [&] {
      json users = json::array();
      for (const auto& r : h->query("SELECT id,name,role FROM users WHERE active=1 AND deleted=0 AND pin_hash<>'' "
                                    "ORDER BY CASE WHEN role='admin' THEN 0 ELSE 1 END, id"))
        users.push_back(json{{"id", r.i(0)}, {"name", r.s(1)}, {"role", r.s(2)}});
      return users;
    });
  }
  return out;
}

namespace {

// This machine's keys are those a build from before the sides kept for
// everybody: a shop that never opened its port to the network keeps its
// counts as they stood.
std::string failKey(Side side, int64_t id) {
  return (side == Side::ThisMachine ? "pin_fail_" : "pin_fail_net_") + std::to_string(id);
}
std::string blockKey(Side side, int64_t id) {
  return (side == Side::ThisMachine ? "pin_block_" : "pin_block_net_") + std::to_string(id);
}

}  // namespace

bool pinAttemptAllowed(App& app, db::Q& q, Side side, int64_t id) {
  return nowSeconds(app) >= metaInt(q, blockKey(side, id));
}

void pinAttempt(App& app, db::Q& q, Side side, int64_t id, bool success) {
  std::string fail = failKey(side, id);
  std::string block = blockKey(side, id);
  if (success) {
    setMetaQuietly(q, fail, "0");
    setMetaQuietly(q, block, "0");
    return;
  }
  int64_t n = metaInt(q, fail) + 1;
  if (n >= kMaxWrongPINs) {
    setMetaQuietly(q, block, std::to_string(nowSeconds(app) + kBlockSeconds));
    setMetaQuietly(q, fail, "0");
  } else {
    setMetaQuietly(q, fail, std::to_string(n));
  }
}

json authMe(Ctx& c) { return authInfo(c.app, c.req); }

void authLogin(Ctx& c) {
  // The read side for the whole request, so the database cannot be swapped
  // under it; the write mutex only once the PIN is derived, so failure counts
  // and the PIN rewrite cannot interleave with other writes.
  runRaw(c, {RawLock::Read}, [&](RawFrame& frame) -> std::optional<json> {
    LoginRequest in;
    readJSON(c, in);
    return login(c, frame, in);
  });
}

void authLogout(Ctx& c) {
  // Only the logins' own table changes: no lock, and any workspace.
  runRaw(c, {RawLock::None, false}, [&](RawFrame&) -> std::optional<json> {
    if (auto token = cookieValue(c.req, kTokenCookie)) logins(c.app).remove(*token);
    c.res.set_header("Set-Cookie", std::string(kTokenCookie) + "=; Path=/; Max-Age=0; HttpOnly; SameSite=Lax");
    return json{{"ok", true}};
  });
}

json lockScreen(Ctx& c) {
  if (!loadSettings(c.q()).security.require_login) throw ApiError(400, msg::kLockNeedsLogins);
  clearAuthSessions(c.app);
  logAction(c.q(), nowMs(c.app), userName(c), "lock", msg::kLogLock);
  return nullptr;
}

void install(App& app) {
  app.hooks.routes.push_back([](Router& r) {
    r.handle("GET", "/api/auth/me", authMe, kNoLogin);
    r.raw("POST", "/api/auth/login", authLogin);
    r.raw("POST", "/api/auth/logout", authLogout);
    r.handle("POST", "/api/auth/lock", lockScreen);
    // Both wait on the account service: they take wmu themselves, around it.
    r.handle("POST", "/api/auth/recovery/request", recoveryRequest, kNoLogin | kNoWriteLock);
    r.handle("POST", "/api/auth/recovery/complete", recoveryComplete, kNoLogin | kNoWriteLock);
    r.handle("GET", "/api/users", listUsers, kAdminOnly);
    r.handle("POST", "/api/users", createUser, kAdminOnly);
    r.handle("PUT", "/api/users/{id}", updateUser, kAdminOnly);
    r.handle("DELETE", "/api/users/{id}", deleteUser, kAdminOnly);
  });
}

}  // namespace vt::access
