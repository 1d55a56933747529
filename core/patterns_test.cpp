/*
 * Runs sample texts through the six matchers of core/patterns.h, one table row for each text, and
 * compares the answer with the one the row expects. Rows that pass stand beside near misses, so
 * that a pattern made looser or tighter at a tested edge shows up as a failing row.
 */
#include "core/patterns.h"

#include <gtest/gtest.h>

#include <functional>

namespace vt {
namespace {

TEST(Patterns, WholeTextOnly) {
  struct Case {
    const char* name;
    std::function<bool(std::string_view)> match;
    // Owns its characters: a view of std::string(80, 'a') would dangle once the table is
    // initialized.
    std::string text;
    bool want;
  };
  // Lengths are tested on both sides of a bound: "abcd-123" has 8 characters and passes, "abcd123"
  // has 7 and fails. "x.db\n" fails because the whole text must match, a trailing line break
  // included.
  const Case kCases[] = {
      {"backup", isBackupName, "vyratolme-20260101-120000.123456789-auto.db", true},
      {"backup", isBackupName, "a.db", true},
      {"backup", isBackupName, ".db", false},
      {"backup", isBackupName, "../x.db", false},
      {"backup", isBackupName, "x.db\n", false},
      {"backup", isBackupName, "x y.db", false},
      {"backup", isBackupName, "x.DB", false},
      {"request", isRequestID, "abcd-123", true},
      {"request", isRequestID, "abcd123", false},
      {"request", isRequestID, std::string(80, 'a'), true},
      {"request", isRequestID, std::string(81, 'a'), false},
      {"request", isRequestID, "abcd.1234", false},
      {"write request", isWriteRequestID, "abcd-_12", true},
      {"write request", isWriteRequestID, "abcd_12", false},
      {"write request", isWriteRequestID, std::string(64, 'a'), true},
      {"write request", isWriteRequestID, std::string(65, 'a'), false},
      {"write request", isWriteRequestID, "abcd 1234", false},
      {"installer", isInstallerName, "Vyratolme-Setup-1.3.10-win64.exe", true},
      {"installer", isInstallerName, "Vyratolme-Setup-1.3-win64.exe", false},
      {"installer", isInstallerName, "Vyratolme-Setup-1.3.4-win64.exe.bat", false},
      {"installer", isInstallerName, "../Vyratolme-Setup-1.3.4-win64.exe", false},
      {"version", isVersion, "1.3.4", true},
      {"version", isVersion, "12345.0.99999", true},
      {"version", isVersion, "123456.0.0", false},
      {"version", isVersion, "1.3", false},
      {"version", isVersion, "1.3.4.", false},
      {"version", isVersion, "1..4", false},
      {"kind", isStationKind, "ps5", true},
      {"kind", isStationKind, "other", true},
      {"kind", isStationKind, "PS5", false},
      {"kind", isStationKind, "", false},
  };
  for (const auto& c : kCases) EXPECT_EQ(c.match(c.text), c.want) << c.name << " " << c.text;
  // Follows the count declared with the array, so a new kind changes both numbers.
  EXPECT_EQ(kStationKinds.size(), 13u);
}

}  // namespace
}  // namespace vt
