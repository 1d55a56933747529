#pragma once
// Logins: random tokens held in memory and in a cookie, the user of every
// request, the login screen's information, the screen lock, and the block
// after five wrong PINs.
#include <optional>
#include <string>

#include "core/api.h"

namespace vt::access {

namespace msg {
inline constexpr const char* kBlocked = "تلاشهای ناموفق زیاد است؛ پنج دقیقه بعد دوباره امتحان کنید";
inline constexpr const char* kNoPinSet = "برای این کاربر رمز تعریف نشده است؛ مدیر باید ابتدا رمز تعیین کند";
inline constexpr const char* kWrongPin = "رمز وارد شده اشتباه است";
inline constexpr const char* kLockNeedsLogins =
    "ابتدا در تنظیمات کاربران، برای مدیر پین تعریف و ورود با رمز را فعال کنید";
}  // namespace msg

inline constexpr const char* kTokenCookie = "vt_token";
inline constexpr int64_t kBlockSeconds = 300;
inline constexpr int kMaxWrongPins = 5;

// The value of the first cookie of that name, or nullopt.
std::optional<std::string> cookieValue(const httplib::Request& req, const std::string& name);

// The request's login token: the cookie, else the Authorization header
// without its "Bearer " prefix; "" for none. A cookie, even with an unknown
// token, hides the header.
std::string requestToken(const httplib::Request& req);

// The request's user, none, or ApiError 401 while logins are required. Reads only.
std::optional<User> authenticate(App& app, const httplib::Request& req);

// {required, user, users}: the login screen's information (cookie only). Never fails.
json authInfo(App& app, const httplib::Request& req);

bool pinAttemptAllowed(App& app, db::Q& q, int64_t userID);
void pinAttempt(App& app, db::Q& q, int64_t userID, bool success);

json authMe(Ctx& c);
void authLogin(Ctx& c);   // raw
void authLogout(Ctx& c);  // raw
json lockScreen(Ctx& c);

// Fills in the core's entries of this subsystem and its route rows.
void install();

}  // namespace vt::access
