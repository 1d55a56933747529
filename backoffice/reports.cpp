#include "backoffice/reports.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <limits>
#include <unordered_map>
#include <unordered_set>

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

// Best effort: a failing figure leaves its fields as they are.
template <class F>
void tryTo(F&& f) {
  bestEffort("a figure of the report", f);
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

  static bool local(int64_t secs, struct tm& tm) { return localParts(secs, tm); }

  static At of(const struct tm& tm, int64_t msOfSecond) {
    At a;
    a.date = (static_cast<int64_t>(tm.tm_year) + 1900) * 10000 + (tm.tm_mon + 1) * 100 + tm.tm_mday;
    a.weekday = tm.tm_wday;
    a.hour = tm.tm_hour;
    a.msIntoHour = (static_cast<int64_t>(tm.tm_min) * 60 + tm.tm_sec) * 1000 + msOfSecond;
    return a;
  }

  static At direct(int64_t ms) {
    struct tm tm {};
    int64_t secs = floorDiv(ms, 1000);
    if (!local(secs, tm)) return At{};
    return of(tm, ms - secs * 1000);
  }

  static void fill(Slot& slot, int64_t quarter) {
    slot.filled = true;
    slot.quarter = quarter;
    struct tm first {}, last {};
    int64_t begin = quarter * kQuarter;
    slot.even = local(begin, first) && local(begin + kQuarter - 1, last) && first.tm_gmtoff == last.tm_gmtoff &&
                first.tm_min % 15 == 0 && first.tm_sec == 0;
    if (slot.even) slot.start = of(first, 0);
  }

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
  std::vector<DayRow> sorted() && {
    std::sort(rows_.begin(), rows_.end(), [](const DayRow& a, const DayRow& b) { return a.date < b.date; });
    return std::move(rows_);
  }

 private:
  DayRow& of(int64_t key) {
    auto [it, fresh] = index_.try_emplace(key, rows_.size());
    if (fresh) rows_.push_back(DayRow{dateText(key)});
    return rows_[it->second];
  }
  LocalClock& clock_;
  std::vector<DayRow> rows_;
  std::unordered_map<int64_t, size_t> index_;
};

// One table's rows found by a key, in the order they were made.
template <class Row, class Key>
class Rows {
 public:
  Row& of(const Key& key, Row fresh) {
    auto [it, made] = index_.try_emplace(key, rows_.size());
    if (made) rows_.push_back(std::move(fresh));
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

// The stored price lines read as the lenient reader of records reads them (a
// field of the wrong kind is its zero, a text that does not parse or is too
// deep gives none), without building the document: a year's report reads a
// hundred thousand of them.
class LinesReader : public nlohmann::json_sax<json> {
 public:
  explicit LinesReader(std::vector<floor::Line>& out) : out_(out) {}

  bool null() override { return scalar([](Field&) {}); }
  bool boolean(bool) override { return scalar([](Field&) {}); }
  bool number_integer(number_integer_t v) override {
    return scalar([&](Field& f) { f.setInt(v); });
  }
  bool number_unsigned(number_unsigned_t v) override {
    return scalar([&](Field& f) {
      if (v <= static_cast<number_unsigned_t>(std::numeric_limits<int64_t>::max())) f.setInt(static_cast<int64_t>(v));
    });
  }
  bool number_float(number_float_t v, const string_t&) override {
    return scalar([&](Field& f) {
      if (std::trunc(v) == v && v >= static_cast<double>(std::numeric_limits<int64_t>::min()) &&
          v < static_cast<double>(std::numeric_limits<int64_t>::max()))
        f.setInt(static_cast<int64_t>(v));
    });
  }
  bool string(string_t& v) override {
    return scalar([&](Field& f) { f.setText(v); });
  }
  bool binary(binary_t&) override { return scalar([](Field&) {}); }
  bool start_object(std::size_t) override {
    if (depth_ == 1) out_.emplace_back();
    return open();
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override {
    if (depth_ == 0) array_ = true;
    else if (depth_ == 1) out_.emplace_back();
    return open();
  }
  bool end_array() override { return close(); }
  bool key(string_t& k) override {
    if (depth_ == 2) field_ = fieldOf(k);
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

  bool isList() const { return array_; }

 private:
  // One member of the line being read: where its value goes.
  struct Field {
    int64_t* number = nullptr;
    std::string* text = nullptr;
    void setInt(int64_t v) {
      if (number) *number = v;
    }
    void setText(const std::string& v) {
      if (text) *text = v;
    }
    // A value of the wrong kind is the field's zero.
    void clear() {
      if (number) *number = 0;
      if (text) text->clear();
    }
  };

  Field fieldOf(const std::string& k) {
    floor::Line& l = out_.back();
    if (k == "station_name") return {nullptr, &l.station_name};
    if (k == "plan_label") return {nullptr, &l.plan_label};
    if (k == "seconds") return {&l.seconds, nullptr};
    if (k == "normal_seconds") return {&l.normal_seconds, nullptr};
    if (k == "special_seconds") return {&l.special_seconds, nullptr};
    if (k == "price") return {&l.price, nullptr};
    if (k == "special_price") return {&l.special_price, nullptr};
    if (k == "amount") return {&l.amount, nullptr};
    if (k == "started_at") return {&l.started_at, nullptr};
    if (k == "ended_at") return {&l.ended_at, nullptr};
    return {};
  }

  template <class F>
  bool scalar(F&& set) {
    if (depth_ == 1) {
      out_.emplace_back();  // an element that is no object is a line of zeros
    } else if (depth_ == 2) {
      field_.clear();
      set(field_);
      field_ = {};
    }
    return true;
  }
  bool open() {
    if (depth_ == 2) {
      field_.clear();  // an object or list where a field's value belongs
      field_ = {};
    }
    ++depth_;
    return true;
  }
  bool close() {
    --depth_;
    return true;
  }

  std::vector<floor::Line>& out_;
  int depth_ = 0;
  bool array_ = false;
  Field field_;
};

std::vector<floor::Line> readLines(const std::string& text) {
  std::vector<floor::Line> lines;
  if (text.empty()) return lines;
  JSONShape shape = jsonShape(text);
  if (shape.depth > kMaxJSONDepth || shape.values > kMaxJSONValues) return lines;
  LinesReader reader(lines);
  bool ok = orFallback("stored price lines", false, [&] { return json::sax_parse(text, &reader); });
  if (!ok || !reader.isList()) lines.clear();
  return lines;
}

}  // namespace

std::vector<floor::Line> storedLines(const std::string& text) { return readLines(text); }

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

void eachBillRow(db::Q& q, Range r, const std::function<void(const BillRow&)>& fn) {
  // Only a play's price lines are read: a sale's are never looked at.
  static const std::string sql = [] {
    std::string cols = db::columns<BillRow>();
    cols.replace(cols.rfind("lines"), 5, "CASE WHEN type='session' THEN lines ELSE '' END");
    // In the order they were written: the index of their instants gives it
    // without sorting whole rows, which the order of ids would cost.
    return "SELECT " + cols +
           " FROM bills WHERE status!='void' AND created_at>=? AND created_at<=? ORDER BY created_at,id";
  }();
  q.each(sql, [&](const db::Row& row) { fn(db::scan<BillRow>(row)); }, r.from, r.to);
}

std::vector<BillRow> billRows(db::Q& q, Range r) {
  std::vector<BillRow> out;
  eachBillRow(q, r, [&](const BillRow& b) { out.push_back(b); });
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
    rep.summary = summarize(app, s, 0, range.from, range.to, loadSettings(s));

    LocalClock clock;
    Days days(range, clock);
    Rows<StationAgg, int64_t> stations;
    tryTo([&] {
      for (const auto& st : floor::listStations(s)) stations.of(st.id, StationAgg{st.id, st.name, st.kind});
    });
    Rows<PlanAgg, std::string> plans;
    struct Visits {
      CustAgg row;
      std::unordered_set<int64_t> dates;
    };
    Rows<Visits, int64_t> customers;

    eachBillRow(s, range, [&](const BillRow& b) {
      DayRow& day = days.at(b.created_at);
      add(day.sales, b.total);
      add(day.game, b.game_amount);
      add(day.buffet, b.buffet_amount);
      add(day.service, b.service_amount);
      if (b.type == "session") {
        add(day.sessions, 1);
        StationAgg& st = stations.of(b.station_id, StationAgg{b.station_id, b.station_name, "other"});
        add(st.sessions, 1);
        add(st.seconds, b.played_seconds);
        add(st.revenue, b.game_amount);
        for (const floor::Line& line : storedLines(b.lines)) {
          PlanAgg& plan = plans.of(line.plan_label, PlanAgg{line.plan_label});
          add(plan.seconds, line.seconds);
          add(plan.amount, line.amount);
          if (line.started_at > 0 && line.started_at < line.ended_at)
            spread(rep.hourly, line.started_at, line.ended_at, clock);
        }
      }
      if (b.customer_id > 0) {
        Visits fresh;
        fresh.row.id = b.customer_id;
        Visits& v = customers.of(b.customer_id, std::move(fresh));
        add(v.row.spent, b.total);
        v.dates.insert(clock.at(b.created_at).date);
      }
    });

    tryTo([&] {
      for (const auto& p : s.query("SELECT created_at,amount FROM payments WHERE void=0 AND method_id!='wallet' AND "
                                   "kind IN ('bill','wallet_charge','debt_settle') AND created_at>=? AND "
                                   "created_at<=?",
                                   range.from, range.to))
        add(days.at(p.i(0)).received, p.i(1));
    });
    tryTo([&] {
      for (const auto& e : s.query("SELECT created_at,amount FROM expenses WHERE deleted=0 AND created_at>=? AND "
                                   "created_at<=?",
                                   range.from, range.to))
        add(days.at(e.i(0)).expenses, e.i(1));
    });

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
      rep.products = std::move(products);
    });
    return rep;
  });
}

json getReports(Ctx& c) { return buildReport(c.app, c.q(), rangeOf(c)); }

}  // namespace vt::backoffice
