#include "money/bills.h"

#include <algorithm>

#include "core/util.h"
#include "money/arith.h"
#include "money/ledger.h"
#include "money/messages.h"
#include "money/workday.h"

namespace vt::money {

int64_t insertBill(App& app, db::Tx& t, BillRow b, const std::string& user, int64_t now) {
  // The one place every bill's figures pass, however they were reached: a
  // play's hours at its price, the items' sums, the rounding of the total.
  for (int64_t figure : {b.game_exact, b.game_amount, b.buffet_amount, b.service_amount, b.buffet_cost, b.discount,
                         b.round_adjust, b.rounding, b.total})
    if (!isExactAmount(figure)) throw ApiError(400, msg::kBillTooHigh);
  b.workday_id = currentWorkday(app, t).id;
  b.paid = 0;
  b.credit = 0;
  b.status = b.total < 1 ? "paid" : "open";
  b.void_reason.clear();
  b.note = cleanText(b.note, 300);
  b.day = dayKey(now);
  b.created_at = now;
  b.user = user;
  return db::insertRow(t, "bills", b).lastInsertId;
}

void voidBill(App& app, db::Tx& t, const BillVoid& v) {
  auto bill = t.queryOne("SELECT customer_id,credit,status FROM bills WHERE id=?", v.bill_id);
  if (!bill) throw NoRowError();
  const int64_t customer = bill->i(0), credit = bill->i(1);
  if (bill->s(2) == "void") throw ApiError(400, msg::kAlreadyVoid);
  int64_t day = currentWorkday(app, t).id;
  std::string B = faDigits(std::to_string(v.bill_id));
  auto move = [&](Account account, int64_t amount, const char* note) {
    addLedger(t, {.customer_id = customer,
                  .account = account,
                  .amount = amount,
                  .ref_type = "void",
                  .ref_id = v.bill_id,
                  .note = fillIn(note, {B}),
                  .user = v.user,
                  .workday_id = day,
                  .at = v.at});
  };
  // The balances move whether the customer is deleted or not: the money
  // was theirs.
  if (customer > 0)
    for (
        const auto& r : t.query(
            "SELECT amount FROM payments WHERE bill_id=? AND kind='bill' AND void=0 AND method_id='wallet' ORDER BY id",
            v.bill_id))
      move(Account::Wallet, r.i(0), msg::kLedgerVoidWallet);
  t.exec("UPDATE payments SET void=1 WHERE bill_id=? AND kind='bill'", v.bill_id);
  if (credit > 0 && customer > 0) {
    // What the customer still owes of this credit is taken back; what they
    // settled of it already goes to their wallet.
    auto r = t.queryOne("SELECT debt FROM customers WHERE id=?", customer);
    int64_t debt = r ? r->i(0) : 0;
    int64_t owed = debt < 0 ? 0 : std::min(debt, credit);
    if (owed > 0) move(Account::Debt, -owed, msg::kLedgerVoidDebt);
    int64_t settled = credit - owed;
    if (settled > 0) move(Account::Wallet, settled, msg::kLedgerVoidSettled);
  }
  t.exec("UPDATE bills SET status='void',void_reason=?,voided_at=? WHERE id=?", v.reason, v.at, v.bill_id);
}

}  // namespace vt::money
