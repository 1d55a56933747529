// The pure parts of the reports and exports: play time spread over local
// hours across Tehran's last clock changes, the Jalali calendar, and the
// quoting of spreadsheet fields. The tests run with TZ=Asia/Tehran.
#include <gtest/gtest.h>

#include <ctime>

#include "backoffice/csv.h"
#include "backoffice/jalali.h"
#include "backoffice/price_lines.h"
#include "backoffice/reports.h"
#include "testing/zone.h"

namespace vt::backoffice {
namespace {

using testing::utcMs;

int64_t sum(const HourTable& t) {
  int64_t s = 0;
  for (const auto& row : t)
    for (int64_t v : row) s += v;
  return s;
}

TEST(HourSpread, ClockChangesAndImpossibleLines) {
  constexpr int kWed = 3, kThu = 4, kMon = 1, kTue = 2;
  struct Cell {
    int weekday, hour;
    int64_t seconds;
  };
  struct Case {
    const char* name;
    int64_t from, to;
    std::vector<Cell> cells;
  };
  const Case kCases[] = {
      // 2022-09-21 24:00 (+04:30) went back to 23:00 (+03:30): hour 23 came twice.
      {"an hour that repeats",
       utcMs(2022, 9, 21, 18, 0),
       utcMs(2022, 9, 21, 21, 0),
       {{kWed, 22, 1800}, {kWed, 23, 7200}, {kThu, 0, 1800}}},
      // 2022-03-22 00:00 (+03:30) went on to 01:00 (+04:30): no hour 0 that day.
      {"an hour that is skipped",
       utcMs(2022, 3, 21, 20, 0),
       utcMs(2022, 3, 21, 21, 0),
       {{kMon, 23, 1800}, {kTue, 1, 1800}}},
      {"parts of seconds are cut", utcMs(2026, 1, 1, 9, 0) + 500, utcMs(2026, 1, 1, 9, 0) + 2500, {{kThu, 12, 2}}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    HourTable t{};
    spreadOverHours(t, c.from, c.to);
    int64_t expected = 0;
    for (const auto& cell : c.cells) {
      EXPECT_EQ(t[cell.weekday][cell.hour], cell.seconds) << cell.weekday << " " << cell.hour;
      expected += cell.seconds;
    }
    EXPECT_EQ(sum(t), expected) << "no other cell";
  }
  HourTable t{};
  spreadOverHours(t, utcMs(2026, 1, 1, 8, 30), utcMs(2026, 1, 1, 8, 30) + 20LL * 365 * 24 * 3600 * 1000);
  EXPECT_EQ(sum(t), 8784LL * 3600) << "a stored line of twenty years stops after a leap year of hours";
}

// The report's own reader of stored price lines gives what the lenient
// reader of records gives from the parsed document, whatever the text holds.
TEST(StoredLines, ReadAsTheLenientReaderReadsThem) {
  const std::string kCases[] = {
      R"([{"station_name":"PS5","plan_label":"a","seconds":3600,"amount":60000,"started_at":1,"ended_at":3600001}])",
      R"([{"seconds":"12","amount":1.5,"price":2.0,"started_at":-3,"plan_label":7,"station_name":null}])",
      R"([{"seconds":18446744073709551615,"amount":9223372036854775807,"price":-9223372036854775808}])",
      R"([{"seconds":1e300,"amount":-0.0,"special_price":true}])",
      R"([{"seconds":5,"seconds":6,"plan_label":"x","plan_label":{"a":1}}])",
      R"([{"seconds":{"seconds":9},"amount":[1,2],"plan_label":["y"]},{"amount":4}])",
      R"([1,"x",null,[{"seconds":3}],{"unknown":{"deep":[1,2,3]},"amount":8}])",
      R"({"seconds":1})",
      R"("lines")",
      R"([])",
      R"([{"seconds":1}] trailing)",
      R"([{"seconds":1})",
      "",
      "   ",
      std::string(300, '[') + std::string(300, ']'),
      "[" + std::string(200, '[') + std::string(200, ']') + ",{\"amount\":2}]",
  };
  for (const auto& text : kCases) {
    std::vector<floor::Line> viaDocument;
    if (auto parsed = parseStored(text)) {
      using bind::lenient;
      lenient(*parsed, viaDocument);
    }
    EXPECT_EQ(json(storedLines(text)), json(viaDocument)) << text.substr(0, 120);
  }
}

TEST(Jalali, Dates) {
  struct Case {
    int y, m, d;
    JalaliDate want;
  };
  const Case kCases[] = {
      {2024, 3, 20, {1403, 1, 1}}, {2024, 3, 19, {1402, 12, 29}}, {2025, 3, 20, {1403, 12, 30}},
      {2023, 3, 21, {1402, 1, 1}}, {2025, 3, 21, {1404, 1, 1}},   {2024, 9, 21, {1403, 6, 31}},
      {2024, 9, 22, {1403, 7, 1}}, {1979, 2, 11, {1357, 11, 22}},
  };
  for (const auto& c : kCases) {
    JalaliDate got = gregorianToJalali(c.y, c.m, c.d);
    EXPECT_EQ(got, c.want) << c.y << "-" << c.m << "-" << c.d << " gave " << got.year << "/" << got.month << "/"
                           << got.day;
  }
  // 00:30 in Tehran is 21:00 of the day before in UTC.
  EXPECT_EQ(jalaliString(utcMs(2024, 3, 19, 21, 0)), "1403/01/01 00:30");
  EXPECT_EQ(jalaliString(utcMs(2024, 4, 3, 5, 35)), "1403/01/15 09:05");
}

TEST(CsvField, QuotingAndTheFormulaRule) {
  struct Case {
    const char* value;
    bool text;
    const char* want;
  };
  const Case kCases[] = {
      {"plain", true, "plain"},
      {"", true, ""},
      {"a,b", true, "\"a,b\""},
      {"say \"hi\"", true, "\"say \"\"hi\"\"\""},
      {"two\nlines", true, "\"two\nlines\""},
      {" lead", true, "\" lead\""},
      {"\xC2\xA0nbsp", true, "\"\xC2\xA0nbsp\""},
      {"=SUM(A1)", true, "\"'=SUM(A1)\""},
      {"+98912", true, "\"'+98912\""},
      {"-x", true, "\"'-x\""},
      {"@cmd", true, "\"'@cmd\""},
      {"\tx", true, "\"'\tx\""},
      {"\rx", true, "\"'\rx\""},
      // Read with ";" as the separator, the part after it would be a cell of its own.
      {"a;=1+1", true, "\"a;=1+1\""},
      {"نان;شیر", true, "\"نان;شیر\""},
      {"-2500", false, "-2500"},
      {"1403/01/15 09:05", false, "1403/01/15 09:05"},
  };
  for (const auto& c : kCases) {
    std::string out;
    appendField(out, c.value, c.text);
    EXPECT_EQ(out, c.want) << c.value;
  }
}

}  // namespace
}  // namespace vt::backoffice
