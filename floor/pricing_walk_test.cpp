// The engine's walk of the special windows (which places a date's times by
// one offset and keeps what a quote has placed) against a plain walk that asks
// the C library's mktime for every time, over random plays, schedules and
// dates, most of them across a change of the clocks, in zones with summer
// time of an hour, of half an hour, one that ended, and none.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <ctime>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "floor/pricing.h"
#include "testing/zone.h"

namespace vt::floor {
namespace {

using namespace std::chrono;

const char* const kZones[] = {"Europe/Berlin", "America/New_York", "Asia/Tehran", "Australia/Lord_Howe", "UTC"};

using Zone = testing::ZoneGuard;

std::tm wallClock(sys_days date, int hour, int minute) {
  year_month_day ymd(date);
  std::tm tm{};
  tm.tm_year = static_cast<int>(ymd.year()) - 1900;
  tm.tm_mon = static_cast<int>(static_cast<unsigned>(ymd.month())) - 1;
  tm.tm_mday = static_cast<int>(static_cast<unsigned>(ymd.day()));
  tm.tm_hour = hour;
  tm.tm_min = minute;
  return tm;
}

// Whether the clocks show that time exactly once: neither skipped nor passed twice.
bool showsOnce(sys_days date, int hour, int minute) {
  int shown = 0;
  for (int dst : {0, 1}) {
    std::tm tm = wallClock(date, hour, minute);
    tm.tm_isdst = dst;
    std::time_t t = mktime(&tm);
    std::tm back{};
    localtime_r(&t, &back);
    std::tm want = wallClock(date, hour, minute);
    if (back.tm_isdst == dst && back.tm_year == want.tm_year && back.tm_mon == want.tm_mon &&
        back.tm_mday == want.tm_mday && back.tm_hour == want.tm_hour && back.tm_min == want.tm_min)
      ++shown;
  }
  return shown == 1;
}

// Set when the plain walk met a time the clocks skipped or passed twice.
// Such a time is mktime's to place, and mktime places it by the offset of
// its own call before (whichever thread made it): the engine hands it to
// mktime unchanged, but the calls before differ, so no plain walk can say
// which passing it gets.
bool gLeftToMktime = false;

// What the C library answered, by date and time, for the zone in use: the
// plain walk asks for the same times many times over, and mktime is slow.
struct Answer {
  bool once;
  std::optional<Instant> at;
};
std::map<int64_t, Answer> gAnswers;

// A wall-clock time on a date, as mktime places it.
std::optional<Instant> placed(sys_days date, int hour, int minute) {
  if (hour == 24) {
    date += days(1);
    hour = 0;
  }
  int64_t key = static_cast<int64_t>(date.time_since_epoch().count()) * 1440 + hour * 60 + minute;
  auto known = gAnswers.find(key);
  if (known == gAnswers.end()) {
    std::tm tm = wallClock(date, hour, minute);
    tm.tm_isdst = -1;
    tm.tm_wday = -1;
    std::time_t t = mktime(&tm);
    std::optional<Instant> at;
    if (t != static_cast<std::time_t>(-1) || tm.tm_wday != -1) at = Instant(seconds(t));
    known = gAnswers.emplace(key, Answer{showsOnce(date, hour, minute), at}).first;
  }
  if (!known->second.once) gLeftToMktime = true;
  return known->second.at;
}

// The rule as the engine states it, one time at a time: from the date before
// `from`'s, every listed weekday's window from its start to its end (the next
// date's when not later), clipped to the span, sorted and merged.
std::vector<Interval> plainIntervals(const SpecialHours& special, Instant from, Instant to) {
  std::vector<Interval> out;
  if (!special.enabled || special.windows.empty() || !(to > from)) return out;
  std::time_t f = std::chrono::floor<seconds>(from.time_since_epoch()).count();
  std::tm lt{};
  localtime_r(&f, &lt);
  sys_days first = sys_days(year(lt.tm_year + 1900) / (lt.tm_mon + 1) / lt.tm_mday);
  for (sys_days d = first - days(1);; d += days(1)) {
    auto midnight = placed(d, 0, 0);
    if (!midnight || !(*midnight < to)) break;
    int64_t weekday = std::chrono::weekday(d).c_encoding();
    for (const auto& w : special.windows) {
      auto a = parseHM(w.from), b = parseHM(w.to);
      if (!a || !b) continue;
      if (!w.days.empty() && std::find(w.days.begin(), w.days.end(), weekday) == w.days.end()) continue;
      auto s = placed(d, a->hour, a->minute), e = placed(d, b->hour, b->minute);
      if (!(*e > *s)) e = placed(d + days(1), b->hour, b->minute);
      Instant cs = std::max(*s, from), ce = std::min(*e, to);
      if (ce > cs) out.push_back({cs, ce});
    }
  }
  std::sort(out.begin(), out.end(), [](const Interval& x, const Interval& y) { return x.s < y.s; });
  std::vector<Interval> merged;
  for (const auto& iv : out) {
    if (!merged.empty() && iv.s <= merged.back().e) merged.back().e = std::max(merged.back().e, iv.e);
    else merged.push_back(iv);
  }
  return merged;
}

// Seconds as the engine counts them: whole seconds, then the fraction.
double secondsOf(nanoseconds d) {
  return static_cast<double>(d.count() / 1'000'000'000) + static_cast<double>(d.count() % 1'000'000'000) / 1e9;
}

double plainSpecialSeconds(const SpecialHours& special, Instant from, Instant to) {
  double e = 0;
  for (const auto& iv : plainIntervals(special, from, to)) e += secondsOf(iv.e - iv.s);
  return e;
}

// Instants where the zone's offset changes, 2018 to 2026, as the C library sees them.
std::vector<int64_t> clockChanges() {
  std::vector<int64_t> out;
  long before = 0;
  for (int64_t t = 1514764800; t < 1798761600; t += 3600) {
    std::tm tm{};
    auto tt = static_cast<std::time_t>(t);
    localtime_r(&tt, &tm);
    if (t != 1514764800 && tm.tm_gmtoff != before) out.push_back(t);
    before = tm.tm_gmtoff;
  }
  return out;
}

// "H:MM" on the quarter hours and, now and then, any minute; 24:00 and an
// unreadable time now and then.
std::string randomTime(std::mt19937_64& rng) {
  int h = static_cast<int>(rng() % 25);
  int m = rng() % 4 == 0 ? static_cast<int>(rng() % 60) : static_cast<int>(rng() % 4) * 15;
  if (h == 24) m = rng() % 3 == 0 ? 30 : 0;  // 24:30 is half past the next midnight
  if (rng() % 40 == 0) return "x" + std::to_string(h);
  char buf[16];
  std::snprintf(buf, sizeof buf, rng() % 2 ? "%d:%02d" : "%02d:%02d", h, m);
  return buf;
}

SpecialHours randomSchedule(std::mt19937_64& rng) {
  SpecialHours s;
  s.enabled = rng() % 10 != 0;
  size_t n = 1 + rng() % 4;
  for (size_t i = 0; i < n; ++i) {
    HoursWindow w{randomTime(rng), randomTime(rng), {}};
    if (rng() % 3 == 0)
      for (int64_t d = 0; d < 7; ++d)
        if (rng() % 2) w.days.push_back(d);
    s.windows.push_back(std::move(w));
  }
  return s;
}

TEST(PricingWalk, SameAsAPlainWalkWithTheCLibrary) {
  Zone zone;
  std::mt19937_64 rng(20240512);
  for (const char* name : kZones) {
    zone.use(name);
    gAnswers.clear();
    std::vector<int64_t> changes = clockChanges();
    int failures = 0, compared = 0, leftToMktime = 0;
    for (int k = 0; k < 600; ++k) {
      // Most plays start within two days of a change of the clocks.
      int64_t base = !changes.empty() && k % 4 != 0 ? changes[rng() % changes.size()]
                                                    : 1514764800 + static_cast<int64_t>(rng() % 283996800);
      Instant start = Instant(seconds(base - 2 * 86400 + static_cast<int64_t>(rng() % (4 * 86400))));
      start += milliseconds(rng() % 1000);
      // Up to three segments, up to a day and a half each, each with its own
      // schedule or the one before it.
      std::vector<Seg> segs;
      size_t n = 1 + rng() % 3;
      Instant at = start;
      for (size_t i = 0; i < n; ++i) {
        Instant end = at + seconds(rng() % (36 * 3600)) + milliseconds(rng() % 1000);
        SpecialHours special = i > 0 && rng() % 2 ? segs.back().special : randomSchedule(rng);
        int64_t price = 10000 * (1 + static_cast<int64_t>(rng() % 30));
        int64_t specialPrice = rng() % 5 == 0 ? 0 : 10000 * (1 + static_cast<int64_t>(rng() % 30));
        segs.push_back({at, end, "PS5 " + std::to_string(i + 1), "1 دسته", price, specialPrice, special});
        at = end;
      }
      const std::string where = std::string(name) + " play " + std::to_string(k);
      gLeftToMktime = false;
      for (const Seg& s : segs) plainIntervals(s.special, s.start, s.end);
      const Seg& last = segs.back();
      const Instant t = last.end - milliseconds(1);
      plainIntervals(last.special, t - seconds(1), t + seconds(1));
      if (gLeftToMktime) {
        ++leftToMktime;
        continue;
      }
      ++compared;

      for (const Seg& s : segs) {
        EXPECT_EQ(windowIntervals(s.special, s.start, s.end), plainIntervals(s.special, s.start, s.end)) << where;
        double length = secondsOf(s.end - s.start);
        double special = std::min(plainSpecialSeconds(s.special, s.start, s.end), length);
        SegCost c = segCost(s.start, s.end, s.price, s.special_price, s.special);
        EXPECT_DOUBLE_EQ(c.special, special) << where;
        EXPECT_DOUBLE_EQ(c.normal, length - special) << where;
      }

      BillingRules billing;
      billing.time_step = 5;
      GameCharge g = computeGame(segs, billing);
      ASSERT_EQ(g.lines.size(), segs.size()) << where;
      double played = 0;
      for (size_t i = 0; i < segs.size(); ++i) {
        const Seg& s = segs[i];
        double length = secondsOf(s.end - s.start);
        double special = std::min(plainSpecialSeconds(s.special, s.start, s.end), length);
        double rate = static_cast<double>(s.special_price > 0 ? s.special_price : s.price);
        double exact = (static_cast<double>(s.price) * (length - special)) / 3600 + (rate * special) / 3600;
        EXPECT_EQ(g.lines[i].special_seconds, std::llround(special)) << where << " line " << i;
        EXPECT_EQ(g.lines[i].normal_seconds, std::llround(length - special)) << where << " line " << i;
        EXPECT_EQ(g.lines[i].amount, g.free ? 0 : std::llround(exact)) << where << " line " << i;
        played += (length - special) + special;
      }
      // The rate at the end: inside a window just before the end.
      bool inside = false;
      for (const auto& iv : plainIntervals(last.special, t - seconds(1), t + seconds(1)))
        if (iv.s <= t && iv.e > t) inside = true;
      EXPECT_EQ(g.in_special, inside) << where;
      EXPECT_EQ(g.rate_per_hour, inside && last.special_price > 0 ? last.special_price : last.price) << where;
      EXPECT_EQ(g.played_seconds, static_cast<int64_t>(std::floor(played + 1e-6))) << where;

      // The charge moved into the quote or copied gives the same quote.
      GameCharge copy = g;
      Quote moved = buildQuote(35000, 10000, 21000, 5000, 10, std::move(copy), billing);
      Quote copied = buildQuote(35000, 10000, 21000, 5000, 10, g, billing);
      EXPECT_EQ(json(moved).dump(), json(copied).dump()) << where;
      EXPECT_EQ(json(moved)["lines"], json(g.lines)) << where;
      if (::testing::Test::HasFailure() && ++failures > 3) return;
    }
    EXPECT_GT(compared, 300) << name;
    if (!changes.empty()) {
      EXPECT_GT(leftToMktime, 0) << name << ": no play met a change of the clocks";
    }
  }
}

// Every bare "H:MM" and "HH:MM" read as the general rule reads it: digits
// only, hour up to 24, minute up to 59.
TEST(PricingWalk, BareTimesReadAsEveryOther) {
  for (int h = 0; h < 100; ++h)
    for (int m = 0; m < 100; ++m)
      for (const char* form : {"%d:%02d", "%02d:%02d", "%d:%d"}) {
        char buf[16];
        std::snprintf(buf, sizeof buf, form, h, m);
        std::string text = buf;
        // The same text padded, which only the general rule reads.
        auto bare = parseHM(text), padded = parseHM(" " + text + " ");
        bool ok = h <= 24 && m <= 59;
        ASSERT_EQ(bare.has_value(), ok) << text;
        ASSERT_EQ(padded.has_value(), ok) << text;
        if (!ok) continue;
        EXPECT_EQ(bare->hour, h) << text;
        EXPECT_EQ(bare->minute, m) << text;
        EXPECT_EQ(padded->hour, h) << text;
        EXPECT_EQ(padded->minute, m) << text;
      }
}

}  // namespace
}  // namespace vt::floor
