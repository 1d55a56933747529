/*
 * Takes later payments on a bill and voids bills. Both handlers read the id and the body first,
 * then hand writeOnce two steps: a write that makes the change and its log entry in one
 * transaction, and a read that loads the bill again for the answer. The answer therefore shows
 * stored figures, not ones worked out here.
 */
#include "floor/bill_actions.h"

#include "core/actionlog.h"
#include "core/kept_answers.h"
#include "core/settings.h"
#include "core/util.h"
#include "floor/bills.h"
#include "floor/items.h"
#include "floor/messages.h"
#include "money/bills.h"
#include "money/payments.h"
#include "floor/wallets.h"

namespace vt::floor {
namespace {

struct VoidIn {
  std::string reason;
};
VT_RECORD(VoidIn, reason)

}  // namespace

// The body has the same shape as a checkout's, but only payments and credit are used; an end time,
// discount or note sent here has no effect.
json payBill(Ctx& c) {
  int64_t id = pathID(c, "id");
  SettleIn in;
  readJSON(c, in);
  PaymentCfg cfg = loadSettings(c.q()).payment;
  cfg.allow_unpaid = true;  // a later payment may always leave a rest
  int64_t now = nowMs(c.app);
  std::string user = userName(c);
  auto write = [&](db::Tx& t) {
    money::applyPayments(c.app, t,
                         {.bill_id = id, .payments = in.payments, .credit = in.credit, .user = user, .at = now}, cfg);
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
    // Loaded inside the transaction: an unknown id ends in a 404 before anything is changed, and
    // the goods to return and the total for the log come from this copy.
    Bill b = loadBill(t, id);
    money::voidBill(c.app, t, {.bill_id = b.id, .reason = cleanText(in.reason, 200), .user = user, .at = now});
    for (const Item& it : b.items) returnItemStock(t, it.id, it.qty, "void", now, user);
    // The log quotes the reason as sent, but no further than a reason goes.
    logAction(
        t, now, user, "bill_void",
        fillIn(msg::kLogBillVoid, {faDigits(std::to_string(b.id)), faNumber(b.total), cutCodePoints(in.reason, 2000)}));
  };
  return writeOnce(c, write, [&](db::Q& q) { return billAnswer(loadBill(q, id)); });
}

}  // namespace vt::floor
