#pragma once
// The user-facing texts of the floor, byte for byte (the Persian has no ZWNJ;
// keep it so). "%d" marks where a number goes.

namespace vt::floor::msg {

inline constexpr const char* kStationNameRequired = "نام ایستگاه را وارد کنید";
inline constexpr const char* kStationNeedsTariff = "یک تعرفه معتبر برای ایستگاه انتخاب کنید";
inline constexpr const char* kStationNotFound = "ایستگاه یافت نشد";
inline constexpr const char* kStationHasPlay = "روی این ایستگاه بازی در جریان است";

inline constexpr const char* kTariffNameRequired = "نام تعرفه را وارد کنید";
inline constexpr const char* kTariffNeedsPlan = "حداقل یک حالت قیمت (مثلاً ۱ دسته) لازم است";
inline constexpr const char* kPlanLabel = "حالت ";  // + the plan's position
inline constexpr const char* kNegativePrice = "قیمت نمیتواند منفی باشد";
inline constexpr const char* kBadWindowFrom = "ساعت شروع بازه ویژه نامعتبر است";
inline constexpr const char* kBadWindowTo = "ساعت پایان بازه ویژه نامعتبر است";
inline constexpr const char* kTariffNotFound = "تعرفه یافت نشد";
inline constexpr const char* kTariffInUse = "این تعرفه به %d ایستگاه اختصاص دارد؛ ابتدا تعرفه آنها را تغییر دهید";

inline constexpr const char* kCustomerNeedsPhoneOrName = "شماره موبایل یا نام مشتری را وارد کنید";
inline constexpr const char* kBadDiscount = "درصد تخفیف باید بین ۰ تا ۱۰۰ باشد";
inline constexpr const char* kPhoneTaken = "مشتری با این شماره قبلاً ثبت شده است";
inline constexpr const char* kPhoneTakenByAnother = "این شماره برای مشتری دیگری ثبت شده است";
inline constexpr const char* kCustomerNotFound = "مشتری یافت نشد";
inline constexpr const char* kCustomerHasBalance = "این مشتری کیف پول یا بدهی دارد؛ ابتدا تسویه کنید";
inline constexpr const char* kCustomerInPlay = "این مشتری در حال بازی است";

// The action log's texts.
inline constexpr const char* kLogStationCreated = "ایجاد ایستگاه ";
inline constexpr const char* kLogStationEdited = "ویرایش ایستگاه ";
inline constexpr const char* kLogStationDeleted = "حذف ایستگاه #";
inline constexpr const char* kLogTariffCreated = "ایجاد تعرفه ";
inline constexpr const char* kLogTariffEdited = "ویرایش تعرفه ";
inline constexpr const char* kLogTariffDeleted = "حذف تعرفه #";
inline constexpr const char* kLogCustomerDeleted = "حذف مشتری ";  // + name, a blank, phone

}  // namespace vt::floor::msg
