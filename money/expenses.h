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

// Books an expense through the method on the open cash day (which throws when
// none can be had) inside the caller's transaction; gives its id. The texts
// are stored as given and no log row is written: the callers see to both.
int64_t insertExpense(App& app, db::Tx& t, const std::string& title, const std::string& category, int64_t amount,
                      const PaymentMethod& method, const std::string& note, const std::string& user, int64_t at);

}  // namespace vt::money
