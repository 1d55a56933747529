#pragma once
// The expenses' routes: money paid out of the shop other than wallet
// withdrawals, each through a payment method and on the cash day open when
// it was booked (written by the books' expense writer).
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

json listExpenses(Ctx& c);
json createExpense(Ctx& c);
json deleteExpense(Ctx& c);

}  // namespace vt::backoffice
