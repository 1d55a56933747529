/*
 * Adds up the money of one cash day or of a span of time. One scope condition is shared by the
 * grouped queries over bills, payments, expenses and the wallet bonus, and rows the caller has
 * already summed replace the matching query. Payments and expenses are first spread over one line
 * per method; only when both are in are the lines' totals, the cash figures and the received total
 * worked out. The day's own times and opening cash are read after that, because the count of new
 * customers and the expected cash depend on them.
 */
#include "backoffice/summary.h"

#include <map>

#include "core/log.h"
#include "floor/pricing.h"
#include "money/arith.h"

namespace vt::backoffice {
namespace {

using money::addSat;
using money::subSat;

// Which rows a summary adds up: by cash day or by instant, the same condition
// for every table, always one of two fixed texts.
struct Scope {
  // Joined into the SQL as it stands, with args bound to its placeholders in order. A query that
  // gains a placeholder of its own must bind it in the right place among them.
  const char* where;
  std::vector<db::Value> args;
};

Scope scopeOf(int64_t workdayID, int64_t from, int64_t to) {
  if (workdayID >= 1) return {"workday_id=?", {workdayID}};
  return {"created_at>=? AND created_at<=?", {from, to}};
}

// A sum read back as an integer: added as floating point and cut back with
// saturation, so no stored amount makes the query fail.
std::string total(const char* expr) { return std::string("CAST(TOTAL(") + expr + ") AS INTEGER)"; }

// Best effort: a failing figure leaves its fields as they are.
template <class F>
void tryTo(F&& f) {
  bestEffort("a figure of the cash day's summary", f);
}

// Finds or makes the line of a method by its id. The index keeps positions, not pointers, because
// the list may move its elements as it grows; for the same reason a returned reference holds only
// until the next call that adds a line.
class Lines {
 public:
  Lines(std::vector<MethodSum>& out, const Settings& s) : out_(out), settings_(s) {}
  // The line of the method, made at the end of the list when it is new. A
  // line met in the rows takes the configured name and type (enabled or not)
  // over the stored ones; a configured line keeps its own.
  MethodSum& of(const std::string& id, const std::string& name, const std::string& type, bool stored = true) {
    auto known = index_.find(id);
    if (known != index_.end()) return out_[known->second];
    MethodSum m;
    m.id = id;
    m.name = name;
    m.type = type;
    for (const PaymentMethod& c : settings_.payment.methods)
      if (stored && c.id == id) {
        m.name = c.name;
        m.type = c.type;
        break;
      }
    // Taken before the push, so the size is the position the new line will have.
    index_[id] = out_.size();
    out_.push_back(std::move(m));
    return out_.back();
  }

 private:
  std::vector<MethodSum>& out_;
  const Settings& settings_;
  std::map<std::string, size_t> index_;
};

void add(int64_t& to, int64_t v) { to = addSat(to, v); }

BillSums billSums(db::Q& q, const Scope& scope) {
  BillSums s;
  // A CASE without ELSE gives NULL, which COUNT skips, so each count sees only its own bills and a
  // customer_id of 0 is not counted as a customer. What is still due is the total less the paid
  // and credit parts: 100 with 60 paid and 30 on credit leaves 10.
  auto b = q.queryOnev(
      "SELECT COUNT(*),COUNT(CASE WHEN type='session' THEN 1 END),COUNT(CASE WHEN type='direct' "
      "THEN 1 END)," +
          total("played_seconds") + "," + total("game_exact") + "," + total("rounding") + "," + total("game_amount") +
          "," + total("buffet_amount") + "," + total("service_amount") + "," + total("discount") + "," +
          total("round_adjust") + "," + total("total") + "," + total("buffet_cost") + "," + total("credit") + "," +
          total("total-paid-credit") +
          ",COUNT(DISTINCT CASE WHEN customer_id<>0 THEN customer_id END) FROM bills "
          "WHERE status<>'void' AND " +
          scope.where,
      scope.args);
  // An aggregate without GROUP BY gives one row even when no bill matches, so an empty span reads
  // as zeros and never ends here.
  if (!b) throw Error("sql: no row from the bill sums");
  // Matched to the query's columns by position alone: a column added, removed or moved there must
  // change here in the same place.
  int64_t* fields[] = {&s.bills_count,    &s.sessions_count, &s.direct_count, &s.played_seconds,
                       &s.game_exact,     &s.rounding,       &s.game_amount,  &s.buffet_amount,
                       &s.service_amount, &s.discount,       &s.round_adjust, &s.sales_total,
                       &s.buffet_cost,    &s.credit_new,     &s.open_due,     &s.customers_count};
  for (size_t i = 0; i < std::size(fields); ++i) *fields[i] = b->i(i);

  tryTo([&] {
    auto v = q.queryOnev("SELECT COUNT(*)," + total("total") + " FROM bills WHERE status='void' AND " + scope.where,
                         scope.args);
    if (v) {
      s.void_count = v->i(0);
      s.void_total = v->i(1);
    }
  });
  return s;
}

// Grouped by id and not by name, so a method renamed between two payments stays one row. The order
// decides where methods without a line yet are added to the summary's list.
std::vector<MethodRow> paymentRows(db::Q& q, const Scope& scope) {
  std::vector<MethodRow> out;
  for (const auto& r : q.queryv("SELECT kind,method_id,MAX(method_name),MAX(method_type)," + total("amount") +
                                    " FROM payments WHERE void=0 AND " + scope.where +
                                    " GROUP BY kind,method_id ORDER BY kind,method_id",
                                scope.args))
    out.push_back({r.s(0), r.s(1), r.s(2), r.s(3), r.i(4)});
  return out;
}

// Expenses have no kind, so that field is left empty and the columns sit one place earlier than in
// the payments' rows.
std::vector<MethodRow> expenseRows(db::Q& q, const Scope& scope) {
  std::vector<MethodRow> out;
  for (const auto& r :
       q.queryv("SELECT method_id,MAX(method_name),MAX(method_type)," + total("amount") +
                    " FROM expenses WHERE deleted=0 AND " + scope.where + " GROUP BY method_id ORDER BY method_id",
                scope.args))
    out.push_back({"", r.s(0), r.s(1), r.s(2), r.i(3)});
  return out;
}

}  // namespace

Summary summarize(App& app, db::Q& q, int64_t workdayID, int64_t from, int64_t to, const Settings& settings,
                  const KnownSums& known) {
  Scope scope = scopeOf(workdayID, from, to);
  Summary s;
  s.from = from;
  s.to = to;

  // Fills only the base part of the summary. Sums given by the caller must carry the void figures
  // too, since the query for those runs only inside billSums.
  static_cast<BillSums&>(s) = known.bills ? *known.bills : billSums(q, scope);
  s.buffet_profit = subSat(s.buffet_amount, s.buffet_cost);

  Lines lines(s.methods, settings);
  // Enabled methods get their lines first, in configured order, and so appear even with no money
  // on them. A disabled one appears only when a row names it.
  for (const PaymentMethod& m : settings.payment.methods)
    if (m.enabled) lines.of(m.id, m.name, m.type, false);

  // Both branches yield a temporary list, a copy when the caller's rows are used, and the loop
  // keeps it alive until it ends.
  for (const MethodRow& r : known.payments ? *known.payments : paymentRows(q, scope)) {
    const std::string& kind = r.kind;
    const std::string& method = r.method_id;
    int64_t amount = r.amount;
    // Left before a line is made, so the wallet adds nothing to the received total. A debt of 50
    // settled from it counts 50 as wallet used and 50 as debt settled.
    if (method == "wallet") {
      // Paid from the prepaid balance: no money moved through the till.
      if (kind == "bill" || kind == "debt_settle") add(s.wallet_used, amount);
      if (kind == "debt_settle") add(s.debt_settled, amount);
      continue;
    }
    MethodSum& line = lines.of(method, r.name, r.type);
    if (kind == "bill") {
      add(line.bill, amount);
    } else if (kind == "tournament") {
      add(line.tournament, amount);
      add(s.tournament_income, amount);
    } else if (kind == "debt_settle") {
      add(line.debt_settle, amount);
      add(s.debt_settled, amount);
    } else if (kind == "wallet_charge") {
      add(line.wallet_charge, amount);
      add(s.wallet_charged, amount);
    } else if (kind == "wallet_withdraw") {
      add(line.wallet_withdraw, amount);
      add(s.wallet_withdrawn, amount);
    }
  }

  for (const MethodRow& r : known.expenses ? *known.expenses : expenseRows(q, scope)) {
    MethodSum& line = lines.of(r.method_id, r.name, r.type);
    add(line.expenses, r.amount);
    add(s.expenses, r.amount);
  }

  // Needs both loops above to be finished. A line with 500 from bills, 50 withdrawn and 120 of
  // expenses has 500 in and a net of 330.
  for (MethodSum& m : s.methods) {
    m.total_in = addSat(addSat(m.wallet_charge, m.bill), addSat(m.debt_settle, m.tournament));
    m.net = subSat(subSat(m.total_in, m.wallet_withdraw), m.expenses);
    add(s.received_total, m.total_in);
    // Goes by type and not by id, so several methods of type cash all count towards the one
    // drawer.
    if (m.type == "cash") {
      add(s.cash_in, m.total_in);
      add(s.cash_out, addSat(m.expenses, m.wallet_withdraw));
    }
  }

  tryTo([&] {
    auto w = q.queryOnev("SELECT " + total("amount") + " FROM ledger WHERE ref_type='wallet_bonus' AND " + scope.where,
                         scope.args);
    if (w) s.wallet_bonus = w->i(0);
  });
  // For a cash day the span becomes its opening and closing times, or up to now while closed_at is
  // 0. If the day is not found, from and to stay as passed and the opening cash stays 0.
  if (workdayID >= 1)
    tryTo([&] {
      auto d = q.queryOne("SELECT opened_at,closed_at,opening_cash FROM workdays WHERE id=?", workdayID);
      if (!d) return;
      s.from = d->i(0);
      s.to = d->i(1) != 0 ? d->i(1) : nowMs(app);
      s.opening_cash = d->i(2);
    });
  // Customers are counted by creation time even for a cash day, so this must follow the step that
  // sets the day's times.
  tryTo([&] {
    s.new_customers = q.queryInt("SELECT COUNT(*) FROM customers WHERE created_at>=? AND created_at<=?", s.from, s.to);
  });
  // With 1000 at opening, 5000 in and 4000 out the drawer should hold 2000. For a span of time the
  // opening cash is 0, which leaves just the cash in less the cash out.
  s.expected_cash = subSat(addSat(s.cash_in, s.opening_cash), s.cash_out);
  return s;
}

}  // namespace vt::backoffice
