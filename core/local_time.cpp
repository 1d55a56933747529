#include "core/local_time.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <iterator>
#include <limits>
#include <mutex>
#include <string_view>
#include <vector>

namespace vt {

namespace {

constexpr int64_t kDay = 86400;
// Beyond this year the C library converts: no real instant of ours is there,
// and the table of rule changes stays small.
constexpr int64_t kLastYear = 2500;

int64_t floorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// Days since 1970-01-01 of a proleptic Gregorian date (month 1..12).
int64_t daysFromCivil(int64_t y, int64_t m, int64_t d) {
  y -= m <= 2;
  int64_t era = floorDiv(y, 400);
  int64_t yoe = y - era * 400;
  int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

struct Civil {
  int64_t y;
  int m, d;
};

Civil civilFromDays(int64_t z) {
  z += 719468;
  int64_t era = floorDiv(z, 146097);
  int64_t doe = z - era * 146097;
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t y = yoe + era * 400;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64_t mp = (5 * doy + 2) / 153;
  int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  return {y + (m <= 2), m, d};
}

bool isLeap(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

}  // namespace

class Zone {
 public:
  struct Type {
    int32_t offset = 0;  // seconds east of UTC
    bool dst = false;
    const char* abbr = "";
  };
  // A change of offset at `at`; the local times between at+min and at+max of
  // the two offsets are skipped or repeated.
  struct Change {
    int64_t at;
    int32_t before;
    int32_t after;
    uint16_t type;  // in force from `at`
  };

  std::deque<std::string> names;  // the abbreviations the types point into
  std::vector<Type> types;
  uint16_t initial = 0;  // in force before the first change
  std::vector<Change> changes;
  int64_t until = std::numeric_limits<int64_t>::max();  // from here on, the C library
  bool placesLocal = true;                              // false when changes lie too close to place local times by them

  const char* name(std::string_view s) {
    for (const auto& n : names)
      if (n == s) return n.c_str();
    names.emplace_back(s);
    return names.back().c_str();
  }

  // The type in force at t; none at or beyond `until`.
  const Type* at(int64_t t) const {
    if (t >= until) return nullptr;
    auto it = std::upper_bound(changes.begin(), changes.end(), t, [](int64_t v, const Change& c) { return v < c.at; });
    if (it == changes.begin()) return &types[initial];
    return &types[std::prev(it)->type];
  }
};

namespace {

// ---- The file's footer: a POSIX TZ rule, read as the C library reads it.

struct Rule {
  enum Kind { J1, J0, M } kind = M;
  int d = 0, n = 0, m = 0;
  int64_t secs = 7200;
};

struct Posix {
  std::string stdName, dstName;
  int32_t stdOffset = 0, dstOffset = 0;  // east of UTC
  bool hasDst = false;
  Rule start, end;
};

bool readName(std::string_view& s, std::string& out) {
  if (!s.empty() && s[0] == '<') {
    size_t close = s.find('>');
    if (close == std::string_view::npos || close < 4) return false;
    out = std::string(s.substr(1, close - 1));
    s.remove_prefix(close + 1);
    return true;
  }
  size_t n = 0;
  while (n < s.size() && ((s[n] >= 'a' && s[n] <= 'z') || (s[n] >= 'A' && s[n] <= 'Z'))) ++n;
  if (n < 3) return false;
  out = std::string(s.substr(0, n));
  s.remove_prefix(n);
  return true;
}

bool readNumber(std::string_view& s, int& out) {
  size_t n = 0;
  int v = 0;
  while (n < s.size() && s[n] >= '0' && s[n] <= '9' && n < 4) v = v * 10 + (s[n++] - '0');
  if (n == 0) return false;
  s.remove_prefix(n);
  out = v;
  return true;
}

// [+-]hh[:mm[:ss]] as seconds; `cap` bounds the hours.
bool readClock(std::string_view& s, int64_t& out, int cap) {
  int sign = 1;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    sign = s[0] == '-' ? -1 : 1;
    s.remove_prefix(1);
  }
  int h = 0, m = 0, sec = 0;
  if (!readNumber(s, h)) return false;
  if (!s.empty() && s[0] == ':') {
    s.remove_prefix(1);
    if (!readNumber(s, m)) return false;
    if (!s.empty() && s[0] == ':') {
      s.remove_prefix(1);
      if (!readNumber(s, sec)) return false;
    }
  }
  if (h > cap || m > 59 || sec > 59) return false;
  out = sign * (static_cast<int64_t>(h) * 3600 + m * 60 + sec);
  return true;
}

bool readRule(std::string_view& s, Rule& r) {
  if (s.empty()) return false;
  if (s[0] == 'J') {
    s.remove_prefix(1);
    r.kind = Rule::J1;
    if (!readNumber(s, r.d) || r.d < 1 || r.d > 365) return false;
  } else if (s[0] == 'M') {
    s.remove_prefix(1);
    r.kind = Rule::M;
    if (!readNumber(s, r.m) || s.empty() || s[0] != '.') return false;
    s.remove_prefix(1);
    if (!readNumber(s, r.n) || s.empty() || s[0] != '.') return false;
    s.remove_prefix(1);
    if (!readNumber(s, r.d)) return false;
    if (r.m < 1 || r.m > 12 || r.n < 1 || r.n > 5 || r.d > 6) return false;
  } else {
    r.kind = Rule::J0;
    if (!readNumber(s, r.d) || r.d > 365) return false;
  }
  r.secs = 7200;
  if (!s.empty() && s[0] == '/') {
    s.remove_prefix(1);
    if (!readClock(s, r.secs, 167)) return false;
  }
  return true;
}

bool readPosix(std::string_view s, Posix& p) {
  int64_t west = 0;
  if (!readName(s, p.stdName) || !readClock(s, west, 24)) return false;
  p.stdOffset = static_cast<int32_t>(-west);
  if (s.empty()) return true;
  if (!readName(s, p.dstName)) return false;
  p.hasDst = true;
  p.dstOffset = p.stdOffset + 3600;
  if (!s.empty() && s[0] != ',') {
    if (!readClock(s, west, 24)) return false;
    p.dstOffset = static_cast<int32_t>(-west);
  }
  // Without rules the C library takes rules of its own: left to it.
  if (s.empty() || s[0] != ',') return false;
  s.remove_prefix(1);
  if (!readRule(s, p.start) || s.empty() || s[0] != ',') return false;
  s.remove_prefix(1);
  if (!readRule(s, p.end)) return false;
  return s.empty();
}

// The instant of the rule's change in that year, `offset` being the one in
// force before it; glibc's arithmetic, for years after 1970.
int64_t changeOf(const Rule& r, int64_t year, int32_t offset) {
  int64_t t = daysFromCivil(year, 1, 1) * kDay;
  static const int kCum[2][13] = {{0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365},
                                  {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366}};
  bool leap = isLeap(year);
  switch (r.kind) {
    case Rule::J1:
      t += (r.d - 1) * kDay;
      if (r.d >= 60 && leap) t += kDay;
      break;
    case Rule::J0:
      t += r.d * kDay;
      break;
    case Rule::M: {
      const int* cum = kCum[leap ? 1 : 0];
      t += cum[r.m - 1] * kDay;
      int64_t first = daysFromCivil(year, r.m, 1);
      int dow = static_cast<int>(((first % 7) + 7 + 4) % 7);  // 1970-01-01 was a Thursday
      int d = r.d - dow;
      if (d < 0) d += 7;
      int len = cum[r.m] - cum[r.m - 1];
      for (int i = 1; i < r.n; ++i) {
        if (d + 7 >= len) break;
        d += 7;
      }
      t += d * kDay;
      break;
    }
  }
  return t - offset + r.secs;
}

// ---- The file.

struct Reader {
  std::string_view s;
  bool ok = true;
  uint32_t u32() {
    if (s.size() < 4) {
      ok = false;
      return 0;
    }
    auto b = reinterpret_cast<const unsigned char*>(s.data());
    uint32_t v = (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3];
    s.remove_prefix(4);
    return v;
  }
  int64_t i64() {
    uint64_t hi = u32();
    uint64_t lo = u32();
    return static_cast<int64_t>((hi << 32) | lo);
  }
  uint8_t u8() {
    if (s.empty()) {
      ok = false;
      return 0;
    }
    uint8_t v = static_cast<uint8_t>(s[0]);
    s.remove_prefix(1);
    return v;
  }
  std::string_view take(size_t n) {
    if (s.size() < n) {
      ok = false;
      return {};
    }
    auto v = s.substr(0, n);
    s.remove_prefix(n);
    return v;
  }
};

struct Header {
  char version = 0;
  uint32_t isut, isstd, leap, time, type, chars;
};

bool readHeader(Reader& r, Header& h) {
  auto magic = r.take(4);
  if (!r.ok || magic != "TZif") return false;
  h.version = static_cast<char>(r.u8());
  r.take(15);
  h.isut = r.u32();
  h.isstd = r.u32();
  h.leap = r.u32();
  h.time = r.u32();
  h.type = r.u32();
  h.chars = r.u32();
  return r.ok && h.type > 0 && h.type < 65536 && h.time < 100000;
}

std::shared_ptr<Zone> parseZone(std::string_view data) {
  Reader r{data};
  Header h;
  if (!readHeader(r, h)) return nullptr;
  int width = 4;
  if (h.version >= '2') {
    // Past the 32-bit block to the 64-bit one.
    r.take(h.time * 5 + h.type * 6 + h.chars + h.leap * 8 + h.isstd + h.isut);
    if (!readHeader(r, h)) return nullptr;
    width = 8;
  }
  // Leap seconds: the C library's arithmetic, not ours.
  if (h.leap != 0) return nullptr;
  std::vector<int64_t> times(h.time);
  for (auto& t : times) t = width == 8 ? r.i64() : static_cast<int32_t>(r.u32());
  std::vector<uint8_t> index(h.time);
  for (auto& i : index) i = r.u8();
  auto zone = std::make_shared<Zone>();
  struct Raw {
    int32_t offset;
    bool dst;
    uint8_t abbr;
  };
  std::vector<Raw> raw(h.type);
  for (auto& t : raw) {
    t.offset = static_cast<int32_t>(r.u32());
    t.dst = r.u8() != 0;
    t.abbr = r.u8();
  }
  std::string_view chars = r.take(h.chars);
  r.take(h.isstd + h.isut);
  if (!r.ok) return nullptr;
  for (const auto& t : raw) {
    if (t.abbr >= chars.size()) return nullptr;
    std::string_view rest = chars.substr(t.abbr);
    zone->types.push_back({t.offset, t.dst, zone->name(rest.substr(0, rest.find('\0')))});
  }
  for (size_t i = 0; i < times.size(); ++i) {
    if (index[i] >= zone->types.size()) return nullptr;
    if (i > 0 && times[i] <= times[i - 1]) return nullptr;
  }
  // Before the first change: the first type that is not summer time, as glibc reads it.
  uint16_t initial = 0;
  while (initial < zone->types.size() && zone->types[initial].dst) ++initial;
  if (initial == zone->types.size()) initial = 0;
  zone->initial = initial;
  int32_t prev = zone->types[initial].offset;
  for (size_t i = 0; i < times.size(); ++i) {
    int32_t off = zone->types[index[i]].offset;
    zone->changes.push_back({times[i], prev, off, index[i]});
    prev = off;
  }

  // From the last change on, glibc follows the footer's rule, not the last type.
  std::string_view footer;
  if (width == 8 && !r.s.empty() && r.s[0] == '\n') {
    auto rest = r.s.substr(1);
    footer = rest.substr(0, rest.find('\n'));
  }
  if (!times.empty() && !footer.empty()) {
    Posix p;
    if (!readPosix(footer, p)) return nullptr;
    int64_t last = times.back();
    int64_t firstYear = civilFromDays(floorDiv(last, kDay)).y;
    if (firstYear <= 1970) return nullptr;
    auto stdType = static_cast<uint16_t>(zone->types.size());
    zone->types.push_back({p.stdOffset, false, zone->name(p.stdName)});
    auto dstType = stdType;
    if (p.hasDst) {
      dstType = static_cast<uint16_t>(zone->types.size());
      zone->types.push_back({p.dstOffset, true, zone->name(p.dstName)});
    }
    auto typeAt = [&](int64_t t) -> uint16_t {
      if (!p.hasDst) return stdType;
      int64_t year = civilFromDays(floorDiv(t, kDay)).y;
      int64_t s = changeOf(p.start, year, p.stdOffset), e = changeOf(p.end, year, p.dstOffset);
      bool dst = s > e ? (t < e || t >= s) : (t >= s && t < e);
      return dst ? dstType : stdType;
    };
    // The last change itself now takes the rule's type at its instant.
    zone->changes.back().type = typeAt(last);
    zone->changes.back().after = zone->types[zone->changes.back().type].offset;
    zone->until = daysFromCivil(kLastYear, 1, 1) * kDay;
    if (p.hasDst) {
      for (int64_t y = firstYear; y < kLastYear; ++y) {
        int64_t s = changeOf(p.start, y, p.stdOffset), e = changeOf(p.end, y, p.dstOffset);
        int64_t first = std::min(s, e), second = std::max(s, e);
        for (int64_t at : {first, second}) {
          if (at <= zone->changes.back().at) continue;
          uint16_t type = typeAt(at);
          int32_t before = zone->changes.back().after;
          zone->changes.push_back({at, before, zone->types[type].offset, type});
        }
      }
    }
  }
  // Local times are placed by the changes only when the stretches each change
  // skips or repeats are apart and in order; otherwise mktime places them.
  int64_t reach = std::numeric_limits<int64_t>::min();
  for (const auto& c : zone->changes) {
    int64_t lo = c.at + std::min(c.before, c.after), hi = c.at + std::max(c.before, c.after);
    if (lo < reach) zone->placesLocal = false;
    reach = hi;
  }
  return zone;
}

// ---- Which file is the process's zone, and whether it changed.

struct FileID {
  bool exists = false;
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  int64_t mtimeNs = 0;
  friend bool operator==(const FileID&, const FileID&) = default;
};

FileID identify(const std::string& path) {
  struct stat st {};
  if (path.empty() || stat(path.c_str(), &st) != 0) return {};
  return {true, st.st_dev, st.st_ino, st.st_size,
          static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

// The file glibc reads for that TZ value (null for unset).
std::string zonePath(const char* tz) {
  if (!tz) return "/etc/localtime";
  std::string name = tz;
  if (name.empty()) name = "Universal";
  if (name[0] == ':') name.erase(0, 1);
  if (name.empty()) return "";
  if (name[0] == '/') return name;
  const char* dir = std::getenv("TZDIR");
  return std::string(dir && *dir ? dir : "/usr/share/zoneinfo") + "/" + name;
}

std::shared_ptr<const Zone> readZoneFile(const std::string& path) {
  if (path.empty()) return nullptr;
  std::ifstream in(path, std::ios::binary);
  if (!in) return nullptr;
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (data.size() > (1 << 20)) return nullptr;
  return parseZone(data);
}

// What the process's zone is now. Kept alive for the process: a reader may
// still hold the zone of the state before.
struct Current {
  bool tzSet = false;
  std::string tz;
  std::string path;
  FileID file;
  std::shared_ptr<const Zone> zone;
};

std::mutex gLoadMu;
std::atomic<const Current*> gCurrent{nullptr};
std::atomic<int64_t> gNextCheck{0};                 // coarse monotonic seconds
std::vector<std::unique_ptr<const Current>> gKept;  // under gLoadMu
constexpr int64_t kCheckEvery = 60;

std::atomic<int64_t (*)()> gCheckClock{nullptr};

int64_t monotonicSeconds() {
  if (auto clock = gCheckClock.load(std::memory_order_relaxed)) return clock();
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
  return ts.tv_sec;
}

bool sameTZ(const Current* c, const char* tz) {
  if (!tz) return !c->tzSet;
  return c->tzSet && c->tz == tz;
}

const Zone* reload(const char* tz, int64_t now) {
  std::lock_guard l(gLoadMu);
  std::string path = zonePath(tz);
  FileID file = identify(path);
  const Current* c = gCurrent.load(std::memory_order_acquire);
  if (c && sameTZ(c, tz) && c->path == path && c->file == file) {
    gNextCheck.store(now + kCheckEvery, std::memory_order_relaxed);
    return c->zone.get();
  }
  // A zone seen before (a test going back and forth) is taken again.
  for (const auto& k : gKept) {
    if (sameTZ(k.get(), tz) && k->path == path && k->file == file) {
      gCurrent.store(k.get(), std::memory_order_release);
      gNextCheck.store(now + kCheckEvery, std::memory_order_relaxed);
      return k->zone.get();
    }
  }
  auto fresh = std::make_unique<Current>();
  fresh->tzSet = tz != nullptr;
  if (tz) fresh->tz = tz;
  fresh->path = path;
  fresh->file = file;
  if (file.exists) fresh->zone = readZoneFile(path);
  // The C library converts every zone we do not read ourselves; it must see
  // the same TZ as we did.
  if (!fresh->zone) tzset();
  const Current* kept = fresh.get();
  gKept.push_back(std::move(fresh));
  gCurrent.store(kept, std::memory_order_release);
  gNextCheck.store(now + kCheckEvery, std::memory_order_relaxed);
  return kept->zone.get();
}

bool fitsInt(int64_t v) { return v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max(); }

bool partsOf(const Zone& z, int64_t t, std::tm& out) {
  const Zone::Type* type = z.at(t);
  if (!type) {
    auto tt = static_cast<std::time_t>(t);
    return localtime_r(&tt, &out) != nullptr;
  }
  int64_t local = t + type->offset;
  int64_t days = floorDiv(local, kDay);
  int64_t secs = local - days * kDay;
  Civil c = civilFromDays(days);
  if (!fitsInt(c.y - 1900)) return false;
  out = std::tm{};
  out.tm_year = static_cast<int>(c.y - 1900);
  out.tm_mon = c.m - 1;
  out.tm_mday = c.d;
  out.tm_hour = static_cast<int>(secs / 3600);
  out.tm_min = static_cast<int>(secs / 60 % 60);
  out.tm_sec = static_cast<int>(secs % 60);
  out.tm_wday = static_cast<int>(((days % 7) + 7 + 4) % 7);
  out.tm_yday = static_cast<int>(days - daysFromCivil(c.y, 1, 1));
  out.tm_isdst = type->dst ? 1 : 0;
  out.tm_gmtoff = type->offset;
  out.tm_zone = type->abbr;
  return true;
}

std::optional<int64_t> libcInstant(std::tm& tm) {
  tm.tm_isdst = -1;
  tm.tm_wday = -1;  // left alone on failure: tells a failure from the instant -1
  std::time_t t = mktime(&tm);
  if (t == static_cast<std::time_t>(-1) && tm.tm_wday == -1) return std::nullopt;
  return static_cast<int64_t>(t);
}

std::optional<int64_t> instantOf(const Zone& z, std::tm& tm) {
  if (!z.placesLocal) return libcInstant(tm);
  // The fields as one count of local seconds, carrying over like mktime.
  int64_t year = static_cast<int64_t>(tm.tm_year) + 1900;
  int64_t mon = tm.tm_mon;
  year += floorDiv(mon, 12);
  mon -= floorDiv(mon, 12) * 12;
  if (year < -5000000 || year > 5000000) return libcInstant(tm);
  int64_t days = daysFromCivil(year, mon + 1, 1) + static_cast<int64_t>(tm.tm_mday) - 1;
  int64_t local = days * kDay + static_cast<int64_t>(tm.tm_hour) * 3600 + static_cast<int64_t>(tm.tm_min) * 60 +
                  static_cast<int64_t>(tm.tm_sec);
  // The last change whose stretch begins at or before this local time.
  const auto& ch = z.changes;
  auto it = std::upper_bound(ch.begin(), ch.end(), local,
                             [](int64_t v, const Zone::Change& c) { return v < c.at + std::min(c.before, c.after); });
  int64_t t;
  if (it == ch.begin()) {
    t = local - z.types[z.initial].offset;
  } else {
    const Zone::Change& c = *std::prev(it);
    // A time the clocks skipped or passed twice is placed by mktime, whose
    // choice of offset there is the one the shop has always had; such times
    // are a few an hour a year.
    if (local < c.at + std::max(c.before, c.after)) return libcInstant(tm);
    t = local - c.after;
  }
  if (t >= z.until) return libcInstant(tm);
  std::tm out{};
  if (!partsOf(z, t, out)) return std::nullopt;
  tm = out;
  return t;
}

// instantOf's choices made once for a whole date: every local time of it
// falls after the same change's stretch and before the next one's, so each is
// placed at that change's offset, below `until`, and inside the years that
// instantOf counts itself.
std::optional<int32_t> steadyOffsetOf(const Zone& z, int64_t day) {
  if (!z.placesLocal) return std::nullopt;
  // Years 1 to 9999 only: beyond, the callers' calendars are not exact.
  if (day < daysFromCivil(1, 1, 1) || day >= daysFromCivil(10000, 1, 1)) return std::nullopt;
  int64_t first = day * kDay, last = first + kDay - 1;
  const auto& ch = z.changes;
  auto it = std::upper_bound(ch.begin(), ch.end(), first,
                             [](int64_t v, const Zone::Change& c) { return v < c.at + std::min(c.before, c.after); });
  if (it != ch.end() && it->at + std::min(it->before, it->after) <= last) return std::nullopt;
  int32_t offset;
  if (it == ch.begin()) {
    offset = z.types[z.initial].offset;
  } else {
    const Zone::Change& c = *std::prev(it);
    if (first < c.at + std::max(c.before, c.after)) return std::nullopt;
    offset = c.after;
  }
  if (last - offset >= z.until) return std::nullopt;
  return offset;
}

}  // namespace

std::optional<int32_t> steadyOffset(const Zone* zone, int64_t localDay) {
  if (!zone) return std::nullopt;
  return steadyOffsetOf(*zone, localDay);
}

std::shared_ptr<const Zone> loadZoneFile(const std::string& path) { return readZoneFile(path); }

void setZoneCheckClock(int64_t (*seconds)()) {
  gCheckClock.store(seconds, std::memory_order_relaxed);
  // The next call looks at once, on the clock now in force.
  gNextCheck.store(0, std::memory_order_relaxed);
}

const Zone* processZone() {
  const char* tz = std::getenv("TZ");
  const Current* c = gCurrent.load(std::memory_order_acquire);
  int64_t now = monotonicSeconds();
  if (c && sameTZ(c, tz) && now < gNextCheck.load(std::memory_order_relaxed)) return c->zone.get();
  return reload(tz, now);
}

bool localParts(const Zone* zone, int64_t unixSeconds, std::tm& out) {
  if (zone) return partsOf(*zone, unixSeconds, out);
  auto t = static_cast<std::time_t>(unixSeconds);
  // localtime_r, unlike localtime, is safe while other requests run.
  return localtime_r(&t, &out) != nullptr;
}

bool localParts(int64_t unixSeconds, std::tm& out) { return localParts(processZone(), unixSeconds, out); }

bool localPartsMs(int64_t unixMs, std::tm& out) {
  int64_t secs = unixMs / 1000;
  if (unixMs % 1000 < 0) --secs;  // floor, not truncation
  return localParts(secs, out);
}

std::optional<int64_t> localInstant(const Zone* zone, std::tm& tm) {
  if (zone) return instantOf(*zone, tm);
  return libcInstant(tm);
}

std::optional<int64_t> localInstant(std::tm& tm) { return localInstant(processZone(), tm); }

LocalMemo::At LocalMemo::at(int64_t ms) {
  if (quarters_.empty()) quarters_.resize(kQuarters);
  int64_t quarter = floorDiv(floorDiv(ms, 1000), kQuarter);
  const auto n = static_cast<int64_t>(kQuarters);
  Quarter& q = quarters_[static_cast<size_t>((quarter % n + n) % n)];
  if (!q.filled || q.quarter != quarter) fill(q, quarter);
  if (!q.even) return direct(ms);
  At a = q.start;
  a.msIntoHour += ms - quarter * kQuarter * 1000;
  return a;
}

namespace {

LocalMemo::At atOf(const std::tm& tm, int64_t msOfSecond) {
  LocalMemo::At a;
  a.date = (static_cast<int64_t>(tm.tm_year) + 1900) * 10000 + (tm.tm_mon + 1) * 100 + tm.tm_mday;
  a.weekday = tm.tm_wday;
  a.hour = tm.tm_hour;
  a.msIntoHour = (static_cast<int64_t>(tm.tm_min) * 60 + tm.tm_sec) * 1000 + msOfSecond;
  return a;
}

}  // namespace

LocalMemo::At LocalMemo::direct(int64_t ms) const {
  std::tm tm{};
  int64_t secs = floorDiv(ms, 1000);
  if (!localParts(zone_, secs, tm)) return At{};
  return atOf(tm, ms - secs * 1000);
}

void LocalMemo::fill(Quarter& q, int64_t quarter) const {
  q.filled = true;
  q.quarter = quarter;
  std::tm first{}, last{};
  int64_t begin = quarter * kQuarter;
  q.even = localParts(zone_, begin, first) && localParts(zone_, begin + kQuarter - 1, last) &&
           first.tm_gmtoff == last.tm_gmtoff && first.tm_min % 15 == 0 && first.tm_sec == 0;
  if (q.even) q.start = atOf(first, 0);
}

LocalMemo::Day LocalMemo::day(int64_t localDay) {
  for (size_t i = nDays_; i-- > 0;)  // the latest first
    if (days_[i].key == localDay) return days_[i];
  auto offset = steadyOffset(zone_, localDay);
  Day d{localDay, offset ? localDay * kDay - *offset : 0, offset.has_value()};
  if (nDays_ < kDays) days_[nDays_++] = d;
  return d;
}

std::optional<int64_t> LocalMemo::placed(int64_t localDay, int hour, int minute) {
  int64_t key = localDay * 1440 + hour * 60 + minute;
  for (size_t i = nPlaced_; i-- > 0;) {
    if (placed_[i].key != key) continue;
    if (!placed_[i].ok) return std::nullopt;
    return placed_[i].seconds;
  }
  Civil c = civilFromDays(localDay);
  std::tm tm{};
  tm.tm_year = static_cast<int>(c.y - 1900);
  tm.tm_mon = c.m - 1;
  tm.tm_mday = c.d;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  auto t = localInstant(zone_, tm);
  if (nPlaced_ < kPlaced) placed_[nPlaced_++] = {key, t.value_or(0), t.has_value()};
  return t;
}

}  // namespace vt
