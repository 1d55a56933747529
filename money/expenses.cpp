#include "money/expenses.h"

#include "core/util.h"
#include "money/workday.h"

namespace vt::money {
namespace {

struct ExpenseRow {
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
VT_ROW(ExpenseRow, title, category, amount, method_id, method_name, method_type, note, workday_id, day, created_at,
       user)

}  // namespace

int64_t insertExpense(App& app, db::Tx& t, const std::string& title, const std::string& category, int64_t amount,
                      const PaymentMethod& method, const std::string& note, const std::string& user, int64_t at) {
  int64_t day = currentWorkday(app, t).id;
  return db::insertRow(
             t, "expenses",
             ExpenseRow{title, category, amount, method.id, method.name, method.type, note, day, dayKey(at), at, user})
      .lastInsertId;
}

}  // namespace vt::money
