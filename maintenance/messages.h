#pragma once
// The user-facing texts of backups and the first-run setup, byte for byte (the Persian has no ZWNJ;
// keep it so).

namespace vt::maintenance::msg {

inline constexpr const char* kBadFileName = "نام فایل نامعتبر است";
inline constexpr const char* kBackupNotFound = "فایل پشتیبان یافت نشد";

// The action log's texts, each followed by the file's name.
inline constexpr const char* kLogBackupMade = "تهیه نسخه پشتیبان ";
inline constexpr const char* kLogBackupDeleted = "حذف نسخه پشتیبان ";

// The first-run setup. "%s" stands for a label or a name.
inline constexpr const char* kSetupNotAllowed = "راهاندازی اولیه فقط برای محیط کاری جدید مجاز است";
inline constexpr const char* kTooManyRows = "تعداد ردیفها بیش از حد مجاز است";
inline constexpr const char* kBadSetupName = "نام %s خالی، تکراری یا بیش از ۶۰ نویسه است";
inline constexpr const char* kWarehouseLabel = "انبار";
inline constexpr const char* kCategoryLabel = "دستهبندی";
inline constexpr const char* kShopNameRequired = "نام مجموعه را وارد کنید (حداکثر ۸۰ نویسه)";
inline constexpr const char* kAdminNameRequired = "نام مدیر را وارد کنید";
inline constexpr const char* kBadAdminPIN = "رمز مدیر باید ۴ تا ۸ رقم باشد";
inline constexpr const char* kChooseCurrency = "واحد پول را انتخاب کنید";
inline constexpr const char* kProductNamesRequired = "نام تمام کالاها را وارد کنید";
inline constexpr const char* kBadProductFigures = "قیمت یا موجودی کالا معتبر نیست";
inline constexpr const char* kBadProductKind = "نوع کالا معتبر نیست";
inline constexpr const char* kUnknownProductCategory = "دستهٔ کالای %s تعریف نشده است";
inline constexpr const char* kChooseProductWarehouse = "انبار کالای %s را انتخاب کنید";
inline constexpr const char* kBadProductCode = "کد کالا تکراری یا نامعتبر است";
inline constexpr const char* kTooManyPlans = "حداکثر ۱۲ حالت قیمت برای هر تعرفه";
inline constexpr const char* kTariffTooHigh = "مبلغ تعرفه بیش از حد مجاز است";
inline constexpr const char* kBadStationNames = "نام میزها باید مشخص و غیرتکراری باشد";
inline constexpr const char* kChooseStationTariff = "تعرفهٔ میز %s را انتخاب کنید";
inline constexpr const char* kBadStationKind = "نوع میز معتبر نیست";
inline constexpr const char* kSetupDone = "راهاندازی قبلاً انجام شده است";
inline constexpr const char* kWorkspaceHasData = "محیط کاری اطلاعات دارد؛ برای حفاظت از دادهها راهاندازی مجدد متوقف شد";
// The note of every opening stock move the setup writes.
inline constexpr const char* kSetupStockNote = "موجودی اولیه راهاندازی";

// The two currencies a shop can be set up with.
inline constexpr const char* kToman = "تومان";
inline constexpr const char* kRial = "ریال";

}  // namespace vt::maintenance::msg
