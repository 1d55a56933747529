#include "access/users.h"

#include <map>

#include "access/auth.h"
#include "access/messages.h"
#include "access/pin.h"
#include "core/actionlog.h"
#include "core/settings.h"
#include "core/util.h"

namespace vt::access {
namespace {

User toUser(const UserRow& r) { return User{r.id, r.name, r.role, r.active, !r.pin_hash.empty()}; }

// Active, not deleted administrators other than id (with a PIN when asked).
int64_t otherAdmins(db::Q& q, int64_t id, bool withPin) {
  std::string sql = "SELECT COUNT(*) FROM users WHERE id<>? AND role='admin' AND active=1 AND deleted=0";
  if (withPin) sql += " AND pin_hash<>''";
  return q.queryInt(sql, id);
}

User loadTarget(Ctx& c) {
  auto u = findUser(c.q(), pathID(c, "id"));
  if (!u) throw ApiError(404, msg::kUserNotFound);
  return *u;
}

}  // namespace

void validate(UserIn& in) {
  in.name = cleanText(in.name, 60);
  if (in.name.empty()) throw ApiError(400, msg::kNameRequired);
  in.role = in.role == "admin" ? "admin" : "operator";
  in.pin = trimSpace(in.pin);
  if (!in.pin.empty() && !validPIN(in.pin)) throw ApiError(400, msg::kBadPIN);
}

std::optional<User> findUser(db::Q& q, int64_t id) {
  // Every request behind a login names its user: the users are kept on the
  // handle between writes of their table.
  using Users = std::map<int64_t, User>;
  auto users = db::keptRead<Users>(q, [](db::Q& r) {
    Users m;
    r.each("SELECT " + db::columns<UserRow>() + " FROM users WHERE deleted=0",
           [&](const db::Row& row) { m.emplace(row.i(0), toUser(db::scan<UserRow>(row))); });
    return m;
  });
  auto it = users->find(id);
  if (it == users->end()) return std::nullopt;
  return it->second;
}

json listUsers(Ctx& c) {
  json items = json::array();
  for (const auto& r : c.q().query("SELECT " + db::columns<UserRow>() + " FROM users WHERE deleted=0 ORDER BY id"))
    items.push_back(toUser(db::scan<UserRow>(r)));
  return json{{"items", items}};
}

json createUser(Ctx& c) {
  UserIn in;
  readJSON(c, in);
  validate(in);
  bool active = in.active.value_or(true);
  std::string hash = securePIN(in.pin);
  db::Q& q = c.q();
  int64_t now = nowMs(c.app);
  int64_t id = db::insertRow(q, "users", UserRow{0, in.name, in.role, active, hash, now}).lastInsertId;
  logAction(q, now, userName(c), "user", msg::kLogUserCreated + in.name);
  auto u = findUser(q, id);
  if (!u) throw NoRowError();
  return json{{"user", *u}};
}

json updateUser(Ctx& c) {
  UserIn in;
  readJSON(c, in);
  validate(in);
  User target = loadTarget(c);
  bool active = in.active.value_or(true);
  db::Q& q = c.q();
  // Caller holds wmu: the administrators counted here cannot change before the update.
  if (target.role == "admin" && !(in.role == "admin" && active) && loadSettings(q).security.require_login &&
      otherAdmins(q, target.id, true) == 0)
    throw ApiError(400, msg::kKeepAdminWithPIN);
  if (!in.pin.empty()) {
    q.exec("UPDATE users SET name=?,role=?,active=?,pin_hash=? WHERE id=?", in.name, in.role, active, securePIN(in.pin),
           target.id);
    // A changed PIN ends every login, the editor's own included.
    clearAuthSessions(c.app);
  } else {
    q.exec("UPDATE users SET name=?,role=?,active=? WHERE id=?", in.name, in.role, active, target.id);
  }
  logAction(q, nowMs(c.app), userName(c), "user", msg::kLogUserEdited + in.name);
  auto u = findUser(q, target.id);
  if (!u) throw NoRowError();
  return json{{"user", *u}};
}

json deleteUser(Ctx& c) {
  User target = loadTarget(c);
  db::Q& q = c.q();
  // Caller holds wmu: the administrators counted here cannot change before the update.
  if (target.role == "admin") {
    if (otherAdmins(q, target.id, false) == 0) throw ApiError(400, msg::kLastAdmin);
    // While logins are required, the shop must keep an administrator who can log in.
    if (loadSettings(q).security.require_login && otherAdmins(q, target.id, true) == 0)
      throw ApiError(400, msg::kKeepAdminWithPIN);
  }
  // A failed write is the request's error: answering ok would claim a deletion
  // that did not happen.
  q.exec("UPDATE users SET deleted=1,active=0 WHERE id=?", target.id);
  logAction(q, nowMs(c.app), userName(c), "user", msg::kLogUserDeleted + target.name);
  return nullptr;
}

}  // namespace vt::access
