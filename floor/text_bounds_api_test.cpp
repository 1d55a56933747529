// Texts a request brings that would be stored as sent: each is cut to what
// its use needs, so one request cannot make every poll and bootstrap carry
// megabytes for good.
#include <gtest/gtest.h>

#include "core/util.h"
#include "floor/messages.h"
#include "money/money_fixture.h"

namespace vt {
namespace {

using testing::Reply;

// Sends oversized texts through the API and checks that what comes back is cut to a fixed length.
// ASCII results are compared with a prefix of what was sent; Persian ones are counted in code
// points, because a bound kept in bytes would leave half as many letters.
class TextBounds : public testing::MoneyFixture {
 protected:
  // A megabyte of one ASCII letter, or of a two-byte Persian letter.
  static std::string mega(const char* unit = "a") {
    // Both one-byte and two-byte units end at exactly 1048576 bytes, so the Persian text holds
    // 524288 letters.
    std::string out;
    while (out.size() < (1u << 20)) out += unit;
    return out;
  }
  static size_t codePoints(const std::string& s) {
    size_t n = 0;
    // UTF-8 continuation bytes look like 10xxxxxx, so counting the other bytes counts characters:
    // ب is D8 A8, and only D8 is counted.
    for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return n;
  }
};

TEST_F(TextBounds, ColoursIdsLabelsAndPhonesAreCutWhenRead) {
  std::string big = mega(), persian = mega("ب");
  // The second plan's id differs from the first only in its last byte, far past the cut, so both
  // shrink to the same 40 letters.
  Reply t = post("/api/tariffs", {{"name", "بزرگ"},
                                  {"color", big},
                                  {"plans", json::array({{{"id", big}, {"label", persian}, {"price", 60000}},
                                                         {{"id", big + "b"}, {"label", "دو"}, {"price", 90000}}})},
                                  {"special",
                                   {{"enabled", true},
                                    {"label", persian},
                                    {"windows", json::array({{{"from", "10:30:" + big}, {"to", " 2:00"}}})}}}});
  ASSERT_EQ(t.status, 200) << t.text.substr(0, 200);
  json tariff = t["tariff"];
  EXPECT_EQ(tariff["color"], big.substr(0, 32));
  EXPECT_EQ(tariff["plans"][0]["id"], big.substr(0, 40));
  EXPECT_EQ(tariff["plans"][1]["id"], "p2") << "an id that the cut makes equal to another is renamed";
  EXPECT_EQ(codePoints(tariff["plans"][0]["label"]), 40u);
  EXPECT_EQ(codePoints(tariff["special"]["label"]), 40u);
  // The 32 characters kept are the six of "10:30:" and 26 letters, so the time itself survives the
  // cut.
  EXPECT_EQ(tariff["special"]["windows"][0]["from"], ("10:30:" + big).substr(0, 32)) << "still 10:30";
  EXPECT_EQ(tariff["special"]["windows"][0]["to"], " 2:00");
  EXPECT_EQ(get("/api/tariffs")["items"][3], tariff) << "stored as answered";

  Reply st = post("/api/stations", {{"name", "بزرگ"}, {"tariff_id", tariff["id"]}, {"color", persian}});
  ASSERT_EQ(st.status, 200);
  EXPECT_EQ(codePoints(st["station"]["color"]), 32u);
  int64_t station = st["station"]["id"];
  // An edit has to cut the colour just as creation does.
  Reply edited = put("/api/stations/" + std::to_string(station), {{"color", big}});
  EXPECT_EQ(edited["station"]["color"], big.substr(0, 32));

  Reply cat = post("/api/categories", {{"name", "نوشیدنی"}, {"color", big}});
  ASSERT_EQ(cat.status, 200);
  EXPECT_EQ(cat["category"]["color"], big.substr(0, 32));
  EXPECT_EQ(get("/api/categories")["items"][0]["color"], big.substr(0, 32));

  // A phone of a megabyte of digits, as a customer and as a play's new customer.
  std::string digits(1 << 20, '9');
  Reply c = post("/api/customers", {{"phone", digits}, {"name", "بلند"}});
  ASSERT_EQ(c.status, 200);
  EXPECT_EQ(c["customer"]["phone"], digits.substr(0, 30));
  EXPECT_EQ(get("/api/customers/lookup?phone=" + digits.substr(0, 45))["customer"]["id"], c["customer"]["id"])
      << "the lookup cuts as the store does";
  // A different digit from the one above, so that the play brings a new customer instead of
  // matching the one already stored.
  std::string sevens(1 << 20, '7');
  json play = start({{"station_id", station}, {"phone", sevens}});
  EXPECT_EQ(play["customer"]["phone"], sevens.substr(0, 30));

  // Both limits are far below a megabyte, so a single uncut text carried by either answer would
  // fail the test.
  EXPECT_LT(get("/api/bootstrap").text.size(), 20000u);
  EXPECT_LT(get("/api/state").text.size(), 20000u);
}

TEST_F(TextBounds, TheVoidsLogQuotesItsReasonCut) {
  int64_t bill = saleOf(0, 30000, json::array({pay("cash", 30000)}), 0);
  std::string reason = "  " + mega("ر");
  Reply r = post("/api/bills/" + std::to_string(bill) + "/void", {{"reason", reason}});
  ASSERT_EQ(r.status, 200);
  EXPECT_EQ(codePoints(r["bill"]["void_reason"]), 200u);
  // The bill and the log have separate bounds, 200 and 2000 code points. The log also keeps the
  // leading blanks, so it quotes those two and 1998 letters.
  std::string logged = lastLog("bill_void");
  EXPECT_EQ(logged,
            fillIn(floor::msg::kLogBillVoid, {faDigits(std::to_string(bill)), "۳۰,۰۰۰", cutCodePoints(reason, 2000)}))
      << "as sent, blanks and all, up to its bound";
}

}  // namespace
}  // namespace vt
