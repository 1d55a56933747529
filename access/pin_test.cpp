/*
 * Checks both stored PIN forms against a real database in a temporary folder: their shape, that
 * the right PIN matches and a near miss does not, and that damaged forms are refused. The fixture
 * lowers the process-wide iteration count for speed and restores it afterwards; one test raises it
 * again to cover the shipped count.
 */
#include "access/pin.h"

#include <gtest/gtest.h>

#include <chrono>
#include <regex>

#include "core/database.h"
#include "testing/tempdir.h"

namespace vt::access {
namespace {

class Pins : public ::testing::Test {
 protected:
  void SetUp() override {
    // The legacy form keeps its salt in the meta table, so the schema must be in place before a
    // test hashes.
    db = openDB(dir / "p.db");
    migrate(*db);
    setPINIterationsForTests(1000);
  }
  // The count is global and would otherwise leak into tests that run later in the same process.
  void TearDown() override { setPINIterationsForTests(kPINIterations); }
  // Declared before db, so it is destroyed after it: the fixture lets go of the database before
  // the folder goes.
  testing::TempDir dir;
  std::shared_ptr<db::DB> db;
};

TEST_F(Pins, CurrentForm) {
  std::string s = securePIN("1234");
  EXPECT_TRUE(std::regex_match(s, std::regex("pbkdf2-v1\\$[0-9a-f]{32}\\$[0-9a-f]{64}"))) << s;
  // 10 for the marker, 32 for the salt, 1 for '$' and 64 for the key.
  EXPECT_EQ(s.size(), 107u);
  EXPECT_NE(securePIN("1234"), s) << "a fresh salt each time";
  EXPECT_TRUE(verifyPIN(*db, "1234", s));
  EXPECT_FALSE(verifyPIN(*db, "1235", s));
  EXPECT_FALSE(verifyPIN(*db, "", s));
  EXPECT_EQ(securePIN(""), "");
}

TEST_F(Pins, LegacyFormAndItsSalt) {
  std::string h = hashPIN(*db, "4321");
  // Read after hashPIN, which creates the salt on first use.
  std::string salt = getMeta(*db, "pin_salt");
  EXPECT_TRUE(std::regex_match(salt, std::regex("[0-9a-f]{32}"))) << salt;
  EXPECT_TRUE(std::regex_match(h, std::regex("[0-9a-f]{64}")));
  EXPECT_EQ(hashPIN(*db, "4321"), h) << "the salt is made once";
  EXPECT_TRUE(verifyPIN(*db, "4321", h));
  EXPECT_FALSE(verifyPIN(*db, "4322", h));
  EXPECT_EQ(hashPIN(*db, ""), "");
}

TEST_F(Pins, BrokenStoredFormsNeverMatch) {
  std::string good = securePIN("1234");
  // The salt fills positions 10 to 41 and '$' is at 42, so the key starts at 43.
  std::string salt = good.substr(10, 32), key = good.substr(43);
  // The first three keep marker and piece count and fail on decoding or size; the others fall
  // through to the legacy comparison and fail there on length.
  const std::string kCases[] = {
      "pbkdf2-v1$" + salt + "$" + key.substr(0, 62),        // short key
      "pbkdf2-v1$" + salt.substr(0, 30) + "$" + key,        // short salt
      "pbkdf2-v1$" + salt + "$" + key.substr(0, 63) + "g",  // not hex
      "pbkdf2-v1$" + salt + "$" + key + "$",                // four pieces
      "pbkdf2-v1$" + salt,                                  // two pieces
      "pbkdf2-v2$" + salt + "$" + key,                      // another marker
      "",
  };
  for (const auto& s : kCases) EXPECT_FALSE(verifyPIN(*db, "1234", s)) << s;
}

TEST_F(Pins, ValidPins) {
  for (const char* ok : {"1234", "12345678", "0000"}) EXPECT_TRUE(validPIN(ok)) << ok;
  // The Persian digits are 8 bytes long, so only the digit check turns them away.
  for (const char* bad : {"123", "123456789", "12a4", "۱۲۳۴", "12 34", ""}) EXPECT_FALSE(validPIN(bad)) << bad;
}

// The shipped count, once: the same forms must come out of it.
TEST_F(Pins, FullIterationCount) {
  setPINIterationsForTests(kPINIterations);
  auto t0 = std::chrono::steady_clock::now();
  std::string s = securePIN("2468");
  auto t1 = std::chrono::steady_clock::now();
  EXPECT_TRUE(verifyPIN(*db, "2468", s));
  auto t2 = std::chrono::steady_clock::now();
  EXPECT_FALSE(verifyPIN(*db, "2469", s));
  // Times are printed, not asserted, so a slow machine cannot fail the test.
  std::printf("one PIN derivation at %d iterations: %lld ms (store), %lld ms (check)\n", kPINIterations,
              static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(t1 - t0).count()),
              static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(t2 - t1).count()));
  // A form made at a lower count does not match at the full one.
  setPINIterationsForTests(1000);
  // The text looks like any other, since the count is not part of it; only the derived key
  // differs.
  std::string low = securePIN("2468");
  setPINIterationsForTests(kPINIterations);
  EXPECT_FALSE(verifyPIN(*db, "2468", low));
}

}  // namespace
}  // namespace vt::access
