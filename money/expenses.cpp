/*
 * Books an expense as one row on the current cash day and takes it away by a mark, both through
 * the caller's transaction.
 */
#include "money/expenses.h"

#include "core/util.h"
#include "money/workday.h"

namespace vt::money {
int64_t insertExpense(App& app, db::Tx& t, const NewExpense& e) {
  // Fetched before the insert, so a throw leaves no row.
  int64_t day = currentWorkday(app, t).id;
  return db::insertRow(t, "expenses",
                       ExpenseRow{0, e.title, e.category, e.amount, e.method.id, e.method.name, e.method.type, e.note,
                                  day, dayKey(e.at), e.at, e.user})
      .lastInsertId;
}

void deleteExpense(db::Tx& t, int64_t id) { t.exec("UPDATE expenses SET deleted=1 WHERE id=?", id); }

}  // namespace vt::money
