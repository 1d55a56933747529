#include "core/util.h"
#include "testing/zone.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <limits>
#include <optional>
#include <string>

namespace vt {
namespace {

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

TEST(UtilPathID, Table) {
  struct Case {
    std::string in;
    int64_t want;
  };
  const std::string nines20(20, '9');
  const Case kCases[] = {
      {"12", 12},
      {"+12", 12},
      {"007", 7},
      {"-3", -3},
      {"-0", 0},
      {"12a", 0},
      {"", 0},
      {"+", 0},
      {"-", 0},
      {"+-1", 0},
      {" 1", 0},
      {"1 ", 0},
      {"0x10", 0},
      {"1_000", 0},
      {"1.0", 0},
      {"\xD9\xA3", 0},  // an Arabic-Indic 3 is not an ASCII digit
      {"9223372036854775807", kMax},
      {"-9223372036854775808", kMin},
      {"9223372036854775808", kMax},
      {"-9223372036854775809", kMin},
      {nines20, kMax},
      {"-" + nines20, kMin},
      {"000000000000000000000000000042", 42},
      {std::string(5000, '7'), kMax},
  };
  for (const auto& c : kCases) EXPECT_EQ(parsePathID(c.in), c.want) << '"' << c.in << '"';
}

TEST(UtilQInt, TableWithDefault200) {
  struct Case {
    std::string in;
    int64_t want;
  };
  const Case kCases[] = {
      {"", 200},
      {"50", 50},
      {"-7", -7},
      {"+007", 7},
      {"2.9", 2},
      {"-2.9", -2},
      {"-0.5", 0},
      {"1e3", 1000},
      {"+2.5E1", 25},
      {"123e-2", 1},
      {".5", 0},
      {"5.", 5},
      {"1e-400", 0},
      {"0e999999999999999999999", 0},
      // Exact digit shifting: a double would round this to ...568.
      {"12345678901234567.9", 12345678901234567},
      {"-9223372036854775808.9", kMin},
      // Beyond the 64-bit range, however far: the nearer bound.
      {"9223372036854775808", kMax},
      {"-9223372036854775809", kMin},
      {std::string(30, '9'), kMax},
      {"-" + std::string(30, '9'), kMin},
      {"9.3e18", kMax},
      {"1e400", kMax},
      {"-1e400", kMin},
      {"1e999999999999999999999", kMax},
      // Not the plain decimal form: the default.
      {"abc", 200},
      {"inf", 200},
      {"-Infinity", 200},
      {"nan", 200},
      {"0x10", 200},
      {"0x1p3", 200},
      {".", 200},
      {"-.", 200},
      {"e5", 200},
      {"1e", 200},
      {"1e+", 200},
      {"1.2.3", 200},
      {"1,5", 200},
      {" 5", 200},
      {"5 ", 200},
      {"12a", 200},
  };
  for (const auto& c : kCases) EXPECT_EQ(parseQInt(c.in, 200), c.want) << '"' << c.in << '"';
}

using ZoneGuard = testing::ZoneGuard;

TEST(UtilDayKey, LocalDateInZone) {
  struct Case {
    const char* tz;
    int64_t ms;
    int64_t want;
  };
  const Case kCases[] = {
      // 2024-01-15 23:30 in New York is 04:30 on the 16th in UTC.
      {"America/New_York", 1705379400000, 20240115},
      {"UTC", 1705379400000, 20240116},
      // 2024-03-11 02:00 in Tehran (+03:30) is still the 10th in UTC.
      {"Asia/Tehran", 1710109800000, 20240311},
      {"UTC", 1710109800000, 20240310},
      // 2020-06-01 00:30 under Tehran's summer time (+04:30); without it, May 31.
      {"Asia/Tehran", 1590955200000, 20200601},
      // 1969-12-31 23:30 in Tehran, before 1970.
      {"Asia/Tehran", -14400000, 19691231},
      // -1 ms is 1969-12-31 23:59:59.999 UTC: seconds are floored, not truncated.
      {"UTC", -1, 19691231},
      {"UTC", 0, 19700101},
      {"Asia/Tehran", -1, 19700101},
      {"UTC", -62135596800000, 10101},  // 0001-01-01 00:00 UTC
  };
  ZoneGuard zone;
  for (const auto& c : kCases) {
    zone.use(c.tz);
    EXPECT_EQ(dayKey(c.ms), c.want) << c.tz << " " << c.ms;
  }
}

TEST(UtilText, TrimAndCut) {
  struct Case {
    const char* in;
    size_t n;
    const char* want;
  };
  const Case kCases[] = {
      {"  نام  ", 60, "نام"},
      {"\t\r\n\v\fx\n", 60, "x"},
      {"   ", 60, ""},
      {"abcdef", 3, "abc"},
      {"ژالهبب", 4, "ژاله"},  // code points, not bytes
      {"a🎮b", 2, "a🎮"},       // a four-byte sequence counts once
      {" a b ", 0, ""},
      // Unicode's white space around a name goes; a lone one leaves nothing.
      {"\u00A0", 60, ""},
      {"\u3000", 60, ""},
      {"\u0085\u1680\u2000\u200A\u2028\u2029\u202F\u205F نام \u00A0\u3000", 60, "نام"},
      {"\u00A0a\u00A0b\u00A0", 60, "a\u00A0b"},  // inside, it stays
      // The joiner of Persian words is no white space, nor is a stray byte.
      {"\u200Cمی\u200C", 60, "\u200Cمی\u200C"},
      {" \xFF ", 60, "\xFF"},
      {"\u00A0\u00A0abc", 2, "ab"},  // trimmed before the cut
  };
  for (const auto& c : kCases) EXPECT_EQ(cleanText(c.in, c.n), c.want) << '"' << c.in << '"';
  EXPECT_EQ(trimSpace(" 5679\n"), "5679");
}

// The forms the web client's number() and digits() give for the same values.
TEST(UtilFaNumber, AsTheClientWritesThem) {
  struct Case {
    int64_t n;
    const char* want;
  };
  const Case kCases[] = {
      {0, "۰"},
      {7, "۷"},
      {999, "۹۹۹"},
      {1000, "۱,۰۰۰"},
      {141000, "۱۴۱,۰۰۰"},
      {1234567, "۱,۲۳۴,۵۶۷"},
      {-2500, "-۲,۵۰۰"},
      {-999, "-۹۹۹"},
      {9007199254740991, "۹,۰۰۷,۱۹۹,۲۵۴,۷۴۰,۹۹۱"},
      {INT64_MIN, "-۹,۲۲۳,۳۷۲,۰۳۶,۸۵۴,۷۷۵,۸۰۸"},
  };
  for (const auto& c : kCases) EXPECT_EQ(faNumber(c.n), c.want) << c.n;
  EXPECT_EQ(faDigits("#1234 09:05"), "#۱۲۳۴ ۰۹:۰۵");
  EXPECT_EQ(faDigits("بدون رقم"), "بدون رقم");
}

TEST(UtilText, WithoutZWNJ) {
  EXPECT_EQ(withoutZWNJ("هزینه\u200cهای\u200c"),
            "هزینه"
            "های");
  EXPECT_EQ(withoutZWNJ("\u200dx\u200c\u200cy"), "\u200dxy");  // the joiner U+200D is another letter
  EXPECT_EQ(withoutZWNJ(""), "");
}

TEST(UtilNormPhone, Table) {
  struct Case {
    const char* in;
    const char* want;
  };
  const Case kCases[] = {
      {"+98 912-123-4567", "09121234567"},
      {"۰۰۹۸ ۹۱۲-۱۲۳-۴۵۶۷", "09121234567"},  // Persian digits
      {"٠٩١٢١٢٣٤٥٦٧", "09121234567"},        // Arabic-Indic digits
      {"9121234567", "09121234567"},
      {"(021) 8888-7777", "02188887777"},
      {"+44 20 7946 0958", "+442079460958"},
      {"98912123456", "98912123456"},
      {"+0098912123456", "+0098912123456"},
      {"0912+1234567", "0912+1234567"},
      {"tel: 0912 123 4567", "09121234567"},
      // Invalid bytes are dropped one at a time; the digits after them stay.
      {"0912\xFF"
       "123\xC0\xB5"
       "4567",
       "09121234567"},  // stray byte, overlong "5"
      {"\xDB"
       "9121234567",
       "09121234567"},  // a Persian digit cut after its lead
      {"\xED\xA0\x80"
       "9121234567",
       "09121234567"},  // an encoded surrogate
      {"", ""},
  };
  for (const auto& c : kCases) EXPECT_EQ(normPhone(c.in), c.want) << '"' << c.in << '"';
}

TEST(UtilLoopback, Table) {
  struct Case {
    const char* address;
    bool loopback;
  };
  const Case kCases[] = {
      {"127.0.0.1", true},
      {"127.255.255.254", true},
      {"127.1.2.3", true},
      {"::1", true},
      {"::ffff:127.0.0.1", true},
      {"0:0:0:0:0:0:0:1", true},
      {"126.255.255.255", false},
      {"128.0.0.1", false},
      {"192.168.1.10", false},
      {"10.0.0.1", false},
      {"0.0.0.0", false},
      {"::", false},
      {"::2", false},
      {"::ffff:192.168.1.10", false},
      {"fe80::1", false},
      {"localhost", false},
      {"", false},
      {"127.0.0.1 ", false},
      {"127.0.0.1:80", false},
      {"[::1]", false},
  };
  for (const auto& c : kCases) EXPECT_EQ(isLoopbackAddress(c.address), c.loopback) << c.address;
}

}  // namespace
}  // namespace vt
