#include "money/bills.h"

#include "core/util.h"
#include "money/arith.h"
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

}  // namespace vt::money
