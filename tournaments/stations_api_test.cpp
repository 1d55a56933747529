// Matches on the shop's stations over HTTP: a station held by a match refuses
// plays and a station in play refuses matches, a running match holds the
// workspace, the windows of matches may touch but never overlap (a shared
// player's rest included, across tournaments too, and near the end of time),
// the automatic placement of a round and its refusal leaving nothing placed,
// and a document that cannot be read holding every station.
#include <gtest/gtest.h>

#include <limits>
#include <map>

#include "core/messages.h"
#include "floor/messages.h"
#include "tournaments/fixture.h"

namespace vt {
namespace {

namespace text = testing::cuptext;
using testing::Reply;

class CupStations : public testing::CupFixture {
 protected:
  static constexpr int64_t kDay = 24 * 60 * kMinute;

  // The first plan of the station's tariff.
  std::string planOf(int64_t station) const { return station == s1 || station == s2 ? "a" : "x"; }
  Reply play(int64_t station) { return post("/api/sessions", {{"station_id", station}, {"plan_id", planOf(station)}}); }
  Reply leaveWork() { return post("/api/workspace/switch", {{"mode", "demo"}}); }
  void expectHeldWorkspace(const std::string& why) {
    Reply r = leaveWork();
    EXPECT_EQ(r.status, 409) << why << ": " << r.text;
    EXPECT_EQ(r["error"], vt::msg::kLivePlays) << why;
  }

  // Six players seeded 1 to 6 in a league, the entries at the keys patched:
  // round 1 is e1-e6, e2-e5, e3-e4.
  int64_t league(const json& more, const std::map<size_t, json>& patches = {}) {
    int64_t cup = newCup(rules("league", 6, more), "لیگ");
    const char* names[] = {"آرش", "بابک", "کاوه", "داریوش", "سیاوش", "فرهاد"};
    json entries = json::array();
    for (int i = 1; i <= 6; ++i) entries.push_back(entry("e" + std::to_string(i), names[i - 1], i));
    for (const auto& [which, patch] : patches) entries[which].merge_patch(patch);
    enter(cup, entries);
    begin(cup);
    return cup;
  }
  // A final of two, b1 being the first member given.
  int64_t final2(const json& b1, const json& more = json::object()) {
    int64_t cup = newCup(rules("knockout", 2, more), "فینال");
    json first = entry("b1", "آرش", 1);
    first.merge_patch(b1);
    enter(cup, json::array({first, entry("b2", "بردیا", 2)}));
    begin(cup);
    return cup;
  }
  json schedule(const std::string& match, int64_t station, int64_t at) {
    return {{"action", "schedule"}, {"match_id", match}, {"station_id", station}, {"scheduled_at", at}};
  }
};

TEST_F(CupStations, AMatchAndAPlayNeverShareAStation) {
  int64_t cup = newCup(rules("knockout", 4), "حذفی");
  enter(cup,
        json::array({entry("e1", "آرش", 1), entry("e2", "بابک", 2), entry("e3", "کاوه", 3), entry("e4", "داریوش", 4)}));
  begin(cup);
  run(cup, {{"action", "match_start"}, {"match_id", "M0001"}, {"station_id", s1}});

  // Running, paused and submitted, the match holds its station.
  const json steps[] = {json::object(),
                        {{"action", "pause"}, {"match_id", "M0001"}},
                        {{"action", "submit"}, {"match_id", "M0001"}, {"result", score(2, 0)}}};
  for (const json& step : steps) {
    if (!step.empty()) run(cup, step);
    std::string state = matchOf(doc(cup), "M0001")["state"];
    std::string before = snapshot(kCupTables);
    Reply r = play(s1);
    EXPECT_EQ(r.status, 409) << state << ": " << r.text;
    EXPECT_EQ(r["error"], floor::msg::kCupHoldsStation) << state;
    EXPECT_EQ(snapshot(kCupTables), before) << state;
    EXPECT_TRUE(cupBusy(s1)) << state;
    EXPECT_FALSE(cupBusy(s2)) << state;
  }
  run(cup, {{"action", "confirm"}, {"match_id", "M0001"}});
  EXPECT_FALSE(cupBusy(s1)) << "a confirmed result lets the station go";
  Reply r = play(s1);
  ASSERT_EQ(r.status, 200) << r.text;
  int64_t session = r["session"]["id"];

  // Active and paused, the play keeps matches off its station.
  for (const char* playState : {"active", "paused"}) {
    if (std::string(playState) == "paused") {
      ASSERT_EQ(post(sessionPath(session, "/pause")).status, 200);
    }
    SCOPED_TRACE(playState);
    refuse(cup, {{"action", "match_start"}, {"match_id", "M0002"}, {"station_id", s1}}, 409, text::kStationInPlay);
    refuse(cup, schedule("M0002", s1, clockMs + 3'600'000), 409, text::kStationInPlay);
    refuse(cup, {{"action", "auto_schedule"}, {"stations", {s2, s1}}, {"scheduled_at", clockMs.load()}}, 409,
           text::kAutoStationInPlay);
  }
  refuse(cup, {{"action", "auto_schedule"}, {"scheduled_at", clockMs.load()}}, 400, text::kScheduleWhat);
  refuse(cup, {{"action", "auto_schedule"}, {"stations", json::array({s2})}, {"scheduled_at", clockMs - 1}}, 400,
         text::kScheduleWhat);
  refuse(cup, {{"action", "auto_schedule"}, {"stations", {999, s1}}, {"scheduled_at", clockMs.load()}}, 400,
         text::kAutoStationInactive);
  refuse(cup, {{"action", "match_start"}, {"match_id", "M0002"}, {"station_id", 999}}, 400, text::kStationRequired);

  // Nor does a play move onto a station a match holds.
  run(cup, {{"action", "match_start"}, {"match_id", "M0002"}, {"station_id", s2}});
  r = play(s3);
  ASSERT_EQ(r.status, 200) << r.text;
  int64_t moving = r["session"]["id"];
  std::string before = snapshot(kCupTables);
  r = post(sessionPath(moving, "/transfer"), {{"station_id", s2}});
  EXPECT_EQ(r.status, 409) << r.text;
  EXPECT_EQ(r["error"], floor::msg::kCupHoldsStation);
  EXPECT_EQ(snapshot(kCupTables), before);
}

TEST_F(CupStations, AMatchUnderWayHoldsTheWorkspace) {
  int64_t cup = final2(json::object());
  run(cup, {{"action", "match_start"}, {"match_id", "M0001"}, {"station_id", s1}});
  expectHeldWorkspace("running");
  run(cup, {{"action", "pause"}, {"match_id", "M0001"}});
  expectHeldWorkspace("paused");
  run(cup, {{"action", "submit"}, {"match_id", "M0001"}, {"result", score(1, 0)}});
  expectHeldWorkspace("submitted");
  EXPECT_EQ(app->mode, "work");
  run(cup, {{"action", "confirm"}, {"match_id", "M0001"}});
  Reply r = leaveWork();
  EXPECT_EQ(r.status, 200) << r.text;
  EXPECT_EQ(app->mode, "demo");
}

TEST_F(CupStations, WindowsMayTouchButNeverOverlap) {
  // Twenty minutes a match and ten of rest; e1 plays as a shop customer.
  int64_t c = customer("09121112233", "آرش");
  int64_t cup = league({{"minutes", 20}, {"rest_minutes", 10}},
                       {{0, {{"members", onePlayer("آرش", c)}}}, {4, {{"phone", "09150000005"}}}});
  json d = doc(cup);
  std::string x = matchBetween(d, "e1", "e6"), y = matchBetween(d, "e1", "e2"), z = matchBetween(d, "e3", "e4"),
              w = matchBetween(d, "e2", "e5");
  const int64_t t = kTen + kDay;  // 10:00 tomorrow
  run(cup, schedule(x, s1, t));

  // x holds s1 from t to t+20m; y shares e1 with it, z shares nobody.
  struct Case {
    std::string match;
    int64_t station;
    int64_t at;
    bool accepted;
  };
  const Case cases[] = {
      {z, s1, t, false},
      {z, s1, t + 20 * kMinute - 1, false},
      {z, s1, t + 20 * kMinute, true},  // starts as x ends
      {z, s1, t - 20 * kMinute + 1, false},
      {z, s1, t - 20 * kMinute, true},  // ends as x starts
      {z, s2, t, true},                 // another station, nobody shared
      {y, s2, t, false},
      {y, s2, t + 30 * kMinute - 1, false},  // within e1's rest after x
      {y, s2, t + 30 * kMinute, true},
      {y, s2, t - 30 * kMinute + 1, false},  // e1's rest would run into x
      {y, s2, t - 30 * kMinute, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.match + " on " + std::to_string(k.station) + " at t" + std::to_string(k.at - t));
    json body = schedule(k.match, k.station, k.at);
    if (!k.accepted) {
      refuse(cup, body, 409, text::kOverlap);
      continue;
    }
    json m = matchOf(run(cup, body), k.match);
    EXPECT_EQ(m["station_id"], k.station);
    EXPECT_EQ(m["scheduled_at"], k.at);
  }

  // The same customer in another tournament is the same player, and the
  // longer of the two rests holds (this final rests none).
  int64_t other = final2({{"members", onePlayer("آرش ک", c)}}, {{"rest_minutes", 0}});
  refuse(other, schedule("M0001", s3, t + 20 * kMinute), 409, text::kOverlap);
  EXPECT_EQ(matchOf(run(other, schedule("M0001", s3, t + 30 * kMinute)), "M0001")["scheduled_at"], t + 30 * kMinute);

  // A paused match keeps its station and its players now, not tomorrow.
  run(other, {{"action", "match_start"}, {"match_id", "M0001"}, {"station_id", s4}});
  run(other, {{"action", "pause"}, {"match_id", "M0001"}});
  refuse(cup, {{"action", "match_start"}, {"match_id", z}, {"station_id", s4}}, 409, text::kBusyElsewhere);
  refuse(cup, {{"action", "match_start"}, {"match_id", y}, {"station_id", s3}}, 409, text::kBusyElsewhere);
  refuse(cup, schedule(z, s4, kTen + 10 * kMinute), 409, text::kOverlap);
  EXPECT_EQ(matchOf(run(cup, schedule(z, s4, t + 2 * 60 * kMinute)), z)["station_id"], s4);

  // The same phone and name are the same player in another tournament; the
  // same name with another phone is someone else.
  run(cup, schedule(w, s3, t + 3 * 60 * kMinute));
  int64_t samePerson = final2({{"name", "سیاوش"}, {"phone", "09150000005"}});
  int64_t namesake = final2({{"name", "سیاوش"}, {"phone", "09150000006"}});
  refuse(samePerson, schedule("M0001", s4, t + 3 * 60 * kMinute + 10 * kMinute), 409, text::kOverlap);
  EXPECT_EQ(matchOf(run(namesake, schedule("M0001", s4, t + 3 * 60 * kMinute + 10 * kMinute)), "M0001")["station_id"],
            s4);

  // Near the largest instant the window's end must not wrap round.
  const int64_t far = std::numeric_limits<int64_t>::max() - kMinute;
  EXPECT_EQ(matchOf(run(cup, schedule(z, s1, far)), z)["scheduled_at"], far);
  refuse(cup, schedule(w, s1, far + 1), 409, text::kOverlap);
  refuse(cup, schedule(w, s1, far - 20 * kMinute + 1), 409, text::kOverlap);
  EXPECT_EQ(matchOf(run(cup, schedule(w, s1, far - 20 * kMinute)), w)["scheduled_at"], far - 20 * kMinute);
}

TEST_F(CupStations, AutoScheduleSpreadsARoundOverTheStations) {
  clockMs = kTen + 7 * 60 * kMinute;  // 17:00
  int64_t cup = league({{"minutes", 30}, {"rest_minutes", 10}});
  const int64_t six = kTen + 8 * 60 * kMinute;
  json c = run(cup, {{"action", "auto_schedule"}, {"stations", {s1, s2}}, {"scheduled_at", six}});
  EXPECT_EQ(c["stations"], json::array({s1, s2}));
  EXPECT_EQ(c["audit"].back()["action"], "auto_schedule");
  // Round 1 shares nobody: two at 18:00, the third on the first station at 18:30.
  struct Place {
    const char* x;
    const char* y;
    int64_t station;
    int64_t at;
  };
  const Place round1[] = {{"e1", "e6", s1, six}, {"e2", "e5", s2, six}, {"e3", "e4", s1, six + 30 * kMinute}};
  for (const Place& p : round1) {
    json m = matchOf(c, matchBetween(c, p.x, p.y));
    EXPECT_EQ(m["round"], 1) << p.x << p.y;
    EXPECT_EQ(m["station_id"], p.station) << p.x << p.y;
    EXPECT_EQ(m["scheduled_at"], p.at) << p.x << p.y;
  }
  for (const json& m : c["matches"]) {
    if (m["round"] != 1) {
      EXPECT_EQ(m["scheduled_at"], 0) << m["id"] << ": only the earliest round is placed";
    }
  }

  // Round 2 (e5-e1, e4-e6, e3-e2, in that order) waits out ten minutes of
  // rest after each player's round-1 match, in steps of thirty minutes:
  // e5-e1 is free on s1 at 19:00 once e1 rested from 18:30; e4-e6 must wait
  // for e4 (playing until 19:00) to 19:30 and takes s1; e3-e2 waits for e3
  // too, and at 19:30 finds s1 taken and s2 free.
  c = run(cup, {{"action", "auto_schedule"}, {"stations", {s1, s2}}, {"scheduled_at", six}});
  const Place round2[] = {
      {"e1", "e5", s1, six + 60 * kMinute}, {"e4", "e6", s1, six + 90 * kMinute}, {"e2", "e3", s2, six + 90 * kMinute}};
  for (const Place& p : round2) {
    json m = matchOf(c, matchBetween(c, p.x, p.y));
    EXPECT_EQ(m["round"], 2) << p.x << p.y;
    EXPECT_EQ(m["station_id"], p.station) << p.x << p.y;
    EXPECT_EQ(m["scheduled_at"], p.at) << p.x << p.y;
  }
}

TEST_F(CupStations, AutoScheduleWithoutAFreeTimeInSevenDaysPlacesNothing) {
  // A customer whose match in another tournament ran for eight days.
  int64_t c = customer("09121112233", "کاوه");
  int64_t marathon = final2({{"members", onePlayer("کاوه", c)}});
  run(marathon, {{"action", "match_start"}, {"match_id", "M0001"}, {"station_id", s4}});
  clockMs = kTen + 8 * kDay;
  run(marathon, {{"action", "submit"}, {"match_id", "M0001"}, {"result", score(1, 0)}});
  run(marathon, {{"action", "confirm"}, {"match_id", "M0001"}});
  clockMs = kTen + 60 * kMinute;

  // e3, the same customer, plays the third match of round 1.
  int64_t cup = league({{"minutes", 20}, {"rest_minutes", 10}}, {{2, {{"members", onePlayer("کاوه", c)}}}});
  refuse(cup, {{"action", "auto_schedule"}, {"stations", {s1, s2}}, {"scheduled_at", kTen + 2 * 60 * kMinute}}, 409,
         text::kNoFreeTime);
  json d = doc(cup);
  EXPECT_EQ(d["stations"], nullptr);
  for (const json& m : d["matches"]) EXPECT_EQ(m["scheduled_at"], 0) << m["id"] << ": nothing placed stays";

  // After the marathon and e3's rest, the round finds its places.
  const int64_t later = kTen + 8 * kDay + 60 * kMinute;
  d = run(cup, {{"action", "auto_schedule"}, {"stations", {s1, s2}}, {"scheduled_at", later}});
  json third = matchOf(d, matchBetween(d, "e3", "e4"));
  EXPECT_EQ(third["station_id"], s1);
  EXPECT_EQ(third["scheduled_at"], later + 20 * kMinute);
}

TEST_F(CupStations, AnUnreadableDocumentHoldsEveryStation) {
  int64_t cup = final2(json::object());
  for (const char* document : {"{not json", R"({"version":"x"})"}) {
    SCOPED_TRACE(document);
    int64_t bad = app->db
                      ->exec("INSERT INTO tournaments(version,state,document,updated_at) VALUES(1,'running',?,0)",
                             std::string(document))
                      .lastInsertId;
    std::string before = snapshot(kCupTables);
    Reply r = play(s1);
    EXPECT_EQ(r.status, 409) << r.text;
    EXPECT_EQ(r["error"], floor::msg::kCupHoldsStation);
    for (int64_t station : {s1, s2, s3, s4}) EXPECT_TRUE(cupBusy(station)) << station;
    expectHeldWorkspace("an unreadable document");
    EXPECT_EQ(get("/api/tournaments").status, 500);
    EXPECT_EQ(get(cupPath(bad)).status, 500);
    // The slot test reads every document, so no match starts either.
    r = send(cup, {{"action", "match_start"}, {"match_id", "M0001"}, {"station_id", s1}});
    EXPECT_EQ(r.status, 500) << r.text;
    EXPECT_EQ(r["error"].get<std::string>().rfind(vt::msg::kServerError, 0), 0u) << r.text;
    EXPECT_EQ(snapshot(kCupTables), before);
    app->db->exec("DELETE FROM tournaments WHERE id=?", bad);
  }
  EXPECT_FALSE(cupBusy(s1));
  EXPECT_EQ(play(s4).status, 200);
  EXPECT_EQ(app->mode, "work");
}

// The held-stations test reads only the rows whose stored state lets a match
// hold a station: matches start only in a running tournament, which cannot
// finish while one holds its station and whose cancel voids them. A state the
// row does not name as one of the others is read too. Each row below holds a
// document with a match running on s1, which only a row that is read can show.
TEST_F(CupStations, OnlyTournamentsThatCanHoldAStationAreRead) {
  int64_t cup = final2(json::object());
  run(cup, {{"action", "match_start"}, {"match_id", "M0001"}, {"station_id", s1}});
  std::string document = app->db->queryOne("SELECT document FROM tournaments WHERE id=?", cup)->s(0);
  run(cup, {{"action", "cancel"}, {"reason", "نسخهٔ آزمون"}});
  ASSERT_FALSE(cupBusy(s1));

  struct Case {
    const char* state;
    bool read;
  };
  const Case cases[] = {{"running", true},       {"", true},       {"paused", true},    {"draft", false},
                        {"registration", false}, {"ready", false}, {"finished", false}, {"closed", false},
                        {"cancelled", false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.state);
    int64_t row = app->db
                      ->exec("INSERT INTO tournaments(version,state,document,updated_at) VALUES(1,?,?,0)",
                             std::string(k.state), document)
                      .lastInsertId;
    EXPECT_EQ(cupBusy(s1), k.read);
    EXPECT_FALSE(cupBusy(s2));
    if (k.read) {
      std::string before = snapshot(kCupTables);
      Reply r = play(s1);
      EXPECT_EQ(r.status, 409) << r.text;
      EXPECT_EQ(snapshot(kCupTables), before);
      expectHeldWorkspace(k.state);
    }
    app->db->exec("DELETE FROM tournaments WHERE id=?", row);
  }
  EXPECT_EQ(play(s1).status, 200);
}

}  // namespace
}  // namespace vt
