/*
 * Moves money in and out of customers' wallets and debts, and reads the list of debts and one
 * customer's page. The three operations check the request and resolve its payment method first,
 * then go through inTx, which reads the balances inside the write transaction and runs the change
 * there. A payment row is written before the ledger entries, because they carry its id. Balances
 * are only read here; each change to them is passed to money::addLedger as a signed amount. The
 * log line belongs to the same transaction, so it stands or falls with the money.
 */
#include "floor/wallets.h"

#include "core/actionlog.h"
#include "core/kept_answers.h"
#include "core/log.h"
#include "core/settings.h"
#include "core/util.h"
#include "floor/bills.h"
#include "floor/customers.h"
#include "floor/messages.h"
#include "money/ledger.h"
#include "money/payments.h"
#include "money/workday.h"
#include "floor/pricing.h"
#include "money/arith.h"

namespace vt::floor {

using money::addSat;
namespace {

// The request body shared by the three operations; only chargeWallet looks at bonus. The amount
// starts at 0, which withdrawWallet and settleDebt refuse.
struct MoneyIn {
  int64_t amount = 0;
  int64_t bonus = 0;
  std::string method_id;
  std::string note;
};
VT_RECORD(MoneyIn, amount, bonus, method_id, note)

struct Balances {
  int64_t wallet = 0;
  int64_t debt = 0;
};

// The balances of a customer that is not deleted; 404 for any other.
Balances liveCustomer(db::Q& q, int64_t id) {
  auto r = q.queryOne("SELECT wallet,debt FROM customers WHERE id=? AND deleted=0", id);
  if (!r) throw ApiError(404, msg::kCustomerNotFound);
  return {r->i(0), r->i(1)};
}

// Reads the customer again, so the balances in the answer come from the database and are not
// worked out here.
json answer(db::Q& q, int64_t id) {
  auto found = getCustomer(q, id);
  if (!found) throw NoRowError();
  return json{{"customer", *found}};
}

// The three operations: the amount and the method were checked before, the
// customer is checked in here, and the whole change is one transaction. Each
// takes the open cash day (dayOf) once its own checks have passed.
template <class F>
json inTx(Ctx& c, F&& change) {
  int64_t id = pathID(c, "id");
  // Taken once, so the payment, the ledger entries and the log line of one change carry the same
  // instant.
  int64_t now = nowMs(c.app);
  auto write = [&](db::Tx& t) {
    // Read through the transaction that makes the change, so the checks on wallet and debt see the
    // balances the change applies to.
    Balances b = liveCustomer(t, id);
    auto dayOf = [&] { return money::currentWorkday(c.app, t).id; };
    change(t, id, b, dayOf, now);
  };
  return writeOnce(c, write, [&](db::Q& q) { return answer(q, id); });
}

}  // namespace

json chargeWallet(Ctx& c) {
  MoneyIn in;
  readJSON(c, in);
  // Refuses only a request where neither figure is positive. An amount of 5000 with a bonus of
  // -100 passes here and is refused by the next check, with the other message.
  if (in.amount <= 0 && in.bonus <= 0) throw ApiError(400, msg::kChargeAmountRequired);
  if (in.amount < 0 || in.bonus < 0 || !isExactNumber(in.amount) || !isExactNumber(in.bonus))
    throw ApiError(400, msg::kBadAmount);
  // Checked even for a gift alone: the request named a method.
  PaymentMethod m = money::resolveMethod(in.method_id, false, loadSettings(c.q()).payment);
  std::string user = userName(c);
  return inTx(c, [&](db::Tx& t, int64_t id, const Balances&, auto dayOf, int64_t now) {
    int64_t day = dayOf();
    std::string note = cleanText(in.note, 200);
    // Stays 0 for a gift alone, whose ledger entry then has a ref_id of 0.
    int64_t payment = 0;
    // An amount of 50000 with a bonus of 5000 gives one payment of 50000 and two wallet entries,
    // 50000 and 5000, both carrying that payment's id.
    if (in.amount > 0) {
      payment = money::insertPayment(t, {.kind = "wallet_charge",
                                         .customer_id = id,
                                         .amount = in.amount,
                                         .workday_id = day,
                                         .method = m,
                                         .note = note,
                                         .user = user,
                                         .at = now});
      money::addLedger(t, {.customer_id = id,
                           .account = money::Account::Wallet,
                           .amount = in.amount,
                           .ref_type = "wallet_charge",
                           .ref_id = payment,
                           .note = msg::kLedgerCharge + m.name + ")",
                           .user = user,
                           .workday_id = day,
                           .at = now});
    }
    // A gift has no payment row: no money came in for it.
    if (in.bonus > 0)
      money::addLedger(t, {.customer_id = id,
                           .account = money::Account::Wallet,
                           .amount = in.bonus,
                           .ref_type = "wallet_bonus",
                           .ref_id = payment,
                           .note = msg::kLedgerBonus,
                           .user = user,
                           .workday_id = day,
                           .at = now});
    logAction(t, now, user, "wallet",
              fillIn(msg::kLogWalletCharge, {faDigits(std::to_string(id)), faNumber(in.amount), faNumber(in.bonus)}));
  });
}

json withdrawWallet(Ctx& c) {
  MoneyIn in;
  readJSON(c, in);
  if (in.amount <= 0 || !isExactNumber(in.amount)) throw ApiError(400, msg::kAmountRequired);
  PaymentMethod m = money::resolveMethod(in.method_id, false, loadSettings(c.q()).payment);
  std::string user = userName(c);
  return inTx(c, [&](db::Tx& t, int64_t id, const Balances& b, auto dayOf, int64_t now) {
    // The wallet may be emptied but not overdrawn: with 30000 in it, 30000 passes and 30001 is
    // refused.
    if (b.wallet < in.amount) throw ApiError(400, msg::kWalletShort);
    int64_t day = dayOf();
    // Stored positive: it is money paid out.
    int64_t payment = money::insertPayment(t, {.kind = "wallet_withdraw",
                                               .customer_id = id,
                                               .amount = in.amount,
                                               .workday_id = day,
                                               .method = m,
                                               .note = cleanText(in.note, 200),
                                               .user = user,
                                               .at = now});
    logAction(t, now, user, "wallet",
              fillIn(msg::kLogWalletWithdraw, {faDigits(std::to_string(id)), faNumber(in.amount)}));
    // The ledger is signed where the payment is not: withdrawing 20000 writes a payment of 20000
    // and a wallet entry of -20000.
    money::addLedger(t, {.customer_id = id,
                         .account = money::Account::Wallet,
                         .amount = -in.amount,
                         .ref_type = "wallet_withdraw",
                         .ref_id = payment,
                         .note = msg::kLedgerWithdraw + m.name + ")",
                         .user = user,
                         .workday_id = day,
                         .at = now});
  });
}

json settleDebt(Ctx& c) {
  MoneyIn in;
  readJSON(c, in);
  if (in.amount <= 0 || !isExactNumber(in.amount)) throw ApiError(400, msg::kSettleAmountRequired);
  // Settling from the wallet is always possible, whatever allow_wallet says.
  PaymentMethod m = money::resolveMethod(in.method_id, true, loadSettings(c.q()).payment);
  // Decides whether the wallet is drawn on as well; the debt is lowered in either case.
  bool fromWallet = m.id == "wallet";
  std::string user = userName(c);
  return inTx(c, [&](db::Tx& t, int64_t id, const Balances& b, auto dayOf, int64_t now) {
    // Each refusal has its own message, and the order picks which one is given. With a debt of
    // 50000 and a wallet of 20000, settling 60000 is above the debt, while 30000 from the wallet
    // finds the wallet short. Paying the exact debt is allowed, so a settlement cannot take it
    // below zero.
    if (b.debt <= 0) throw ApiError(400, msg::kNoDebt);
    if (in.amount > b.debt) throw ApiError(400, msg::kSettleAboveDebt);
    if (fromWallet && b.wallet < in.amount) throw ApiError(400, msg::kWalletShort);
    int64_t day = dayOf();
    int64_t payment = money::insertPayment(t, {.kind = "debt_settle",
                                               .customer_id = id,
                                               .amount = in.amount,
                                               .workday_id = day,
                                               .method = m,
                                               .note = cleanText(in.note, 200),
                                               .user = user,
                                               .at = now});
    // Settling 20000 from the wallet writes one payment and two entries of -20000, one on the
    // wallet and one on the debt. Any other method writes the debt entry alone. Both entries share
    // the transaction, so the wallet cannot drop without the debt dropping too.
    if (fromWallet)
      money::addLedger(t, {.customer_id = id,
                           .account = money::Account::Wallet,
                           .amount = -in.amount,
                           .ref_type = "debt_settle",
                           .ref_id = payment,
                           .note = msg::kLedgerSettleWallet,
                           .user = user,
                           .workday_id = day,
                           .at = now});
    logAction(t, now, user, "debt",
              fillIn(msg::kLogDebtSettle, {faDigits(std::to_string(id)), faNumber(in.amount), m.name}));
    money::addLedger(t, {.customer_id = id,
                         .account = money::Account::Debt,
                         .amount = -in.amount,
                         .ref_type = "debt_settle",
                         .ref_id = payment,
                         .note = msg::kLedgerSettle + m.name + ")",
                         .user = user,
                         .workday_id = day,
                         .at = now});
  });
}

json listDebts(Ctx& c) {
  // The list and the ledger query made for each customer read one snapshot, so a debt and its last
  // credit belong to the same state.
  return db::snapshot(c.q(), [&](db::Q& q) {
    json items = json::array();
    int64_t total = 0;
    // The appended AND needs customerListSelect to end inside a WHERE clause.
    for (const auto& r : q.query(customerListSelect() + " AND debt<>0 ORDER BY debt DESC")) {
      Customer cu = db::scan<Customer>(r);
      total = addSat(total, cu.debt);
      json j = cu;
      // The latest credit on a bill, not the latest settlement.
      int64_t last = q.queryInt(
          "SELECT COALESCE(MAX(created_at),0) FROM ledger WHERE customer_id=? AND account='debt' AND amount>0", cu.id);
      // COALESCE gives 0 when the customer has no such entry, and the field is then left out of
      // the answer. Settlements are stored as negative amounts, which is how amount>0 passes over
      // them.
      if (last != 0) j["last_credit_at"] = last;
      items.push_back(std::move(j));
    }
    // Taken before items is moved into the answer, after which its size could no longer be relied
    // on.
    int64_t count = static_cast<int64_t>(items.size());
    return json{{"total", total}, {"count", count}, {"items", std::move(items)}};
  });
}

json customerDetail(Ctx& c) {
  int64_t id = pathID(c, "id");
  return db::snapshot(c.q(), [&](db::Q& q) {
    // Any failure to read the customer is its 404, as the text says; the
    // log still tells a failed read from a missing customer.
    std::optional<Customer> cu =
        orFallback("customer " + std::to_string(id), std::optional<Customer>(), [&] { return getCustomer(q, id); });
    if (!cu) throw ApiError(404, msg::kCustomerNotFound);
    // Limits the bills to this customer; the id is passed as a bound value, not put into the
    // condition's text.
    BillFilter mine;
    mine.add("customer_id=?", {id});
    json ledger = json::array();
    // Newest first, at most 500 entries, so a long history shows only its latest part. The reads
    // below go by position in this column list, so adding or moving a column means renumbering
    // them.
    for (const auto& r : q.query("SELECT id,account,amount,ref_type,ref_id,note,created_at,user FROM ledger WHERE "
                                 "customer_id=? ORDER BY id DESC LIMIT 500",
                                 id))
      ledger.push_back({{"id", r.i(0)},
                        {"account", r.s(1)},
                        {"amount", r.i(2)},
                        {"ref_type", r.s(3)},
                        {"ref_id", r.i(4)},
                        {"note", r.s(5)},
                        {"created_at", r.i(6)},
                        {"user", r.s(7)}});
    return json{{"customer", *cu}, {"bills", json(queryBills(q, mine, 200, 0))}, {"ledger", std::move(ledger)}};
  });
}

}  // namespace vt::floor
