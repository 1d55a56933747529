#pragma once
// The core's user-facing texts, byte for byte.

namespace vt::msg {

inline constexpr const char* kReadFailed = "خواندن درخواست ناموفق بود";
inline constexpr const char* kBadBody = "داده ارسالی نامعتبر است: ";  // + the reader's description
inline constexpr const char* kServerError = "خطای سرور: ";
inline constexpr const char* kInternalError = "خطای داخلی: ";
inline constexpr const char* kNotFound = "مورد یافت نشد";
inline constexpr const char* kRouteNotFound = "مسیر API یافت نشد";
inline constexpr const char* kHostRefused = "دسترسی از این آدرس مجاز نیست";
inline constexpr const char* kCrossSite = "درخواست از سایت دیگر مجاز نیست";
inline constexpr const char* kUpdateRequired = "برای ادامه، بهروزرسانی ضروری را نصب کنید";
inline constexpr const char* kSetupFirst = "ابتدا راهاندازی اولیه را کامل کنید";
inline constexpr const char* kAdminOnly = "این کار فقط برای مدیر مجاز است";
inline constexpr const char* kUpdating = "برنامه در حال بهروزرسانی است؛ چند لحظه صبر کنید";
inline constexpr const char* kLoginRequired = "لطفاً وارد حساب کاربری شوید";
inline constexpr const char* kSwitchAdminOnly = "تغییر محیط فقط برای مدیر مجاز است";
inline constexpr const char* kSwitchUpdating = "برنامه در حال بهروزرسانی است";
inline constexpr const char* kBadMode = "محیط معتبر نیست";
inline constexpr const char* kNoLegacy = "اطلاعات نسخه قبلی موجود نیست";
inline constexpr const char* kLivePlays = "پیش از تغییر محیط، بازیهای فعال محیط کاری را تسویه کنید";

}  // namespace vt::msg
