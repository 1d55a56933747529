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
inline constexpr std::array<std::string_view, 7> kSchemaCode = {
    "workday_figures_day",        "workday_figures_bill_in",        "workday_figures_bill_out",
    "workday_figures_bill_change", "workday_figures_payment_in",    "workday_figures_payment_out",
    "workday_figures_payment_change"};
// The open days' running figures beside their bills: a table, its triggers and
// the figures read again from the rows. Unversioned, run on every open after
// the indexes, in one transaction.
const std::string& schemaFigures();
}  // namespace vt::core
