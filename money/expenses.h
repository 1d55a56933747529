#pragma once
// The writer of money paid out of the shop other than wallet withdrawals
// (rent, salaries, repairs, stock bought, tournament refunds and prizes).
#include <cstdint>
#include <string>

#include "core/db.h"
#include "core/settings.h"

namespace vt {
struct App;
}  // namespace vt

namespace vt::money {

// The one row type of the expenses table.
struct ExpenseRow {
  int64_t id = 0;
  std::string title;
  std::string category;
  int64_t amount = 0;
  std::string method_id;
  std::string method_name;
  std::string method_type;
  std::string note;
  int64_t workday_id = 0;
  int64_t day = 0;
  int64_t created_at = 0;
  std::string user;
};
VT_ROW(ExpenseRow, id, title, category, amount, method_id, method_name, method_type, note, workday_id, day, created_at,
       user)

// One expense to book: the method as it is now, dated by at. The texts are
// stored as given.
struct NewExpense {
  std::string title;
  std::string category;
  int64_t amount = 0;
  PaymentMethod method;
  std::string note;
  std::string user;
  int64_t at = 0;
};

// Books the expense on the open cash day (which throws when none can be had)
// inside the caller's transaction; gives its id. No log row is written: the
// callers see to it and to the texts' cleaning.
int64_t insertExpense(App& app, db::Tx& t, const NewExpense& e);

// Takes the expense out of every sum inside the caller's transaction; the row
// stays, marked deleted. An id no row has writes nothing. What may not be
// deleted (tournament money, reconciled against its row) is the caller's to
// refuse first.
void deleteExpense(db::Tx& t, int64_t id);

}  // namespace vt::money
