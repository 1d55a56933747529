#include "access/users.h"

#include "access/pin.h"
#include "core/actionlog.h"
#include "core/settings.h"

namespace vt::access {
namespace {

constexpr const char* kUserColumns = "id,name,role,active,pin_hash";

User scanUser(const db::Row& r) {
  return User{r.i(0), r.s(1), r.s(2), r.i(3) == 1, !r.s(4).empty()};
}

std::string trimSpace(const std::string& s) {
  const char* ws = " \t\r\n\v\f";
  size_t b = s.find_first_not_of(ws);
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(ws);
  return s.substr(b, e - b + 1);
}

// The first n code points of valid UTF-8 text.
std::string cutCodePoints(const std::string& s, size_t n) {
  size_t i = 0, count = 0;
  while (i < s.size() && count < n) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    i += len;
    ++count;
  }
  return s.substr(0, std::min(i, s.size()));
}

// Active, not deleted administrators other than id (with a PIN when asked).
int64_t otherAdmins(db::Q& q, int64_t id, bool withPin) {
  std::string sql = "SELECT COUNT(*) FROM users WHERE id<>? AND role='admin' AND active=1 AND deleted=0";
  if (withPin) sql += " AND pin_hash<>''";
  return q.queryRow(sql, id).i(0);
}

User loadTarget(Ctx& c) {
  try {
    return userByID(c.q(), pathID(c, "id"));
  } catch (const NoRowError&) {
    throw ApiError(404, msg::kUserNotFound);
  }
}

}  // namespace

void validate(UserIn& in) {
  in.name = cutCodePoints(trimSpace(in.name), 60);
  if (in.name.empty()) throw ApiError(400, msg::kNameRequired);
  in.role = in.role == "admin" ? "admin" : "operator";
  in.pin = trimSpace(in.pin);
  if (!in.pin.empty() && !validPin(in.pin)) throw ApiError(400, msg::kBadPin);
}

User userByID(db::Q& q, int64_t id) {
  return scanUser(q.queryRow(std::string("SELECT ") + kUserColumns + " FROM users WHERE id=? AND deleted=0", id));
}

json listUsers(Ctx& c) {
  json items = json::array();
  for (const auto& r : c.q().query(std::string("SELECT ") + kUserColumns + " FROM users WHERE deleted=0 ORDER BY id"))
    items.push_back(scanUser(r));
  return json{{"items", items}};
}

json createUser(Ctx& c) {
  UserIn in;
  readJSON(c, in);
  validate(in);
  bool active = in.active.value_or(true);
  std::string hash = securePin(in.pin);
  int64_t id = c.q()
                   .exec("INSERT INTO users(name,role,pin_hash,active,created_at) VALUES(?,?,?,?,?)", in.name,
                         in.role, hash, active, nowMs(c.app))
                   .lastInsertId;
  logAction(c.app, nullptr, userName(c), "user", "ایجاد کاربر " + in.name);
  return json{{"user", userByID(c.q(), id)}};
}

json updateUser(Ctx& c) {
  UserIn in;
  readJSON(c, in);
  validate(in);
  User target = loadTarget(c);
  bool active = in.active.value_or(true);
  db::Q& q = c.q();
  if (target.role == "admin" && !(in.role == "admin" && active) && loadSettings(q).security.require_login &&
      otherAdmins(q, target.id, true) == 0)
    throw ApiError(400, msg::kKeepAdminWithPin);
  if (!in.pin.empty()) {
    q.exec("UPDATE users SET name=?,role=?,active=?,pin_hash=? WHERE id=?", in.name, in.role, active,
           securePin(in.pin), target.id);
    // A changed PIN ends every login, the editor's own included.
    c.app.clearAuthSessions();
  } else {
    q.exec("UPDATE users SET name=?,role=?,active=? WHERE id=?", in.name, in.role, active, target.id);
  }
  logAction(c.app, nullptr, userName(c), "user", "ویرایش کاربر " + in.name);
  return json{{"user", userByID(q, target.id)}};
}

json deleteUser(Ctx& c) {
  User target = loadTarget(c);
  db::Q& q = c.q();
  if (target.role == "admin") {
    if (otherAdmins(q, target.id, false) == 0) throw ApiError(400, msg::kLastAdmin);
    // While logins are required, the shop must keep an administrator who can log in.
    if (loadSettings(q).security.require_login && otherAdmins(q, target.id, true) == 0)
      throw ApiError(400, msg::kKeepAdminWithPin);
  }
  // A failed write is the request's error: answering ok would claim a deletion
  // that did not happen.
  q.exec("UPDATE users SET deleted=1,active=0 WHERE id=?", target.id);
  logAction(c.app, nullptr, userName(c), "user", "حذف کاربر " + target.name);
  return nullptr;
}

}  // namespace vt::access
