#pragma once
// Cash days: one is always open; every money row carries the id of the day that
// was open when it was written.
#include <cstdint>
#include <string>

#include "core/db.h"
#include "platform/bind.h"

namespace vt {
struct App;
}  // namespace vt

namespace vt::money {

struct Workday {
  int64_t id = 0;
  int64_t opened_at = 0;
  int64_t closed_at = 0;
  int64_t opening_cash = 0;
  int64_t counted_cash = 0;
  int64_t expected_cash = 0;
  int64_t diff = 0;
  std::string note;
  std::string user;
  int64_t total_sales = 0;
  int64_t received = 0;
  std::string summary;  // held, never sent
};
// The stored columns; diff, total_sales and received are derived by scanWorkday.
VT_ROW(Workday, id, opened_at, closed_at, opening_cash, counted_cash, expected_cash, note, user, summary)
VT_RECORD(Workday, id, opened_at, closed_at, opening_cash, counted_cash, expected_cash, diff, note, user, total_sales,
          received)

// One workdays row of db::columns<Workday>(), with the derived fields filled.
Workday scanWorkday(const db::Row& r);

// The open cash day, opened when none is open. For callers that write money
// rows: a failure to read or open a day throws, so no row is ever bound to a
// day that does not exist. At most one day is open, however many callers race.
// Takes Q&, not Tx&: the live state's read opens a day without the write
// mutex, in one statement of its own.
Workday currentWorkday(App& app, db::Q& q);

// Opens the day that follows one just closed, at `at` with the cash counted
// into its drawer, inside the caller's transaction; gives its id. The caller
// has closed the day before in the same transaction, so one day stays open.
int64_t openNextDay(db::Tx& t, int64_t at, int64_t openingCash);

// The same for read-only callers, which never fail: when no real day can be
// had, a day with id 0 opened now, stored nowhere.
Workday currentWorkdayOrUnsaved(App& app, db::Q& q);

// The opening step that leaves a cash day open after every database open.
void openCashDayOnOpen(App& app, db::DB& h, const std::string& mode);

}  // namespace vt::money
