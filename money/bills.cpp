#include "money/bills.h"

#include "core/util.h"
#include "money/workday.h"

namespace vt::money {

int64_t insertBill(App& app, db::Tx& t, BillRow b, const std::string& user, int64_t now) {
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
