#pragma once
// The core's user-facing texts, byte for byte, in the house's spelling (U+200C
// between a word's parts, tools/spelling/words.tsv). Each room keeps its own
// texts in a messages.h of its own.

namespace vt::msg {

inline constexpr const char* kReadFailed = "خواندن درخواست ناموفق بود";
inline constexpr const char* kBadBody = "داده ارسالی نامعتبر است: ";  // + the reader's description
// A compressed body, refused before it is read: the whole answer.
inline constexpr const char* kCompressedBody =
    "داده ارسالی نامعتبر است: داده فشرده پذیرفته نمی‌شود";
// A form where JSON is read: the description after kBadBody.
inline constexpr const char* kFormNotJSON = "فرم پذیرفته نمی‌شود؛ داده باید JSON باشد";
inline constexpr const char* kServerError = "خطای سرور: ";
inline constexpr const char* kInternalError = "خطای داخلی: ";
// A write the store refused (Store in core/errors.h): the disk full, the file
// or its file system taking no writes, a shop opened for reading only because
// the disk was full when it started.
inline constexpr const char* kDiskFull =
    "فضای دیسک پر است؛ این تغییر ذخیره نشد. فضای دیسک را آزاد کنید و دوباره تلاش کنید";
inline constexpr const char* kReadOnlyData =
    "فایل داده‌ها فقط خواندنی است؛ این تغییر ذخیره نشد. اجازهٔ نوشتن در پوشهٔ داده‌ها را بدهید و برنامه را "
    "دوباره اجرا کنید";
inline constexpr const char* kOpenedFull =
    "برنامه چون فضای دیسک پر بود فقط برای مشاهده باز شده است؛ این تغییر ذخیره نشد. فضای دیسک را آزاد کنید و "
    "برنامه را دوباره اجرا کنید";
inline constexpr const char* kNotFound = "مورد یافت نشد";
inline constexpr const char* kRouteNotFound = "مسیر API یافت نشد";
inline constexpr const char* kHostRefused = "دسترسی از این آدرس مجاز نیست";
inline constexpr const char* kCrossSite = "درخواست از سایت دیگر مجاز نیست";
inline constexpr const char* kTwoHosts = "درخواست نامعتبر است؛ سرآیند Host تکرار شده است";
inline constexpr const char* kUpdateRequired =
    "برای ادامه، به‌روزرسانی ضروری را نصب کنید";
inline constexpr const char* kSetupFirst = "ابتدا راه‌اندازی اولیه را کامل کنید";
inline constexpr const char* kAdminOnly = "این کار فقط برای مدیر مجاز است";
inline constexpr const char* kUpdating =
    "برنامه در حال به‌روزرسانی است؛ چند لحظه صبر کنید";
inline constexpr const char* kLoginRequired = "لطفاً وارد حساب کاربری شوید";
inline constexpr const char* kSwitchAdminOnly = "تغییر محیط فقط برای مدیر مجاز است";
inline constexpr const char* kSwitchUpdating = "برنامه در حال به‌روزرسانی است";
// The switch or the restore could not have the shop to itself within its
// wait, behind a hold that did not say what it is (core/holds.h).
inline constexpr const char* kShopBusy =
    "کار دیگری روی داده‌ها در جریان است؛ کمی بعد دوباره تلاش کنید";
inline constexpr const char* kBadMode = "محیط معتبر نیست";
inline constexpr const char* kNoLegacy = "اطلاعات نسخه قبلی موجود نیست";
// A write's request id: its form, and an id already used for another request.
inline constexpr const char* kRequestID = "شناسهٔ درخواست معتبر نیست";
inline constexpr const char* kRequestOther = "شناسهٔ درخواست تکراری با اطلاعات متفاوت است";
inline constexpr const char* kLivePlays =
    "پیش از تغییر محیط، بازی‌های فعال محیط کاری را تسویه کنید";
inline constexpr const char* kWorkspaceInvalid = "فایل انتخاب محیط معتبر نیست؛ اطلاعات را پاک نکنید";
inline constexpr const char* kWorkspaceUnknown = "محیط ناشناخته";
inline constexpr const char* kWorkspaceChanged = "محیط برنامه تغییر کرده؛ صفحه را دوباره باز کنید";
inline constexpr const char* kFooterTooLong = "متن پایین فاکتور حداکثر ۲۰۰ نویسه است";
inline constexpr const char* kLoginNeedsAdmin = "برای فعال کردن ورود، حداقل یک کاربر مدیر با رمز لازم است";

// The action log's texts.
inline constexpr const char* kLogShutdown = "خروج از برنامه";
inline constexpr const char* kLogSettings = "تغییر تنظیمات: ";  // + the groups' names

}  // namespace vt::msg
