#pragma once
// The one place that turns instants into the local calendar and clock of the
// process's zone and back: day keys, the prices' special hours, the reports'
// days and hours, the calendar, the names of backups and the log. Pure: it
// depends on the standard library alone.
#include <cstdint>
#include <ctime>
#include <optional>

namespace vt {

// The local broken-down time of Unix seconds. False only for years that do
// not fit in an int, far outside any real instant.
bool localParts(int64_t unixSeconds, std::tm& out);

// The same for Unix milliseconds, floored to their second.
bool localPartsMs(int64_t unixMs, std::tm& out);

// The Unix seconds of a local wall-clock time as the zone places it: fields
// out of their ranges carry over (a 32nd of a month is the next month's 1st),
// a time the clocks skipped or passed twice is resolved as the C library
// resolves it, and tm is normalised in place. None when no instant has it.
std::optional<int64_t> localInstant(std::tm& tm);

}  // namespace vt
