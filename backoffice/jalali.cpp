/*
 * Turns a Gregorian date into a day count from a fixed start, then peels off whole leap cycles,
 * years and months; the string form first splits the instant into local time and gives an empty
 * text when that fails.
 */
#include "backoffice/jalali.h"

#include "core/local_time.h"

#include <cstdio>
#include <ctime>

namespace vt::backoffice {

JalaliDate gregorianToJalali(int year, int month, int day) {
  static constexpr int kBefore[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  JalaliDate j;
  int64_t gy = 0;
  if (year > 1600) {
    j.year = 979;
    gy = year - 1600;
  } else {
    gy = year - 621;
  }
  // This year's leap day counts only once February is over.
  int64_t gy2 = month > 2 ? gy + 1 : gy;
  int m = month < 1 ? 1 : month > 12 ? 12 : month;
  // For 2024-03-20 this gives 154863: 12 cycles of 12053 days, then 7 of 1461, remainder 0, so
  // 979+396+28 = 1403/01/01.
  int64_t days = 365 * gy + (gy2 + 3) / 4 - (gy2 + 99) / 100 + (gy2 + 399) / 400 - 80 + day + kBefore[m - 1];
  j.year += static_cast<int>(33 * (days / 12053));
  days %= 12053;
  j.year += static_cast<int>(4 * (days / 1461));
  days %= 1461;
  // The first year of a four-year block has 366 days, so day 365 stays in it and 366 opens the
  // next.
  if (days > 365) {
    j.year += static_cast<int>((days - 1) / 365);
    days = (days - 1) % 365;
  }
  // Six months of 31 days make 186; later ones count by 30.
  if (days < 186) {
    j.month = 1 + static_cast<int>(days / 31);
    j.day = 1 + static_cast<int>(days % 31);
  } else {
    j.month = 7 + static_cast<int>((days - 186) / 30);
    j.day = 1 + static_cast<int>((days - 186) % 30);
  }
  return j;
}

std::string jalaliString(int64_t ms) {
  struct tm tm {};
  if (!localPartsMs(ms, tm)) return "";
  JalaliDate j = gregorianToJalali(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
  char buf[48];
  std::snprintf(buf, sizeof buf, "%04d/%02d/%02d %02d:%02d", j.year, j.month, j.day, tm.tm_hour, tm.tm_min);
  return buf;
}

}  // namespace vt::backoffice
