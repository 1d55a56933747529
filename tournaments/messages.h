/*
 * Holds the Persian texts that the tournaments code sends out, as compile-time constants with no
 * state behind them. matches.cpp and money.cpp hand one to ApiError beside an HTTP status when
 * they refuse a command. Others become part of stored rows: kMoneyTitle and kMoneyCategory end up
 * in the notes, titles and categories of the shop's books. Texts with %d or %s are templates;
 * money.cpp fills kMoneyTitle with an id and then a name, so the order of its placeholders must
 * stay.
 */
#pragma once
// The tournaments room's texts, as the user sees them.
namespace vt::tournaments::msg {

inline constexpr const char* kRequestID = "شناسهٔ درخواست معتبر نیست";
inline constexpr const char* kCupName = "نام جام را وارد کنید";
inline constexpr const char* kReceiptOther = "شناسهٔ درخواست تکراری با اطلاعات متفاوت است";
inline constexpr const char* kAdminAction = "این عملیات نیازمند دسترسی مدیر است";
inline constexpr const char* kVersion =
    "این جام در پنجرهٔ دیگری تغییر کرده؛ تازه‌سازی کنید";
inline constexpr const char* kAuditFull = "تعداد رویدادهای این جام از حد مجاز گذشته است";
inline constexpr const char* kCupStoreStale = "اطلاعات جام تغییر کرده؛ صفحه را تازه کنید";
inline constexpr const char* kAccessDemo =
    "محیط آزمایشی جام؛ اطلاعات و پرداخت‌ها نمونه هستند";
inline constexpr const char* kNoChampion = "در انتظار حریف";
inline constexpr const char* kCreated = "ساخت جام";

inline constexpr const char* kNotInPlay = "جام در حال برگزاری نیست";
inline constexpr const char* kFinished = "جام پایان یافته است؛ ابتدا نتیجه را بازگشایی کنید";
inline constexpr const char* kNoMatch = "مسابقه یافت نشد";
inline constexpr const char* kUnknownAction = "عملیات جام شناخته‌شده نیست";
inline constexpr const char* kLocked = "تنظیمات پس از شروع جام قفل هستند";
inline constexpr const char* kDrawn = "ابتدا قرعه را با ثبت دلیل ابطال کنید";
inline constexpr const char* kDrawExists = "قرعه موجود است؛ ابتدا ابطال کنید";
inline constexpr const char* kNotReady = "ابتدا ثبت‌نام و قرعه‌کشی را کامل کنید";
inline constexpr const char* kNotFinished = "نتایج جام هنوز کامل نشده است";
inline constexpr const char* kClosed = "جام بسته شده است";
inline constexpr const char* kNotClosed = "جام بسته نشده است";
inline constexpr const char* kCapacityFull = "ظرفیت جام پر شده است";
inline constexpr const char* kEntryName = "نام یا شناسهٔ شرکت‌کننده معتبر نیست";
inline constexpr const char* kEntryStatus = "وضعیت ثبت‌نام معتبر نیست";
inline constexpr const char* kEntryFee = "ورودی یا سید معتبر نیست";
inline constexpr const char* kTeamSize = "تعداد اعضای تیم با قوانین سازگار نیست";
inline constexpr const char* kMemberName = "نام بازیکن را وارد کنید";
inline constexpr const char* kNoCustomer = "مشتری یافت نشد";
inline constexpr const char* kSamePlayer = "بازیکن تکراری در جام";
inline constexpr const char* kEntryHasMoney =
    "شرکت‌کنندهٔ دارای گردش مالی قابل حذف نیست";
inline constexpr const char* kNoEntry = "شرکت‌کننده یافت نشد";
inline constexpr const char* kQualified = "پس از صعود، ابتدا مرحلهٔ حذفی باید بازگشایی شود";
// Both ends are allowed: the play tests get 0 and 1000 accepted, -1 and 1001 refused. The bounds
// are spelled out in words here, so they must change together with the check.
inline constexpr const char* kPenalty = "جریمه باید بین صفر و هزار باشد";
inline constexpr const char* kGroup = "گروه معتبر نیست";
inline constexpr const char* kOrderLength = "ترتیب کامل گروه لازم است";
inline constexpr const char* kOrderTwice = "ترتیب تکراری است";
inline constexpr const char* kOrderMembers = "ترتیب با اعضای گروه سازگار نیست";
inline constexpr const char* kScheduleInput = "دستگاه و زمان آینده را مشخص کنید";
inline constexpr const char* kScheduleStation = "دستگاه انتخاب‌شده فعال نیست";
inline constexpr const char* kScheduleSession = "ابتدا جلسهٔ عادی دستگاه را پایان دهید";
// The span of seven days is part of the sentence and does not follow a change made in code.
inline constexpr const char* kNoFreeTime = "در هفت روز آینده زمان آزاد پیدا نشد";

inline constexpr const char* kMatchNotReady = "مسابقه آمادهٔ شروع نیست";
inline constexpr const char* kNotRunning = "مسابقه در حال اجرا نیست";
inline constexpr const char* kNotPaused = "مسابقه متوقف نیست";
// A submit is taken while the match is running, paused or already submitted, the last so that a
// result can be corrected. Other states get this text.
inline constexpr const char* kNotStarted = "ابتدا مسابقه را شروع کنید";
inline constexpr const char* kNoResult = "نتیجه وارد نشده است";
inline constexpr const char* kNothingToConfirm = "نتیجه‌ای برای تأیید ثبت نشده است";
inline constexpr const char* kDisputeFinal = "برای نتیجهٔ نهایی از بازگشایی استفاده کنید";
// Covers two cases: a match with a start time, and one that is final without having been started.
inline constexpr const char* kScheduleStarted =
    "زمان مسابقهٔ شروع‌شده قابل تغییر نیست";
inline constexpr const char* kPast = "زمان گذشته است";
// Thrown when the match is neither final nor started. A decided match passes that check even with
// no start time, as after a forfeit.
inline constexpr const char* kReopenUnstarted = "مسابقه شروع نشده است";
inline constexpr const char* kKnockoutStarted =
    "بازی حذفی شروع شده؛ ابتدا بازی‌های حذفی وابسته را با ثبت دلیل بازگشایی کنید";
// Concerns matches fed by the reopened one, directly or through others; the user has to reopen
// from the end of the chain backwards.
inline constexpr const char* kDependantStarted = "مسابقهٔ وابسته شروع شده؛ ابتدا آن را بازگشایی کنید";
inline constexpr const char* kVoidedByWithdrawal = "این مسابقه با انصراف بازیکن باطل شده است";

inline constexpr const char* kSlotStation = "دستگاه فعال انتخاب کنید";
inline constexpr const char* kSlotSession = "دستگاه جلسهٔ عادی فعال دارد";
inline constexpr const char* kSlotBusy = "دستگاه یا بازیکن در مسابقهٔ دیگری مشغول است";
inline constexpr const char* kSlotOverlap = "زمان دستگاه یا استراحت بازیکن تداخل دارد";

// Checked before the kind and the entry: amounts from 1 to 1,000,000,000 pass.
inline constexpr const char* kAmount = "مبلغ معتبر نیست";
inline constexpr const char* kMoneyKind = "نوع تراکنش معتبر نیست";
inline constexpr const char* kMoneyEntry = "شرکت‌کننده انتخاب نشده است";
// Refunds make room again: with a fee of 500, 500 paid and 300 given back, another 300 fits and
// 301 gets this text.
inline constexpr const char* kAboveFee = "مبلغ از ماندهٔ ورودی بیشتر است";
inline constexpr const char* kAboveBalance = "استرداد از پرداخت بیشتر است";
inline constexpr const char* kPrizeEarly = "جایزه پس از پایان جام ثبت می‌شود";
// The tournament's id and name.
inline constexpr const char* kMoneyTitle = "جام %d — %s";
// The kind is appended directly, giving a category that ends in refund or prize, so the blank at
// the end belongs to the text.
inline constexpr const char* kMoneyCategory = "جام / ";

inline constexpr const char* kDemoDetail = "دادهٔ ساختگی محیط تست";
inline constexpr const char* kDemoNotes = "این جام و نام‌ها نمونه هستند";
inline constexpr const char* kDemoPlayer = "بازیکن نمونه %d";

}  // namespace vt::tournaments::msg
