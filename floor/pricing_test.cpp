// The pricing engine: window times, rounding, special-hours intervals (over
// midnight, on chosen weekdays, across Tehran's last clock changes), the game
// rules and the quote's discounts, and figures that stay finite at the limits.
#include "floor/pricing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <ostream>

#include "floor/pricing_cfg.h"

namespace vt::floor {

// Prices hand-worked plays and compares the results with figures written out in tables, one row
// per rule or edge. Local times come from the machine's zone, so the fixture sets that zone before
// a test body builds its rows, and the clock-change rows use UTC instants instead. The larger
// tables go through one checker, which runs computeGame and then buildQuote under the same billing
// rules, as the second step reads rounding and discount settings the first does not. This printer
// shows an interval in a failed comparison as Unix seconds; GoogleTest finds it by
// argument-dependent lookup, so it must stay in the namespace of Interval, outside the unnamed
// one.
void PrintTo(const Interval& iv, std::ostream* os) {
  *os << "[" << iv.s.time_since_epoch().count() / 1000000000 << ", " << iv.e.time_since_epoch().count() / 1000000000
      << ")";
}

namespace {

using namespace std::chrono;
using Nanos = nanoseconds;
// The bounds at which the engine's sums and conversions stop. As a double, kMax rounds up to 2^63,
// one more than the integer, which is why expected amounts near it are written as integers.
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

// Every row is read in Tehran, as CTest runs it; set here too so that a run by
// hand gives the same answers.
class Pricing : public ::testing::Test {
 protected:
  // Runs before the test body, so the instants a table builds with local() are already in Tehran
  // time. The variable belongs to the whole process and is not put back afterwards.
  void SetUp() override {
    setenv("TZ", "Asia/Tehran", 1);
    // Makes the C library read the new TZ value now. mktime does so by itself, but localtime_r is
    // not required to, so a conversion could otherwise still use the former zone.
    tzset();
  }
};

// A wall-clock time in the local zone. The ordinary rows use May 2024, when
// Tehran no longer moved its clocks.
Instant local(int y, int mo, int d, int h, int mi, int s = 0) {
  // Zeroed first so that no field is left undefined. The structure counts years from 1900 and
  // months from 0, hence the subtractions: May 2024 is stored as 124 and 4.
  tm t{};
  t.tm_year = y - 1900;
  t.tm_mon = mo - 1;
  t.tm_mday = d;
  t.tm_hour = h;
  t.tm_min = mi;
  t.tm_sec = s;
  // A negative flag asks mktime to find out from the zone's rules whether summer time applies.
  // With 0, a date in summer time would be read as standard time and come out an hour off.
  t.tm_isdst = -1;
  return system_clock::from_time_t(mktime(&t));
}

// The clock-change rows are written in UTC, so they do not lean on the
// conversion under test.
Instant utc(int y, unsigned mo, unsigned d, int h, int mi) {
  // Adds the hours and minutes to the date's UTC midnight, with no zone involved. For example
  // utc(2022, 3, 21, 20, 30) is the instant Tehran's clocks jumped: 24:00 at +03:30, shown from
  // then on as 01:00 at +04:30.
  return Instant(sys_days(year(y) / mo / d) + hours(h) + minutes(mi));
}

// 2024-05-10 is a Friday.
Instant thu(int h, int mi = 0) { return local(2024, 5, 9, h, mi); }
// The names matter to rows with chosen weekdays, where the schedule counts from Sunday as 0: fri
// is day 5, sat 6, sun 0, mon 1 and tue 2. Moving the dates means keeping them on these weekdays.
Instant fri(int h, int mi = 0) { return local(2024, 5, 10, h, mi); }
Instant sat(int h, int mi = 0) { return local(2024, 5, 11, h, mi); }
Instant sun(int h, int mi = 0) { return local(2024, 5, 12, h, mi); }
Instant mon(int h, int mi = 0) { return local(2024, 5, 13, h, mi); }
Instant tue(int h, int mi = 0) { return local(2024, 5, 14, h, mi); }

// With enabled false the windows are still there, so a row can show that the switch alone turns
// them off.
SpecialHours schedule(std::vector<HoursWindow> windows, bool enabled = true) { return {enabled, std::move(windows)}; }

// Takes the length as a duration, so a row can end on a fraction of a second, such as
// milliseconds(119600). Both names are fixed text that the checks do not compare.
Seg seg(Instant start, Nanos length, int64_t price, int64_t specialPrice = 0, SpecialHours special = {}) {
  return {start, start + length, "PS5 1", "1 دسته", price, specialPrice, std::move(special)};
}
// Lets rows give whole seconds as a bare number, which does not convert to a duration implicitly.
// The type is written with its full name in the body because the parameter `seconds` hides it
// there.
Seg seg(Instant start, int64_t seconds, int64_t price, int64_t specialPrice = 0, SpecialHours special = {}) {
  return seg(start, std::chrono::seconds(seconds), price, specialPrice, std::move(special));
}

// The rows cover both ways parseHM reads a time. "24:00" and "07:60" have the plain shape and are
// settled by the short path; "7:5", "+7:05" and "-1:00" do not fit it and go through the trimming
// and smallInt, where a minus sign is accepted only before a zero.
TEST_F(Pricing, ParseHM) {
  struct Case {
    const char* text;
    bool ok;
    int hour, minute;
  };
  // The long runs of digits check that the value stops growing once out of range: with a limit of
  // 24, nines go 9, then 99, and the remaining digits are only checked for being digits, so the
  // int cannot overflow.
  const Case kCases[] = {
      {"7:5", true, 7, 5},
      {"24:00", true, 24, 0},
      {"+7:05", true, 7, 5},
      {"10:30:15", true, 10, 30},
      {"10:30:xx", true, 10, 30},
      {" \t9:15\n", true, 9, 15},
      {"0:00", true, 0, 0},
      {"-0:00", true, 0, 0},
      {"0007:0059", true, 7, 59},
      {"24:30", true, 24, 30},
      {"07:60", false, 0, 0},
      {"25:00", false, 0, 0},
      {"-1:00", false, 0, 0},
      {"10", false, 0, 0},
      {"", false, 0, 0},
      {":30", false, 0, 0},
      {"7:", false, 0, 0},
      {"+:30", false, 0, 0},
      {"7 :30", false, 0, 0},
      {"7:3a", false, 0, 0},
      {"0x7:00", false, 0, 0},
      {"99999999999999999999999:00", false, 0, 0},
      {"7:99999999999999999999999", false, 0, 0},
      {"\xd9\xa7:00", false, 0, 0},  // a Persian digit is not ours to read
  };
  for (const auto& c : kCases) {
    auto hm = parseHM(c.text);
    // An assertion rather than an expectation: a row that should parse but does not ends the test
    // here. A row rightly rejected has no time to compare, so the next line skips it before the
    // optional is read.
    ASSERT_EQ(hm.has_value(), c.ok) << "\"" << c.text << "\"";
    if (!hm) continue;
    EXPECT_EQ(hm->hour, c.hour) << c.text;
    EXPECT_EQ(hm->minute, c.minute) << c.text;
  }
}

// Modes are compared exactly, so "DOWN" and the empty string round up. Negative values show the
// direction: -1500 by 1000 is -1.5 steps, which goes up to -1, down to -2, and to the nearest as
// floor(-1.5 + 0.5) = -1, so halves move toward the larger value.
TEST_F(Pricing, RoundStep) {
  struct Case {
    double value, step;
    const char* mode;
    double want;
  };
  // The last two rows need the 1e-9 tolerance. 0.1 + 0.2 divided by 0.1 is slightly above 3 and a
  // bare ceil would give 4; 0.7 divided by 0.1 is slightly below 7 and a bare floor would give 6.
  // The wanted values are 3 * 0.1 and 7 * 0.1 as doubles give them.
  const Case kCases[] = {
      {140667, 1000, "up", 141000},
      {140667, 1000, "down", 140000},
      {140667, 1000, "nearest", 141000},
      {140400, 1000, "nearest", 140000},
      {140500, 1000, "nearest", 141000},
      {140000, 1000, "up", 140000},
      {140667, 1000, "DOWN", 141000},
      {140667, 1000, "", 141000},
      {140667, 1000, "Nearest", 141000},
      {-1500, 1000, "up", -1000},
      {-1500, 1000, "down", -2000},
      {-1500, 1000, "nearest", -1000},
      {25, 10, "nearest", 30},
      {24.9, 10, "nearest", 20},
      // Whole up to floating-point noise: no step is added or lost.
      {0.1 + 0.2, 0.1, "up", 0.30000000000000004},
      {0.7, 0.1, "down", 0.7000000000000001},
  };
  for (const auto& c : kCases)
    EXPECT_DOUBLE_EQ(roundStep(c.value, c.step, c.mode), c.want) << c.value << " by " << c.step << " " << c.mode;
}

TEST_F(Pricing, WindowIntervals) {
  struct Case {
    const char* name;
    SpecialHours special;
    Instant from, to;
    std::vector<Interval> want;
  };
  // Closes earlier in the day than it opens, so the engine places the end on the next date. The
  // hour is written "2:00" here and "02:00" below, and both read the same.
  const HoursWindow night{"22:00", "2:00", {}};
  const HoursWindow fridayNight{"22:00", "02:00", {5}};
  // The weekday is tested on the date a window opens, not on the date being played. For sat(0) to
  // sat(2) the walk starts on Friday, finds day 5 listed, lays 22:00 to 02:00 and clips it to the
  // span. For fri(0) to fri(2) it starts on Thursday, which is not listed, and Friday's own window
  // opens too late.
  const Case kCases[] = {
      {"over midnight, the evening's part", schedule({night}), sun(23, 30), mon(0, 30), {{sun(23, 30), mon(0, 30)}}},
      {"over midnight, opened the evening before",
       schedule({night}),
       mon(0, 30),
       mon(1, 30),
       {{mon(0, 30), mon(1, 30)}}},
      {"every evening of two days", schedule({night}), sun(12), tue(12), {{sun(22), mon(2)}, {mon(22), tue(2)}}},
      {"Friday's window runs into Saturday", schedule({fridayNight}), sat(0), sat(2), {{sat(0), sat(2)}}},
      {"Thursday's would run into Friday, but Thursday is not listed", schedule({fridayNight}), fri(0), fri(2), {}},
      {"Friday's window whole", schedule({fridayNight}), thu(12), sun(12), {{fri(22), sat(2)}}},
      {"each window on its own days",
       schedule({{"14:00", "15:00", {0}}, {"16:00", "17:00", {1, 3}}}),
       sun(12),
       mon(20),
       {{sun(14), sun(15)}, {mon(16), mon(17)}}},
      {"from equal to to: 24 hours", schedule({{"10:00", "10:00", {0}}}), sat(0), tue(0), {{sun(10), mon(10)}}},
      {"0:00 to 24:00: the whole day", schedule({{"0:00", "24:00", {1}}}), sun(12), tue(12), {{mon(0), tue(0)}}},
      {"touching windows merge",
       schedule({{"14:00", "16:00", {}}, {"16:00", "18:00", {}}}),
       sun(12),
       sun(20),
       {{sun(14), sun(18)}}},
      {"overlapping windows, listed out of order",
       schedule({{"15:00", "17:00", {}}, {"13:00", "16:00", {}}}),
       sun(12),
       sun(20),
       {{sun(13), sun(17)}}},
      {"an unreadable window is skipped",
       schedule({{"25:00", "02:00", {}}, {"14:00", "15:00", {}}, {"9:00", "x", {}}}),
       sun(12),
       sun(20),
       {{sun(14), sun(15)}}},
      {"clipped to the span", schedule({{"14:00", "16:00", {}}}), sun(15), sun(15, 30), {{sun(15), sun(15, 30)}}},
      {"a schedule turned off", schedule({night}, false), sun(12), mon(12), {}},
      {"an empty span", schedule({night}), sun(23), sun(23), {}},
      {"a reversed span", schedule({night}), mon(1), sun(23), {}},
  };
  // Instants are compared exactly and in order, so the result must already be sorted, merged and
  // clipped. Two touching pieces in place of one merged interval would fail.
  for (const auto& c : kCases) EXPECT_EQ(windowIntervals(c.special, c.from, c.to), c.want) << c.name;
}

// 2022 was Tehran's last year of summer time. On 2022-03-22 the clocks went
// from 00:00 straight to 01:00, so that date had no midnight; on 2022-09-21 they
// went back from 24:00 to 23:00, so that hour came twice. A window is laid on
// the dates and the hours, whatever the clocks did in between.
TEST_F(Pricing, TehranClockChanges) {
  struct Case {
    const char* name;
    SpecialHours special;
    Instant from, to;
    std::vector<Interval> want;
  };
  // Four hours on the clock face, yet 3 or 5 real hours on the nights the clocks move. An end
  // found by adding four hours to the opening would miss: from 18:30 UTC on 2022-03-21 it would
  // give 22:30 instead of 21:30.
  const SpecialHours night = schedule({{"22:00", "02:00", {}}});
  const Case kCases[] = {
      // 22:00 +03:30 to 02:00 +04:30: 3 real hours.
      {"the evening before the date without midnight",
       night,
       utc(2022, 3, 21, 16, 30),
       utc(2022, 3, 21, 23, 30),
       {{utc(2022, 3, 21, 18, 30), utc(2022, 3, 21, 21, 30)}}},
      // 22:00 +04:30 to 02:00 +03:30: 5 real hours.
      {"the evening whose 23:00 came twice",
       night,
       utc(2022, 9, 21, 15, 30),
       utc(2022, 9, 22, 0, 30),
       {{utc(2022, 9, 21, 17, 30), utc(2022, 9, 21, 22, 30)}}},
      // Starting after the jump, the walk still finds the window opened on 2022-03-21.
      {"a play from 01:00 on the date without midnight",
       night,
       utc(2022, 3, 21, 20, 30),
       utc(2022, 3, 21, 22, 30),
       {{utc(2022, 3, 21, 20, 30), utc(2022, 3, 21, 21, 30)}}},
      // The Tuesday without midnight: from 01:00 +04:30 to the next midnight, 23 hours.
      {"a whole day of 23 hours",
       schedule({{"0:00", "24:00", {2}}}),
       utc(2022, 3, 20, 0, 0),
       utc(2022, 3, 24, 0, 0),
       {{utc(2022, 3, 21, 20, 30), utc(2022, 3, 22, 19, 30)}}},
      // The Wednesday with 23:00 twice: from 00:00 +04:30 to 24:00 +03:30, 25 hours.
      {"a whole day of 25 hours",
       schedule({{"0:00", "24:00", {3}}}),
       utc(2022, 9, 19, 0, 0),
       utc(2022, 9, 23, 0, 0),
       {{utc(2022, 9, 20, 19, 30), utc(2022, 9, 21, 20, 30)}}},
      // A window opening at the skipped midnight opens when the clocks do, at 01:00.
      {"a window opening at the skipped midnight",
       schedule({{"0:00", "2:00", {}}}),
       utc(2022, 3, 21, 12, 0),
       utc(2022, 3, 22, 0, 0),
       {{utc(2022, 3, 21, 20, 30), utc(2022, 3, 21, 21, 30)}}},
  };
  for (const auto& c : kCases) EXPECT_EQ(windowIntervals(c.special, c.from, c.to), c.want) << c.name;

  // The same evenings priced: 7 hours with 3 special, 9 hours with 5 special.
  struct Cost {
    const char* name;
    Instant from, to;
    double normal, special;
  };
  // The spans last 7 and 9 real hours. Taking away the 3 and 5 special hours leaves 4 normal hours
  // in both, so only the special part differs between the rows.
  const Cost kCosts[] = {
      {"3 special hours", utc(2022, 3, 21, 16, 30), utc(2022, 3, 21, 23, 30), 4 * 3600, 3 * 3600},
      {"5 special hours", utc(2022, 9, 21, 15, 30), utc(2022, 9, 22, 0, 30), 4 * 3600, 5 * 3600},
  };
  for (const auto& c : kCosts) {
    SegCost got = segCost(c.from, c.to, 100000, 40000, night);
    EXPECT_DOUBLE_EQ(got.normal, c.normal) << c.name;
    EXPECT_DOUBLE_EQ(got.special, c.special) << c.name;
    // Prices are per hour and lengths are in seconds, hence the division. The first row gives 4 *
    // 100000 + 3 * 40000 = 520000, the second 4 * 100000 + 5 * 40000 = 600000, not yet rounded to
    // whole money.
    EXPECT_DOUBLE_EQ(got.cost, (100000 * c.normal + 40000 * c.special) / 3600) << c.name;
  }
}

// rateAt looks for windows from one second before t to one second after, then asks whether t is
// inside one. At 16:00 the piece found is 15:59:59 to 16:00, whose end is excluded, so the normal
// rate holds; a millisecond earlier the special one does.
TEST_F(Pricing, RateAt) {
  struct Case {
    const char* name;
    Instant t;
    int64_t specialPrice;
    bool enabled;
    int64_t rate;
    bool special;
  };
  // The rate and the flag are separate answers: inside a window with a special price of 0 the rate
  // is the normal 100000, while the flag still says special.
  const Case kCases[] = {
      {"at the window's start", sun(14), 60000, true, 60000, true},
      {"at the window's end", sun(16), 60000, true, 100000, false},
      {"a millisecond before the end", sun(16) - milliseconds(1), 60000, true, 60000, true},
      {"a second before the start", sun(14) - seconds(1), 60000, true, 100000, false},
      {"inside, special price 0", sun(15), 0, true, 100000, true},
      {"inside, schedule off", sun(15), 60000, false, 100000, false},
  };
  for (const auto& c : kCases) {
    // Only the segment's prices and schedule affect the answer; rateAt does not read its start or
    // end. The six hours merely surround the instants asked about.
    Seg s = seg(sun(12), 6 * 3600, 100000, c.specialPrice, schedule({{"14:00", "16:00", {}}}, c.enabled));
    Rate r = rateAt(c.t, s);
    EXPECT_EQ(r.per_hour, c.rate) << c.name;
    EXPECT_EQ(r.special, c.special) << c.name;
  }
}

// What a quote must show; `line` is checked on the last line when there is one.
struct LineWant {
  // `specialPrice` is the rate applied inside windows, so it equals the normal price where a
  // segment has no special one. `seconds` is rounded from the exact sum, not added up from the two
  // rounded parts.
  int64_t seconds, normal, special, specialPrice, amount;
};
// Rows fill these by position, so the order of the fields must not change without the tables. The
// figures are tied together: discount is customer plus manual, and rounding is game minus exact
// plus roundAdjust. In the plain play that is 141000 - 140667 + 0 = 333.
struct Want {
  bool free;
  int64_t played;
  double billed;
  int64_t exact, adjust, game, customer, manual, discount, roundAdjust, rounding, total, rate;
  bool inSpecial;
  LineWant line;
};
// The four bare numbers in a row after the billing rules are buffet, service, manual and percent,
// in that order. They are mostly 0, so a value in the wrong place still compiles.
struct Play {
  const char* name;
  std::vector<Seg> segs;
  BillingRules billing;
  int64_t buffet, service, manual;
  double percent;
  Want want;
};

// Prices one row from start to end and compares the whole quote. The row's rules go to both steps:
// computeGame rounds the game amount unless the target is the total, and buildQuote rounds the
// total only if it is, so differing rules could round twice or not at all.
void check(const Play& c) {
  Quote q = buildQuote(c.buffet, c.service, 0, c.manual, c.percent, computeGame(c.segs, c.billing), c.billing);
  const Want& w = c.want;
  EXPECT_EQ(q.free, w.free) << c.name;
  EXPECT_EQ(q.played_seconds, w.played) << c.name;
  EXPECT_DOUBLE_EQ(q.billed_minutes, w.billed) << c.name;
  EXPECT_EQ(q.game_exact, w.exact) << c.name;
  EXPECT_EQ(q.time_adjust, w.adjust) << c.name;
  EXPECT_EQ(q.game_amount, w.game) << c.name;
  EXPECT_EQ(q.buffet_amount, c.buffet) << c.name;
  EXPECT_EQ(q.service_amount, c.service) << c.name;
  EXPECT_EQ(q.customer_discount, w.customer) << c.name;
  EXPECT_EQ(q.manual_discount, w.manual) << c.name;
  EXPECT_EQ(q.discount, w.discount) << c.name;
  EXPECT_EQ(q.round_adjust, w.roundAdjust) << c.name;
  EXPECT_EQ(q.rounding, w.rounding) << c.name;
  EXPECT_EQ(q.total, w.total) << c.name;
  EXPECT_EQ(q.rate_per_hour, w.rate) << c.name;
  EXPECT_EQ(q.in_special, w.inSpecial) << c.name;
  EXPECT_EQ(q.at, 0) << c.name;
  EXPECT_FALSE(q.running) << c.name;
  // Guards the reading of the last line below. A failed assertion leaves only this function, so
  // the caller goes on with its remaining rows.
  ASSERT_EQ(q.lines.size(), c.segs.size()) << c.name;
  if (q.lines.empty()) return;
  const Line& l = q.lines.back();
  EXPECT_EQ(l.seconds, w.line.seconds) << c.name;
  EXPECT_EQ(l.normal_seconds, w.line.normal) << c.name;
  EXPECT_EQ(l.special_seconds, w.line.special) << c.name;
  EXPECT_EQ(l.special_price, w.line.specialPrice) << c.name;
  EXPECT_EQ(l.amount, w.line.amount) << c.name;
  EXPECT_EQ(l.price, c.segs.back().price) << c.name;
  // The engine floors to milliseconds while this cast cuts toward zero. The two agree for instants
  // after 1970, as those of the rows are.
  EXPECT_EQ(l.started_at, duration_cast<milliseconds>(c.segs.back().start.time_since_epoch()).count()) << c.name;
  EXPECT_EQ(l.ended_at, duration_cast<milliseconds>(c.segs.back().end.time_since_epoch()).count()) << c.name;
}

// Rows using it get these effects: a play under 2 minutes is free, the game amount goes up to the
// next 1000, and a percentage is taken from the game alone.
const BillingRules kNew;  // the settings of a new database

// Starts from the defaults, so a row states only what it changes; a row that sets time_step still
// has the 2 free minutes and the step of 1000. The lambdas passed must capture nothing, or they do
// not convert to a function pointer.
BillingRules rules(void (*edit)(BillingRules&)) {
  BillingRules b;
  edit(b);
  return b;
}

TEST_F(Pricing, WorkedExamples) {
  // 4220 seconds at 120000 an hour is 140666.67, which rounds to 140667 exact and goes up to
  // 141000 by the step of 1000. The minutes, 70.333, are shown as 70.33, but the money is worked
  // out from the unrounded seconds.
  const Seg plain = seg(sun(10), 4220, 120000);
  // With the total rounded, the game stays at 140667 and 10 percent of it is 14067. The subtotal
  // 175667 less 14067 and 5000 is 156600, which goes up to 157000, so 400 shows both as
  // roundAdjust and as rounding. In the 119.6 second row the played time is floored to 119 while
  // the line rounds to 120, and the play is free because the exact time is below 120.
  const Play kCases[] = {
      {"plain play",
       {plain},
       kNew,
       0,
       0,
       0,
       0,
       {false,
        4220,
        70.33,
        140667,
        0,
        141000,
        0,
        0,
        0,
        0,
        333,
        141000,
        120000,
        false,
        {4220, 4220, 0, 120000, 140667}}},
      {"time step",
       {seg(sun(10), 3000, 60000)},
       rules([](BillingRules& b) { b.time_step = 15; }),
       0,
       0,
       0,
       0,
       {false, 3000, 60, 50000, 10000, 60000, 0, 0, 0, 0, 10000, 60000, 60000, false, {3000, 3000, 0, 60000, 50000}}},
      {"minimum minutes",
       {seg(sun(10), 600, 60000)},
       rules([](BillingRules& b) { b.min_minutes = 30; }),
       0,
       0,
       0,
       0,
       {false, 600, 30, 10000, 20000, 30000, 0, 0, 0, 0, 20000, 30000, 60000, false, {600, 600, 0, 60000, 10000}}},
      {"nearest step",
       {seg(sun(10), 1500, 90000)},
       rules([](BillingRules& b) {
         // 1500 seconds is 25 minutes, or 2.5 steps, and a half goes up to 30 minutes. The 5
         // minutes added cost 7500, making 45000, already a multiple of 1000, so rounding the
         // amount down takes nothing off.
         b.time_step = 10;
         b.time_mode = "nearest";
         b.amount_mode = "down";
       }),
       0,
       0,
       0,
       0,
       {false, 1500, 30, 37500, 7500, 45000, 0, 0, 0, 0, 7500, 45000, 90000, false, {1500, 1500, 0, 90000, 37500}}},
      {"free threshold",
       {seg(sun(10), 100, 60000)},
       kNew,
       35000,
       0,
       0,
       0,
       {true, 100, 0, 0, 0, 0, 0, 0, 0, 0, 0, 35000, 60000, false, {100, 100, 0, 60000, 0}}},
      {"under the threshold by a fraction",
       {seg(sun(10), milliseconds(119600), 60000)},
       kNew,
       0,
       0,
       0,
       0,
       {true, 119, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 60000, false, {120, 120, 0, 60000, 0}}},
      {"special window",
       {seg(sun(10), 3600, 100000, 60000, schedule({{"10:30", "12:00", {}}}))},
       kNew,
       0,
       0,
       0,
       0,
       {false, 3600, 60, 80000, 0, 80000, 0, 0, 0, 0, 0, 80000, 60000, true, {3600, 1800, 1800, 60000, 80000}}},
      {"discounts on the game",
       {plain},
       kNew,
       35000,
       10000,
       5000,
       10,
       {false,
        4220,
        70.33,
        140667,
        0,
        141000,
        14100,
        5000,
        19100,
        0,
        333,
        166900,
        120000,
        false,
        {4220, 4220, 0, 120000, 140667}}},
      {"discounts on all",
       {plain},
       rules([](BillingRules& b) { b.customer_discount_on = "all"; }),
       35000,
       10000,
       5000,
       10,
       {false,
        4220,
        70.33,
        140667,
        0,
        141000,
        18600,
        5000,
        23600,
        0,
        333,
        162400,
        120000,
        false,
        {4220, 4220, 0, 120000, 140667}}},
      {"round the total",
       {plain},
       rules([](BillingRules& b) { b.round_target = "total"; }),
       35000,
       0,
       5000,
       10,
       {false,
        4220,
        70.33,
        140667,
        0,
        140667,
        14067,
        5000,
        19067,
        400,
        400,
        157000,
        120000,
        false,
        {4220, 4220, 0, 120000, 140667}}},
  };
  for (const auto& c : kCases) check(c);
}

TEST_F(Pricing, GameRules) {
  const Seg plain = seg(sun(10), 4220, 120000);
  // Written as 24:00 because "0:00" to "24:00" closes at the next date's midnight. It keeps a
  // whole segment special whatever its hour.
  const SpecialHours allDay = schedule({{"0:00", "24:00", {}}});
  const SpecialHours afternoon = schedule({{"14:00", "16:00", {}}});
  // In the row with the same times on other days, the call may reuse the times it has read, but
  // must take the weekdays from each segment's own schedule. Sunday is listed in the first and not
  // in the second, so one hour costs 60000 and the other 100000. If the weekdays were shared too,
  // both hours would cost the same.
  const Play kCases[] = {
      {"a special price of 0 charges the normal price",
       {seg(sun(10), 3600, 90000, 0, allDay)},
       kNew,
       0,
       0,
       0,
       0,
       {false, 3600, 60, 90000, 0, 90000, 0, 0, 0, 0, 0, 90000, 90000, true, {3600, 0, 3600, 90000, 90000}}},
      {"paused exactly at a window's end keeps its rate",
       {seg(sun(15), 3600, 100000, 60000, afternoon)},
       kNew,
       0,
       0,
       0,
       0,
       {false, 3600, 60, 60000, 0, 60000, 0, 0, 0, 0, 0, 60000, 60000, true, {3600, 0, 3600, 60000, 60000}}},
      {"a minute past the window's end",
       {seg(sun(15), 3660, 100000, 60000, afternoon)},
       kNew,
       0,
       0,
       0,
       0,
       {false, 3660, 61, 61667, 0, 62000, 0, 0, 0, 0, 333, 62000, 100000, false, {3660, 60, 3600, 60000, 61667}}},
      {"free minutes longer than the play",
       {seg(sun(10), 1200, 60000)},
       rules([](BillingRules& b) { b.free_minutes = 30; }),
       5000,
       0,
       0,
       0,
       {true, 1200, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5000, 60000, false, {1200, 1200, 0, 60000, 0}}},
      {"a play that reaches the free minutes pays for all of them",
       {seg(sun(10), 120, 60000)},
       kNew,
       0,
       0,
       0,
       0,
       {false, 120, 2, 2000, 0, 2000, 0, 0, 0, 0, 0, 2000, 60000, false, {120, 120, 0, 60000, 2000}}},
      {"each segment under its own schedule",
       {seg(sun(14), 3600, 100000, 60000, schedule({{"14:00", "15:00", {}}})),
        seg(sun(15), 3600, 100000, 60000, schedule({{"15:00", "15:30", {}}}))},
       kNew,
       0,
       0,
       0,
       0,
       {false, 7200, 120, 140000, 0, 140000, 0, 0, 0, 0, 0, 140000, 100000, false, {3600, 1800, 1800, 60000, 80000}}},
      {"the same times on other days",
       {seg(sun(14), 3600, 100000, 60000, schedule({{"14:00", "16:00", {0}}})),
        seg(sun(15), 3600, 100000, 60000, schedule({{"14:00", "16:00", {1}}}))},
       kNew,
       0,
       0,
       0,
       0,
       {false, 7200, 120, 160000, 0, 160000, 0, 0, 0, 0, 0, 160000, 100000, false, {3600, 3600, 0, 60000, 100000}}},
      {"segments add up before the threshold",
       {seg(sun(10), 60, 60000), seg(sun(11), 70, 60000)},
       kNew,
       0,
       0,
       0,
       0,
       {false, 130, 2.17, 2167, 0, 3000, 0, 0, 0, 0, 833, 3000, 60000, false, {70, 70, 0, 60000, 1167}}},
      {"free minutes 0 charges 10 seconds",
       {seg(sun(10), 10, 60000)},
       rules([](BillingRules& b) { b.free_minutes = 0; }),
       0,
       0,
       0,
       0,
       {false, 10, 0.17, 167, 0, 1000, 0, 0, 0, 0, 833, 1000, 60000, false, {10, 10, 0, 60000, 167}}},
      {"a minimum amount comes before the step",
       {seg(sun(10), 200, 60000)},
       rules([](BillingRules& b) {
         // 200 seconds cost 3333, which the minimum lifts to 5000 and the step of 3000 then takes
         // to 6000. The minimum is therefore not a final figure, and rounding shows the whole
         // difference from the exact cost, 2667.
         b.min_amount = 5000;
         b.amount_step = 3000;
       }),
       0,
       0,
       0,
       0,
       {false, 200, 3.33, 3333, 0, 6000, 0, 0, 0, 0, 2667, 6000, 60000, false, {200, 200, 0, 60000, 3333}}},
      {"a free play stays 0 under a minimum amount",
       {seg(sun(10), 100, 60000)},
       rules([](BillingRules& b) { b.min_amount = 5000; }),
       0,
       0,
       0,
       0,
       {true, 100, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 60000, false, {100, 100, 0, 60000, 0}}},
      {"amount step 1 leaves the amount exact",
       {plain},
       rules([](BillingRules& b) { b.amount_step = 1; }),
       0,
       0,
       0,
       0,
       {false, 4220, 70.33, 140667, 0, 140667, 0, 0, 0, 0, 0, 140667, 120000, false, {4220, 4220, 0, 120000, 140667}}},
      {"amount step 0 leaves the amount exact",
       {plain},
       rules([](BillingRules& b) { b.amount_step = 0; }),
       0,
       0,
       0,
       0,
       {false, 4220, 70.33, 140667, 0, 140667, 0, 0, 0, 0, 0, 140667, 120000, false, {4220, 4220, 0, 120000, 140667}}},
      {"amount down",
       {plain},
       rules([](BillingRules& b) { b.amount_mode = "down"; }),
       0,
       0,
       0,
       0,
       {false,
        4220,
        70.33,
        140667,
        0,
        140000,
        0,
        0,
        0,
        0,
        -667,
        140000,
        120000,
        false,
        {4220, 4220, 0, 120000, 140667}}},
      {"amount nearest",
       {plain},
       rules([](BillingRules& b) { b.amount_mode = "nearest"; }),
       0,
       0,
       0,
       0,
       {false,
        4220,
        70.33,
        140667,
        0,
        141000,
        0,
        0,
        0,
        0,
        333,
        141000,
        120000,
        false,
        {4220, 4220, 0, 120000, 140667}}},
      {"amount Down rounds up",
       {plain},
       rules([](BillingRules& b) { b.amount_mode = "Down"; }),
       0,
       0,
       0,
       0,
       {false,
        4220,
        70.33,
        140667,
        0,
        141000,
        0,
        0,
        0,
        0,
        333,
        141000,
        120000,
        false,
        {4220, 4220, 0, 120000, 140667}}},
      {"24 minutes by 10, up",
       {seg(sun(10), 1440, 60000)},
       rules([](BillingRules& b) { b.time_step = 10; }),
       0,
       0,
       0,
       0,
       {false, 1440, 30, 24000, 6000, 30000, 0, 0, 0, 0, 6000, 30000, 60000, false, {1440, 1440, 0, 60000, 24000}}},
      {"24 minutes by 10, down",
       {seg(sun(10), 1440, 60000)},
       rules([](BillingRules& b) {
         // Rounding down leaves out 4 of the 24 minutes, so time_adjust is negative: -4 minutes at
         // 60000 an hour is -4000, and 24000 becomes 20000.
         b.time_step = 10;
         b.time_mode = "down";
       }),
       0,
       0,
       0,
       0,
       {false, 1440, 20, 24000, -4000, 20000, 0, 0, 0, 0, -4000, 20000, 60000, false, {1440, 1440, 0, 60000, 24000}}},
      {"24 minutes by 10, nearest",
       {seg(sun(10), 1440, 60000)},
       rules(
           [](BillingRules& b) {
             // 24 minutes is 2.4 steps and floor(2.4 + 0.5) is 2, so 20 minutes are billed, the
             // same result as rounding down.
             b.time_step = 10;
             b.time_mode = "nearest";
           }),
       0,
       0,
       0,
       0,
       {false, 1440, 20, 24000, -4000, 20000, 0, 0, 0, 0, -4000, 20000, 60000, false, {1440, 1440, 0, 60000, 24000}}},
      {"24 minutes by 10, NEAREST rounds up",
       {seg(sun(10), 1440, 60000)},
       rules(
           [](BillingRules& b) {
             // Capitals do not match "nearest", so the mode falls through to rounding up: 2.4
             // steps become 3, and 30 minutes are billed.
             b.time_step = 10;
             b.time_mode = "NEAREST";
           }),
       0,
       0,
       0,
       0,
       {false, 1440, 30, 24000, 6000, 30000, 0, 0, 0, 0, 6000, 30000, 60000, false, {1440, 1440, 0, 60000, 24000}}},
      {"a manual discount above the subtotal",
       {plain},
       kNew,
       0,
       0,
       200000,
       10,
       {false,
        4220,
        70.33,
        140667,
        0,
        141000,
        14100,
        126900,
        141000,
        0,
        333,
        0,
        120000,
        false,
        {4220, 4220, 0, 120000, 140667}}},
      {"a negative manual discount counts as 0",
       {plain},
       kNew,
       0,
       0,
       -5000,
       0,
       {false,
        4220,
        70.33,
        140667,
        0,
        141000,
        0,
        0,
        0,
        0,
        333,
        141000,
        120000,
        false,
        {4220, 4220, 0, 120000, 140667}}},
      {"a customer discount beyond the subtotal takes it all",
       {plain},
       kNew,
       -100000,
       0,
       50000,
       100,
       {false,
        4220,
        70.33,
        140667,
        0,
        141000,
        41000,
        0,
        41000,
        0,
        333,
        0,
        120000,
        false,
        {4220, 4220, 0, 120000, 140667}}},
      {"a percentage above 100 counts as 100",
       {plain},
       kNew,
       0,
       0,
       0,
       150,
       {false,
        4220,
        70.33,
        140667,
        0,
        141000,
        141000,
        0,
        141000,
        0,
        333,
        0,
        120000,
        false,
        {4220, 4220, 0, 120000, 140667}}},
      {"a free play with the total rounded",
       {seg(sun(10), 100, 60000)},
       rules([](BillingRules& b) { b.round_target = "total"; }),
       35500,
       0,
       0,
       0,
       {true, 100, 0, 0, 0, 0, 0, 0, 0, 500, 500, 36000, 60000, false, {100, 100, 0, 60000, 0}}},
      {"a segment that did not run adds nothing",
       {plain, seg(sun(12), 0, 90000)},
       kNew,
       0,
       0,
       0,
       0,
       {false, 4220, 70.33, 140667, 0, 141000, 0, 0, 0, 0, 333, 141000, 90000, false, {0, 0, 0, 90000, 0}}},
      {"no segments", {}, kNew, 0, 0, 0, 0, {true, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, false, {}}},
  };
  // Among these rows, a manual discount of 200000 on a subtotal of 141000 is cut to 126900, what
  // the customer's 14100 leaves. Where a buffet of -100000 makes the subtotal 41000, the
  // customer's 141000 alone exceeds it, so the manual part drops to 0 and the customer part is cut
  // to 41000.
  for (const auto& c : kCases) check(c);
}

// Settings or prices at the edge of the 64-bit range give large but finite
// figures, never a wrapped sum, an undefined conversion or a null in JSON.
TEST_F(Pricing, Saturates) {
  const Seg tenMinutes = seg(sun(10), 600, 60000);
  // The billed figure here is a double: 100 times 1e308 is infinite, is held at the largest
  // integer, and only then is divided by 100. Dividing the same double in the table gives the
  // value to expect.
  const double kMaxD = static_cast<double>(kMax);
  const Play kCases[] = {
      {"min_minutes 1e308",
       {tenMinutes},
       rules([](BillingRules& b) { b.min_minutes = 1e308; }),
       0,
       0,
       0,
       0,
       {false,
        600,
        kMaxD / 100,
        10000,
        kMax,
        kMax,
        0,
        0,
        0,
        0,
        kMax - 10000,
        kMax,
        60000,
        false,
        {600, 600, 0, 60000, 10000}}},
      // A step this large is not even one step above 0 minutes: up rounds to 0.
      {"time_step 1e308",
       {tenMinutes},
       rules([](BillingRules& b) { b.time_step = 1e308; }),
       0,
       0,
       0,
       0,
       {false, 600, 0, 10000, -10000, 0, 0, 0, 0, 0, -10000, 0, 60000, false, {600, 600, 0, 60000, 10000}}},
      // An infinite step makes the minutes NaN, which count as 0.
      {"an infinite time_step",
       {tenMinutes},
       rules([](BillingRules& b) { b.time_step = std::numeric_limits<double>::infinity(); }),
       0,
       0,
       0,
       0,
       {false, 600, 0, 10000, 0, 0, 0, 0, 0, 0, -10000, 0, 60000, false, {600, 600, 0, 60000, 10000}}},
      {"a price at the 64-bit limit",
       {seg(sun(10), 3600, kMax)},
       kNew,
       1000,
       0,
       0,
       0,
       {false, 3600, 60, kMax, 0, kMax, 0, 0, 0, 0, 0, kMax, kMax, false, {3600, 3600, 0, kMax, kMax}}},
      {"a minimum amount at the limit",
       {seg(sun(10), 200, 60000)},
       rules([](BillingRules& b) { b.min_amount = kMax - 5; }),
       0,
       0,
       0,
       0,
       {false, 200, 3.33, 3333, 0, kMax, 0, 0, 0, 0, kMax - 3333, kMax, 60000, false, {200, 200, 0, 60000, 3333}}},
      {"sums above the limit, total rounded",
       {},
       rules([](BillingRules& b) {
         // With no free minutes an empty game is not marked free. The subtotal stops at kMax and
         // the discount leaves kMax - 10; as a double that is 2^63, which converts back to kMax,
         // so roundAdjust is 10 and the total is the limit again.
         b.free_minutes = 0;
         b.round_target = "total";
       }),
       kMax,
       kMax,
       10,
       0,
       {false, 0, 0, 0, 0, 0, 0, 10, 10, 10, 10, kMax, 0, false, {}}},
      // A negative subtotal is "exceeded" by a discount of 0, so the customer
      // discount takes it and the net is 0.
      {"sums below the limit", {}, kNew, kMin, -1, 0, 0, {true, 0, 0, 0, 0, 0, kMin, 0, kMin, 0, 0, 0, 0, false, {}}},
  };
  for (const auto& c : kCases) {
    check(c);
    // Priced again because check() hands nothing back. The billed minutes are looked at directly,
    // then the whole quote as text, since JSON has no way to write an infinity or a NaN and would
    // show null.
    Quote q = buildQuote(c.buffet, c.service, 0, c.manual, c.percent, computeGame(c.segs, c.billing), c.billing);
    EXPECT_TRUE(std::isfinite(q.billed_minutes)) << c.name;
    std::string text = json(q).dump();
    EXPECT_EQ(text.find("null"), std::string::npos) << c.name << ": " << text;
  }
}

// Fixes which fields reach a client. A field added to the quote's VT_RECORD list must also be
// added to the names below, at its alphabetical place, as the comparison is of ordered lists.
TEST_F(Pricing, QuoteJSON) {
  struct Case {
    const char* name;
    GameCharge game;
  };
  GameCharge played = computeGame({seg(sun(10), 4220, 120000)}, kNew);
  // The second charge has no lines, to check that a sale still sends an empty array for them and
  // not null.
  const Case kCases[] = {{"a play", played}, {"a sale without a game", GameCharge{}}};
  for (const auto& c : kCases) {
    // The cost is an unusual figure, not 0, so the next check shows that it reached the quote even
    // though the JSON leaves it out. The charge is copied in, as the row is const, so its lines
    // are still there to be counted further down.
    Quote q = buildQuote(35000, 0, 12345, 0, 0, c.game, kNew);
    EXPECT_EQ(q.buffet_cost, 12345) << c.name;
    json j = q;
    std::vector<std::string> keys;
    for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
    const std::vector<std::string> want = {"at",
                                           "billed_minutes",
                                           "buffet_amount",
                                           "customer_discount",
                                           "discount",
                                           "free",
                                           "game_amount",
                                           "game_exact",
                                           "in_special",
                                           "lines",
                                           "manual_discount",
                                           "played_seconds",
                                           "rate_per_hour",
                                           "round_adjust",
                                           "rounding",
                                           "running",
                                           "service_amount",
                                           "time_adjust",
                                           "total"};
    EXPECT_EQ(keys, want) << c.name << ": the cost of goods is never sent";
    ASSERT_TRUE(j["lines"].is_array()) << c.name;
    EXPECT_EQ(j["lines"].size(), c.game.lines.size()) << c.name;
    // Ten is the number of fields in the VT_RECORD list of Line; adding one there changes this
    // count.
    for (const auto& l : j["lines"]) EXPECT_EQ(l.size(), 10u) << c.name;
  }
}

// The engine's own defaults are a new database's billing settings.
TEST_F(Pricing, DefaultsMatchNewDatabase) {
  // The billing defaults are written in two places, the settings and the engine's own record. The
  // first are passed through billingRules and compared with a default-constructed BillingRules, so
  // a change to only one side fails here. A new billing field needs its own comparison below,
  // since the fields are listed by hand.
  Settings s;
  lenient(defaultSettings(), s);
  BillingRules got = billingRules(s.billing), want;
  EXPECT_EQ(got.free_minutes, want.free_minutes);
  EXPECT_EQ(got.time_step, want.time_step);
  EXPECT_EQ(got.time_mode, want.time_mode);
  EXPECT_EQ(got.min_minutes, want.min_minutes);
  EXPECT_EQ(got.min_amount, want.min_amount);
  EXPECT_EQ(got.amount_step, want.amount_step);
  EXPECT_EQ(got.amount_mode, want.amount_mode);
  EXPECT_EQ(got.round_target, want.round_target);
  EXPECT_EQ(got.customer_discount_on, want.customer_discount_on);
}

}  // namespace
}  // namespace vt::floor
