#pragma once
// The shop's staff: users with a role and an optional PIN, and the editor that
// keeps at least one usable administrator.
#include <optional>
#include <string>

#include "core/api.h"

namespace vt::access {

// The one row type of the users table. The PIN digest is held, never sent.
struct UserRow {
  int64_t id = 0;
  std::string name;
  std::string role = "operator";
  bool active = true;
  std::string pin_hash;
  int64_t created_at = 0;
};
VT_ROW(UserRow, id, name, role, active, pin_hash, created_at)

// The request body of create and update.
struct UserIn {
  std::string name;
  std::string role;
  std::string pin;
  std::optional<bool> active;
};
VT_RECORD(UserIn, name, role, pin, active)

// Trims and cuts the name, normalises the role, trims the PIN; throws ApiError 400.
void validate(UserIn& in);

// The user with that id that is not deleted, or none.
std::optional<User> findUser(db::Q& q, int64_t id);

json listUsers(Ctx& c);
json createUser(Ctx& c);
json updateUser(Ctx& c);
json deleteUser(Ctx& c);

}  // namespace vt::access
