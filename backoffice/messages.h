#pragma once
// The user-facing texts of the buffet's catalogue, stock and cash days, byte
// for byte, in the house's spelling (U+200C between a word's parts,
// tools/spelling/words.tsv); a number goes in through faNumber().

namespace vt::backoffice::msg {

inline constexpr const char* kCategoryNameRequired = "نام دسته را وارد کنید";
inline constexpr const char* kProductNameRequired = "نام کالا را وارد کنید";
inline constexpr const char* kNegativePrice = "قیمت نمی‌تواند منفی باشد";
inline constexpr const char* kProductNotFound = "کالا یافت نشد";
inline constexpr const char* kWarehouseNameRequired = "نام انبار لازم است";
inline constexpr const char* kWarehouseNameTaken = "این نام انبار قبلاً ثبت شده است";
inline constexpr const char* kWarehouseNotFound = "انبار یافت نشد";
inline constexpr const char* kWarehouseInUse = "ابتدا کالاهای این انبار را منتقل یا حذف کنید";
inline constexpr const char* kNoSuchWarehouse = "انبار انتخاب‌شده وجود ندارد";
inline constexpr const char* kBadQtyBought = "تعداد خرید باید بیشتر از صفر باشد";
inline constexpr const char* kBadUnitCost = "قیمت خرید نامعتبر است";
inline constexpr const char* kBadQty = "تعداد نامعتبر است";
inline constexpr const char* kPurchaseTitle = "خرید ";  // + name + " (" + qty + " عدد)"
inline constexpr const char* kPurchaseUnits = " عدد)";
inline constexpr const char* kPurchaseCategory = "خرید بوفه";
inline constexpr const char* kBadAmounts = "مبالغ نامعتبر است";
inline constexpr const char* kWorkdayNotFound = "روز کاری یافت نشد";
inline constexpr const char* kExpenseTitleRequired = "عنوان هزینه را وارد کنید";
inline constexpr const char* kExpenseAmountRequired = "مبلغ هزینه را وارد کنید";
inline constexpr const char* kCupExpense = "این پرداخت متعلق به جام است و برای حفظ تطبیق صندوق قابل حذف نیست";
// A restore or a switch behind an export still being built.
inline constexpr const char* kExportHolds = "خروجی اکسل در حال آماده شدن است؛ کمی بعد دوباره تلاش کنید";

// The action log's texts and the stock moves' notes.
inline constexpr const char* kLogProductCreated = "ایجاد کالا ";
inline constexpr const char* kLogProductEdited = "ویرایش کالا ";
inline constexpr const char* kLogProductDeleted = "حذف کالا #";
inline constexpr const char* kLogStockAdjust = "اصلاح موجودی %s از %d به %d";
inline constexpr const char* kLogWorkdayClose =
    "بستن روز کاری #%d — فروش %d، دریافتی %d، صندوق شمارش‌شده %d (انتظار %d)";
inline constexpr const char* kLogExpense = "ثبت هزینه «%s» مبلغ %d";
inline constexpr const char* kLogExpenseDeleted = "حذف هزینه #%d";
inline constexpr const char* kInitialStock = "موجودی اولیه";

}  // namespace vt::backoffice::msg
