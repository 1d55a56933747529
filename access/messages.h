/*
 * Supplies fixed sentences as compile-time constants; the recovery code puts them into an ApiError
 * or into the message of a JSON answer. Some spell out a limit that code elsewhere enforces as a
 * number, and nothing ties the two together, so a changed limit needs its sentence changed too.
 * One sentence may stand for several causes.
 */
#pragma once
// The user-facing texts of users and logins, byte for byte, in the house's
// spelling (U+200C between a word's parts, tools/spelling/words.tsv).

namespace vt::access::msg {

// The five minutes named here are kBlockSeconds (300) in words.
inline constexpr const char* kBlocked =
    "تلاش‌های ناموفق زیاد است؛ پنج دقیقه بعد دوباره امتحان کنید";
inline constexpr const char* kNoPINSet = "برای این کاربر رمز تعریف نشده است؛ مدیر باید ابتدا رمز تعیین کند";
inline constexpr const char* kWrongPIN = "رمز وارد شده اشتباه است";
inline constexpr const char* kLockNeedsLogins =
    "ابتدا در تنظیمات کاربران، برای مدیر پین تعریف و ورود با رمز را فعال کنید";
inline constexpr const char* kNameRequired = "نام کاربر را وارد کنید";
// The range is the one validPIN checks, 4 to 8.
inline constexpr const char* kBadPIN = "پین باید ۴ تا ۸ رقم باشد";
inline constexpr const char* kUserNotFound = "کاربر یافت نشد";
inline constexpr const char* kKeepAdminWithPIN = "حداقل یک مدیر فعال با رمز باید باقی بماند";
inline constexpr const char* kLastAdmin = "آخرین مدیر را نمی‌توان حذف کرد";

// The action log's texts.
inline constexpr const char* kLogLogin = "ورود به سیستم";
inline constexpr const char* kLogLock = "قفل همهٔ نشست‌های برنامه";
inline constexpr const char* kLogUserCreated = "ایجاد کاربر ";
inline constexpr const char* kLogUserEdited = "ویرایش کاربر ";
inline constexpr const char* kLogUserDeleted = "حذف کاربر ";

// PIN recovery.
inline constexpr const char* kRecoveryBadUser = "کاربر معتبر نیست";
inline constexpr const char* kRecoveryNoOwner = "حساب مالک در این نصب تنظیم نشده است";
// Sent with 429, both for the wrong code that reaches the daily limit and for requests after it.
inline constexpr const char* kRecoveryClosedToday =
    "امروز برای این کاربر بیش از حد کد نادرست وارد شده است؛ بازیابی پین او تا فردا بسته است";
// Shared by three cases: the request limits, a wait for the side's turn that ran out, and a
// pending recovery ended by its last wrong code.
inline constexpr const char* kRecoveryTooMany =
    "تعداد درخواست‌ها بیش از حد مجاز است؛ کمی بعد دوباره تلاش کنید";
// The ten minutes are kPendingSeconds (600) in recovery.cpp.
inline constexpr const char* kRecoveryCodeSent = "کد بازیابی به ایمیل مالک مجموعه فرستاده شد و تا ۱۰ دقیقه معتبر است";
inline constexpr const char* kRecoveryAlreadySent =
    "کد بازیابی پیش‌تر فرستاده شده است؛ صندوق ایمیل مالک مجموعه را ببینید";
inline constexpr const char* kRecoveryUnreachable = "ارتباط با سرویس بازیابی برقرار نشد؛ اینترنت را بررسی کنید";
inline constexpr const char* kRecoveryBadAnswer = "پاسخ سرویس بازیابی معتبر نیست";
// Covers a refused code and any other status but 200; only the refused code is counted as wrong.
inline constexpr const char* kRecoveryRefused =
    "بازیابی انجام نشد؛ کد و اتصال را بررسی کنید یا با پشتیبانی تماس بگیرید";
inline constexpr const char* kRecoveryNoChallenge = "پاسخ بازیابی ناقص است";
inline constexpr const char* kRecoveryBadPIN = "پین جدید باید ۴ تا ۸ رقم باشد";
inline constexpr const char* kRecoveryBadCode = "کد شش‌رقمی ایمیل را وارد کنید";
inline constexpr const char* kRecoveryRequestFirst = "ابتدا کد بازیابی تازه درخواست کنید";
inline constexpr const char* kRecoveryBadProof = "پاسخ بازیابی نامعتبر است";
// Also given when the proof's parts do not decode or the configured key is not 32 bytes.
inline constexpr const char* kRecoveryBadSignature = "امضای بازیابی معتبر نیست";
inline constexpr const char* kRecoveryNotForUs = "این تأیید بازیابی برای این دستگاه یا کاربر معتبر نیست";

}  // namespace vt::access::msg
