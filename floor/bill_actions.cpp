#include "floor/bill_actions.h"

#include <algorithm>

#include "core/actionlog.h"
#include "core/kept_answers.h"
#include "core/settings.h"
#include "core/util.h"
#include "floor/bills.h"
#include "floor/items.h"
#include "floor/messages.h"
#include "money/ledger.h"
#include "money/payments.h"
#include "money/workday.h"
#include "floor/wallets.h"

namespace vt::floor {
namespace {

struct VoidIn {
  std::string reason;
};
VT_RECORD(VoidIn, reason)

}  // namespace

json payBill(Ctx& c) {
  int64_t id = pathID(c, "id");
  SettleIn in;
  readJSON(c, in);
  PaymentCfg cfg = loadSettings(c.q()).payment;
  cfg.allow_unpaid = true;  // a later payment may always leave a rest
  int64_t now = nowMs(c.app);
  std::string user = userName(c);
  auto write = [&](db::Tx& t) {
    money::applyPayments(c.app, t, id, in.payments, in.credit, user, cfg, now);
    logAction(t, now, user, "bill_pay", fillIn(msg::kLogBillPay, {faDigits(std::to_string(id))}));
  };
  return writeOnce(c, write, [&](db::Q& q) { return billAnswer(loadBill(q, id)); });
}

json voidBill(Ctx& c) {
  int64_t id = pathID(c, "id");
  VoidIn in;
  readJSON(c, in);
  int64_t now = nowMs(c.app);
  std::string user = userName(c);
  auto write = [&](db::Tx& t) {
    Bill b = loadBill(t, id);
    if (b.status == "void") throw ApiError(400, msg::kAlreadyVoid);
    int64_t day = money::currentWorkday(c.app, t).id;
    std::string B = faDigits(std::to_string(b.id));
    // The balances move whether the customer is deleted or not: the money
    // was theirs.
    if (b.customer_id > 0)
      for (const Payment& p : b.payments)
        if (p.method_id == "wallet")
          money::addLedger(t, {.customer_id = b.customer_id,
                               .account = money::Account::Wallet,
                               .amount = p.amount,
                               .ref_type = "void",
                               .ref_id = b.id,
                               .note = fillIn(msg::kLedgerVoidWallet, {B}),
                               .user = user,
                               .workday_id = day,
                               .at = now});
    t.exec("UPDATE payments SET void=1 WHERE bill_id=? AND kind='bill'", b.id);
    if (b.credit > 0 && b.customer_id > 0) {
      // What the customer still owes of this credit is taken back; what they
      // settled of it already goes to their wallet.
      auto r = t.queryOne("SELECT debt FROM customers WHERE id=?", b.customer_id);
      int64_t debt = r ? r->i(0) : 0;
      int64_t owed = debt < 0 ? 0 : std::min(debt, b.credit);
      if (owed > 0)
        money::addLedger(t, {.customer_id = b.customer_id,
                             .account = money::Account::Debt,
                             .amount = -owed,
                             .ref_type = "void",
                             .ref_id = b.id,
                             .note = fillIn(msg::kLedgerVoidDebt, {B}),
                             .user = user,
                             .workday_id = day,
                             .at = now});
      int64_t settled = b.credit - owed;
      if (settled > 0)
        money::addLedger(t, {.customer_id = b.customer_id,
                             .account = money::Account::Wallet,
                             .amount = settled,
                             .ref_type = "void",
                             .ref_id = b.id,
                             .note = fillIn(msg::kLedgerVoidSettled, {B}),
                             .user = user,
                             .workday_id = day,
                             .at = now});
    }
    for (const Item& it : b.items) returnItemStock(t, it.id, it.qty, "void", now, user);
    t.exec("UPDATE bills SET status='void',void_reason=?,voided_at=? WHERE id=?", cleanText(in.reason, 200), now, b.id);
    // The log quotes the reason as sent, but no further than a reason goes.
    logAction(t, now, user, "bill_void",
              fillIn(msg::kLogBillVoid, {B, faNumber(b.total), cutCodePoints(in.reason, 2000)}));
  };
  return writeOnce(c, write, [&](db::Q& q) { return billAnswer(loadBill(q, id)); });
}

}  // namespace vt::floor
