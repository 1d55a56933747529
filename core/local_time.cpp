#include "core/local_time.h"

namespace vt {

bool localParts(int64_t unixSeconds, std::tm& out) {
  auto t = static_cast<std::time_t>(unixSeconds);
  // localtime_r, unlike localtime, is safe while other requests run.
  return localtime_r(&t, &out) != nullptr;
}

bool localPartsMs(int64_t unixMs, std::tm& out) {
  int64_t secs = unixMs / 1000;
  if (unixMs % 1000 < 0) --secs;  // floor, not truncation
  return localParts(secs, out);
}

std::optional<int64_t> localInstant(std::tm& tm) {
  tm.tm_isdst = -1;
  tm.tm_wday = -1;  // left alone on failure: tells a failure from the instant -1
  std::time_t t = mktime(&tm);
  if (t == static_cast<std::time_t>(-1) && tm.tm_wday == -1) return std::nullopt;
  return static_cast<int64_t>(t);
}

}  // namespace vt
