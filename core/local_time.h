#pragma once
// The one place that turns instants into the local calendar and clock of the
// process's zone and back: day keys, the prices' special hours, the reports'
// days and hours, the calendar, the names of backups and the log. Pure: it
// depends on the standard library alone.
//
// The zone is read from its file once and converted by our own code: glibc's
// mktime looks at the zone file on every call when TZ is unset (as a shop's
// machine runs), under one process-wide lock. The process's zone follows TZ as
// the C library reads it (unset: /etc/localtime; a name: under TZDIR or
// /usr/share/zoneinfo; "" is UTC), notices a changed TZ at the next call and a
// changed zone file within a minute. A zone whose file cannot be read as a
// zone file (a POSIX rule in TZ, leap seconds) is converted by the C library,
// as before. Our own reader rather than Abseil's or date's zones: those keep a
// zone loaded once for the process's life, never seeing a changed file, and
// place a time passed twice on its first passing where mktime may take the
// second (Berlin's 02:30 on an autumn night).
#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vt {

// A zone's offsets as its file gives them, for every instant from the first
// transition to the year 2500 (beyond, the C library converts). Immutable.
class Zone;

// The process's zone now: null when the C library converts it. A caller that
// converts many times in one go takes it once. Never throws.
const Zone* processZone();

// The zone of a TZif file, or null when it cannot be read as one.
std::shared_ptr<const Zone> loadZoneFile(const std::string& path);

// The local broken-down time of Unix seconds. False only for years that do
// not fit in an int, far outside any real instant.
bool localParts(int64_t unixSeconds, std::tm& out);
bool localParts(const Zone* zone, int64_t unixSeconds, std::tm& out);

// The same for Unix milliseconds, floored to their second.
bool localPartsMs(int64_t unixMs, std::tm& out);

// The Unix seconds of a local wall-clock time as the zone places it: fields
// out of their ranges carry over (a 32nd of a month is the next month's 1st)
// and tm is normalised in place. None when no instant has it.
//
// Every time is placed as the C library's mktime places it: a time the clocks
// skipped or passed twice is handed to mktime itself, over the process's zone,
// and so is every time of a zone the C library converts: a zone passed in
// must be the one processZone() gives (a test's loadZoneFile names TZ's file).
std::optional<int64_t> localInstant(std::tm& tm);
std::optional<int64_t> localInstant(const Zone* zone, std::tm& tm);

// The one offset (seconds east of UTC) at which localInstant places every
// time of a local date, from its 00:00:00 to its 23:59:59, given as days since
// 1970-01-01; none when the date has a change of the clocks, or some of its
// times are placed by the C library (a zone it converts, a date outside the
// zone's table). A caller placing many times of one date looks the date up
// once and subtracts the offset: the same instants, for a fraction of the cost.
std::optional<int32_t> steadyOffset(const Zone* zone, int64_t localDay);

// The conversions of one call that converts many times (a report, a quote),
// each worked out once, under the zone the call began in. Lives for that call
// only: nothing is kept between calls, so the next one sees a changed zone. It
// takes no room until it is asked: a quote makes one for every price.
class LocalMemo {
 public:
  LocalMemo() : zone_(processZone()) {}
  LocalMemo(const LocalMemo&) = delete;
  LocalMemo& operator=(const LocalMemo&) = delete;

  const Zone* zone() const { return zone_; }

  // The local calendar and clock of an instant.
  struct At {
    int64_t date = 0;  // yyyymmdd
    int weekday = 0;   // 0 is Sunday
    int hour = 0;
    int64_t msIntoHour = 0;
  };
  // Of Unix ms; a year outside an int gives the zero At.
  At at(int64_t ms);

  // A local date (days since 1970-01-01) as the zone places it: steady when
  // one offset places all its times (steadyOffset), and then the Unix seconds
  // of its 00:00 at that offset.
  struct Day {
    int64_t key;
    int64_t midnight;
    bool steady;
  };
  Day day(int64_t localDay);

  // The Unix seconds of a wall-clock time on a local date, as localInstant
  // places it: for the dates that are not steady.
  std::optional<int64_t> placed(int64_t localDay, int hour, int minute);

 private:
  // Every zone of today is offset from UTC by whole quarter hours and changes
  // its clocks on a quarter hour, so the local time of a whole quarter hour,
  // once known, gives that of each instant in it by adding; a quarter for
  // which that does not hold (an old local mean time, a change inside it) is
  // converted each time.
  static constexpr int64_t kQuarter = 900;
  static constexpr size_t kQuarters = 4096;
  struct Quarter {
    bool filled = false;
    bool even = false;
    int64_t quarter = 0;
    At start;
  };
  At direct(int64_t ms) const;
  void fill(Quarter& q, int64_t quarter) const;

  struct Placed {
    int64_t key;
    int64_t seconds;
    bool ok;
  };

  const Zone* zone_;
  std::vector<Quarter> quarters_;  // made on the first at()
  // Left uninitialised: only the entries below the counts are read. A play of
  // many days may outgrow them; the rest is simply not kept.
  static constexpr size_t kDays = 16;
  static constexpr size_t kPlaced = 64;
  size_t nDays_ = 0;
  Day days_[kDays];
  size_t nPlaced_ = 0;
  Placed placed_[kPlaced];
};

// The clock, in whole seconds, by which the zone file is looked at again at
// most once a minute; null puts back the monotonic clock. For tests, which
// move it rather than wait a minute.
void setZoneCheckClock(int64_t (*seconds)());

}  // namespace vt
