#pragma once
// The C library's zone for one test, the one before put back after, so the
// rest of the binary keeps the zone it was started with.
#include <time.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace vt::testing {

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
