#pragma once
// Bills: the settled account of one play (made at checkout) or of one sale at
// the counter, fixing every amount at the moment of settlement, with what was
// paid and what went on the customer's debt. Bills are never deleted; a void
// bill keeps its figures and leaves every sum of takings.
#include <cstdint>
#include <string>
#include <vector>

#include "core/api.h"
#include "core/db.h"
#include "core/json_writer.h"
#include "floor/pricing.h"
#include "floor/sessions.h"
#include "money/bills.h"
#include "money/payments.h"

namespace vt::floor {

// A live payment as a bill shows it.
struct Payment : money::PaymentRow {};
VT_RECORD(Payment, id, method_id, method_name, amount, created_at, user)

// A bill as it is read and sent: its stored row, and what a reader adds.
struct Bill : money::BillRow {
  int64_t number = 0;  // always the id
  json customer;       // the short form on a single bill, {id, name, phone} in lists, or null
  int64_t due = 0;     // total - paid - credit, worked out when read; 0 once void
  // Only on a single bill, and left out of the answer when empty.
  std::vector<Item> items;
  std::vector<Line> price_lines;  // sent as "lines"
  std::vector<Payment> payments;
};
// The bill as it is sent: its figures and its customer, and its goods, price
// lines (as "lines") and live payments where it has any. The customer's id,
// the goods' cost, the stored text of the lines and the day are held, not
// sent.
VT_RECORD_WITH(::vt::bind::kHouse, Bill, VT_FIELD(id), VT_FIELD(number), VT_FIELD(type), VT_FIELD(session_id),
               VT_FIELD(station_id), VT_FIELD(station_name), VT_FIELD(customer), VT_FIELD(started_at),
               VT_FIELD(ended_at), VT_FIELD(played_seconds), VT_FIELD(billed_minutes), VT_FIELD(game_exact),
               VT_FIELD(game_amount), VT_FIELD(buffet_amount), VT_FIELD(service_amount), VT_FIELD(discount),
               VT_FIELD(round_adjust), VT_FIELD(rounding), VT_FIELD(total), VT_FIELD(paid), VT_FIELD(credit),
               VT_FIELD(due), VT_FIELD(status), VT_FIELD(note), VT_FIELD(user), VT_FIELD(created_at),
               VT_FIELD(workday_id), VT_FIELD(void_reason), VT_OMITTED_EMPTY(items),
               VT_OMITTED_EMPTY_AS("lines", price_lines), VT_OMITTED_EMPTY(payments))
// {"bill": b}, written straight to its text.
json billAnswer(const Bill& b);

// A row of db::columns<money::BillRow>() with the number and what is due.
Bill scanBill(const db::Row& r);

// The whole bill (its short customer, goods, price lines and live payments),
// inside or outside a transaction. ApiError 404 for an unknown id.
Bill loadBill(db::Q& q, int64_t id);

// Which bills a list takes: a condition of fixed texts joined by AND, with its
// arguments; never text from a request.
struct BillFilter {
  std::string where = "1";
  std::vector<db::Value> args;
  void add(const char* condition, std::initializer_list<db::Value> values) {
    where += std::string(" AND ") + condition;
    args.insert(args.end(), values);
  }
};

// A page of the matching bills, newest first, in list form: each customer read
// once per page, deleted ones too. Limit and offset go to the database as given.
std::vector<Bill> queryBills(db::Q& q, const BillFilter& filter, int64_t limit, int64_t offset);

// The stored columns of a new bill made of b, for the bill writer.
money::BillRow rowOf(const Bill& b);

// What settles a play at checkout, and a later payment of an open bill.
struct SettleIn {
  int64_t end_at = 0;
  int64_t manual_discount = 0;
  std::vector<money::PayIn> payments;
  int64_t credit = 0;
  std::string note;
};
VT_RECORD(SettleIn, end_at, manual_discount, payments, credit, note)

json listBills(Ctx& c);
json getBill(Ctx& c);

}  // namespace vt::floor
