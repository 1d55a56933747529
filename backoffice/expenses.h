#pragma once
// The expenses' routes: money paid out of the shop other than wallet
// withdrawals, each through a payment method and on the cash day open when
// it was booked (written by the books' expense writer).
#include <cstdint>
#include <string>

#include "core/api.h"
#include "core/settings.h"
#include "money/expenses.h"

namespace vt::backoffice {

// An expense as the list sends it: its row without the method's type and the day.
struct Expense : money::ExpenseRow {};
VT_RECORD(Expense, id, title, category, amount, method_id, method_name, note, created_at, workday_id, user)

json listExpenses(Ctx& c);
json createExpense(Ctx& c);
json deleteExpense(Ctx& c);

}  // namespace vt::backoffice
