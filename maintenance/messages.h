#pragma once
// The user-facing texts of backups, the restore, updates and the first-run
// setup, byte for byte, in the house's spelling (U+200C between a word's parts,
// tools/spelling/words.tsv).

namespace vt::maintenance::msg {

inline constexpr const char* kBadFileName = "نام فایل نامعتبر است";
inline constexpr const char* kBackupNotFound = "فایل پشتیبان یافت نشد";

// A restore or a switch behind a backup still being copied: one made by hand,
// and the one a close of the cash day makes.
inline constexpr const char* kBackupHolds = "تهیهٔ نسخهٔ پشتیبان در حال انجام است؛ کمی بعد دوباره تلاش کنید";
inline constexpr const char* kCloseBackupHolds =
    "پشتیبان‌گیری پس از بستن روز کاری در حال انجام است؛ کمی بعد دوباره تلاش کنید";

// The action log's texts, each followed by the file's name.
inline constexpr const char* kLogBackupMade = "تهیه نسخه پشتیبان ";
inline constexpr const char* kLogBackupDeleted = "حذف نسخه پشتیبان ";

// The first-run setup. "%s" stands for a label or a name.
inline constexpr const char* kSetupNotAllowed =
    "راه‌اندازی اولیه فقط برای محیط کاری جدید مجاز است";
inline constexpr const char* kTooManyRows = "تعداد ردیف‌ها بیش از حد مجاز است";
inline constexpr const char* kBadSetupName = "نام %s خالی، تکراری یا بیش از ۶۰ نویسه است";
inline constexpr const char* kWarehouseLabel = "انبار";
inline constexpr const char* kCategoryLabel = "دسته‌بندی";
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
inline constexpr const char* kSetupDone = "راه‌اندازی قبلاً انجام شده است";
inline constexpr const char* kWorkspaceHasData =
    "محیط کاری اطلاعات دارد؛ برای حفاظت از داده‌ها راه‌اندازی مجدد متوقف شد";
// The note of every opening stock move the setup writes.
inline constexpr const char* kSetupStockNote = "موجودی اولیه راه‌اندازی";

// The two currencies a shop can be set up with.
inline constexpr const char* kToman = "تومان";
inline constexpr const char* kRial = "ریال";

// The restore.
inline constexpr const char* kMatchRunning = "ابتدا مسابقهٔ فعال جام را تعیین تکلیف کنید";
inline constexpr const char* kRestoreRunning = "بازیابی دیگری در حال انجام است؛ کمی بعد دوباره تلاش کنید";
inline constexpr const char* kUploadFailed = "آپلود فایل ناموفق بود";
// A stalled or oversized upload, cut off so the shop is not held waiting.
inline constexpr const char* kUploadBroken = "بارگذاری فایل ناموفق بود";
inline constexpr const char* kNoFileChosen = "فایلی انتخاب نشده است";
inline constexpr const char* kNotADatabase = "فایل پایگاه داده معتبر نیست";
inline constexpr const char* kNotOurBackup = "این فایل نسخه پشتیبان کوروانت نیست";
// A file that is ours but would not make a usable shop, found out before anything is copied.
inline constexpr const char* kBackupDamaged = "فایل پشتیبان آسیب دیده است؛ نسخهٔ پشتیبان دیگری را انتخاب کنید";
inline constexpr const char* kBackupNewer =
    "این نسخهٔ پشتیبان از نسخهٔ جدیدتر برنامه است؛ ابتدا برنامه را به‌روزرسانی کنید";
inline constexpr const char* kBackupBadVersion = "شمارهٔ نسخهٔ این فایل پشتیبان نامعتبر است";
inline constexpr const char* kBackupIncomplete = "فایل پشتیبان ناقص است: «%s» در آن نیست";  // a table, or table.column
inline constexpr const char* kBackupNoLogin =
    "با این نسخهٔ پشتیبان کسی نمی‌تواند وارد شود: ورود با رمز لازم است اما هیچ مدیر فعالی رمز ندارد";
inline constexpr const char* kBackupCupUnreadable = "اطلاعات جامی که در این نسخهٔ پشتیبان در جریان است خوانا نیست";
// A trigger, view, virtual table or index of a table of ours that the
// program does not make, by its name: its code would run, or its rule hold,
// whenever the shop writes.
inline constexpr const char* kBackupForeignObject = "«%s» در این فایل پشتیبان ساختهٔ این برنامه نیست";
// A table or index of ours defined otherwise than the program defines it
// (a constraint, a default or a condition of its own), by its name.
inline constexpr const char* kBackupForeignDefinition = "تعریف «%s» در این فایل پشتیبان با تعریف این برنامه یکی نیست";
// The rules of the shop's rows that the program keeps and relies on.
inline constexpr const char* kBackupOpenDays = "در این فایل پشتیبان بیش از یک روز کاری باز است";
inline constexpr const char* kBackupStationPlays =
    "در این فایل پشتیبان میز «%s» بیش از یک بازی فعال دارد";  // the station's name
inline constexpr const char* kBackupPlayNoStation =
    "در این فایل پشتیبان بازی فعالی روی میز «%s» است که حذف شده یا وجود ندارد";  // a name, or # and the id
inline constexpr const char* kBackupPlaySegments =
    "در این فایل پشتیبان زمان‌های بازی فعال میز «%s» با وضعیت آن نمی‌خواند";  // the station's name
// The restored file was in place and the opening refused it after all; the
// shop's previous database is open again.
inline constexpr const char* kRestoredWontOpen =
    "این نسخهٔ پشتیبان پس از جایگزینی باز نشد و اطلاعات قبلی سر جای خود ماند؛ نسخهٔ پشتیبان دیگری را انتخاب کنید";
// A listed file with a write-ahead log beside it: "%s" is the log's name.
inline constexpr const char* kBackupHasWAL =
    "بخشی از اطلاعات این نسخهٔ پشتیبان هنوز در فایل «%s» کنار آن است؛ بازیابی آن ناقص می‌شود";
inline constexpr const char* kPreRestoreFailed =
    "پشتیبان‌گیری از وضعیت فعلی ناموفق بود: ";  // + the backup's error
inline constexpr const char* kLogRestored = "بازیابی پایگاه داده از نسخه پشتیبان";

// Release manifests and the download.
inline constexpr const char* kBadManifest = "پاسخ سرور به‌روزرسانی معتبر نیست";
inline constexpr const char* kBadSignature =
    "امضای به‌روزرسانی معتبر نیست؛ نصب متوقف شد";
inline constexpr const char* kBadRelease = "مشخصات بستهٔ به‌روزرسانی نامعتبر است";
inline constexpr const char* kManifestExpired =
    "فهرست به‌روزرسانی منقضی شده یا ساعت کامپیوتر نادرست است";
inline constexpr const char* kBadMinVersion = "حداقل نسخهٔ به‌روزرسانی نامعتبر است";
inline constexpr const char* kBadUpdateAddress = "آدرس به‌روزرسانی معتبر نیست";
inline constexpr const char* kUpdateUnreachable =
    "اتصال به سرور به‌روزرسانی برقرار نشد: ";  // + the transport's text
inline constexpr const char* kUpdateStatus =
    "سرور به‌روزرسانی پاسخ موفق نداد (%d)";  // the status code in place of %d
inline constexpr const char* kRedirectRefused = "انتقال دانلود به آدرس دیگر مجاز نیست";
inline constexpr const char* kDownloadFailed = "دانلود نسخهٔ جدید ناموفق بود";
inline constexpr const char* kDownloadDiffers = "فایل دانلودشده ناقص یا تغییر کرده است؛ نصب نشد";

// The installation.
inline constexpr const char* kInstallHere =
    "نصب به‌روزرسانی را از همین کامپیوتر انجام دهید";
inline constexpr const char* kInstallWindowsOnly = "نصب خودکار برای نسخهٔ ویندوز در دسترس است";
inline constexpr const char* kNoRestart = "راه‌اندازی دوبارهٔ برنامه در دسترس نیست";
inline constexpr const char* kInstalling = "نصب به‌روزرسانی در حال انجام است";
inline constexpr const char* kSettlePlaysFirst =
    "ابتدا بازی‌های فعال را تسویه کنید؛ سپس به‌روزرسانی را نصب کنید";
inline constexpr const char* kServerBelowMinimum =
    "نسخهٔ سرور از حداقل نسخهٔ ضروری قدیمی‌تر است؛ با پشتیبانی تماس بگیرید";
inline constexpr const char* kNothingNewer = "نسخهٔ جدیدتری برای نصب وجود ندارد";
inline constexpr const char* kPreUpdateFailed =
    "پشتیبان‌گیری ناموفق بود؛ نصب متوقف شد: ";  // + the backup's error
inline constexpr const char* kInstallerFailed =
    "اجرای نصب‌کننده ناموفق بود: ";  // + the launcher's error

}  // namespace vt::maintenance::msg
