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

// The clock, in whole seconds, by which the zone file is looked at again at
// most once a minute; null puts back the monotonic clock. For tests, which
// move it rather than wait a minute.
void setZoneCheckClock(int64_t (*seconds)());

}  // namespace vt
