// A tournament's money: entry fees as payments of the kind "tournament",
// refunds and prizes as expenses, each tied to the tournament and its cash
// day, and kept in the document, which knows what each entry has paid.
#include "core/settings.h"
#include "core/util.h"
#include "money/expenses.h"
#include "money/payments.h"
#include "money/workday.h"
#include "tournaments/room.h"
#include "tournaments/messages.h"

namespace vt::tournaments {

void cupPayment(Run& r, Cup& c, const CupCommand& cmd) {
  if (cmd.amount < 1 || cmd.amount > 1000000000) throw ApiError(400, msg::kAmount);
  if (cmd.kind != "entry" && cmd.kind != "refund" && cmd.kind != "prize") throw ApiError(400, msg::kMoneyKind);
  const CupEntry* entry = nullptr;
  for (const auto& e : c.entries)
    if (e.id == cmd.entry_id) entry = &e;
  // A prize may name no entry, but not with an id no entry can have: the
  // body's reader has cut that one, and it would be stored.
  if ((cmd.kind != "prize" && !entry) || cmd.entry_id.size() > kEntryIDBytes) throw ApiError(400, msg::kMoneyEntry);
  int64_t paid = 0;
  for (const auto& p : c.payments) {
    if (p.entry_id != cmd.entry_id) continue;
    if (p.kind == "entry") paid += p.amount;
    if (p.kind == "refund") paid -= p.amount;
  }
  if (cmd.kind == "entry" && entry->fee < paid + cmd.amount) throw ApiError(400, msg::kAboveFee);
  if (cmd.kind == "refund" && cmd.amount > paid) throw ApiError(400, msg::kAboveBalance);
  if (cmd.kind == "prize" && c.state != "finished" && c.state != "closed") throw ApiError(409, msg::kPrizeEarly);
  check(engine::cupEnsureReason(cmd.reason));

  PaymentMethod method = money::resolveMethod(cmd.method, false, loadSettings(r.t).payment);
  int64_t day = money::currentWorkday(r.app, r.t).id;
  int64_t at = nowMs(r.app);
  std::string title = fillIn(msg::kMoneyTitle, {faDigits(std::to_string(c.id)), c.name});
  std::string note = title + " — " + engine::cupClean(cmd.reason, 500);
  int64_t expense = 0;
  if (cmd.kind == "entry")
    money::insertPayment(r.t, {.kind = "tournament",
                               .amount = cmd.amount,
                               .workday_id = day,
                               .method = method,
                               .note = note,
                               .user = r.user,
                               .at = at});
  else
    expense = money::insertExpense(r.app, r.t,
                                   {.title = title,
                                    .category = msg::kMoneyCategory + cmd.kind,
                                    .amount = cmd.amount,
                                    .method = method,
                                    .note = note,
                                    .user = r.user,
                                    .at = at});
  r.t.exec(
      "INSERT INTO tournament_money(cup_id,entry_id,kind,amount,method_id,created_at,workday_id,request_id,"
      "expense_id) VALUES(?,?,?,?,?,?,?,?,?)",
      c.id, cmd.entry_id, cmd.kind, cmd.amount, method.id, at, day, cmd.request_id, expense);
  c.payments.push_back(engine::CupPayment{cmd.request_id, cmd.entry_id, cmd.kind, cmd.amount, method.name,
                                          engine::cupClean(cmd.reason, std::string::npos), at, day});
}

}  // namespace vt::tournaments
