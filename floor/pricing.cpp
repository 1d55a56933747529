#include "floor/pricing.h"

#include "core/local_time.h"
#include "money/arith.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <limits>
#include <memory_resource>
#include <type_traits>

namespace vt::floor {

// Every figure of the engine saturates: a subtotal above the 64-bit range
// stays the largest amount.
using money::addSat;
using money::mulSat;
using money::subSat;
namespace {

using std::chrono::days;
using std::chrono::sys_days;
using Nanos = std::chrono::nanoseconds;
static_assert(std::is_same_v<Instant::duration, Nanos>, "the engine counts instants in nanoseconds");

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
constexpr double kTwo63 = 9223372036854775808.0;

// The furthest instant, in seconds, that the engine's nanosecond count holds.
constexpr int64_t kLimitSeconds = kMax / 1'000'000'000;

// Every double the engine makes an integer goes through here, truncated toward
// zero. Deliberately unlike a plain conversion, which is undefined out of range:
// we saturate at the 64-bit bounds and count a NaN as 0, so that a setting such
// as min_minutes 1e308, or a price near the 64-bit limit, still gives finite
// figures (never a wrapped amount or a null in the answer). Values inside the
// range convert as the rules say.
int64_t toInt(double x) {
  if (std::isnan(x)) return 0;
  if (x >= kTwo63) return kMax;
  if (x < -kTwo63) return kMin;
  return static_cast<int64_t>(x);
}

// Halves away from zero.
int64_t roundInt(double x) { return toInt(std::round(x)); }

// b - a in seconds, whole seconds plus the nanoseconds' fraction. Instants far
// enough apart to overflow the nanosecond count give the nearer bound.
double secondsBetween(Instant a, Instant b) {
  int64_t ns = money::subSat(b.time_since_epoch().count(), a.time_since_epoch().count());
  constexpr int64_t kSecond = 1'000'000'000;
  return static_cast<double>(ns / kSecond) + static_cast<double>(ns % kSecond) / 1e9;
}

Instant shifted(Instant t, Nanos by) { return Instant(Nanos(money::addSat(t.time_since_epoch().count(), by.count()))); }

int64_t unixMs(Instant t) { return std::chrono::floor<std::chrono::milliseconds>(t.time_since_epoch()).count(); }

// The local calendar date of t.
std::optional<sys_days> localDate(const Zone* zone, Instant t) {
  int64_t secs = std::chrono::floor<std::chrono::seconds>(t.time_since_epoch()).count();
  tm local{};
  if (!localParts(zone, secs, local)) return std::nullopt;
  using namespace std::chrono;
  return sys_days(year(local.tm_year + 1900) / month(static_cast<unsigned>(local.tm_mon + 1)) /
                  day(static_cast<unsigned>(local.tm_mday)));
}

// Parses one part of "H:MM": an optional sign and decimal digits only, within
// 0..max. Long runs of digits cannot overflow: the value stops growing once it
// is out of range.
std::optional<int> smallInt(std::string_view s, int max) {
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return std::nullopt;
  int v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    if (v <= max) v = v * 10 + (c - '0');
  }
  if (v > max || (negative && v != 0)) return std::nullopt;
  return v;
}

}  // namespace

std::optional<HourMinute> parseHM(std::string_view text) {
  // Nearly every stored time is a bare "H:MM" or "HH:MM", read a few times a
  // quote: those are read here with the rules below, and all else by them.
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  size_t n = text.size();
  if ((n == 4 || n == 5) && text[n - 3] == ':' && digit(text[0]) && digit(text[n - 2]) && digit(text[n - 1]) &&
      (n == 4 || digit(text[1]))) {
    int h = n == 4 ? text[0] - '0' : (text[0] - '0') * 10 + (text[1] - '0');
    int m = (text[n - 2] - '0') * 10 + (text[n - 1] - '0');
    if (h <= 24 && m <= 59) return HourMinute{h, m};
    return std::nullopt;
  }
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
  size_t b = 0, e = text.size();
  while (b < e && space(text[b])) ++b;
  while (e > b && space(text[e - 1])) --e;
  text = text.substr(b, e - b);
  size_t colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  std::string_view minutes = text.substr(colon + 1);
  minutes = minutes.substr(0, minutes.find(':'));  // parts after a second colon are ignored
  auto h = smallInt(text.substr(0, colon), 24);
  auto m = smallInt(minutes, 59);
  if (!h || !m) return std::nullopt;
  return HourMinute{*h, *m};
}

double roundStep(double value, double step, std::string_view mode) {
  double q = value / step;
  if (mode == "down") q = std::floor(q + 1e-9);
  else if (mode == "nearest") q = std::floor(q + 0.5);
  else q = std::ceil(q - 1e-9);
  return q * step;
}

namespace {

// A window's two times, read; `index` is its place in the schedule's list.
struct WindowTimes {
  HourMinute from, to;
  size_t index;
};

// What one pricing call has already worked out, so that it is not worked out
// again: a quote walks the same dates for every segment and once more for the
// rate at its end, and its segments mostly carry the same schedule. Placing
// a local time in the zone is most of the engine's cost. A memo lives
// for one call only, so the engine keeps no state between calls.
class Memo {
 public:
  // One call prices under one zone, the one its local memo took.
  std::optional<sys_days> date(Instant t) { return localDate(local_.zone(), t); }

  // The date d and the two after it, for one day of a walk: a window of d
  // may close on the next date, and its 24:00 is the next date's 00:00.
  // Each date is looked up once, not once for every time placed on it.
  // Dates are stepped as dates, never by adding 86,400 s, so that a day of
  // 23 or 25 hours keeps its windows at their hours; a time the clocks
  // skipped or passed twice is left to the zone's rules.
  class Dates {
   public:
    Dates(Memo& memo, sys_days d) : memo_(memo), d_(d) {}

    // The instant of a wall-clock time of d + later days as the zone places
    // it; false where it has none, or none the engine's count holds.
    // An out-parameter, not an optional: the walk calls this a few dozen
    // times a quote, and an optional returned through memory costs a
    // stalled load each time.
    // Inlined into the walk; what is rare (a date not yet looked up, a
    // change of the clocks) is kept out of line so the common path stays short.
    [[gnu::always_inline]] bool at(int later, int hour, int minute, Instant& out) {
      if (hour == 24) {
        ++later;
        hour = 0;
      }
      if (!(known_ & (1u << later))) load(later);
      const LocalMemo::Day& day = days_[later];
      if (!day.steady) return memo_.atOnChangeDay(day.key, hour, minute, out);
      return within(day.midnight + hour * 3600 + minute * 60, out);
    }

   private:
    [[gnu::noinline]] void load(int later) {
      days_[later] = memo_.local_.day(static_cast<int64_t>((d_ + days(later)).time_since_epoch().count()));
      known_ |= 1u << later;
    }

    Memo& memo_;
    sys_days d_;
    unsigned known_ = 0;
    LocalMemo::Day days_[3];
  };

  // Reused by every walk of the call: its room is taken from the memo's own
  // buffer, so a quote of a few days allocates nothing for it.
  std::pmr::vector<Interval>& scratch() {
    intervals_.clear();
    return intervals_;
  }

  // The windows of a schedule whose times parse, in list order. Reading them
  // once per call rather than once per day gives the same result.
  const std::pmr::vector<WindowTimes>& windowsOf(const SpecialHours& special) {
    if (read_ && (read_ == &special || sameTimes(*read_, special))) {
      read_ = &special;
      return windows_;
    }
    read_ = &special;
    windows_.clear();
    windows_.reserve(special.windows.size());
    for (size_t i = 0; i < special.windows.size(); ++i) {
      auto f = parseHM(special.windows[i].from), t = parseHM(special.windows[i].to);
      if (f && t) windows_.push_back({*f, *t, i});
    }
    return windows_;
  }

 private:
  static bool sameTimes(const SpecialHours& a, const SpecialHours& b) {
    if (a.windows.size() != b.windows.size()) return false;
    for (size_t i = 0; i < a.windows.size(); ++i)
      if (a.windows[i].from != b.windows[i].from || a.windows[i].to != b.windows[i].to) return false;
    return true;
  }

  // A time of a date with a change of the clocks.
  [[gnu::noinline]] bool atOnChangeDay(int64_t day, int hour, int minute, Instant& out) {
    auto t = local_.placed(day, hour, minute);
    return t && within(*t, out);
  }

  // Unix seconds as an instant, where the engine's nanosecond count holds them.
  static bool within(int64_t t, Instant& out) {
    if (t > kLimitSeconds || t < -kLimitSeconds) return false;
    out = Instant(std::chrono::seconds(t));
    return true;
  }

  LocalMemo local_;
  const SpecialHours* read_ = nullptr;
  // The walks' lists live in this buffer while they fit; a longer play
  // spills over to the heap.
  alignas(std::max_align_t) std::byte buffer_[2048];
  std::pmr::monotonic_buffer_resource arena_{buffer_, sizeof buffer_};
  std::pmr::vector<WindowTimes> windows_{&arena_};
  std::pmr::vector<Interval> intervals_{&arena_};
};

// The list is the memo's scratch: valid until the next walk.
const std::pmr::vector<Interval>& intervals(const SpecialHours& special, Instant from, Instant to, Memo& memo) {
  std::pmr::vector<Interval>& out = memo.scratch();
  if (!special.enabled || special.windows.empty() || !(to > from)) return out;

  const std::pmr::vector<WindowTimes>& windows = memo.windowsOf(special);
  auto first = memo.date(from);
  if (windows.empty() || !first) return out;

  // From the day before: a window opened that evening may run past midnight.
  bool walking = true;
  for (sys_days d = *first - days(1); walking; d += days(1)) {
    Memo::Dates dates(memo, d);
    Instant midnight;
    if (!dates.at(0, 0, 0, midnight) || !(midnight < to)) break;
    auto weekday = static_cast<int64_t>(std::chrono::weekday(d).c_encoding());
    for (const auto& w : windows) {
      const std::vector<int64_t>& on = special.windows[w.index].days;
      if (!on.empty() && std::find(on.begin(), on.end(), weekday) == on.end()) continue;
      Instant ws, we;
      bool opens = dates.at(0, w.from.hour, w.from.minute, ws);
      bool closes = dates.at(0, w.to.hour, w.to.minute, we);
      if (opens && closes && !(we > ws)) closes = dates.at(1, w.to.hour, w.to.minute, we);
      if (!opens || !closes) {  // a failed local-time conversion ends the walk
        walking = false;
        break;
      }
      Instant s = std::max(ws, from), e = std::min(we, to);
      if (e > s) out.push_back({s, e});
    }
  }
  std::sort(out.begin(), out.end(), [](const Interval& a, const Interval& b) { return a.s < b.s; });
  size_t kept = 0;
  for (size_t i = 1; i < out.size(); ++i) {
    if (out[i].s <= out[kept].e) out[kept].e = std::max(out[kept].e, out[i].e);
    else out[++kept] = out[i];
  }
  if (!out.empty()) out.resize(kept + 1);
  return out;
}

SegCost cost(Instant start, Instant end, int64_t price, int64_t specialPrice, const SpecialHours& special, Memo& memo) {
  double d = secondsBetween(start, end);
  if (!(d > 0)) return {};
  double e = 0;
  for (const auto& iv : intervals(special, start, end, memo)) e += secondsBetween(iv.s, iv.e);
  if (e > d) e = d;
  double r = static_cast<double>(specialPrice > 0 ? specialPrice : price);
  return {d - e, e, (static_cast<double>(price) * (d - e)) / 3600 + (r * e) / 3600};
}

Rate rateOf(Instant t, const Seg& seg, Memo& memo) {
  using std::chrono::seconds;
  for (const auto& iv : intervals(seg.special, shifted(t, -seconds(1)), shifted(t, seconds(1)), memo))
    if (iv.s <= t && iv.e > t) return {seg.special_price > 0 ? seg.special_price : seg.price, true};
  return {seg.price, false};
}

}  // namespace

std::vector<Interval> windowIntervals(const SpecialHours& special, Instant from, Instant to) {
  Memo memo;
  const auto& out = intervals(special, from, to, memo);
  return {out.begin(), out.end()};
}

SegCost segCost(Instant start, Instant end, int64_t price, int64_t specialPrice, const SpecialHours& special) {
  Memo memo;
  return cost(start, end, price, specialPrice, special, memo);
}

Rate rateAt(Instant t, const Seg& seg) {
  Memo memo;
  return rateOf(t, seg, memo);
}

GameCharge computeGame(const std::vector<Seg>& segs, const BillingRules& billing) {
  GameCharge g;
  g.lines.reserve(segs.size());
  Memo memo;
  double S = 0, K = 0;
  for (const auto& seg : segs) {
    SegCost c = cost(seg.start, seg.end, seg.price, seg.special_price, seg.special, memo);
    Line l;
    l.station_name = seg.station_name;
    l.plan_label = seg.plan_label;
    l.seconds = roundInt(c.normal + c.special);
    l.normal_seconds = roundInt(c.normal);
    l.special_seconds = roundInt(c.special);
    l.price = seg.price;
    l.special_price = seg.special_price > 0 ? seg.special_price : seg.price;
    l.amount = roundInt(c.cost);
    l.started_at = unixMs(seg.start);
    l.ended_at = unixMs(seg.end);
    g.lines.push_back(std::move(l));
    S += c.normal + c.special;
    K += c.cost;
  }
  g.played_seconds = toInt(std::floor(S + 1e-6));
  double rate = 0;
  if (!segs.empty()) {
    // Just inside the end: a play paused exactly as a window closes was played at its rate.
    Rate r = rateOf(shifted(segs.back().end, -std::chrono::milliseconds(1)), segs.back(), memo);
    g.rate_per_hour = r.per_hour;
    g.in_special = r.special;
    rate = static_cast<double>(r.per_hour);
  }

  // The free minutes are a threshold, not a deduction.
  if (billing.free_minutes > 0 && S < billing.free_minutes * 60) {
    g.free = true;
    for (auto& l : g.lines) l.amount = 0;
    return g;
  }

  double m = S / 60;
  if (billing.time_step > 1e-9) m = roundStep(m, billing.time_step, billing.time_mode);
  if (billing.min_minutes > 0 && billing.min_minutes > m) m = billing.min_minutes;
  // Deliberately, round(100 m) is taken as an integer, saturated like every
  // other, so that a vast min_minutes gives a large finite figure rather than an
  // infinity that JSON can only write as null (and a NaN gives 0). Below 2^53
  // hundredths of a minute this changes nothing.
  g.billed_minutes = static_cast<double>(roundInt(100 * m)) / 100;
  g.game_exact = roundInt(K);
  double A = ((m * 60 - S) * rate) / 3600;  // money for the minutes the time rules added or removed
  g.time_adjust = roundInt(A);
  int64_t amount = roundInt(A + K);
  if (amount < 0) amount = 0;
  if (billing.min_amount >= 1 && amount < billing.min_amount) amount = billing.min_amount;
  if (billing.round_target != "total" && billing.amount_step > 1)
    amount =
        toInt(roundStep(static_cast<double>(amount), static_cast<double>(billing.amount_step), billing.amount_mode));
  g.game_amount = amount;
  return g;
}

Quote buildQuote(int64_t buffet, int64_t service, int64_t buffetCost, int64_t manualDiscount, double discountPercent,
                 GameCharge game, const BillingRules& billing) {
  int64_t T = addSat(addSat(game.game_amount, buffet), service);
  int64_t cd = 0;
  if (discountPercent > 0) {
    int64_t base = billing.customer_discount_on == "all" ? T : game.game_amount;
    cd = roundInt((static_cast<double>(base) * std::min(discountPercent, 100.0)) / 100);
  }
  int64_t md = manualDiscount < 0 ? 0 : manualDiscount;
  int64_t D = addSat(cd, md);
  if (D > T) {  // the manual discount gives way first
    D = T;
    md = subSat(T, cd);
    if (md < 0) {
      md = 0;
      cd = T;
    }
  }
  int64_t N = subSat(T, D);
  int64_t R = 0;
  if (billing.round_target == "total" && billing.amount_step > 1)
    R = subSat(toInt(roundStep(static_cast<double>(N), static_cast<double>(billing.amount_step), billing.amount_mode)),
               N);
  int64_t total = addSat(N, R);

  Quote q;
  q.played_seconds = game.played_seconds;
  q.billed_minutes = game.billed_minutes;
  q.free = game.free;
  q.game_exact = game.game_exact;
  q.time_adjust = game.time_adjust;
  q.game_amount = game.game_amount;
  q.buffet_amount = buffet;
  q.service_amount = service;
  q.buffet_cost = buffetCost;
  q.customer_discount = cd;
  q.manual_discount = md;
  q.discount = D;
  q.round_adjust = R;
  q.rounding = addSat(subSat(game.game_amount, game.game_exact), R);
  q.total = total < 0 ? 0 : total;
  q.rate_per_hour = game.rate_per_hour;
  q.in_special = game.in_special;
  q.lines = std::move(game.lines);
  return q;
}

}  // namespace vt::floor
