#pragma once
#include <array>
#include <string>
#include <string_view>

namespace vt::core {
// The schema scripts, oldest first; each runs as one multi-statement call.
extern const char* const kSchemaV1;
extern const char* const kSchemaV2;
extern const char* const kSchemaV3;
// The unversioned indexes, rerun on every open after the versioned scripts.
extern const char* const kSchemaIndexes;
// The triggers, views and virtual tables the scripts make, by name: the
// running figures' triggers. A restore refuses a file that holds any other,
// since its code would run when the shop writes; these are made anew from
// schemaFigures on every open.
inline constexpr std::array<std::string_view, 16> kSchemaCode = {
    "workday_figures_day",         "workday_figures_bill_in",     "workday_figures_bill_out",
    "workday_figures_bill_change", "workday_figures_payment_in",  "workday_figures_payment_out",
    "workday_figures_payment_change", "product_sold_item_in",     "product_sold_item_out",
    "product_sold_item_change",    "product_sold_bill_in",        "product_sold_bill_out",
    "product_sold_bill_change",    "customer_figures_bill_in",    "customer_figures_bill_out",
    "customer_figures_bill_change"};
// The running figures beside the rows they sum: the open days' sales and
// receipts, every product's units sold, every customer's visits, spending
// and last visit. Tables, their triggers and the figures read again from the
// rows; unversioned, run on every open after the indexes, in one transaction.
const std::string& schemaFigures();
}  // namespace vt::core
