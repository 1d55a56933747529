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
// The writes' kept answers (core/kept_answers.h), made after the indexes by
// an open that finds the table missing or not as it makes it, and the table's
// columns as it makes them ("name type pk", in order): an open drops a table
// of another shape under its name first.
extern const char* const kSchemaAnswers;
inline constexpr std::string_view kAnswersColumns =
    "request_id TEXT 1,route TEXT 0,payload_hash TEXT 0,status INTEGER 0,answer TEXT 0,created_at INTEGER 0";
// The triggers, views and virtual tables the scripts make, by name: the
// running figures' triggers. A restore refuses a file that holds any other,
// since its code would run when the shop writes; these are made anew from
// schemaFigures whenever an open makes the figures.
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
// rows; unversioned, run in one transaction by an open that finds them
// missing or made by another text (see migrate).
const std::string& schemaFigures();
// What reads again from the rows the figures no longer held as exact (a
// weight NULL): the open days', the kept counts and spending. Part of
// schemaFigures, and run on an open that keeps the figures when it finds any
// (kFiguresNotExactFound).
const std::string& figuresNotExact();
// One row, 1 when there are figures for figuresNotExact to read again.
inline constexpr const char* kFiguresNotExactFound =
    "SELECT EXISTS (SELECT 1 FROM workday_figures f JOIN workdays w ON w.id=f.workday_id WHERE w.closed_at=0 AND "
    "(f.sales_weight IS NULL OR f.received_weight IS NULL)) OR EXISTS (SELECT 1 FROM product_sold WHERE weight IS "
    "NULL) OR EXISTS (SELECT 1 FROM customer_figures WHERE spent_weight IS NULL)";
// Where the figures cannot be made (the store refuses the write) and the
// file's own cannot be trusted: views that stand in for their tables on a
// connection (a temporary object is found before the file's own of the same
// name), with every product and customer but no figure held as exact, so
// that each reader reads its figures from the rows, as it does for a figure
// whose weight is NULL; the open days' figures have no row, which their
// reader reads from the rows too.
const std::string& figuresFromRows();
// The running figures' tables, dropped and made anew from the rows with the
// rest of them whenever an open makes the figures.
inline constexpr std::array<std::string_view, 3> kFigureTables = {"workday_figures", "product_sold",
                                                                  "customer_figures"};
}  // namespace vt::core
