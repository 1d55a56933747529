#include "backoffice/reports.h"

#include <algorithm>
#include <ctime>
#include <map>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "backoffice/price_lines.h"
#include "core/json_writer.h"
#include "core/local_time.h"
#include "core/log.h"
#include "core/settings.h"
#include "floor/catalog.h"
#include "floor/pricing.h"
#include "money/arith.h"

namespace vt::backoffice {
namespace {

using money::addSat;

constexpr size_t kPrefilledDays = 800;
constexpr size_t kBestCustomers = 30;
constexpr int64_t kHourMs = 3600 * 1000;
// A leap year of hours: more pieces than that come only from a stored line
// no play could have made.
constexpr int kMaxPieces = 8784;

void add(int64_t& to, int64_t v) { to = addSat(to, v); }

// Best effort: a failing figure leaves its fields as they are, and is false.
template <class F>
bool tryTo(F&& f) {
  return bestEffort("a figure of the report", f);
}

// The local calendar facts of instants. Every zone of today is offset from UTC
// by whole quarter hours and changes its clocks on a quarter hour, so the
// local time of a whole quarter hour, once known, gives that of each instant
// in it by adding; a quarter for which that does not hold (an old local mean
// time, a change inside it) is asked of the C library each time.
class LocalClock {
 public:
  struct At {
    int64_t date = 0;  // yyyymmdd
    int weekday = 0;   // 0 is Sunday
    int hour = 0;
    int64_t msIntoHour = 0;
  };

  At at(int64_t ms) {
    int64_t secs = floorDiv(ms, 1000);
    int64_t quarter = floorDiv(secs, kQuarter);
    Slot& slot = slots_[static_cast<size_t>(quarter % static_cast<int64_t>(slots_.size()) + static_cast<int64_t>(slots_.size())) % slots_.size()];
    if (!slot.filled || slot.quarter != quarter) fill(slot, quarter);
    if (!slot.even) return direct(ms);
    At a = slot.start;
    a.msIntoHour += ms - quarter * kQuarter * 1000;
    return a;
  }

 private:
  static constexpr int64_t kQuarter = 900;
  struct Slot {
    bool filled = false;
    bool even = false;
    int64_t quarter = 0;
    At start;
  };

  static int64_t floorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

  // One zone for the whole of a report, looked up once.
  bool local(int64_t secs, struct tm& tm) const { return localParts(zone_, secs, tm); }

  static At of(const struct tm& tm, int64_t msOfSecond) {
    At a;
    a.date = (static_cast<int64_t>(tm.tm_year) + 1900) * 10000 + (tm.tm_mon + 1) * 100 + tm.tm_mday;
    a.weekday = tm.tm_wday;
    a.hour = tm.tm_hour;
    a.msIntoHour = (static_cast<int64_t>(tm.tm_min) * 60 + tm.tm_sec) * 1000 + msOfSecond;
    return a;
  }

  At direct(int64_t ms) const {
    struct tm tm {};
    int64_t secs = floorDiv(ms, 1000);
    if (!local(secs, tm)) return At{};
    return of(tm, ms - secs * 1000);
  }

  void fill(Slot& slot, int64_t quarter) const {
    slot.filled = true;
    slot.quarter = quarter;
    struct tm first {}, last {};
    int64_t begin = quarter * kQuarter;
    slot.even = local(begin, first) && local(begin + kQuarter - 1, last) && first.tm_gmtoff == last.tm_gmtoff &&
                first.tm_min % 15 == 0 && first.tm_sec == 0;
    if (slot.even) slot.start = of(first, 0);
  }

  const Zone* zone_ = processZone();
  std::vector<Slot> slots_ = std::vector<Slot>(4096);
};

std::string dateText(int64_t key) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%04lld-%02lld-%02lld", static_cast<long long>(key / 10000),
                static_cast<long long>(key / 100 % 100), static_cast<long long>(key % 100));
  return buf;
}

// Local midnight of the date `days` days after the local date of ms; the zone
// places a midnight the clocks skipped.
std::optional<int64_t> midnightAfter(int64_t ms, int days) {
  struct tm tm {};
  if (!localPartsMs(ms, tm)) return std::nullopt;
  tm.tm_mday += days;
  tm.tm_hour = tm.tm_min = tm.tm_sec = 0;
  auto t = localInstant(tm);
  if (!t) return std::nullopt;
  return *t * 1000;
}

class Days {
 public:
  Days(Range r, LocalClock& clock) : clock_(clock) {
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
  LocalClock& clock_;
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

void spread(HourTable& table, int64_t from, int64_t to, LocalClock& clock) {
  int64_t cur = from;
  for (int pieces = 0; cur < to && pieces < kMaxPieces; ++pieces) {
    LocalClock::At a = clock.at(cur);
    // The next local hour begins where this one's remaining time ends; at a
    // change of the clocks the piece ends at the change, in the same hour.
    int64_t next = cur + (kHourMs - std::clamp<int64_t>(a.msIntoHour, 0, kHourMs - 1));
    int64_t end = std::min(next, to);
    if (a.weekday >= 0 && a.weekday < 7 && a.hour >= 0 && a.hour < 24)
      add(table[static_cast<size_t>(a.weekday)][static_cast<size_t>(a.hour)], (end - cur) / 1000);
    cur = end;
  }
}

// TOTAL() adds as floating point. While the magnitudes of everything added
// stay within 2^53, every partial sum is exact in any order, so the integer
// sum is what the query gives; past that, or for a value stored as anything
// but an integer, the fold leaves the figure to the query itself.
class ExactSum {
 public:
  bool add(std::optional<int64_t> v) { return v && add(*v); }
  bool add(int64_t v) {
    uint64_t mag = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
    if (mag > kExact - magnitude_) return false;
    magnitude_ += mag;
    sum_ += v;
    return true;
  }
  int64_t value() const { return sum_; }

 private:
  static constexpr uint64_t kExact = uint64_t{1} << 53;
  uint64_t magnitude_ = 0;
  int64_t sum_ = 0;
};

// The products' query, for a range whose goods the fold cannot add up as it
// would.
std::vector<ProdAgg> productsByQuery(db::Q& s, Range range) {
  std::vector<ProdAgg> products;
  for (const auto& r : s.query(
           "SELECT i.product_id,MAX(i.name),MAX(i.icon),MAX(i.kind),CAST(TOTAL(i.qty) AS INTEGER),"
           "CAST(TOTAL(i.qty*i.unit_price) AS INTEGER),CAST(TOTAL(i.qty*(i.unit_price-i.unit_cost)) AS INTEGER) "
           "FROM items i JOIN bills b ON b.id=i.bill_id WHERE i.bill_id>0 AND b.status!='void' AND "
           "b.created_at>=? AND b.created_at<=? "
           "GROUP BY i.product_id, CASE WHEN i.product_id=0 THEN i.name ELSE '' END "
           "ORDER BY 6 DESC",
           range.from, range.to))
    products.push_back(db::scan<ProdAgg>(r));
  return products;
}

// The goods of the given bills (sorted ids, all in the range and not void)
// added up by product, a product of none by its name: as the products' query
// groups, orders and sums them. Nullopt when a stored value is not an integer
// or a sum would not be exact.
std::optional<std::vector<ProdAgg>> productsOf(db::Q& s, const std::vector<int64_t>& bills) {
  std::vector<ProdAgg> out;
  if (bills.empty()) return out;
  struct Group {
    ProdAgg row;
    ExactSum qty, revenue, profit;
  };
  // Ordered as the grouping orders its groups: the sort by revenue below is
  // stable over that order, as the query's is.
  std::map<std::pair<int64_t, std::string>, Group> groups;
  bool exact = true;
  auto greatest = [](std::string& to, std::string_view v, bool first) {
    if (first || std::string_view(to) < v) to.assign(v);
  };
  std::string scratch[3];
  s.eachInPlace(
      "SELECT bill_id,product_id,name,icon,kind,qty,unit_price,unit_cost FROM items WHERE bill_id>=? AND bill_id<=?",
      {std::max<int64_t>(1, bills.front()), bills.back()}, [&](const db::Cursor& r) {
        if (!exact) return;
        auto bill = r.integer(0);
        if (!bill) {
          exact = false;
          return;
        }
        if (!std::binary_search(bills.begin(), bills.end(), *bill)) return;
        auto product = r.integer(1), qty = r.integer(5), price = r.integer(6), cost = r.integer(7);
        if (!product || !qty || !price || !cost) {
          exact = false;
          return;
        }
        // Text columns hold text: the greatest is the greatest by bytes, as
        // the query's MAX compares them.
        std::string_view name = r.s(2, scratch[0]), icon = r.s(3, scratch[1]), kind = r.s(4, scratch[2]);
        int64_t revenue = 0, margin = 0, profit = 0;
        if (__builtin_mul_overflow(*qty, *price, &revenue) || __builtin_sub_overflow(*price, *cost, &margin) ||
            __builtin_mul_overflow(*qty, margin, &profit)) {
          exact = false;
          return;
        }
        auto [it, fresh] = groups.try_emplace({*product, *product == 0 ? std::string(name) : std::string()});
        Group& g = it->second;
        g.row.product_id = *product;
        greatest(g.row.name, name, fresh);
        greatest(g.row.icon, icon, fresh);
        greatest(g.row.kind, kind, fresh);
        exact = g.qty.add(*qty) && g.revenue.add(revenue) && g.profit.add(profit);
      });
  if (!exact) return std::nullopt;
  for (auto& [key, g] : groups) {
    g.row.qty = g.qty.value();
    g.row.revenue = g.revenue.value();
    g.row.profit = g.profit.value();
    out.push_back(std::move(g.row));
  }
  std::stable_sort(out.begin(), out.end(), [](const ProdAgg& a, const ProdAgg& b) { return a.revenue > b.revenue; });
  return out;
}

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

void putHours(jw::Writer& w, const HourTable& t) {
  w.beginArray();
  for (const auto& day : t) {
    w.beginArray();
    for (int64_t v : day) w.integer(v);
    w.endArray();
  }
  w.endArray();
}

}  // namespace

void to_json(json& j, const Report& r) {
  j = json{{"summary", r.summary}, {"daily", r.daily},   {"stations", r.stations}, {"products", r.products},
           {"hourly", r.hourly},   {"customers", r.customers}, {"plans", r.plans},     {"from", r.from},
           {"to", r.to}};
}

Range rangeOf(const Ctx& c) {
  int64_t now = nowMs(c.app);
  Range r{qInt(c, "from", 0), qInt(c, "to", 0)};
  if (r.from < 1) r.from = midnightAfter(now, 0).value_or(now);
  if (r.to < 1 || r.to < r.from) r.to = now;
  // No later than the last days of year 9999 in any zone: beyond them an
  // instant has no date the day keys, the calendar or the client can hold.
  constexpr int64_t kLastInstant = 253402128000000;  // 9999-12-30 00:00 UTC
  r.from = std::min(r.from, kLastInstant);
  r.to = std::min(r.to, kLastInstant);
  return r;
}

std::vector<BillRow> billRows(db::Q& q, Range r) {
  // Only a play's price lines are read: a sale's are never looked at.
  static const std::string sql = [] {
    std::string cols = db::columns<BillRow>();
    cols.replace(cols.rfind("lines"), 5, "CASE WHEN type='session' THEN lines ELSE '' END");
    // In the order they were written: the index of their instants gives it
    // without sorting whole rows, which the order of ids would cost.
    return "SELECT " + cols +
           " FROM bills WHERE status!='void' AND created_at>=? AND created_at<=? ORDER BY created_at,id";
  }();
  std::vector<BillRow> out;
  q.each(sql, [&](const db::Row& row) { out.push_back(db::scan<BillRow>(row)); }, r.from, r.to);
  return out;
}

void spreadOverHours(HourTable& table, int64_t from, int64_t to) {
  LocalClock clock;
  spread(table, from, to, clock);
}

Report buildReport(App& app, db::Q& q, Range range) {
  return db::snapshot(q, [&](db::Q& s) {
    Report rep;
    rep.from = range.from;
    rep.to = range.to;
    Settings settings = loadSettings(s);

    LocalClock clock;
    Days days(range, clock);
    Rows<StationAgg, int64_t> stations;
    tryTo([&] {
      for (const auto& st : floor::listStations(s)) stations.of(st.id, [&] { return StationAgg{st.id, st.name, st.kind}; });
    });
    Rows<PlanAgg, std::string> plans;
    struct Visits {
      CustAgg row;
      std::unordered_set<int64_t> dates;
    };
    Rows<Visits, int64_t> customers;
    PriceLinesReader reader;
    std::vector<floor::Line> lines;

    // Every bill of the range once, void ones included: besides the report's
    // own figures, what the summary adds up of them, and the bills whose goods
    // the products add up.
    BillSums sums;
    bool sumsExact = true;
    ExactSum played, gameExact, rounding, game, buffet, service, discount, roundAdjust, total, cost, credit, due,
        voidTotal;
    std::unordered_set<int64_t> buyers;
    std::vector<int64_t> sold;
    // The columns a bill is read by, selected in this order: a bill's own
    // (as BillRow lists them, so a value that cannot be read is named as a
    // read of BillRow names it), then what the summary adds up. The tests of
    // status and type are the database's own, as the summary's query makes
    // them.
    enum Col : size_t {
      kID, kStationID, kCustomerID, kCreatedAt, kPlayedSeconds, kGameAmount, kBuffetAmount, kServiceAmount, kTotal,
      kType, kStationName, kLines, kIsVoid, kIsSession, kIsDirect, kGameExact, kRounding, kDiscount, kRoundAdjust,
      kBuffetCost, kCredit, kPaid, kColumns
    };
    static const std::string sql = [] {
      // Only a play's price lines are read: a sale's are never looked at.
      const char* const cols[kColumns] = {"id", "station_id", "customer_id", "created_at", "played_seconds",
                                          "game_amount", "buffet_amount", "service_amount", "total", "type",
                                          "station_name", "CASE WHEN type='session' THEN lines ELSE '' END",
                                          "status='void'", "type='session'", "type='direct'", "game_exact",
                                          "rounding", "discount", "round_adjust", "buffet_cost", "credit", "paid"};
      std::string list;
      for (const char* c : cols) list += (list.empty() ? "" : ",") + std::string(c);
      // In the order they were written: the index of their instants gives it
      // without sorting whole rows, which the order of ids would cost.
      return "SELECT " + list + " FROM bills WHERE created_at>=? AND created_at<=? ORDER BY created_at,id";
    }();
    std::string typeText, nameText, linesText;
    s.eachInPlace(sql, {range.from, range.to}, [&](const db::Cursor& row) {
      if (row.i(kIsVoid) == 1) {
        add(sums.void_count, 1);
        sumsExact = sumsExact && voidTotal.add(row.integer(kTotal));
        return;
      }
      const int64_t id = row.i(kID), stationID = row.i(kStationID), customerID = row.i(kCustomerID),
                    createdAt = row.i(kCreatedAt), playedSeconds = row.i(kPlayedSeconds),
                    gameAmount = row.i(kGameAmount), buffetAmount = row.i(kBuffetAmount),
                    serviceAmount = row.i(kServiceAmount), billTotal = row.i(kTotal);
      const std::string_view type = row.s(kType, typeText);
      sold.push_back(id);

      ++sums.bills_count;
      sums.sessions_count += row.i(kIsSession) == 1;
      sums.direct_count += row.i(kIsDirect) == 1;
      auto t = row.integer(kTotal), paid = row.integer(kPaid), cr = row.integer(kCredit);
      int64_t open = 0;
      sumsExact = sumsExact && played.add(row.integer(kPlayedSeconds)) && gameExact.add(row.integer(kGameExact)) &&
                  rounding.add(row.integer(kRounding)) && game.add(row.integer(kGameAmount)) &&
                  buffet.add(row.integer(kBuffetAmount)) && service.add(row.integer(kServiceAmount)) &&
                  discount.add(row.integer(kDiscount)) && roundAdjust.add(row.integer(kRoundAdjust)) &&
                  total.add(t) && cost.add(row.integer(kBuffetCost)) && credit.add(cr) && t && paid && cr &&
                  !__builtin_sub_overflow(*t, *paid, &open) && !__builtin_sub_overflow(open, *cr, &open) &&
                  due.add(open);
      if (auto c = row.integer(kCustomerID)) {
        if (*c != 0) buyers.insert(*c);
      } else {
        sumsExact = false;
      }

      const int64_t date = clock.at(createdAt).date;
      DayRow& day = days.of(date);
      add(day.sales, billTotal);
      add(day.game, gameAmount);
      add(day.buffet, buffetAmount);
      add(day.service, serviceAmount);
      if (type == "session") {
        add(day.sessions, 1);
        StationAgg& st = stations.of(stationID, [&] {
          return StationAgg{stationID, std::string(row.s(kStationName, nameText)), "other"};
        });
        add(st.sessions, 1);
        add(st.seconds, playedSeconds);
        add(st.revenue, gameAmount);
        reader.read(row.s(kLines, linesText), lines);
        for (const floor::Line& line : lines) {
          PlanAgg& plan = plans.of(line.plan_label, [&] { return PlanAgg{line.plan_label}; });
          add(plan.seconds, line.seconds);
          add(plan.amount, line.amount);
          if (line.started_at > 0 && line.started_at < line.ended_at)
            spread(rep.hourly, line.started_at, line.ended_at, clock);
        }
      }
      if (customerID > 0) {
        Visits& v = customers.of(customerID, [&] {
          Visits fresh;
          fresh.row.id = customerID;
          return fresh;
        });
        add(v.row.spent, billTotal);
        v.dates.insert(date);
      }
    });

    // The money taken and paid out in the range, every payment once: the
    // summary's methods and each day's takings.
    KnownSums known;
    MethodGroups payments;
    bool paymentsExact = true, received = true;
    std::string text[4];
    s.eachInPlace(
        "SELECT created_at,kind,method_id,method_name,method_type,amount,"
        "method_id!='wallet' AND kind IN ('bill','wallet_charge','debt_settle') "
        "FROM payments WHERE void=0 AND created_at>=? AND created_at<=?",
        {range.from, range.to}, [&](const db::Cursor& p) {
          paymentsExact = paymentsExact && payments.add(p.s(1, text[0]), p.s(2, text[1]), p.s(3, text[2]),
                                                        p.s(4, text[3]), p.integer(5));
          // Best effort as a whole: after a payment that cannot be placed, the
          // days take no more.
          if (received && p.i(6) == 1) received = tryTo([&] { add(days.at(p.i(0)).received, p.i(5)); });
        });
    if (paymentsExact) known.payments = payments.rows();

    MethodGroups expenses;
    bool expensesExact = true, spent = true;
    s.eachInPlace(
        "SELECT created_at,method_id,method_name,method_type,amount FROM expenses WHERE deleted=0 AND "
        "created_at>=? AND created_at<=?",
        {range.from, range.to}, [&](const db::Cursor& e) {
          expensesExact = expensesExact && expenses.add("", e.s(1, text[0]), e.s(2, text[1]), e.s(3, text[2]),
                                                        e.integer(4));
          if (spent) spent = tryTo([&] { add(days.at(e.i(0)).expenses, e.i(4)); });
        });
    if (expensesExact) known.expenses = expenses.rows();

    if (sumsExact) {
      sums.played_seconds = played.value();
      sums.game_exact = gameExact.value();
      sums.rounding = rounding.value();
      sums.game_amount = game.value();
      sums.buffet_amount = buffet.value();
      sums.service_amount = service.value();
      sums.discount = discount.value();
      sums.round_adjust = roundAdjust.value();
      sums.sales_total = total.value();
      sums.buffet_cost = cost.value();
      sums.credit_new = credit.value();
      sums.open_due = due.value();
      sums.customers_count = static_cast<int64_t>(buyers.size());
      sums.void_total = voidTotal.value();
      known.bills = sums;
    }
    rep.summary = summarize(app, s, 0, range.from, range.to, settings, known);

    rep.daily = std::move(days).sorted();
    rep.stations = std::move(stations.rows());
    std::stable_sort(rep.stations.begin(), rep.stations.end(),
                     [](const StationAgg& a, const StationAgg& b) { return a.revenue > b.revenue; });
    rep.plans = std::move(plans.rows());
    std::stable_sort(rep.plans.begin(), rep.plans.end(),
                     [](const PlanAgg& a, const PlanAgg& b) { return a.amount > b.amount; });

    // Names are read for the listed customers only: the order needs none.
    std::vector<CustAgg> best;
    for (auto& v : customers.rows()) {
      v.row.visits = static_cast<int64_t>(v.dates.size());
      best.push_back(std::move(v.row));
    }
    std::stable_sort(best.begin(), best.end(), [](const CustAgg& a, const CustAgg& b) { return a.spent > b.spent; });
    if (best.size() > kBestCustomers) best.resize(kBestCustomers);
    for (CustAgg& c : best) {
      tryTo([&] {
        if (auto r = s.queryOne("SELECT name,phone FROM customers WHERE id=?", c.id)) {
          c.name = r->s(0);
          c.phone = r->s(1);
        }
      });
    }
    rep.customers = std::move(best);

    tryTo([&] {
      std::sort(sold.begin(), sold.end());
      auto products = productsOf(s, sold);
      rep.products = products ? std::move(*products) : productsByQuery(s, range);
    });
    return rep;
  });
}

std::string reportText(const Report& r) {
  std::string out;
  jw::Writer w(out);
  w.beginObject();
  w.key("customers");
  jw::put(w, r.customers);
  w.key("daily");
  jw::put(w, r.daily);
  w.key("from");
  w.integer(r.from);
  w.key("hourly");
  putHours(w, r.hourly);
  w.key("plans");
  jw::put(w, r.plans);
  w.key("products");
  jw::put(w, r.products);
  w.key("stations");
  jw::put(w, r.stations);
  w.key("summary");
  jw::put(w, r.summary);
  w.key("to");
  w.integer(r.to);
  w.endObject();
  return out;
}

json getReports(Ctx& c) { return jw::rawLeaf(reportText(buildReport(c.app, c.q(), rangeOf(c)))); }

}  // namespace vt::backoffice
