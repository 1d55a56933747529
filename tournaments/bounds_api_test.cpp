// The texts a tournament body carries into its stored document or its audit,
// each sent far beyond its bound over HTTP: what is stored is cut as the
// body is read (ids one code point past the longest id they could name, so
// that they still name nothing), and an id that can name nothing is answered
// with its action's own not-found, changing nothing.
#include <gtest/gtest.h>

#include <functional>

#include "tournaments/fixture.h"

namespace vt {
namespace {

namespace text = testing::cuptext;
using testing::Reply;

// n copies of one letter of two bytes.
std::string letters(size_t n) {
  std::string out;
  out.reserve(2 * n);
  for (size_t i = 0; i < n; ++i) out += "ب";
  return out;
}
const std::string kLong = letters(300'000);  // 600,000 bytes

size_t codePoints(const std::string& s) {
  size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

class CupBounds : public testing::CupFixture {
 protected:
  int64_t storedBytes(int64_t cup) {
    return app->db->queryInt("SELECT length(CAST(document AS BLOB)) FROM tournaments WHERE id=?", cup);
  }
  // A knockout of four with e1 (fee 500) to e4, started, M0001 running on s1.
  int64_t underWay() {
    int64_t cup = newCup(rules("knockout", 4), "حذفی");
    enter(cup, json::array({entry("e1", "آرش", 1, {{"fee", 500}}), entry("e2", "بابک", 2), entry("e3", "کاوه", 3),
                            entry("e4", "داریوش", 4)}));
    begin(cup);
    run(cup, {{"action", "match_start"}, {"match_id", "M0001"}, {"station_id", s1}});
    return cup;
  }
};

TEST_F(CupBounds, EveryStoredTextIsCutAsTheBodyIsRead) {
  using Pick = std::function<std::string(const json& cup)>;
  struct Case {
    const char* name;
    bool draft;  // on a draft knockout, else on one under way
    json body;
    Pick stored;
    std::string want;
  };
  const std::string m1 = "M0001", e1 = "e1";
  const Case cases[] = {
      {"a rule text in the settings",
       true,
       {{"action", "settings"}, {"rules", rules("knockout", 4, {{"team_policy", kLong}})}},
       [](const json& c) { return c["rules"]["team_policy"]; },
       letters(500)},
      {"the prize",
       true,
       {{"action", "settings"}, {"prize", "  " + kLong}},
       [](const json& c) { return c["prize"]; },
       letters(500)},
      {"a member's id",
       true,
       {{"action", "entries"},
        {"entries", json::array({entry("e1", "آرش", 0, {{"members", {{{"id", kLong}, {"name", "آرش"}}}}})})}},
       [](const json& c) { return c["entries"][0]["members"][0]["id"]; },
       letters(80)},
      {"a match id beside a command that needs none",
       true,
       {{"action", "seed_history"}, {"match_id", kLong}},
       [](const json& c) { return c["audit"].back()["detail"]; },
       letters(81) + " "},
      {"the reason in the audit and a dispute",
       false,
       {{"action", "dispute"}, {"match_id", m1}, {"reason", kLong}},
       [](const json& c) {
         return c["audit"].back()["detail"].get<std::string>() + "|" + c["matches"][0]["dispute"].get<std::string>();
       },
       "M0001 " + letters(500) + "|" + letters(500)},
      {"the reason kept with a payment", false, money("entry", "e1", 100, "cash", kLong),
       [](const json& c) { return c["payments"].back()["note"]; }, letters(2000)},
      {"a result's winner outside a forfeit",
       false,
       {{"action", "submit"}, {"match_id", m1}, {"result", {{"a", 2}, {"b", 0}, {"winner", e1 + kLong}}}},
       [](const json& c) { return c["matches"][0]["result"]["winner"]; },
       e1 + letters(79)},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    int64_t cup = k.draft ? newCup(rules("knockout", 4), "پیش‌نویس") : underWay();
    json c = run(cup, k.body);
    std::string got = k.stored(c);
    EXPECT_EQ(codePoints(got), codePoints(k.want));
    EXPECT_EQ(got, k.want);
    EXPECT_EQ(k.stored(doc(cup)), k.want) << "as stored";
    EXPECT_LT(storedBytes(cup), 40'000) << "sent " << kLong.size() << " bytes";
    // Its match lets the station go for the next case.
    run(cup, {{"action", "cancel"}, {"reason", "پایان آزمون"}});
  }

  // A new tournament's rule text as well.
  Reply made = create("جام", rules("knockout", 4, {{"team_policy", kLong}}), rid());
  ASSERT_EQ(made.status, 200) << made.text.substr(0, 200);
  EXPECT_EQ(made["cup"]["rules"]["team_policy"], letters(500));
  EXPECT_LT(storedBytes(made["cup"]["id"]), 10'000);
}

// An id longer than any id it could name is cut so that it still names
// nothing, and its action answers its own not-found; a prize, which may name
// no entry, is refused too rather than stored with such an id.
TEST_F(CupBounds, AnIdThatCanNameNothingIsNotFound) {
  int64_t draft = newCup(rules("knockout", 4), "پیش‌نویس");
  enter(draft, json::array({entry("e1", "آرش", 1), entry("e2", "بابک", 2)}));
  refuse(draft, {{"action", "checkin"}, {"entry_id", "e1" + kLong}, {"present", false}}, 404, text::kEntryNotFound);

  int64_t cup = underWay();
  // The whole id and its cut alike begin with a real one.
  struct Case {
    const char* name;
    json body;
    int status;
    const char* error;
  };
  const Case cases[] = {
      {"pause", {{"action", "pause"}, {"match_id", "M0001" + kLong}}, 404, text::kMatchNotFound},
      {"penalty", {{"action", "penalty"}, {"entry_id", "e1" + kLong}, {"reason", "تأخیر"}}, 404, text::kEntryNotFound},
      {"withdraw",
       {{"action", "withdraw"}, {"entry_id", "e1" + kLong}, {"reason", "مصدومیت"}},
       404,
       text::kEntryNotFound},
      {"entry fee", money("entry", "e1" + kLong, 100), 400, text::kNoEntry},
      {"forfeit",
       {{"action", "submit"}, {"match_id", "M0001"}, {"result", {{"kind", "forfeit"}, {"winner", "e1" + kLong}}}},
       400,
       text::kForfeitWinner},
      {"tie order",
       {{"action", "resolve_tie"}, {"group", "extra"}, {"order", {"e1" + kLong}}, {"reason", "قرعه"}},
       400,
       text::kOrderIncomplete},
      {"table key", {{"action", "resolve_tie"}, {"group", "0" + kLong}, {"reason", "قرعه"}}, 400, text::kBadGroup},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    refuse(cup, k.body, k.status, k.error);
  }

  // A finished final of two for the prize.
  int64_t final2 = newCup(rules("knockout", 2), "فینال");
  enter(final2, json::array({entry("b1", "آرش", 1), entry("b2", "بابک", 2)}));
  begin(final2);
  run(final2, {{"action", "withdraw"}, {"entry_id", "b2"}, {"reason", "مصدومیت"}});
  ASSERT_EQ(doc(final2)["state"], "finished");
  refuse(final2, money("prize", "b1" + kLong, 1000), 400, text::kNoEntry);
  json c = run(final2, money("prize", "کسی دیگر", 1000));
  EXPECT_EQ(c["payments"].back()["entry_id"], "کسی دیگر") << "a short id that names no entry is still taken";
}

}  // namespace
}  // namespace vt
