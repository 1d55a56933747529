#pragma once
// The money of one cash day, or of any span of time, added up: the bills'
// figures, what each payment method took in and paid out, the wallets' and
// debts' movements, expenses, and the cash the drawer should hold.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/api.h"
#include "core/settings.h"

namespace vt::backoffice {

struct MethodSum {
  std::string id;
  std::string name;
  std::string type;
  int64_t bill = 0;
  int64_t tournament = 0;
  int64_t wallet_charge = 0;
  int64_t debt_settle = 0;
  int64_t wallet_withdraw = 0;  // money paid out
  int64_t expenses = 0;
  int64_t total_in = 0;
  int64_t net = 0;
};
VT_RECORD(MethodSum, id, name, type, bill, tournament, wallet_charge, debt_settle, wallet_withdraw, expenses, total_in,
          net)

// What a summary adds up from the bills of its span: their counts and sums as
// the bill sums' query gives them, and the void ones apart.
struct BillSums {
  int64_t bills_count = 0;
  int64_t sessions_count = 0;
  int64_t direct_count = 0;
  int64_t played_seconds = 0;
  int64_t game_exact = 0;
  int64_t rounding = 0;
  int64_t game_amount = 0;
  int64_t buffet_amount = 0;
  int64_t service_amount = 0;
  int64_t discount = 0;
  int64_t round_adjust = 0;
  int64_t sales_total = 0;
  int64_t buffet_cost = 0;
  int64_t credit_new = 0;
  int64_t open_due = 0;
  int64_t customers_count = 0;
  int64_t void_count = 0;
  int64_t void_total = 0;
};

// The bill sums and what the summary adds to them, written as one object.
struct Summary : BillSums {
  int64_t tournament_income = 0;
  int64_t buffet_profit = 0;
  int64_t wallet_used = 0;
  int64_t wallet_charged = 0;
  int64_t wallet_bonus = 0;
  int64_t wallet_withdrawn = 0;
  int64_t debt_settled = 0;
  int64_t expenses = 0;
  int64_t received_total = 0;
  std::vector<MethodSum> methods;
  int64_t opening_cash = 0;
  int64_t cash_in = 0;
  int64_t cash_out = 0;
  int64_t expected_cash = 0;
  int64_t new_customers = 0;
  int64_t from = 0;
  int64_t to = 0;
};
// The bill sums' fields are listed as the summary's own: a member of the base
// is one of the summary too.
VT_RECORD(Summary, methods, bills_count, sessions_count, direct_count, played_seconds, game_exact, rounding,
          game_amount, buffet_amount, service_amount, discount, round_adjust, sales_total, tournament_income,
          buffet_cost, buffet_profit, credit_new, open_due, wallet_used, wallet_charged, wallet_bonus, wallet_withdrawn,
          debt_settled, expenses, received_total, opening_cash, cash_in, cash_out, expected_cash, void_count,
          void_total, customers_count, new_customers, from, to)

// The money of one kind and method (an expense's kind is empty) as the
// grouped queries give it: the greatest stored name and type, and the sum.
struct MethodRow {
  std::string kind;
  std::string method_id;
  std::string name;
  std::string type;
  int64_t amount = 0;
};

// The rows of its span a caller has added up already, each in the order the
// summary's own query gives (payments by kind then method, expenses by
// method), so a report that reads every bill and payment once need not have
// the summary read them again. What is left out is read here.
struct KnownSums {
  std::optional<BillSums> bills;
  std::optional<std::vector<MethodRow>> payments;
  std::optional<std::vector<MethodRow>> expenses;
};

// The summary of the cash day workdayID (1 or more; from and to are then
// ignored), else of every row created from `from` to `to`, both included.
// Throws when the bill sums, the payments or the expenses cannot be read; the
// other figures are best effort and read 0 when they fail. Every sum
// saturates rather than fail or wrap.
Summary summarize(App& app, db::Q& q, int64_t workdayID, int64_t from, int64_t to, const Settings& settings,
                  const KnownSums& known = {});

}  // namespace vt::backoffice
