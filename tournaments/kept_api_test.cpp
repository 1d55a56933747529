// Documents are kept decoded between requests, each beside the text it came
// from: whatever else writes the row (at the same version, with the text of
// another database, with a text that does not decode), the next request
// reads what the row holds now, never the kept document.
#include <gtest/gtest.h>

#include <functional>

#include "tournaments/fixture.h"

namespace vt::testing {
namespace {

namespace text = cuptext;

class KeptCups : public CupFixture {
 protected:
  std::string stored(int64_t cup) {
    auto row = app->db->queryOne("SELECT document FROM tournaments WHERE id=?", cup);
    return row ? row->s(0) : "";
  }
  void overwrite(int64_t cup, const std::string& text) {
    app->db->exec("UPDATE tournaments SET document=? WHERE id=?", text, cup);
  }
  // A knockout of four, drawn and started, its first match running.
  int64_t started(const std::string& name) {
    int64_t cup = newCup(rules("knockout", 4), name);
    enter(cup, json::array(
                   {entry("k1", "آرش", 1), entry("k2", "بردیا", 2), entry("k3", "کاوه", 3), entry("k4", "دارا", 4)}));
    begin(cup);
    return cup;
  }
};

TEST_F(KeptCups, ARowWrittenElsewhereIsReadAsItStands) {
  struct Case {
    const char* name;
    // The row's new document, from its stored one and another cup's.
    std::function<json(json mine, json other)> rewrite;
    int indent = -1;  // how the new text is written
  };
  const Case kCases[] = {
      {"renamed at the same version",
       [](json mine, json) {
         mine["name"] = "جام بازنویسی‌شده";
         return mine;
       }},
      {"a match rescheduled and an audit row added at the same version",
       [](json mine, json) {
         mine["matches"][1]["scheduled_at"] = 1767300000000;
         mine["audit"].push_back({{"at", 1}, {"user", ""}, {"action", "settings"}, {"detail", "دستی"}});
         return mine;
       }},
      {"another database's document under this id and version",
       [](json mine, json other) {
         other["id"] = mine["id"];
         other["version"] = mine["version"];
         return other;
       }},
      {"the same document in another layout", [](json mine, json) { return mine; }, 2},
  };
  int64_t other = started("جام دیگر");
  run(other, {{"action", "penalty"}, {"entry_id", "k2"}, {"penalty", 3}, {"reason", "تأخیر"}});
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.name);
    int64_t cup = started(k.name);
    // Read and changed once through the routes, so its document is kept.
    json before = run(cup, {{"action", "match_start"}, {"match_id", "M0001"}, {"station_id", s1}});
    ASSERT_EQ(doc(cup), before);
    json now = k.rewrite(json::parse(stored(cup)), json::parse(stored(other)));
    overwrite(cup, now.dump(k.indent));
    EXPECT_EQ(doc(cup), now) << "the route answers the row as it stands";
    // A command applies to the row's document, not to the kept one.
    json after = run(cup, {{"action", "penalty"}, {"entry_id", "k1"}, {"penalty", 1}, {"reason", "تأخیر"}});
    ASSERT_TRUE(after.is_object() && after["audit"].is_array());
    EXPECT_EQ(after["version"], now["version"].get<int64_t>() + 1);
    for (const char* key : {"name", "matches", "rules", "payments"}) EXPECT_EQ(after[key], now[key]) << key;
    EXPECT_EQ(after["audit"].size(), now["audit"].size() + 1);
    EXPECT_EQ(stored(cup), after.dump()) << "stored as answered";
    // Lets the station go for the next case.
    run(cup, {{"action", "cancel"}, {"reason", "پایان آزمون"}});
  }
}

TEST_F(KeptCups, ARowThatNoLongerDecodesFailsUntilItDoes) {
  int64_t cup = started("جام خراب");
  json kept = run(cup, {{"action", "match_start"}, {"match_id", "M0001"}, {"station_id", s1}});
  std::string good = stored(cup);
  json broken = json::parse(good);
  broken["matches"][0]["round"] = "یک";
  overwrite(cup, broken.dump());
  Reply r = get(cupPath(cup));
  EXPECT_EQ(r.status, 500) << r.text;
  EXPECT_NE(r["error"].get<std::string>().find("matches[0].round"), std::string::npos) << r.text;
  std::string before = snapshot(kCupTables);
  r = send(cup, {{"action", "pause"}, {"match_id", "M0001"}, {"version", kept["version"]}});
  EXPECT_EQ(r.status, 500) << r.text;
  EXPECT_EQ(snapshot(kCupTables), before);
  EXPECT_TRUE(cupBusy(s1)) << "an unreadable document holds every station";

  overwrite(cup, good);
  EXPECT_EQ(doc(cup), kept);
  EXPECT_EQ(run(cup, {{"action", "pause"}, {"match_id", "M0001"}})["version"], kept["version"].get<int64_t>() + 1);
}

TEST_F(KeptCups, ACommandRefusedAfterItsChangeLeavesTheStoredDocument) {
  int64_t cup = newCup(rules("knockout", 4), "جام رد");
  enter(cup, json::array({entry("k1", "آرش", 1), entry("k2", "بردیا", 2)}));
  run(cup, {{"action", "settings"}, {"prize", "کنسول"}});
  json padded = json::parse(stored(cup));
  json pad = {{"at", 1}, {"user", ""}, {"action", "settings"}, {"detail", ""}};
  while (padded["audit"].size() < 50'000) padded["audit"].push_back(pad);
  overwrite(cup, padded.dump());
  // The prize is changed in the command's copy, then the full audit refuses it.
  refuse(cup, {{"action", "settings"}, {"prize", "هدفون"}, {"version", padded["version"]}}, 400, text::kAuditFull);
  json after = run(cup, {{"action", "cancel"}, {"reason", "قطع برق"}, {"version", padded["version"]}});
  EXPECT_EQ(after["prize"], "کنسول");
  EXPECT_EQ(after["version"], padded["version"].get<int64_t>() + 1);
  EXPECT_EQ(after["audit"].size(), 50'001u);
}

}  // namespace
}  // namespace vt::testing
