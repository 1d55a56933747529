/*
 * Compares dotted versions to decide whether a required release blocks this one, and names the
 * paths that stay open meanwhile.
 */
#include "core/update.h"

#include <array>
#include <mutex>

#include "core/app.h"
#include "core/version.h"

namespace vt {
namespace {

// Takes exactly three parts of one to five digits: "1.2" and "1..3" fail.
bool parseVersion(std::string_view v, std::array<long, 3>& out) {
  size_t part = 0, digits = 0;
  out = {0, 0, 0};
  for (char ch : v) {
    if (ch == '.') {
      if (digits == 0 || ++part > 2) return false;
      digits = 0;
    } else if (ch >= '0' && ch <= '9') {
      if (++digits > 5) return false;
      out[part] = out[part] * 10 + (ch - '0');
    } else {
      return false;
    }
  }
  return part == 2 && digits > 0;
}

}  // namespace

bool newerVersion(std::string_view a, std::string_view b) {
  std::array<long, 3> x, y;
  if (!parseVersion(a, x) || !parseVersion(b, y)) return false;
  // Compared number by number, so 1.10.0 is newer than 1.9.9.
  return x > y;
}

bool updateRequired(App& app) {
  std::string min;
  {
    // Held only while the minimum is copied.
    std::lock_guard l(app.updateMu);
    if (!app.requiredUpdate) return false;
    min = app.requiredUpdate->min_version;
  }
  // An empty or malformed minimum requires nothing.
  return newerVersion(min, kVersion);
}

bool updateAllowedPath(std::string_view path) {
  return path.rfind("/api/auth/", 0) == 0 || path.rfind("/api/update/", 0) == 0 || path == "/api/ping" ||
         path == "/api/system/shutdown";
}

}  // namespace vt
