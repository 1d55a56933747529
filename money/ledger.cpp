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

void addLedger(db::Tx& t, int64_t customerID, Account account, int64_t amount, const std::string& refType,
               int64_t refID, const std::string& note, const std::string& user, int64_t workdayID, int64_t at) {
  if (amount == 0) return;
  bool debt = account == Account::Debt;
  // Worked out here rather than in SQL, where an overflowing sum would turn
  // into a floating-point balance.
  auto r = t.queryOne(debt ? "SELECT debt FROM customers WHERE id=?" : "SELECT wallet FROM customers WHERE id=?",
                      customerID);
  if (r) {
    int64_t next = checkedAdd(r->i(0), amount, msg::kBadAmount);
    t.exec(debt ? "UPDATE customers SET debt=? WHERE id=?" : "UPDATE customers SET wallet=? WHERE id=?", next,
           customerID);
  }
  db::insertRow(t, "ledger",
                LedgerRow{customerID, debt ? "debt" : "wallet", amount, refType, refID, note, at, workdayID, user});
}

}  // namespace vt::money
