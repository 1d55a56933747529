/*
 * Moves one of a customer's two balances and records the move beside it. The new balance is
 * computed and checked first, so a refusal leaves both tables untouched.
 */
#include "money/ledger.h"

#include "money/arith.h"
#include "money/messages.h"

namespace vt::money {
namespace {

struct LedgerRow {
  int64_t customer_id = 0;
  std::string account;
  int64_t amount = 0;
  std::string ref_type;
  int64_t ref_id = 0;
  std::string note;
  int64_t created_at = 0;
  int64_t workday_id = 0;
  std::string user;
};
VT_ROW(LedgerRow, customer_id, account, amount, ref_type, ref_id, note, created_at, workday_id, user)

}  // namespace

void addLedger(db::Tx& t, const LedgerMove& m) {
  if (m.amount == 0) return;
  bool debt = m.account == Account::Debt;
  // Worked out here rather than in SQL, where an overflowing sum would turn
  // into a floating-point balance.
  auto r = t.queryOne(debt ? "SELECT debt FROM customers WHERE id=?" : "SELECT wallet FROM customers WHERE id=?",
                      m.customer_id);
  // With no such customer the balance step is skipped, but the ledger row below is still written.
  if (r) {
    const char* text = m.overflow ? m.overflow : msg::kBadAmount;
    int64_t next = checkedAdd(r->i(0), m.amount, text);
    // Refuses only a move that leads further out. With a balance 10 past the upper limit, +3 is
    // refused, while -3 passes although the result is still 7 past it.
    if (!isExactAmount(next) && (next > 0) == (m.amount > 0)) throw ApiError(400, text);
    t.exec(debt ? "UPDATE customers SET debt=? WHERE id=?" : "UPDATE customers SET wallet=? WHERE id=?", next,
           m.customer_id);
  }
  db::insertRow(t, "ledger",
                LedgerRow{m.customer_id, debt ? "debt" : "wallet", m.amount, m.ref_type, m.ref_id, m.note, m.at,
                          m.workday_id, m.user});
}

}  // namespace vt::money
