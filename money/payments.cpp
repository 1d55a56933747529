#include "money/payments.h"

#include "core/util.h"
#include "money/arith.h"
#include "money/ledger.h"
#include "money/messages.h"
#include "money/workday.h"

namespace vt::money {

PaymentMethod resolveMethod(const std::string& given, bool walletAllowed, const PaymentCfg& cfg) {
  // Before the configured list, so a configured method named "wallet" can
  // never stand in for the customer's balance.
  if (given == "wallet") {
    if (!walletAllowed) throw ApiError(400, msg::kWalletNotHere);
    return {"wallet", msg::kWalletMethodName, "wallet", true};
  }
  const std::string& id = given.empty() ? cfg.default_method : given;
  // A disabled method is only hidden from the client; it still takes money.
  for (const PaymentMethod& m : cfg.methods)
    if (m.id == id) return m;
  if (id == "cash") return {"cash", msg::kCashMethodName, "cash", true};
  throw ApiError(400, msg::kBadMethod);
}

int64_t insertPayment(db::Tx& t, const NewPayment& p) {
  return db::insertRow(t, "payments",
                       PaymentRow{0, p.kind, p.bill_id, p.customer_id, p.method.id, p.method.name, p.method.type,
                                  p.amount, p.note, p.workday_id, dayKey(p.at), p.at, p.user})
      .lastInsertId;
}

void applyPayments(App& app, db::Tx& t, const BillPayments& in, const PaymentCfg& cfg) {
  const int64_t billID = in.bill_id, credit = in.credit, at = in.at;
  const std::vector<PayIn>& payments = in.payments;
  const std::string& user = in.user;
  // The customer's wallet is read here, once: the write mutex and this
  // transaction keep it from changing under the checks below, so the running
  // figure is the balance. A missing customer reads as deleted, wallet 0.
  auto bill = t.queryOne(
      "SELECT b.total,b.paid,b.credit,b.customer_id,b.status,c.wallet,COALESCE(c.deleted,1) "
      "FROM bills b LEFT JOIN customers c ON c.id=b.customer_id WHERE b.id=?",
      billID);
  if (!bill) throw NoRowError();
  const int64_t total = bill->i(0), paid = bill->i(1), owed = bill->i(2), customer = bill->i(3);
  const bool customerLive = customer > 0 && bill->i(6) == 0;
  if (bill->s(4) == "void") throw ApiError(400, msg::kBillVoid);
  if (credit < 0 || !isExactNumber(credit)) throw ApiError(400, msg::kBadCredit);
  // Sums a 64-bit integer cannot hold are refused, never wrapped: a wrapped
  // sum would slip under the check against what is due.
  int64_t sum = 0;
  for (const PayIn& p : payments) {
    if (p.amount < 0 || !isExactNumber(p.amount)) throw ApiError(400, msg::kBadPayment);
    sum = money::checkedAdd(sum, p.amount, msg::kBadPayment);
  }
  int64_t asked = money::checkedAdd(credit, sum, msg::kBadPayment);
  int64_t due = subSat(subSat(total, paid), owed);
  if (due < asked) throw ApiError(400, fillIn(msg::kOverpaid, {faNumber(asked), faNumber(due)}));
  if (credit > 0) {
    if (!cfg.allow_credit) throw ApiError(400, msg::kCreditOff);
    if (customer <= 0) throw ApiError(400, msg::kCreditNeedsCustomer);
    // A deleted customer's new debt would be out of the debt list and the
    // settlement, where nobody could ever see or settle it; and a customer
    // is deleted only once nothing is owed. The cashier is told why, since
    // no customer can be named on a bill after it is written.
    if (!customerLive) throw ApiError(400, msg::kCreditCustomerDeleted);
  }

  int64_t day = currentWorkday(app, t).id;
  int64_t wallet = customer > 0 ? bill->i(5) : 0;
  for (const PayIn& p : payments) {
    if (p.amount == 0) continue;
    PaymentMethod m = resolveMethod(p.method_id, true, cfg);
    bool fromWallet = m.id == "wallet";
    if (fromWallet) {
      if (!cfg.allow_wallet) throw ApiError(400, msg::kWalletOff);
      if (customer <= 0) throw ApiError(400, msg::kWalletNeedsCustomer);
      if (wallet < p.amount) throw ApiError(400, msg::kCustomerWalletShort);
      wallet -= p.amount;
    }
    insertPayment(t, {.kind = "bill",
                      .bill_id = billID,
                      .customer_id = customer > 0 ? customer : 0,
                      .amount = p.amount,
                      .workday_id = day,
                      .method = m,
                      .user = user,
                      .at = at});
    if (fromWallet)
      addLedger(t, {.customer_id = customer,
                    .account = Account::Wallet,
                    .amount = -p.amount,
                    .ref_type = "bill",
                    .ref_id = billID,
                    .note = fillIn(msg::kLedgerBillWallet, {faDigits(std::to_string(billID))}),
                    .user = user,
                    .workday_id = day,
                    .at = at});
  }
  if (credit > 0)
    addLedger(t, {.customer_id = customer,
                  .account = Account::Debt,
                  .amount = credit,
                  .ref_type = "bill",
                  .ref_id = billID,
                  .note = fillIn(msg::kLedgerBillCredit, {faDigits(std::to_string(billID))}),
                  .user = user,
                  .workday_id = day,
                  .at = at,
                  .overflow = msg::kBadCredit});

  int64_t paidNow = addSat(paid, sum), owedNow = addSat(owed, credit);
  int64_t rest = subSat(subSat(total, paidNow), owedNow);
  if (rest > 0 && !cfg.allow_unpaid) throw ApiError(400, fillIn(msg::kUnpaidRest, {faNumber(rest)}));
  const char* status = rest > 0 ? "open" : owedNow > 0 ? "credit" : "paid";
  t.exec("UPDATE bills SET paid=?,credit=?,status=? WHERE id=?", paidNow, owedNow, status, billID);
}

}  // namespace vt::money
