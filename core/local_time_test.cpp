#include "core/local_time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "testing/tempdir.h"
#include "testing/zone.h"

namespace vt {
namespace {

// The zones with clock changes of every kind: summer time in spring and
// autumn (Berlin, New York), a half-hour offset with a past of summer time
// that ended (Tehran), a summer time of half an hour in the southern
// hemisphere (Lord Howe), and UTC.
const char* const kZones[] = {"Europe/Berlin", "America/New_York", "Asia/Tehran", "Australia/Lord_Howe", "UTC"};

std::string zoneFile(const char* name) { return std::string("/usr/share/zoneinfo/") + name; }

using LibcZone = testing::ZoneGuard;

// The instants compared: a sweep from 1900 to 2120 in steps that fall on
// every hour and minute over the years, and each second around the zone's
// changes as the C library reports them.
std::vector<int64_t> instants(int64_t step) {
  std::vector<int64_t> out;
  const int64_t from = -2208988800, to = 4733510400;  // 1900 .. 2120
  for (int64_t t = from; t < to; t += step) out.push_back(t);
  return out;
}

std::vector<int64_t> changesOf(const std::vector<int64_t>& sweep) {
  std::vector<int64_t> out;
  for (size_t i = 1; i < sweep.size(); ++i) {
    std::tm a{}, b{};
    auto ta = static_cast<std::time_t>(sweep[i - 1]), tb = static_cast<std::time_t>(sweep[i]);
    localtime_r(&ta, &a);
    localtime_r(&tb, &b);
    if (a.tm_gmtoff == b.tm_gmtoff && a.tm_isdst == b.tm_isdst) continue;
    int64_t lo = sweep[i - 1], hi = sweep[i];  // the change lies in (lo, hi]
    while (hi - lo > 1) {
      int64_t mid = lo + (hi - lo) / 2;
      std::tm m{};
      auto tm_ = static_cast<std::time_t>(mid);
      localtime_r(&tm_, &m);
      (m.tm_gmtoff == a.tm_gmtoff && m.tm_isdst == a.tm_isdst ? lo : hi) = mid;
    }
    out.push_back(hi);
  }
  return out;
}

void expectSameParts(const std::tm& want, const std::tm& got, const char* zone, int64_t t) {
  EXPECT_EQ(got.tm_year, want.tm_year) << zone << " " << t;
  EXPECT_EQ(got.tm_mon, want.tm_mon) << zone << " " << t;
  EXPECT_EQ(got.tm_mday, want.tm_mday) << zone << " " << t;
  EXPECT_EQ(got.tm_hour, want.tm_hour) << zone << " " << t;
  EXPECT_EQ(got.tm_min, want.tm_min) << zone << " " << t;
  EXPECT_EQ(got.tm_sec, want.tm_sec) << zone << " " << t;
  EXPECT_EQ(got.tm_wday, want.tm_wday) << zone << " " << t;
  EXPECT_EQ(got.tm_yday, want.tm_yday) << zone << " " << t;
  EXPECT_EQ(got.tm_isdst, want.tm_isdst) << zone << " " << t;
  EXPECT_EQ(got.tm_gmtoff, want.tm_gmtoff) << zone << " " << t;
}

TEST(LocalTime, PartsAsTheCLibraryGivesThem) {
  LibcZone libc;
  std::vector<int64_t> sweep = instants(7 * 3600 + 13 * 60 + 17);
  for (const char* name : kZones) {
    auto zone = loadZoneFile(zoneFile(name));
    ASSERT_TRUE(zone) << name;
    libc.use(name);
    std::vector<int64_t> ts = sweep;
    for (int64_t c : changesOf(sweep))
      for (int64_t d : {-3601, -1, 0, 1, 1799, 3600}) ts.push_back(c + d);
    int failures = 0;
    for (int64_t t : ts) {
      std::tm want{}, got{};
      auto tt = static_cast<std::time_t>(t);
      ASSERT_TRUE(localtime_r(&tt, &want));
      ASSERT_TRUE(localParts(zone.get(), t, got)) << name << " " << t;
      expectSameParts(want, got, name, t);
      if (::testing::Test::HasFailure() && ++failures > 3) return;
    }
  }
}

// How many instants show this local time in the C library's zone.
int passings(int64_t local, const std::set<long>& offsets) {
  int n = 0;
  for (long off : offsets) {
    auto t = static_cast<std::time_t>(local - off);
    std::tm tm{};
    localtime_r(&t, &tm);
    if (tm.tm_gmtoff == off) ++n;
  }
  return n;
}

TEST(LocalTime, InstantAsMktimePlacesEveryTimeThatPassesOnce) {
  LibcZone libc;
  std::vector<int64_t> sweep = instants(61 * 3600 + 13 * 60 + 17);
  for (const char* name : kZones) {
    auto zone = loadZoneFile(zoneFile(name));
    ASSERT_TRUE(zone) << name;
    libc.use(name);
    std::set<long> offsets;
    for (int64_t t : sweep) {
      std::tm tm{};
      auto tt = static_cast<std::time_t>(t);
      localtime_r(&tt, &tm);
      offsets.insert(tm.tm_gmtoff);
    }
    std::vector<int64_t> ts = sweep;
    for (int64_t c : changesOf(sweep))
      for (int64_t d : {-7200, -3600, -1800, -1, 0, 1, 1800, 3600, 7200}) ts.push_back(c + d);
    int checked = 0, failures = 0;
    for (int64_t t : ts) {
      std::tm parts{};
      auto tt = static_cast<std::time_t>(t);
      localtime_r(&tt, &parts);
      int64_t local = t + parts.tm_gmtoff;
      if (passings(local, offsets) != 1) continue;
      // The fields as a caller writes them, with carries: the 0th hour of the
      // next day written as the 24th of this one.
      std::tm a = parts, b = parts;
      a.tm_isdst = -1;
      std::tm c = parts;
      c.tm_mday -= 1;
      c.tm_hour += 24;
      c.tm_isdst = -1;
      std::time_t want = mktime(&b);
      auto got = localInstant(zone.get(), a);
      auto carried = localInstant(zone.get(), c);
      ASSERT_TRUE(got && carried) << name << " " << t;
      EXPECT_EQ(*got, want) << name << " local " << local;
      EXPECT_EQ(*carried, want) << name << " local " << local;
      expectSameParts(b, a, name, t);
      ++checked;
      if (::testing::Test::HasFailure() && ++failures > 3) return;
    }
    EXPECT_GT(checked, 1000) << name;
  }
}

// A time that never shows on the clock, or shows twice, is placed as mktime
// places it, over the process's zone, whatever offset that picks.
TEST(LocalTime, SkippedAndRepeatedTimesAsMktimePlacesThem) {
  LibcZone libc;
  struct Case {
    const char* zone;
    int y, mo, d, h, mi;
  };
  const Case kCases[] = {
      // Spring forward at 02:00 CET: 02:30 is skipped.
      {"Europe/Berlin", 2024, 3, 31, 2, 30},
      // Back at 03:00 CEST: 02:30 passes twice.
      {"Europe/Berlin", 2024, 10, 27, 2, 30},
      {"America/New_York", 2024, 3, 10, 2, 30},
      {"America/New_York", 2024, 11, 3, 1, 30},
      // Tehran's last summer time: midnight skipped on 22 March 2022, the
      // last hour of 21 September 2022 passed twice.
      {"Asia/Tehran", 2022, 3, 22, 0, 30},
      {"Asia/Tehran", 2022, 9, 21, 23, 30},
      {"Asia/Tehran", 2022, 9, 21, 23, 0},
      // Lord Howe's half hour: 02:00-02:30 skipped in October, 01:30-02:00
      // passed twice in April.
      {"Australia/Lord_Howe", 2024, 10, 6, 2, 15},
      {"Australia/Lord_Howe", 2024, 4, 7, 1, 45},
  };
  for (const auto& c : kCases) {
    libc.use(c.zone);
    std::tm tm{};
    tm.tm_year = c.y - 1900;
    tm.tm_mon = c.mo - 1;
    tm.tm_mday = c.d;
    tm.tm_hour = c.h;
    tm.tm_min = c.mi;
    tm.tm_isdst = -1;
    std::tm want = tm;
    std::time_t wantT = mktime(&want);
    auto got = localInstant(processZone(), tm);
    ASSERT_TRUE(processZone()) << c.zone << ": read by our own code";
    ASSERT_TRUE(got) << c.zone << " " << c.mo << "/" << c.d;
    EXPECT_EQ(*got, static_cast<int64_t>(wantT)) << c.zone << " " << c.mo << "/" << c.d;
    expectSameParts(want, tm, c.zone, wantT);
  }
}

// The process's zone follows TZ at once, as the C library does after tzset.
TEST(LocalTime, ProcessZoneFollowsTZ) {
  LibcZone libc;
  struct Case {
    const char* tz;
    int64_t t;
    int hour;
  };
  const Case kCases[] = {
      {"UTC", 1705379400, 4},  // 2024-01-16 04:30 UTC
      {"America/New_York", 1705379400, 23},
      {":Asia/Tehran", 1705379400, 8},
      {"Asia/Tehran", 1705379400, 8},
      {"", 1705379400, 4},       // an empty TZ is UTC
      {"EST5", 1705379400, 23},  // a rule, not a file: the C library's
      {"<+0330>-3:30", 1705379400, 8},
      {"UTC", 1705379400, 4},
  };
  for (const auto& c : kCases) {
    libc.use(c.tz);
    std::tm tm{};
    ASSERT_TRUE(localParts(c.t, tm)) << c.tz;
    EXPECT_EQ(tm.tm_hour, c.hour) << '"' << c.tz << '"';
    std::tm back = tm;
    auto t = localInstant(back);
    ASSERT_TRUE(t) << c.tz;
    EXPECT_EQ(*t, c.t) << '"' << c.tz << '"';
  }
}

// Requests convert on many threads at once, the first of them loading the
// zone while the others read it: each gets what one thread alone gets.
TEST(LocalTime, ManyThreadsShareOneZone) {
  LibcZone libc;
  libc.use("Europe/Berlin");
  const int64_t base = 1711846800 - 1000;  // 2024-03-31 around 01:00 UTC, across the change
  std::vector<int> hours(8);
  {
    std::vector<std::thread> ts;
    for (size_t i = 0; i < hours.size(); ++i)
      ts.emplace_back([&, i] {
        int last = -1;
        for (int k = 0; k < 2000; ++k) {
          std::tm tm{};
          if (!localParts(base + k % 7200, tm)) return;
          std::tm back = tm;
          if (localInstant(back) != base + k % 7200) return;
          last = tm.tm_hour;
        }
        hours[i] = last;
      });
    for (auto& t : ts) t.join();
  }
  std::tm want{};
  ASSERT_TRUE(localParts(base + 1999, want));
  for (int h : hours) EXPECT_EQ(h, want.tm_hour);
}

TEST(LocalTime, FilesThatAreNoZones) {
  EXPECT_FALSE(loadZoneFile("/nonexistent/zone"));
  EXPECT_FALSE(loadZoneFile("/etc/hostname"));
  EXPECT_FALSE(loadZoneFile(""));
}

// A date with one offset is placed by it, as localInstant places each of its
// times; a date with a change of the clocks, or outside the zone's table, is
// never called steady.
TEST(LocalTime, SteadyOffsetPlacesEveryTimeOfItsDate) {
  LibcZone libc;
  const int64_t firstDay = -25567, lastDay = 54787;  // 1900-01-01 .. 2120-01-01
  for (const char* name : kZones) {
    libc.use(name);
    const Zone* zone = processZone();
    ASSERT_TRUE(zone) << name;
    std::vector<int64_t> days;
    for (int64_t d = firstDay; d < lastDay; d += 13) days.push_back(d);
    std::vector<int64_t> changeDays;
    for (int64_t c : changesOf(instants(6 * 3600 + 17)))
      for (int64_t d : {-1, 0, 1}) {
        std::tm tm{};
        ASSERT_TRUE(localParts(zone, c + d, tm));
        int64_t day = (c + d + tm.tm_gmtoff - ((c + d + tm.tm_gmtoff) % 86400 + 86400) % 86400) / 86400;
        changeDays.push_back(day);
        days.push_back(day - 1);
        days.push_back(day);
        days.push_back(day + 1);
      }
    int steady = 0, failures = 0;
    for (int64_t day : days) {
      auto offset = steadyOffset(zone, day);
      if (!offset) continue;
      ++steady;
      for (int secs = 0; secs < 86400; secs += 3 * 3600 + 1799) {
        for (int s : {secs, 86399}) {
          std::tm tm{};
          tm.tm_year = 70;
          tm.tm_mday = 1 + static_cast<int>(day);  // carried over into the date
          tm.tm_hour = s / 3600;
          tm.tm_min = s / 60 % 60;
          tm.tm_sec = s % 60;
          auto want = localInstant(zone, tm);
          ASSERT_TRUE(want) << name << " day " << day;
          EXPECT_EQ(day * 86400 + s - *offset, *want) << name << " day " << day << " second " << s;
        }
      }
      if (::testing::Test::HasFailure() && ++failures > 3) return;
    }
    EXPECT_GT(steady, 5000) << name;
    for (int64_t day : changeDays) {
      // The date whose local times the change skips or repeats has no one offset.
      std::tm a{}, b{};
      ASSERT_TRUE(localParts(zone, day * 86400 - 14 * 3600, a));
      ASSERT_TRUE(localParts(zone, day * 86400 + 38 * 3600, b));
      if (a.tm_gmtoff != b.tm_gmtoff) {
        bool anyNone = !steadyOffset(zone, day - 1) || !steadyOffset(zone, day) || !steadyOffset(zone, day + 1);
        EXPECT_TRUE(anyNone) << name << " day " << day;
      }
    }
  }
  EXPECT_FALSE(steadyOffset(nullptr, 19000));
  libc.use("EST5");  // a rule, converted by the C library
  EXPECT_FALSE(steadyOffset(processZone(), 19000));
}

// A memo gives each instant and date what the conversions it keeps give,
// asked in any order and again: around every change of the clocks, in the
// old local mean times that are no quarter hours, before 1970, and for
// instants whose quarter hours share one place in it.
TEST(LocalTime, MemoGivesWhatItKeeps) {
  LibcZone libc;
  const int64_t kSharing = int64_t{4096} * 900 * 1000;  // quarters this far apart share a place
  for (const char* name : kZones) {
    SCOPED_TRACE(name);
    libc.use(name);
    const Zone* zone = processZone();
    ASSERT_TRUE(zone);
    LocalMemo memo;
    std::vector<int64_t> sweep = instants(5 * 3600 + 7 * 60 + 13), changes = changesOf(instants(6 * 3600 + 17));
    std::vector<int64_t> ms;
    for (int64_t t : sweep) ms.push_back(t * 1000 + 250);
    for (int64_t c : changes)
      for (int64_t d : {-901, -1, 0, 1, 899, 900}) {
        ms.push_back((c + d) * 1000 + 999);
        ms.push_back((c + d) * 1000 + 999 + kSharing);
        ms.push_back((c + d) * 1000);  // again, or just before
      }
    int failures = 0;
    for (int64_t at : ms) {
      std::tm want{};
      int64_t secs = at / 1000 - (at % 1000 < 0);
      ASSERT_TRUE(localParts(zone, secs, want)) << at;
      LocalMemo::At got = memo.at(at);
      EXPECT_EQ(got.date, (want.tm_year + 1900) * 10000 + (want.tm_mon + 1) * 100 + want.tm_mday) << at;
      EXPECT_EQ(got.weekday, want.tm_wday) << at;
      EXPECT_EQ(got.hour, want.tm_hour) << at;
      EXPECT_EQ(got.msIntoHour, (want.tm_min * 60 + want.tm_sec) * 1000 + (at - secs * 1000)) << at;
      if (::testing::Test::HasFailure() && ++failures > 3) return;
    }
    for (int64_t c : changes) {
      std::tm tm{};
      ASSERT_TRUE(localParts(zone, c, tm));
      int64_t day = (c + tm.tm_gmtoff - ((c + tm.tm_gmtoff) % 86400 + 86400) % 86400) / 86400;
      for (int64_t d : {day - 1, day, day + 1, day}) {
        auto offset = steadyOffset(zone, d);
        LocalMemo::Day got = memo.day(d);
        EXPECT_EQ(got.key, d);
        EXPECT_EQ(got.steady, offset.has_value()) << "day " << d;
        if (offset) EXPECT_EQ(got.midnight, d * 86400 - *offset) << "day " << d;
        for (int hm : {0, 90, 150, 179, 180, 181, 1439, 150}) {
          std::tm local{};
          local.tm_year = 70;
          local.tm_mday = 1 + static_cast<int>(d);
          local.tm_hour = hm / 60;
          local.tm_min = hm % 60;
          EXPECT_EQ(memo.placed(d, hm / 60, hm % 60), localInstant(zone, local)) << "day " << d << " minute " << hm;
        }
      }
      if (::testing::Test::HasFailure() && ++failures > 3) return;
    }
  }
}

int64_t gFakeSeconds = 0;
int64_t fakeSeconds() { return gFakeSeconds; }

// A zone file replaced under a running process (a system update) is read
// again within a minute, and not before: between the looks, converting
// touches no file.
TEST(LocalTime, ChangedZoneFileNoticedWithinAMinute) {
  LibcZone libc;
  testing::TempDir dir;
  const std::string path = dir / "localtime";
  testing::writeText(path, testing::readText(zoneFile("Europe/Berlin")));
  gFakeSeconds = 1000;
  setZoneCheckClock(fakeSeconds);
  libc.use(path.c_str());
  const int64_t t = 1705379400;  // 2024-01-16 04:30 UTC
  auto hourNow = [&] {
    std::tm tm{};
    EXPECT_TRUE(localParts(t, tm));
    return tm.tm_hour;
  };
  EXPECT_EQ(hourNow(), 5);
  // Replaced by another file under the same name, as a package update does.
  testing::writeText(path + ".new", testing::readText(zoneFile("Asia/Tehran")));
  ASSERT_EQ(std::rename((path + ".new").c_str(), path.c_str()), 0);
  EXPECT_EQ(hourNow(), 5);
  gFakeSeconds = 1059;
  EXPECT_EQ(hourNow(), 5);
  gFakeSeconds = 1060;
  EXPECT_EQ(hourNow(), 8);
  gFakeSeconds = 1100;
  EXPECT_EQ(hourNow(), 8);
  setZoneCheckClock(nullptr);
}

}  // namespace
}  // namespace vt
