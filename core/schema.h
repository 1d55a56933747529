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
// The writes' kept answers (core/kept_answers.h), made on every open after
// the indexes, and the table's columns as it makes them ("name type pk", in
// order): an open drops a table of another shape under its name first.
extern const char* const kSchemaAnswers;
inline constexpr std::string_view kAnswersColumns =
    "request_id TEXT 1,route TEXT 0,payload_hash TEXT 0,status INTEGER 0,answer TEXT 0,created_at INTEGER 0";
// The triggers, views and virtual tables the scripts make, by name: the
// running figures' triggers. A restore refuses a file that holds any other,
// since its code would run when the shop writes; these are made anew from
// schemaFigures on every open.
inline constexpr std::array<std::string_view, 16> kSchemaCode = {"workday_figures_day",
                                                                 "workday_figures_bill_in",
                                                                 "workday_figures_bill_out",
                                                                 "workday_figures_bill_change",
                                                                 "workday_figures_payment_in",
                                                                 "workday_figures_payment_out",
                                                                 "workday_figures_payment_change",
                                                                 "product_sold_item_in",
                                                                 "product_sold_item_out",
                                                                 "product_sold_item_change",
                                                                 "product_sold_bill_in",
                                                                 "product_sold_bill_out",
                                                                 "product_sold_bill_change",
                                                                 "customer_figures_bill_in",
                                                                 "customer_figures_bill_out",
                                                                 "customer_figures_bill_change"};
// The running figures beside the rows they sum: the open days' sales and
// receipts, every product's units sold, every customer's visits, spending
// and last visit. Tables, their triggers and the figures read again from the
// rows; unversioned, run on every open after the indexes, in one transaction.
const std::string& schemaFigures();
// The running figures' tables kept from one open to the next, with their
// columns as schemaFigures makes them ("name type pk", in order): the open
// drops a table of another shape under one of these names before it runs
// schemaFigures, which then makes it anew from the rows.
struct KeptFigures {
  std::string_view table, columns;
};
inline constexpr std::array<KeptFigures, 2> kKeptFigures = {{
    {"product_sold", "product_id INTEGER 1,sold INTEGER 0,weight INTEGER 0"},
    {"customer_figures", "customer_id INTEGER 1,visits INTEGER 0,spent INTEGER 0,spent_weight INTEGER 0,last_visit  0"},
}};
}  // namespace vt::core
