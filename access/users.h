#pragma once
// The shop's staff: users with a role and an optional PIN, and the editor that
// keeps at least one usable administrator.
#include <optional>
#include <string>

#include "core/api.h"

namespace vt::access {

namespace msg {
inline constexpr const char* kNameRequired = "نام کاربر را وارد کنید";
inline constexpr const char* kBadPin = "پین باید ۴ تا ۸ رقم باشد";
inline constexpr const char* kUserNotFound = "کاربر یافت نشد";
inline constexpr const char* kKeepAdminWithPin = "حداقل یک مدیر فعال با رمز باید باقی بماند";
inline constexpr const char* kLastAdmin = "آخرین مدیر را نمیتوان حذف کرد";
}  // namespace msg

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

// The user with that id that is not deleted; NoRowError when there is none.
User userByID(db::Q& q, int64_t id);

json listUsers(Ctx& c);
json createUser(Ctx& c);
json updateUser(Ctx& c);
json deleteUser(Ctx& c);

}  // namespace vt::access
