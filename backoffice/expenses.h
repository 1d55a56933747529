#pragma once
// Money paid out of the shop other than wallet withdrawals (rent, salaries,
// repairs, stock bought, tournament refunds and prizes), each through a
// payment method and on the cash day open when it was booked.
#include <cstdint>
#include <string>

#include "core/api.h"
#include "core/settings.h"

namespace vt::backoffice {

struct Expense {
  int64_t id = 0;
  std::string title;
  std::string category;
  int64_t amount = 0;
  std::string method_id;
  std::string method_name;
  std::string note;
  int64_t created_at = 0;
  int64_t workday_id = 0;
  std::string user;
};
VT_RECORD(Expense, id, title, category, amount, method_id, method_name, note, created_at, workday_id, user)
VT_ROW(Expense, id, title, category, amount, method_id, method_name, note, created_at, workday_id, user)

// Books an expense through the method on the open cash day (which throws when
// none can be had) inside the caller's transaction; gives its id. The texts
// are stored as given and no log row is written: the callers see to both.
int64_t insertExpense(App& app, db::Tx& t, const std::string& title, const std::string& category, int64_t amount,
                      const PaymentMethod& method, const std::string& note, const std::string& user, int64_t at);

json listExpenses(Ctx& c);
json createExpense(Ctx& c);
json deleteExpense(Ctx& c);

}  // namespace vt::backoffice
