#pragma once
// Spreadsheet files of a time range for the staff: bills, expenses, products
// sold, the stations' takings, and every customer. UTF-8 with a byte-order
// mark, Persian headers, Jalali dates, one LF after every record.
#include <functional>
#include <string>
#include <string_view>

#include "backoffice/reports.h"
#include "core/api.h"

namespace vt::backoffice {

// Appends one field, quoted when it holds a comma, a double quote or a line
// break or begins with white space, and a text field also when it holds a
// semicolon. Text (as opposed to the figures and dates
// the program writes) that begins like a formula is kept as text with a
// leading apostrophe.
void appendField(std::string& out, std::string_view value, bool text);

// The whole file of the kind ("bills" for any other) over the range; q null
// or a failed read gives the byte-order mark and the header row alone.
std::string csvFile(App& app, db::Q* q, const std::string& kind, Range r);

// What a test holds an export at: called once its file is built, while the
// read side of the App's lock is still held. The program sets nothing.
struct ExportSteps {
  std::function<void()> built;
};
ExportSteps& exportSteps(App& app);

// GET /api/reports/export: outside the wrapper, beside other reads.
void exportCSV(Ctx& c);

}  // namespace vt::backoffice
