/*
 * Holds the texts the floor's handlers put into refusals, action-log rows and ledger notes, so a
 * wording is changed in one place. Some are whole sentences, some are beginnings the caller adds
 * to, and some have places for values. In the plays' code fillIn() gets those values as finished
 * strings in the order of the places, so moving a place in a text means reordering the list at its
 * call. Through the using directive the books' texts are reached as msg:: too, and a constant
 * declared here hides one of the same name there.
 */
#pragma once
// The user-facing texts of the floor, byte for byte, in the house's spelling
// (U+200C between a word's parts, tools/spelling/words.tsv). "%d" marks where a
// number goes, written by faNumber() (an id by faDigits()).

#include "money/messages.h"

namespace vt::floor::msg {

// The texts of payments and balances are the books'; the floor answers them.
using namespace money::msg;

// The constants carry the text alone. The HTTP status is chosen where the error is thrown, so one
// text may go out with different codes.
inline constexpr const char* kStationNameRequired = "نام ایستگاه را وارد کنید";
inline constexpr const char* kStationNeedsTariff = "یک تعرفه معتبر برای ایستگاه انتخاب کنید";
inline constexpr const char* kStationNotFound = "ایستگاه یافت نشد";
// Answered with 409 when a play is started on a taken station. A transfer to a taken station has
// its own text, kTargetBusy.
inline constexpr const char* kStationHasPlay = "روی این ایستگاه بازی در جریان است";

inline constexpr const char* kTariffNameRequired = "نام تعرفه را وارد کنید";
inline constexpr const char* kTariffNeedsPlan = "حداقل یک حالت قیمت (مثلاً ۱ دسته) لازم است";
// The twelve is written out in the text, so a change of the limit has to be made here by hand as
// well.
inline constexpr const char* kTooManyPlans = "حداکثر ۱۲ حالت قیمت برای هر تعرفه";  // kMaxPlans
inline constexpr const char* kTariffTooHigh = "مبلغ تعرفه بیش از حد مجاز است";
inline constexpr const char* kPlanLabel = "حالت ";  // + the plan's position
inline constexpr const char* kNegativePrice = "قیمت نمی‌تواند منفی باشد";
inline constexpr const char* kBadWindowFrom = "ساعت شروع بازه ویژه نامعتبر است";
inline constexpr const char* kBadWindowTo = "ساعت پایان بازه ویژه نامعتبر است";
inline constexpr const char* kTariffNotFound = "تعرفه یافت نشد";
// The place takes the number of stations that still use the tariff.
inline constexpr const char* kTariffInUse =
    "این تعرفه به %d ایستگاه اختصاص دارد؛ ابتدا تعرفه آن‌ها را تغییر دهید";

inline constexpr const char* kCustomerNeedsPhoneOrName = "شماره موبایل یا نام مشتری را وارد کنید";
inline constexpr const char* kBadDiscount = "درصد تخفیف باید بین ۰ تا ۱۰۰ باشد";
inline constexpr const char* kPhoneTaken = "مشتری با این شماره قبلاً ثبت شده است";
inline constexpr const char* kPhoneTakenByAnother = "این شماره برای مشتری دیگری ثبت شده است";
inline constexpr const char* kCustomerNotFound = "مشتری یافت نشد";
inline constexpr const char* kCustomerHasBalance = "این مشتری کیف پول یا بدهی دارد؛ ابتدا تسویه کنید";
inline constexpr const char* kCustomerInPlay = "این مشتری در حال بازی است";

inline constexpr const char* kSessionNotFound = "جلسه بازی یافت نشد";
inline constexpr const char* kSessionClosed = "این بازی قبلاً بسته شده است";
inline constexpr const char* kStationInactive = "این ایستگاه غیرفعال است";
// Shared by starting a play and moving one, both with 409.
inline constexpr const char* kCupHoldsStation = "دستگاه در اختیار مسابقهٔ جام است";
inline constexpr const char* kStationWithoutTariff = "برای این ایستگاه تعرفه تعریف نشده است";
// Thrown where a play needs a plan and the tariff's list is empty, at a start and at a resume;
// with no first plan there is nothing to fall back on.
inline constexpr const char* kTariffWithoutPlans = "تعرفه این ایستگاه هیچ حالت قیمتی ندارد";
inline constexpr const char* kCustomerRequired = "ثبت شماره مشتری برای شروع بازی الزامی است";
// A start up to one minute ahead does not get this answer; it is taken as now.
inline constexpr const char* kStartInFuture = "زمان شروع نمی‌تواند در آینده باشد";
// The 24 hours in the text are kStartBackMs in plays.cpp, 86,400,000 ms. Both must change
// together.
inline constexpr const char* kStartTooEarly = "زمان شروع بیش از ۲۴ ساعت قبل است";
inline constexpr const char* kUnknownPlan = "حالت انتخاب‌شده در تعرفه وجود ندارد";
// One answer for a target that does not exist and for one that is switched off.
inline constexpr const char* kBadTarget = "ایستگاه مقصد معتبر نیست";
inline constexpr const char* kTargetBusy = "ایستگاه مقصد مشغول است";
inline constexpr const char* kBadTargetTariff = "تعرفه ایستگاه مقصد معتبر نیست";
inline constexpr const char* kStartEditOff = "تغییر زمان شروع غیرفعال است";
inline constexpr const char* kNoSegments = "این جلسه بازه زمانی ندارد";
// Also the answer to a start of zero or below, and to one at or after the end of the play's first
// segment.
inline constexpr const char* kStartNotBefore = "زمان شروع باید قبل از زمان فعلی باشد";

inline constexpr const char* kNoItems = "هیچ آیتمی انتخاب نشده است";
inline constexpr const char* kBadQty = "تعداد نامعتبر است";
inline constexpr const char* kFreeItemName = "نام آیتم دلخواه را وارد کنید";
inline constexpr const char* kBadPrice = "قیمت نامعتبر است";
inline constexpr const char* kProductNotFound = "کالا یافت نشد";
inline constexpr const char* kProductInactive = "کالای «%s» غیرفعال است";
// Takes the product's name first and the stock left second; kStockShort is the same refusal
// without the count.
inline constexpr const char* kStockShortOf = "موجودی «%s» کافی نیست (موجودی: %d)";
inline constexpr const char* kStockShort = "موجودی «%s» کافی نیست";
inline constexpr const char* kItemNotFound = "آیتم یافت نشد";
inline constexpr const char* kFreeItemIcon = "✨";

inline constexpr const char* kBillNotFound = "فاکتور یافت نشد";

inline constexpr const char* kAlreadySettled = "این بازی قبلاً تسویه شده است";
inline constexpr const char* kEmptyCart = "سبد خرید خالی است";
inline constexpr const char* kCounterSale = "فروش بوفه";  // the station name of a direct sale

inline constexpr const char* kChargeAmountRequired = "مبلغ شارژ را وارد کنید";
inline constexpr const char* kAmountRequired = "مبلغ را وارد کنید";
inline constexpr const char* kSettleAmountRequired = "مبلغ تسویه را وارد کنید";
inline constexpr const char* kWalletShort = "موجودی کیف پول کافی نیست";
inline constexpr const char* kNoDebt = "این مشتری بدهی ندارد";
inline constexpr const char* kSettleAboveDebt = "مبلغ تسویه بیشتر از بدهی مشتری است";

// The action log's texts.
inline constexpr const char* kLogStationCreated = "ایجاد ایستگاه ";
// The blank at the end belongs to the text, because the name is joined straight on. Texts that end
// in # are followed by an id instead.
inline constexpr const char* kLogStationEdited = "ویرایش ایستگاه ";
inline constexpr const char* kLogStationDeleted = "حذف ایستگاه #";
inline constexpr const char* kLogTariffCreated = "ایجاد تعرفه ";
inline constexpr const char* kLogTariffEdited = "ویرایش تعرفه ";
inline constexpr const char* kLogTariffDeleted = "حذف تعرفه #";
inline constexpr const char* kLogSessionStart = "شروع بازی روی %s (%s)";
// Joined to the end of kLogSessionStart, which is why it begins with a blank and a dash. It is
// added only when the start differs from the present time.
inline constexpr const char* kLogManualStart = " — زمان شروع دستی: %s";
// Station, old plan, new plan. All are strings, so a swapped pair would compile and log the change
// backwards.
inline constexpr const char* kLogSessionPlan = "تغییر حالت %s از %s به %s";
inline constexpr const char* kLogSessionPause = "توقف موقت جلسه #%d";
inline constexpr const char* kLogSessionResume = "ادامه جلسه #%d";
inline constexpr const char* kLogSessionTransfer = "انتقال بازی از %s به %s";
// Play id, then the old start, then the new one.
inline constexpr const char* kLogSessionStartTime = "تغییر زمان شروع جلسه #%d از %s به %s";
// Station, whole minutes played, price at the moment of cancelling, and the reason as typed.
inline constexpr const char* kLogSessionCancel = "لغو بازی %s (مدت %d دقیقه، مبلغ %d) — دلیل: %s";
inline constexpr const char* kLogCustomerDeleted = "حذف مشتری ";  // + name, a blank, phone
inline constexpr const char* kLogCheckout = "تسویه %s — فاکتور #%d مبلغ %d";
inline constexpr const char* kLogSale = "فروش مستقیم بوفه — فاکتور #%d مبلغ %d";
// Customer id, amount paid in, and the bonus as a number of its own: a charge of 40000 with 5000
// on top shows both and not 45000.
inline constexpr const char* kLogWalletCharge = "شارژ کیف پول مشتری #%d مبلغ %d + هدیه %d";
inline constexpr const char* kLogWalletWithdraw = "برداشت از کیف پول مشتری #%d مبلغ %d";
inline constexpr const char* kLogDebtSettle = "تسویه بدهی مشتری #%d مبلغ %d (%s)";

inline constexpr const char* kLogBillPay = "پرداخت مانده فاکتور #%d";
inline constexpr const char* kLogBillVoid = "ابطال فاکتور #%d مبلغ %d — دلیل: %s";

// The ledger's notes.
inline constexpr const char* kLedgerCharge = "شارژ کیف پول (";  // + method name + ")"
inline constexpr const char* kLedgerBonus = "هدیه شارژ";
inline constexpr const char* kLedgerWithdraw = "استرداد وجه کیف پول (";  // + method name + ")"
// Complete as it stands, as the wallet is itself the source of the money; kLedgerSettle is left
// open for the method's name.
inline constexpr const char* kLedgerSettleWallet = "تسویه بدهی از کیف پول";
inline constexpr const char* kLedgerSettle = "تسویه بدهی (";  // + method name + ")"

}  // namespace vt::floor::msg
