#pragma once
// The user-facing texts of users and logins, byte for byte (the Persian has no
// ZWNJ; keep it so).

namespace vt::access::msg {

inline constexpr const char* kBlocked = "تلاشهای ناموفق زیاد است؛ پنج دقیقه بعد دوباره امتحان کنید";
inline constexpr const char* kNoPINSet = "برای این کاربر رمز تعریف نشده است؛ مدیر باید ابتدا رمز تعیین کند";
inline constexpr const char* kWrongPIN = "رمز وارد شده اشتباه است";
inline constexpr const char* kLockNeedsLogins =
    "ابتدا در تنظیمات کاربران، برای مدیر پین تعریف و ورود با رمز را فعال کنید";
inline constexpr const char* kNameRequired = "نام کاربر را وارد کنید";
inline constexpr const char* kBadPIN = "پین باید ۴ تا ۸ رقم باشد";
inline constexpr const char* kUserNotFound = "کاربر یافت نشد";
inline constexpr const char* kKeepAdminWithPIN = "حداقل یک مدیر فعال با رمز باید باقی بماند";
inline constexpr const char* kLastAdmin = "آخرین مدیر را نمیتوان حذف کرد";

// The action log's texts.
inline constexpr const char* kLogLogin = "ورود به سیستم";
inline constexpr const char* kLogLock = "قفل همهٔ نشستهای برنامه";
inline constexpr const char* kLogUserCreated = "ایجاد کاربر ";
inline constexpr const char* kLogUserEdited = "ویرایش کاربر ";
inline constexpr const char* kLogUserDeleted = "حذف کاربر ";

}  // namespace vt::access::msg
