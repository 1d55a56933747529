#pragma once
// Times in tests: the C library's zone for one test, and instants named by
// their UTC date.
#include <time.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

namespace vt::testing {

// The instant, in milliseconds, of a UTC date and time.
inline int64_t utcMs(int y, int mo, int d, int h, int mi) {
  struct tm tm {};
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  return static_cast<int64_t>(timegm(&tm)) * 1000;
}

// The zone for one test, the one before put back after, so the rest of the
// binary keeps the zone it was started with.
class ZoneGuard {
 public:
  ZoneGuard() {
    if (const char* tz = std::getenv("TZ")) saved_ = tz;
  }
  ~ZoneGuard() {
    if (saved_) setenv("TZ", saved_->c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }
  ZoneGuard(const ZoneGuard&) = delete;
  ZoneGuard& operator=(const ZoneGuard&) = delete;
  void use(const char* tz) {
    setenv("TZ", tz, 1);
    tzset();
  }

 private:
  std::optional<std::string> saved_;
};

}  // namespace vt::testing
