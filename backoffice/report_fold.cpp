// The report's fold: every bill, payment and expense of the range read once,
// each added to the figures it counts in.
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "backoffice/price_lines.h"
#include "backoffice/report_parts.h"
#include "core/local_time.h"
#include "floor/catalog.h"
#include "money/arith.h"

namespace vt::backoffice {
namespace {

using money::addSat;

constexpr size_t kPrefilledDays = 800;
constexpr int64_t kHourMs = 3600 * 1000;
// A leap year of hours: more pieces than that come only from a stored line
// no play could have made.
constexpr int kMaxPieces = 8784;

void add(int64_t& to, int64_t v) { to = addSat(to, v); }

std::string dateText(int64_t key) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%04lld-%02lld-%02lld", static_cast<long long>(key / 10000),
                static_cast<long long>(key / 100 % 100), static_cast<long long>(key % 100));
  return buf;
}

class Days {
 public:
  Days(Range r, LocalMemo& clock) : clock_(clock) {
    for (size_t i = 0; i < kPrefilledDays; ++i) {
      auto midnight = midnightAfter(r.from, static_cast<int>(i));
      if (!midnight || *midnight > r.to) break;
      of(clock_.at(*midnight).date);
    }
  }
  DayRow& at(int64_t ms) { return of(clock_.at(ms).date); }
  // The row of a date (yyyymmdd) already worked out.
  DayRow& of(int64_t key) {
    // Bills come in the order they were written, most after one of the same day.
    if (last_ && key == lastKey_) return rows_[*last_];
    auto [it, fresh] = index_.try_emplace(key, rows_.size());
    if (fresh) rows_.push_back(DayRow{dateText(key)});
    lastKey_ = key;
    last_ = it->second;
    return rows_[it->second];
  }
  std::vector<DayRow> sorted() && {
    std::sort(rows_.begin(), rows_.end(), [](const DayRow& a, const DayRow& b) { return a.date < b.date; });
    return std::move(rows_);
  }

 private:
  LocalMemo& clock_;
  std::vector<DayRow> rows_;
  std::unordered_map<int64_t, size_t> index_;
  int64_t lastKey_ = 0;
  std::optional<size_t> last_;
};

// One table's rows found by a key, in the order they were made.
template <class Row, class Key>
class Rows {
 public:
  // fresh() makes the row when the key is new, and only then: most calls
  // find one.
  template <class Make>
  Row& of(const Key& key, Make&& fresh) {
    auto [it, made] = index_.try_emplace(key, rows_.size());
    if (made) rows_.push_back(fresh());
    return rows_[it->second];
  }
  std::vector<Row>& rows() { return rows_; }

 private:
  std::vector<Row> rows_;
  std::unordered_map<Key, size_t> index_;
};

void spread(HourTable& table, int64_t from, int64_t to, LocalMemo& clock) {
  int64_t cur = from;
  for (int pieces = 0; cur < to && pieces < kMaxPieces; ++pieces) {
    LocalMemo::At a = clock.at(cur);
    // The next local hour begins where this one's remaining time ends; at a
    // change of the clocks the piece ends at the change, in the same hour.
    int64_t next = cur + (kHourMs - std::clamp<int64_t>(a.msIntoHour, 0, kHourMs - 1));
    int64_t end = std::min(next, to);
    if (a.weekday >= 0 && a.weekday < 7 && a.hour >= 0 && a.hour < 24)
      add(table[static_cast<size_t>(a.weekday)][static_cast<size_t>(a.hour)], (end - cur) / 1000);
    cur = end;
  }
}

// What the summary adds up of a bill, read beside the bill itself by the one
// query of the range's bills. The tests of status and type are the
// database's own, as the summary's query makes them; each figure is there
// only where it is stored as an integer, the one kind the fold adds up as
// TOTAL() does (ExactSum).
struct BillFigures {
  bool is_void = false;
  bool is_session = false;
  bool is_direct = false;
  std::optional<int64_t> customer_id, played_seconds, game_exact, rounding, game_amount, buffet_amount, service_amount,
      discount, round_adjust, total, buffet_cost, credit, paid;
};
VT_ROW(BillFigures, is_void, is_session, is_direct, customer_id, played_seconds, game_exact, rounding, game_amount,
       buffet_amount, service_amount, discount, round_adjust, total, buffet_cost, credit, paid)

// A row's columns, with some selected as an expression in their place.
std::string selectedAs(const std::string& columns,
                       std::initializer_list<std::pair<std::string_view, std::string_view>> expressions) {
  std::string out;
  for (size_t at = 0; at <= columns.size();) {
    size_t end = std::min(columns.find(',', at), columns.size());
    std::string_view name(columns.data() + at, end - at);
    for (const auto& [column, expression] : expressions)
      if (column == name) name = expression;
    out.append(out.empty() ? "" : ",").append(name);
    at = end + 1;
  }
  return out;
}

// Every bill of the range in the order they were written (by instant, then
// id), void ones included: its figures, and for a bill not void the bill
// itself (null for a void one, which is not read further). Both are read in
// place into rows that the next bill reuses.
void eachBill(db::Q& q, Range r, const std::function<void(const BillFigures&, const BillRow*)>& fn) {
  static const std::string sql = [] {
    // The bill's own columns first, so that a value that cannot be read is
    // named by its place in BillRow. Only a play's price lines are read: a
    // sale's are never looked at.
    std::string cols =
        selectedAs(db::columns<BillRow>(), {{"lines", "CASE WHEN type='session' THEN lines ELSE '' END"}}) + "," +
        selectedAs(db::columns<BillFigures>(),
                   {{"is_void", "status='void'"}, {"is_session", "type='session'"}, {"is_direct", "type='direct'"}});
    // In the order they were written: the index of their instants gives it
    // without sorting whole rows, which the order of ids would cost.
    return "SELECT " + cols + " FROM bills WHERE created_at>=? AND created_at<=? ORDER BY created_at,id";
  }();
  BillRow bill;
  BillFigures figures;
  q.eachInPlace(sql, {r.from, r.to}, [&](const db::Cursor& row) {
    db::readInPlace(row, figures, db::columnCount<BillRow>());
    if (figures.is_void) return fn(figures, nullptr);
    db::readInPlace(row, bill);
    fn(figures, &bill);
  });
}

// The bill sums as the summary's query adds them up, added bill by bill; none
// once a figure is not stored as an integer or a sum would not be exact, and
// the summary then reads them itself.
class BillSumsFold {
 public:
  void add(const BillFigures& b) {
    if (b.is_void) {
      sums_.void_count = addSat(sums_.void_count, 1);
      exact_ = exact_ && voidTotal_.add(b.total);
      return;
    }
    ++sums_.bills_count;
    sums_.sessions_count += b.is_session;
    sums_.direct_count += b.is_direct;
    for (size_t i = 0; i < std::size(kSummed) && exact_; ++i) exact_ = summed_[i].add(b.*kSummed[i].figure);
    int64_t open = 0;
    exact_ = exact_ && b.total && b.paid && b.credit && money::subFits(*b.total, *b.paid, open) &&
             money::subFits(open, *b.credit, open) && due_.add(open);
    if (!b.customer_id) exact_ = false;
    else if (*b.customer_id != 0) buyers_.insert(*b.customer_id);
  }

  std::optional<BillSums> sums() const {
    if (!exact_) return std::nullopt;
    BillSums out = sums_;
    for (size_t i = 0; i < std::size(kSummed); ++i) out.*kSummed[i].sum = summed_[i].value();
    out.open_due = due_.value();
    out.customers_count = static_cast<int64_t>(buyers_.size());
    out.void_total = voidTotal_.value();
    return out;
  }

 private:
  // Each figure beside the sum it is added to.
  struct Summed {
    std::optional<int64_t> BillFigures::*figure;
    int64_t BillSums::*sum;
  };
  static constexpr Summed kSummed[] = {
      {&BillFigures::played_seconds, &BillSums::played_seconds},
      {&BillFigures::game_exact, &BillSums::game_exact},
      {&BillFigures::rounding, &BillSums::rounding},
      {&BillFigures::game_amount, &BillSums::game_amount},
      {&BillFigures::buffet_amount, &BillSums::buffet_amount},
      {&BillFigures::service_amount, &BillSums::service_amount},
      {&BillFigures::discount, &BillSums::discount},
      {&BillFigures::round_adjust, &BillSums::round_adjust},
      {&BillFigures::total, &BillSums::sales_total},
      {&BillFigures::buffet_cost, &BillSums::buffet_cost},
      {&BillFigures::credit, &BillSums::credit_new},
  };

  BillSums sums_;  // the counts
  bool exact_ = true;
  ExactSum summed_[std::size(kSummed)];
  ExactSum due_, voidTotal_;
  std::unordered_set<int64_t> buyers_;
};

// Money by kind and method, as the summary's grouped queries give it.
class MethodGroups {
 public:
  // False when the sum would not be exact.
  bool add(std::string_view kind, std::string_view method, std::string_view name, std::string_view type,
           std::optional<int64_t> amount) {
    auto [it, fresh] = groups_.try_emplace({std::string(kind), std::string(method)});
    Group& g = it->second;
    if (fresh || std::string_view(g.row.name) < name) g.row.name.assign(name);
    if (fresh || std::string_view(g.row.type) < type) g.row.type.assign(type);
    return g.sum.add(amount);
  }
  std::vector<MethodRow> rows() {
    std::vector<MethodRow> out;
    for (auto& [key, g] : groups_) {
      g.row.kind = key.first;
      g.row.method_id = key.second;
      g.row.amount = g.sum.value();
      out.push_back(std::move(g.row));
    }
    return out;
  }

 private:
  struct Group {
    MethodRow row;
    ExactSum sum;
  };
  std::map<std::pair<std::string, std::string>, Group> groups_;
};

// The fold of one range, a table at a time, on one snapshot.
class RangeFold {
 public:
  RangeFold(db::Q& s, Range r) : s_(s), range_(r), days_(r, clock_) {
    tryFigure([&] {
      for (const auto& st : floor::listStations(s_))
        stations_.of(st.id, [&] { return StationAgg{st.id, st.name, st.kind}; });
    });
  }

  // Every bill once, void ones included: besides the report's own figures,
  // what the summary adds up of them, and the bills whose goods the products
  // add up.
  void bills() {
    eachBill(s_, range_, [&](const BillFigures& figures, const BillRow* row) {
      sums_.add(figures);
      if (row) bill(*row);
    });
    fold_.known.bills = sums_.sums();
  }

  // The money taken and paid out in the range, every payment once: the
  // summary's methods and each day's takings.
  void payments() {
    MethodGroups methods;
    bool exact = true, received = true;
    s_.eachInPlace(
        "SELECT created_at,kind,method_id,method_name,method_type,amount,"
        "method_id!='wallet' AND kind IN ('bill','wallet_charge','debt_settle') "
        "FROM payments WHERE void=0 AND created_at>=? AND created_at<=?",
        {range_.from, range_.to}, [&](const db::Cursor& p) {
          exact = exact &&
                  methods.add(p.s(1, text_[0]), p.s(2, text_[1]), p.s(3, text_[2]), p.s(4, text_[3]), p.integer(5));
          // Best effort as a whole: after a payment that cannot be placed,
          // the days take no more.
          if (received && p.i(6) == 1) received = tryFigure([&] { add(days_.at(p.i(0)).received, p.i(5)); });
        });
    if (exact) fold_.known.payments = methods.rows();
  }

  void expenses() {
    MethodGroups methods;
    bool exact = true, spent = true;
    s_.eachInPlace(
        "SELECT created_at,method_id,method_name,method_type,amount FROM expenses WHERE deleted=0 AND "
        "created_at>=? AND created_at<=?",
        {range_.from, range_.to}, [&](const db::Cursor& e) {
          exact = exact && methods.add("", e.s(1, text_[0]), e.s(2, text_[1]), e.s(3, text_[2]), e.integer(4));
          if (spent) spent = tryFigure([&] { add(days_.at(e.i(0)).expenses, e.i(4)); });
        });
    if (exact) fold_.known.expenses = methods.rows();
  }

  Fold done() && {
    fold_.daily = std::move(days_).sorted();
    fold_.stations = std::move(stations_.rows());
    fold_.plans = std::move(plans_.rows());
    for (auto& v : customers_.rows()) {
      v.row.visits = static_cast<int64_t>(v.dates.size());
      fold_.customers.push_back(std::move(v.row));
    }
    return std::move(fold_);
  }

 private:
  void bill(const BillRow& b) {
    fold_.sold.push_back(b.id);
    const int64_t date = clock_.at(b.created_at).date;
    DayRow& day = days_.of(date);
    add(day.sales, b.total);
    add(day.game, b.game_amount);
    add(day.buffet, b.buffet_amount);
    add(day.service, b.service_amount);
    if (b.type == "session") {
      add(day.sessions, 1);
      StationAgg& st = stations_.of(b.station_id, [&] { return StationAgg{b.station_id, b.station_name, "other"}; });
      add(st.sessions, 1);
      add(st.seconds, b.played_seconds);
      add(st.revenue, b.game_amount);
      reader_.read(b.lines, lines_);
      for (const floor::Line& line : lines_) {
        PlanAgg& plan = plans_.of(line.plan_label, [&] { return PlanAgg{line.plan_label}; });
        add(plan.seconds, line.seconds);
        add(plan.amount, line.amount);
        if (line.started_at > 0 && line.started_at < line.ended_at)
          spread(fold_.hourly, line.started_at, line.ended_at, clock_);
      }
    }
    if (b.customer_id > 0) {
      Visits& v = customers_.of(b.customer_id, [&] {
        Visits fresh;
        fresh.row.id = b.customer_id;
        return fresh;
      });
      add(v.row.spent, b.total);
      v.dates.insert(date);
    }
  }

  struct Visits {
    CustAgg row;
    std::unordered_set<int64_t> dates;
  };

  db::Q& s_;
  Range range_;
  Fold fold_;
  LocalMemo clock_;
  Days days_;
  Rows<StationAgg, int64_t> stations_;
  Rows<PlanAgg, std::string> plans_;
  Rows<Visits, int64_t> customers_;
  BillSumsFold sums_;
  PriceLinesReader reader_;
  std::vector<floor::Line> lines_;
  std::string text_[4];
};

}  // namespace

std::optional<int64_t> midnightAfter(int64_t ms, int days) {
  struct tm tm {};
  if (!localPartsMs(ms, tm)) return std::nullopt;
  tm.tm_mday += days;
  tm.tm_hour = tm.tm_min = tm.tm_sec = 0;
  auto t = localInstant(tm);
  if (!t) return std::nullopt;
  return *t * 1000;
}

void spreadOverHours(HourTable& table, int64_t from, int64_t to) {
  LocalMemo clock;
  spread(table, from, to, clock);
}

Fold foldRange(db::Q& s, Range range) {
  RangeFold fold(s, range);
  fold.bills();
  fold.payments();
  fold.expenses();
  return std::move(fold).done();
}

}  // namespace vt::backoffice
