#pragma once
// The user-facing texts of the shop's books, byte for byte, in the house's
// spelling (U+200C between a word's parts, tools/spelling/words.tsv). "%d" marks
// where a number goes, written by faNumber() (an id by faDigits()).

namespace vt::money::msg {

inline constexpr const char* kBillVoid = "این فاکتور باطل شده است";
inline constexpr const char* kAlreadyVoid = "این فاکتور قبلاً باطل شده است";
inline constexpr const char* kLedgerVoidWallet = "برگشت پرداخت فاکتور باطل‌شده #%d";
inline constexpr const char* kLedgerVoidDebt = "حذف نسیه فاکتور باطل‌شده #%d";
inline constexpr const char* kLedgerVoidSettled =
    "بازگشت مبلغ تسویه‌شده فاکتور باطل‌شده #%d به کیف پول";
inline constexpr const char* kBadCredit = "مبلغ نسیه نامعتبر است";
inline constexpr const char* kBadPayment = "مبلغ پرداخت نامعتبر است";
inline constexpr const char* kOverpaid = "مجموع پرداخت (%d) از مبلغ قابل پرداخت (%d) بیشتر است";
inline constexpr const char* kCreditOff = "ثبت نسیه در تنظیمات غیرفعال است";
inline constexpr const char* kCreditNeedsCustomer = "برای ثبت نسیه، مشتری (شماره موبایل) را مشخص کنید";
inline constexpr const char* kCreditCustomerDeleted =
    "مشتری این فاکتور حذف شده است و نسیه برای او ثبت نمی‌شود؛ مانده را پرداخت کنید یا باز بگذارید";
inline constexpr const char* kBadMethod = "روش پرداخت نامعتبر است";
inline constexpr const char* kWalletNotHere = "پرداخت از کیف پول در اینجا مجاز نیست";
inline constexpr const char* kWalletOff = "پرداخت از کیف پول در تنظیمات غیرفعال است";
inline constexpr const char* kWalletNeedsCustomer = "برای پرداخت از کیف پول، مشتری را مشخص کنید";
inline constexpr const char* kCustomerWalletShort = "موجودی کیف پول مشتری کافی نیست";
inline constexpr const char* kUnpaidRest = "مبلغ فاکتور به طور کامل پرداخت نشده است (%d باقی مانده)";
inline constexpr const char* kWalletMethodName = "کیف پول";
inline constexpr const char* kCashMethodName = "نقدی";
inline constexpr const char* kBadAmount = "مبلغ نامعتبر است";
inline constexpr const char* kBillTooHigh = "مبلغ فاکتور بیش از حد مجاز است";

// The ledger's notes of a bill's payments.
inline constexpr const char* kLedgerBillWallet = "پرداخت فاکتور #%d";
inline constexpr const char* kLedgerBillCredit = "نسیه فاکتور #%d";

}  // namespace vt::money::msg
