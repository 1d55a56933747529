#pragma once
// Money reaching a bill, in one place: the amounts by payment method and the
// part put on the customer's debt, checked against what the bill still owes
// and the payment settings, each written as a payments row, the wallet and the
// debt moved through the ledger. The method resolver and the payment writer
// serve every other money row too (wallets, debts, tournaments, expenses).
#include <cstdint>
#include <string>
#include <vector>

#include "core/db.h"
#include "core/settings.h"
#include "platform/bind.h"

namespace vt::money {

// The one row type of the payments table. A new payment is live: its `void`
// column, which no member can be named, keeps its default of 0.
struct PaymentRow {
  int64_t id = 0;
  std::string kind;
  int64_t bill_id = 0;
  int64_t customer_id = 0;
  std::string method_id;
  std::string method_name;
  std::string method_type;
  int64_t amount = 0;
  std::string note;
  int64_t workday_id = 0;
  int64_t day = 0;
  int64_t created_at = 0;
  std::string user;
};
VT_ROW(PaymentRow, id, kind, bill_id, customer_id, method_id, method_name, method_type, amount, note, workday_id, day,
       created_at, user)

// One amount of a request by method: an empty id is the default method,
// "wallet" the customer's prepaid balance.
struct PayIn {
  std::string method_id;
  int64_t amount = 0;  // 0 is skipped
};
VT_RECORD(PayIn, method_id, amount)

// The method an id names: the wallet (where allowed here), a configured method
// whether enabled or not, else the fixed cash method for "cash". ApiError 400
// for anything else.
PaymentMethod resolveMethod(const std::string& id, bool walletAllowed, const PaymentCfg& cfg);

// One payments row to write: the method as it is now, dated by at and on the
// given cash day.
struct NewPayment {
  std::string kind;
  int64_t bill_id = 0;
  int64_t customer_id = 0;
  int64_t amount = 0;
  int64_t workday_id = 0;
  PaymentMethod method;
  std::string note;
  std::string user;
  int64_t at = 0;
};
// Writes the payments row; gives its id.
int64_t insertPayment(db::Tx& t, const NewPayment& p);

// What is paid on one bill at one moment: the amounts by method and the part
// left as the customer's debt.
struct BillPayments {
  int64_t bill_id = 0;
  std::vector<PayIn> payments;
  int64_t credit = 0;
  std::string user;
  int64_t at = 0;
};

// Applies the payments and the credit to the bill and sets its paid amount,
// credit and status. Throws at the first refusal (ApiError) or failed write;
// the caller's rollback then takes every row this call wrote.
void applyPayments(App& app, db::Tx& t, const BillPayments& in, const PaymentCfg& cfg);

}  // namespace vt::money
