#include "money/expenses.h"

#include "core/util.h"
#include "money/workday.h"

namespace vt::money {
int64_t insertExpense(App& app, db::Tx& t, const std::string& title, const std::string& category, int64_t amount,
                      const PaymentMethod& method, const std::string& note, const std::string& user, int64_t at) {
  int64_t day = currentWorkday(app, t).id;
  return db::insertRow(t, "expenses",
                       ExpenseRow{0, title, category, amount, method.id, method.name, method.type, note, day,
                                  dayKey(at), at, user})
      .lastInsertId;
}

}  // namespace vt::money
