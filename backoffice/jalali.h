#pragma once
// The Persian solar (Jalali) calendar, the one the shop's staff read dates in.
#include <cstdint>
#include <string>

namespace vt::backoffice {

struct JalaliDate {
  int year = 0;
  int month = 0;
  int day = 0;
  friend bool operator==(const JalaliDate&, const JalaliDate&) = default;
};

// The Jalali date of a Gregorian date (month 1 to 12); positive inputs only.
JalaliDate gregorianToJalali(int year, int month, int day);

// A Unix-ms instant in local time as "yyyy/mm/dd hh:mm" of the Jalali calendar.
std::string jalaliString(int64_t ms);

}  // namespace vt::backoffice
