/*
 * Decides whether a text has the exact form of a backup name, request id, installer name, version
 * or station kind. Each check covers the whole text and looks at its form alone.
 */
#include "core/patterns.h"

#include <algorithm>

namespace vt {
namespace {

// Plain ASCII ranges, so the locale has no say and letters outside ASCII are refused.
bool digit(char c) { return c >= '0' && c <= '9'; }
bool alnum(char c) { return digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Runs of digits separated by single points, as many as counts holds; each
// run's length within [1, maxDigits]. The whole text must be consumed.
bool dottedNumbers(std::string_view s, int parts, size_t maxDigits) {
  for (int p = 0; p < parts; ++p) {
    size_t n = 0;
    while (n < s.size() && digit(s[n])) ++n;
    if (n == 0 || n > maxDigits) return false;
    s.remove_prefix(n);
    if (p + 1 < parts) {
      if (s.empty() || s.front() != '.') return false;
      s.remove_prefix(1);
    }
  }
  return s.empty();
}

}  // namespace

bool isBackupName(std::string_view s) {
  // Four characters at least, so something must stand before ".db".
  if (s.size() < 4 || !s.ends_with(".db")) return false;
  std::string_view stem = s.substr(0, s.size() - 3);
  return std::all_of(stem.begin(), stem.end(), [](char c) { return alnum(c) || c == '_' || c == '.' || c == '-'; });
}

bool isRequestID(std::string_view s) {
  return s.size() >= 8 && s.size() <= 80 &&
         std::all_of(s.begin(), s.end(), [](char c) { return alnum(c) || c == '_' || c == '-'; });
}

bool isWriteRequestID(std::string_view s) {
  return s.size() >= 8 && s.size() <= 64 &&
         std::all_of(s.begin(), s.end(), [](char c) { return alnum(c) || c == '_' || c == '-'; });
}

bool isInstallerName(std::string_view s) {
  constexpr std::string_view kHead = "Vyratolme-Setup-", kTail = "-win64.exe";
  // Head (16 characters) and tail (10) can share a dash in a name of 25; without the length check
  // the subtraction below would wrap around.
  if (!s.starts_with(kHead) || !s.ends_with(kTail) || s.size() < kHead.size() + kTail.size()) return false;
  return dottedNumbers(s.substr(kHead.size(), s.size() - kHead.size() - kTail.size()), 3, std::string_view::npos);
}

bool isVersion(std::string_view s) { return dottedNumbers(s, 3, 5); }

bool isStationKind(std::string_view s) {
  return std::find(kStationKinds.begin(), kStationKinds.end(), s) != kStationKinds.end();
}

}  // namespace vt
