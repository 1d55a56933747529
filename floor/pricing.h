#pragma once
// The pricing engine: time played and the play's extras turned into money.
// Pure functions of their arguments (no database, no clock, no shared state),
// so any number of requests may price at once. Instants are placed in the
// process's local time zone, and every calendar step (midnight, the next date,
// the weekday, a time of day) is taken there.
//
// The engine keeps its own copies of the schedule and billing records, so that
// it depends on the standard library and JSON only; floor/pricing_cfg.h fills
// them from the catalogue's Special and the core's BillingCfg.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bind.h"

namespace vt::floor {

using Instant = std::chrono::system_clock::time_point;

// A time of day as a window gives it. Hour 24 is kept as 24: it is midnight at
// the end of the day (24:30 is half past that midnight).
struct HourMinute {
  int hour = 0;
  int minute = 0;
};

// One daily window of special hours. A `to` not later than `from` closes on the
// next date; days are the weekdays (0 Sunday .. 6 Saturday) on which the window
// opens, empty for every day.
struct HoursWindow {
  std::string from;
  std::string to;
  std::vector<int64_t> days;
};

// The special-hours schedule a segment priced under.
struct SpecialHours {
  bool enabled = false;
  std::vector<HoursWindow> windows;
};

// The billing rules, with the defaults of a new database.
struct BillingRules {
  double free_minutes = 2;
  double time_step = 0;  // minutes
  std::string time_mode = "up";
  double min_minutes = 0;
  int64_t min_amount = 0;
  int64_t amount_step = 1000;
  std::string amount_mode = "up";
  std::string round_target = "game";
  std::string customer_discount_on = "game";
};

// One segment of a play as the engine prices it: `end` is the segment's end or
// the instant priced while it runs, never before `start`. A special price of 0
// or less means the normal price applies inside windows too.
struct Seg {
  Instant start;
  Instant end;
  std::string station_name;
  std::string plan_label;
  int64_t price = 0;          // per hour of normal time
  int64_t special_price = 0;  // per hour inside a window
  SpecialHours special;
};

// From s (inclusive) to e (exclusive).
struct Interval {
  Instant s;
  Instant e;
  friend bool operator==(const Interval&, const Interval&) = default;
};

// The account of one segment, as a bill stores it.
struct Line {
  std::string station_name;
  std::string plan_label;
  int64_t seconds = 0;
  int64_t normal_seconds = 0;
  int64_t special_seconds = 0;
  int64_t price = 0;
  int64_t special_price = 0;  // the rate applied inside windows
  int64_t amount = 0;         // 0 on every line of a free play
  int64_t started_at = 0;     // Unix ms
  int64_t ended_at = 0;       // Unix ms
};
VT_RECORD(Line, station_name, plan_label, seconds, normal_seconds, special_seconds, price, special_price, amount,
          started_at, ended_at)

// What the play's time costs, handed from computeGame to buildQuote.
struct GameCharge {
  int64_t played_seconds = 0;
  double billed_minutes = 0;  // to two decimals; 0 when free
  bool free = false;
  int64_t game_exact = 0;
  int64_t time_adjust = 0;
  int64_t game_amount = 0;
  std::vector<Line> lines;
  int64_t rate_per_hour = 0;  // in force at the end of the last segment
  bool in_special = false;
};

// The full account of a play at an instant.
struct Quote {
  int64_t at = 0;  // Unix ms, set by the caller
  int64_t played_seconds = 0;
  double billed_minutes = 0;
  bool free = false;
  int64_t game_exact = 0;
  int64_t time_adjust = 0;
  int64_t game_amount = 0;
  int64_t buffet_amount = 0;
  int64_t service_amount = 0;
  int64_t buffet_cost = 0;  // for the reports' profit; never sent
  int64_t customer_discount = 0;
  int64_t manual_discount = 0;
  int64_t discount = 0;
  int64_t round_adjust = 0;
  int64_t rounding = 0;  // game_amount - game_exact + round_adjust
  int64_t total = 0;
  int64_t rate_per_hour = 0;
  bool in_special = false;
  bool running = false;  // set by the caller
  std::vector<Line> lines;
};
// buffet_cost is held, not sent: it stays out of the list.
VT_RECORD(Quote, at, played_seconds, billed_minutes, free, game_exact, time_adjust, game_amount, buffet_amount,
          service_amount, customer_discount, manual_discount, discount, round_adjust, rounding, total, rate_per_hour,
          in_special, running, lines)

// "H:MM" (white space around it trimmed, parts after the second colon
// ignored), hour 0 to 24 and minute 0 to 59; nullopt for anything else. Never throws.
std::optional<HourMinute> parseHM(std::string_view text);

// value rounded to a multiple of step: "down", "nearest" (halves up), and
// anything else rounds up. A quotient whole up to 1e-9 stays where it is.
double roundStep(double value, double step, std::string_view mode);

// The schedule's windows inside [from, to), sorted by start and merged
// (touching intervals merge too).
std::vector<Interval> windowIntervals(const SpecialHours& special, Instant from, Instant to);

struct SegCost {
  double normal = 0;   // seconds
  double special = 0;  // seconds inside windows
  double cost = 0;     // exact money
};
SegCost segCost(Instant start, Instant end, int64_t price, int64_t specialPrice, const SpecialHours& special);

struct Rate {
  int64_t per_hour = 0;
  bool special = false;
};
// The hourly rate of seg at t: a window counts from its start up to, not at, its end.
Rate rateAt(Instant t, const Seg& seg);

GameCharge computeGame(const std::vector<Seg>& segs, const BillingRules& billing);

// The quote of a play (or of a sale, with an empty game charge); `at` is 0 and
// `running` false for the caller to fill. The charge is taken by value: a
// caller done with it moves it in, and its lines move into the quote.
Quote buildQuote(int64_t buffet, int64_t service, int64_t buffetCost, int64_t manualDiscount, double discountPercent,
                 GameCharge game, const BillingRules& billing);

}  // namespace vt::floor
