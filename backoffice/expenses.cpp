/*
 * Lists, books and deletes expenses for the HTTP routes. Input is cleaned and checked before a
 * write begins, and each write shares one transaction with its log line, so neither is stored
 * without the other. The rows themselves are written by the money module; the list reads them
 * directly and leaves out those marked deleted.
 */
#include "backoffice/expenses.h"

#include "backoffice/messages.h"
#include "core/actionlog.h"
#include "core/kept_answers.h"
#include "core/util.h"
#include "money/arith.h"
#include "money/expenses.h"
#include "money/payments.h"

namespace vt::backoffice {
namespace {

// The body of a booking as the client sends it, still uncleaned; an empty method_id stands for the
// default method.
struct ExpenseIn {
  std::string title;
  std::string category;
  int64_t amount = 0;
  std::string method_id;
  std::string note;
};
VT_RECORD(ExpenseIn, title, category, amount, method_id, note)

constexpr int64_t kListLimit = 1000;

}  // namespace

// Conditions and arguments are added in pairs, because the placeholders are bound by position.
json listExpenses(Ctx& c) {
  std::string where = "deleted=0";
  std::vector<db::Value> args;
  // A day of 1 or more takes the place of the time range: from and to are then not read at all.
  if (int64_t day = qInt(c, "workday_id", 0); day >= 1) {
    where += " AND workday_id=?";
    args.emplace_back(day);
  } else {
    // Both bounds are inclusive and independent; zero or less means no bound on that side.
    if (int64_t from = qInt(c, "from", 0); from > 0) {
      where += " AND created_at>=?";
      args.emplace_back(from);
    }
    if (int64_t to = qInt(c, "to", 0); to > 0) {
      where += " AND created_at<=?";
      args.emplace_back(to);
    }
  }
  // A category of nothing but spaces filters nothing. Joiners are removed from both the column and
  // the argument, so either spelling finds both.
  if (std::string category = trimSpace(c.req.get_param_value("category")); !category.empty()) {
    // An earlier version stored its categories without U+200C: matched in the form without it.
    where += " AND REPLACE(category,char(8204),'')=?";
    args.emplace_back(withoutZWNJ(category));
  }
  // Last, because LIMIT holds the last placeholder whichever filters were added.
  args.emplace_back(kListLimit);
  json items = json::array();
  int64_t total = 0;
  for (const auto& r : c.q().queryv(
           "SELECT " + db::columns<Expense>() + " FROM expenses WHERE " + where + " ORDER BY id DESC LIMIT ?", args)) {
    Expense e = db::scan<Expense>(r);
    // Summed over the rows sent, so with more than 1000 matches the total covers the newest 1000
    // only.
    total = money::addSat(total, e.amount);
    items.push_back(std::move(e));
  }
  return json{{"items", std::move(items)}, {"total", total}};
}

json createExpense(Ctx& c) {
  ExpenseIn in;
  readJSON(c, in);
  std::string category = cleanText(in.category, 40);
  std::string title = cleanText(in.title, 100);
  // Both texts are cleaned by now, so blanks in both end in the refusal below.
  if (title.empty()) title = category;
  if (title.empty()) throw ApiError(400, msg::kExpenseTitleRequired);
  if (in.amount <= 0 || !isExactNumber(in.amount)) throw ApiError(400, msg::kExpenseAmountRequired);
  // Resolved before the write, so an unknown method or the wallet is refused with nothing stored.
  PaymentMethod m = money::resolveMethod(in.method_id, false, loadSettings(c.q()).payment);
  int64_t now = nowMs(c.app);
  std::string user = userName(c);
  auto write = [&](db::Tx& t) {
    int64_t id = money::insertExpense(c.app, t,
                                      {.title = title,
                                       .category = category,
                                       .amount = in.amount,
                                       .method = m,
                                       .note = cleanText(in.note, 300),
                                       .user = user,
                                       .at = now});
    logAction(t, now, user, "expense", fillIn(msg::kLogExpense, {title, faNumber(in.amount)}));
    return id;
  };
  // The write yields just the id, and the second function builds the answer from it.
  return writeOnce(c, write, [](db::Q&, int64_t id) { return json{{"id", id}}; });
}

json deleteExpense(Ctx& c) {
  int64_t id = pathID(c, "id");
  int64_t now = nowMs(c.app);
  std::string user = userName(c);
  // A failed write is answered as the error: the client must not show a
  // deletion that did not happen.
  c.app.tx([&](db::Tx& t) {
    // Tournament money is reconciled against its expense rows.
    if (t.queryInt("SELECT COUNT(*) FROM tournament_money WHERE expense_id=?", id) > 0)
      throw ApiError(409, msg::kCupExpense);
    // Runs in the same transaction as the tournament check, so no link can be added between the
    // two.
    money::deleteExpense(t, id);
    logAction(t, now, user, "expense", fillIn(msg::kLogExpenseDeleted, {faDigits(std::to_string(id))}));
  });
  return nullptr;
}

}  // namespace vt::backoffice
