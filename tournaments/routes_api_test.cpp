// The tournament routes over HTTP: a create and a command bound to their
// request ids, replays that answer the document as it stands, the role of the
// user checked before the version, the cap on the audit list, a store that
// finds its row moved on, the list with its rankings, one tournament with its
// tables, the public display, and the sample tournaments of the demo workspace.
#include <gtest/gtest.h>

#include <set>

#include "core/database.h"
#include "core/messages.h"
#include "tournaments/fixture.h"

namespace vt {
namespace {

namespace text = testing::cuptext;
using testing::keysOf;
using testing::Reply;

// Both helpers go past the routes to the database: one reads the receipt a request id left, the
// other plants an audit list that would take tens of thousands of commands to grow.
class Cups : public testing::CupFixture {
 protected:
  // Joins the payload hash, the tournament's id and the time with bars, or gives empty text when
  // no receipt exists. One string comparison thus shows both that a receipt is there and that none
  // of its three parts changed.
  std::string receipt(const std::string& requestID) {
    auto r = app->db->queryOne("SELECT payload_hash,cup_id,created_at FROM tournament_commands WHERE request_id=?",
                               requestID);
    return r ? r->s(0) + "|" + r->s(1) + "|" + r->s(2) : "";
  }
  // Pads the stored document's audit list to `total` rows, as a long-lived
  // tournament would have gathered them, without touching its version.
  void padAudit(int64_t cup, size_t total) {
    // The text is written around cupStore, so neither the version column nor the version inside
    // the document moves and a command naming the old version still passes. A decoded copy kept
    // for the former text no longer matches the row, so the next read decodes the padded document.
    // A list already at the total stays as it is.
    auto row = app->db->queryOne("SELECT document FROM tournaments WHERE id=?", cup);
    // A fatal assertion here leaves this helper and not the test that called it; the test goes on
    // with an unpadded document and fails at its own expectations.
    ASSERT_TRUE(row);
    json d = json::parse(row->s(0));
    json pad = {{"at", 1}, {"user", ""}, {"action", "settings"}, {"detail", ""}};
    while (d["audit"].size() < total) d["audit"].push_back(pad);
    app->db->exec("UPDATE tournaments SET document=? WHERE id=?", d.dump(), cup);
  }
};

TEST_F(Cups, OneCreateRequestMakesOneTournament) {
  std::string request = rid();
  Reply first = create("  جام زمستان  ", rules("knockout", 8), request);
  ASSERT_EQ(first.status, 200) << first.text;
  json c = first["cup"];
  int64_t cup = c["id"];
  EXPECT_EQ(c["version"], 1);
  EXPECT_EQ(c["name"], "جام زمستان");
  EXPECT_EQ(c["game"], "FC 25");
  EXPECT_EQ(c["state"], "draft");
  // The clock stands still until the test moves it, which is why times can be compared exactly
  // here, in the audit row and in the receipt.
  EXPECT_EQ(c["created_at"], clockMs.load());
  EXPECT_EQ(c["started_at"], 0);
  EXPECT_EQ(c["draw_seed"], "");
  EXPECT_EQ(c["entries"], json::array());
  EXPECT_EQ(c["matches"], json::array());
  EXPECT_EQ(c["payments"], json::array());
  EXPECT_EQ(c["tie_order"], json::object());
  EXPECT_EQ(c["shared_third"], nullptr);
  EXPECT_EQ(c["stations"], nullptr);
  EXPECT_EQ(c["rules"]["tie_break"], "overall") << "the rules come back completed";
  EXPECT_EQ(c["rules"]["station_cost"], "included");
  EXPECT_EQ(c["rules"]["withdrawal"], "void");
  // The user is empty because this create is sent without a login; a create by a named
  // administrator, in the next test, puts that name in the row.
  EXPECT_EQ(c["audit"], json::parse(R"([{"at":)" + std::to_string(clockMs.load()) +
                                    R"(,"user":"","action":"create","detail":")" + text::kCreateDetail + R"("}])"));
  auto row = app->db->queryOne("SELECT version,state FROM tournaments WHERE id=?", cup);
  ASSERT_TRUE(row);
  EXPECT_EQ(row->s(0) + "|" + row->s(1), "1|draft") << "the row carries the stored version and state";
  std::string bound = receipt(request);
  // 64 characters of hash, a bar, the tournament's id, a bar and the time: with a one-digit id and
  // a 13-digit time that makes 80. The first character outside the hexadecimal set must then be
  // the bar at index 64, which shows that the hash fills its whole width and has no capital
  // letters.
  ASSERT_EQ(bound.size(), 64 + 1 + std::to_string(cup).size() + 1 + std::to_string(clockMs.load()).size()) << bound;
  EXPECT_EQ(bound.find_first_not_of("0123456789abcdef"), 64u) << "a lower-case hexadecimal hash: " << bound;

  // The same request again, its name padded otherwise: the stored tournament.
  clockMs += 60'000;
  // The clock has moved a minute, so a create that ran again would show in created_at and in the
  // audit row. Equality with the first answer rules that out, and the trailing tab shows that the
  // name is trimmed before it is hashed.
  Reply again = create("جام زمستان\t", rules("knockout", 8), request);
  ASSERT_EQ(again.status, 200) << again.text;
  EXPECT_EQ(again["cup"], c);
  EXPECT_EQ(count("tournaments"), 1);

  // Replayed after a change, it answers the tournament in its current form.
  run(cup, {{"action", "settings"}, {"prize", "دسته بازی"}});
  again = create(" جام زمستان ", rules("knockout", 8), request);
  ASSERT_EQ(again.status, 200) << again.text;
  EXPECT_EQ(again["cup"]["version"], 2);
  EXPECT_EQ(again["cup"]["prize"], "دسته بازی");
  EXPECT_EQ(receipt(request), bound) << "a replay writes no receipt of its own";

  // The three bodies below each differ from the bound request in one field, so a refusal shows
  // that this very field is part of what the request id is bound to.
  json body = {{"name", "جام زمستان"}, {"game", "FC 25"}, {"rules", rules("knockout", 8)}, {"request_id", request}};
  json otherGame = body, otherRules = body, otherName = body;
  otherGame["game"] = "PES";
  otherRules["rules"]["capacity"] = 16;
  otherName["name"] = "جام بهار";
  expectRefusals(
      {
          {"another game", "POST", "/api/tournaments", otherGame, 409, text::kDuplicateRequest},
          {"other rules", "POST", "/api/tournaments", otherRules, 409, text::kDuplicateRequest},
          {"another name", "POST", "/api/tournaments", otherName, 409, text::kDuplicateRequest},
      },
      kCupTables);

  Reply second = create("جام بهار", rules("league", 4), rid());
  ASSERT_EQ(second.status, 200) << second.text;
  // The ids follow one another directly: the two replays and the three refused creates left no row
  // between them.
  EXPECT_EQ(second["cup"]["id"], cup + 1);

  // The game is trimmed in the document but bound as sent: unlike the name,
  // its blanks make another request.
  std::string third = rid();
  json padded = {{"name", "جام تابستان"}, {"game", "  FC 25 "}, {"rules", rules("league", 4)}, {"request_id", third}};
  Reply r = post("/api/tournaments", padded);
  ASSERT_EQ(r.status, 200) << r.text;
  EXPECT_EQ(r["cup"]["game"], "FC 25");
  // The stored document would be the same with or without the blanks, yet the request id is
  // already bound to the padded text, so this body counts as a different request under a used id.
  padded["game"] = "FC 25";
  r = post("/api/tournaments", padded);
  EXPECT_EQ(r.status, 409) << r.text;
  EXPECT_EQ(r["error"], text::kDuplicateRequest);
}

TEST_F(Cups, CreateRefusalsInTheirOrder) {
  // A null request leaves the key out of the body altogether, which is a different case from
  // sending an empty or a badly formed id.
  auto body = [&](const std::string& name, const json& r, const json& request) {
    json b = {{"name", name}, {"game", "FC 25"}, {"rules", r}};
    if (!request.is_null()) b["request_id"] = request;
    return b;
  };
  json good = rules("knockout", 8);
  json badFormat = rules("swiss", 8);
  json negativeFee = rules("knockout", 8, {{"fee", -1}});
  json longNotes = rules("knockout", 8, {{"notes", std::string(12'001, 'n')}});
  // Ids of 7 and 81 characters lie just outside the accepted lengths, and both ends, 8 and 80,
  // pass further down. Where a body has two faults, the message tells which check runs first: a
  // one-letter id with a blank name is refused for the id, and an empty name with an unknown
  // format for the name.
  expectRefusals(
      {
          {"no request id", "POST", "/api/tournaments", body("جام", good, nullptr), 400, text::kBadRequestID},
          {"7 characters", "POST", "/api/tournaments", body("جام", good, "abcdefg"), 400, text::kBadRequestID},
          {"81 characters", "POST", "/api/tournaments", body("جام", good, std::string(81, 'r')), 400,
           text::kBadRequestID},
          {"a point", "POST", "/api/tournaments", body("جام", good, "abcd.efgh"), 400, text::kBadRequestID},
          {"a blank", "POST", "/api/tournaments", body("جام", good, "abcd efgh"), 400, text::kBadRequestID},
          {"persian digits", "POST", "/api/tournaments", body("جام", good, "req-۱۲۳۴۵"), 400, text::kBadRequestID},
          {"the id before the name", "POST", "/api/tournaments", body(" ", good, "x"), 400, text::kBadRequestID},
          {"a blank name", "POST", "/api/tournaments", body(" \t ", good, rid()), 400, text::kNameRequired},
          {"the name before the rules", "POST", "/api/tournaments", body("", badFormat, rid()), 400,
           text::kNameRequired},
          {"an unknown format", "POST", "/api/tournaments", body("جام", badFormat, rid()), 400, text::kBadFormat},
          {"a negative fee", "POST", "/api/tournaments", body("جام", negativeFee, rid()), 400, text::kBadFee},
          {"notes of 12,001 bytes", "POST", "/api/tournaments", body("جام", longNotes, rid()), 400, text::kNotesLong},
          {"an operator", "POST", "/api/tournaments", body("جام", good, rid()), 403, vt::msg::kAdminOnly,
           loginAs("operator")},
      },
      kCupTables);
  Reply r = callText("POST", "/api/tournaments", "{\"name\":");
  EXPECT_EQ(r.status, 400);
  // Only the beginning of the message is compared, since rfind from position 0 matches nowhere
  // else; what follows it is the detail of the particular parse failure.
  EXPECT_EQ(r["error"].get<std::string>().rfind(vt::msg::kBadBody, 0), 0u) << r.text;
  EXPECT_EQ(count("tournaments"), 0);

  // 12,000 bytes of two-byte letters are 6,000 characters and still pass.
  std::string notes;
  for (int i = 0; i < 6000; ++i) notes += "ن";
  httplib::Headers admin = loginNamed("مدیر", "admin");
  // The first id has exactly 8 characters and uses capitals, small letters, digits, an underscore
  // and a hyphen; the second has the full 80. Two different ids with the same body make two
  // tournaments, as the count after the loop shows.
  for (const std::string& request : {std::string("A_b-9Z_0"), std::string(80, 'q')}) {
    Reply ok = create("جام", rules("knockout", 8, {{"notes", notes}}), request, admin);
    EXPECT_EQ(ok.status, 200) << request << ": " << ok.text;
    EXPECT_EQ(ok["cup"]["audit"][0]["user"], "مدیر") << request;
  }
  EXPECT_EQ(count("tournaments"), 2);
}

TEST_F(Cups, CommandRequestIDsAreCheckedFirst) {
  int64_t cup = newCup(rules("knockout", 8));
  struct Case {
    json request;  // null: no request id at all
    bool accepted;
  };
  // The accepted ids are the shortest, the longest and one of 8 characters mixing letters, digits
  // and both signs. The refused ones are a missing id, an empty one, lengths of 7 and 81, and ids
  // with a point or a blank.
  const Case cases[] = {
      {nullptr, false},
      {"abcdefg", false},
      {"abcdefgh", true},
      {std::string(80, 'z'), true},
      {std::string(81, 'z'), false},
      {"abcd.efgh", false},
      {"abcd efgh", false},
      {"", false},
      {"Z-9_z-9_", true},
  };
  for (const Case& c : cases) {
    // The version is read afresh for each case because an accepted command raises it; a fixed one
    // would turn the later accepted cases into version conflicts.
    json body = {{"action", "settings"}, {"prize", "کارت هدیه"}, {"version", version(cup)}};
    if (!c.request.is_null()) body["request_id"] = c.request;
    std::string before = snapshot(kCupTables);
    Reply r = sendAsIs(cup, body);
    if (c.accepted) {
      EXPECT_EQ(r.status, 200) << c.request << ": " << r.text;
      continue;
    }
    EXPECT_EQ(r.status, 400) << c.request << ": " << r.text;
    EXPECT_EQ(r["error"], text::kBadRequestID) << c.request;
    EXPECT_EQ(snapshot(kCupTables), before) << c.request;
  }
  // The create stored version 1 and three of the cases were accepted, which gives 1 + 3 = 4. The
  // bodies below name 4 for that reason.
  EXPECT_EQ(version(cup), 4);

  // The body is read strictly before anything else.
  for (const char* bad : {"{\"action\":", R"({"action":"settings","version":"4","request_id":"req-strict-1"})",
                          R"({"action":"settings","version":4.5,"request_id":"req-strict-2"})"}) {
    // The two complete bodies carry a well-formed request id, and the text "4" would be the
    // current version if it were a number, so it is the type that refuses it. 4.5 fails the same
    // way and is not rounded to a version.
    std::string before = snapshot(kCupTables);
    Reply r = callText("POST", cupPath(cup, "/command"), bad);
    EXPECT_EQ(r.status, 400) << bad << ": " << r.text;
    EXPECT_EQ(r["error"].get<std::string>().rfind(vt::msg::kBadBody, 0), 0u) << bad << ": " << r.text;
    EXPECT_EQ(snapshot(kCupTables), before) << bad;
  }

  // The request id is read before the tournament is looked for.
  Reply r = post("/api/tournaments/999/command", {{"action", "settings"}, {"version", 1}, {"request_id", "bad"}});
  // Tournament 999 does not exist, so an answer of 400 and not 404 shows which check came first.
  // With a proper id the same path gives 404 in the loop below, and so does a path whose id is not
  // a number.
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(r["error"], text::kBadRequestID);
  for (const char* path : {"/api/tournaments/999/command", "/api/tournaments/abc/command"}) {
    r = post(path, {{"action", "settings"}, {"version", 1}, {"request_id", rid()}});
    EXPECT_EQ(r.status, 404) << path;
    EXPECT_EQ(r["error"], vt::msg::kNotFound) << path;
  }
  // The refused requests, whether for their id, their body or the missing tournament, left no
  // receipt.
  EXPECT_EQ(count("tournament_commands"), 4) << "one create and three commands";
}

// One rule for an integer in every part of a body: written with a point it is
// refused, whole or not, in the words of the record it is for; the same body
// with the integer written plainly passes.
TEST_F(Cups, AnIntegerWithAPointIsRefusedInEveryPartOfABody) {
  int64_t cup = newCup(rules("knockout", 8));
  // The bodies are written as text and the version is spliced in, because the spelling of a number
  // is what is tested: 16.0 and 16 are equal in value and must be told apart.
  std::string v = std::to_string(version(cup));
  const std::string command = cupPath(cup, "/command");
  const std::string rulesText = R"("rules":{"format":"knockout","capacity":16.0,"team_size":1,"win_points":3,)"
                                R"("draw_points":1,"minutes":20})";
  struct Case {
    const char* name;
    std::string path, body;
    const char* field;  // in the refusal, after the body message
  };
  // Each refusal names the path to the faulty value, with list positions counted from 0, as in
  // entries[0].seed. The tournament is undrawn, so match M0001 does not exist either; that the
  // answer is about result.a shows the body is read in full before the match is looked up.
  const Case kCases[] = {
      {"the create's rules", "/api/tournaments", R"({"name":"جام",)" + rulesText + R"(,"request_id":"req-point-01"})",
       "field \"rules.capacity\": expected a whole number, got a fraction"},
      {"the version", command, R"({"action":"settings","version":)" + v + R"(.0,"request_id":"req-point-02"})",
       "field \"version\": expected an integer, got a fraction"},
      {"the settings' rules", command,
       R"({"action":"settings",)" + rulesText + R"(,"version":)" + v + R"(,"request_id":"req-point-03"})",
       "field \"rules.capacity\": expected a whole number, got a fraction"},
      {"an entry's seed", command,
       R"({"action":"entries","entries":[{"name":"آرش","seed":1.0}],"version":)" + v +
           R"(,"request_id":"req-point-04"})",
       "field \"entries[0].seed\": expected a whole number, got a fraction"},
      {"a result", command,
       R"({"action":"submit","match_id":"M0001","result":{"a":2.0,"b":0},"version":)" + v +
           R"(,"request_id":"req-point-05"})",
       "field \"result.a\": expected a whole number, got a fraction"},
      {"a station", command,
       R"({"action":"auto_schedule","stations":[1.0],"scheduled_at":1,"version":)" + v +
           R"(,"request_id":"req-point-06"})",
       "field \"stations[0]\": expected a whole number, got a fraction"},
  };
  for (const Case& c : kCases) {
    std::string before = snapshot(kCupTables);
    Reply r = callText("POST", c.path, c.body);
    EXPECT_EQ(r.status, 400) << c.name << ": " << r.text;
    EXPECT_EQ(r["error"], std::string(vt::msg::kBadBody) + c.field) << c.name;
    EXPECT_EQ(snapshot(kCupTables), before) << c.name;
  }
  // Cutting the four characters 16.0 down to 16 leaves all the rest as it was, the request id
  // included. That the create now passes under the same id also shows that the refused body had
  // bound nothing to it.
  std::string plain = kCases[0].body;
  plain.replace(plain.find("16.0"), 4, "16");
  Reply ok = callText("POST", "/api/tournaments", plain);
  EXPECT_EQ(ok.status, 200) << ok.text;
  EXPECT_EQ(ok["cup"]["rules"]["capacity"], 16);
}

TEST_F(Cups, ACommandIsAppliedOnceForItsRequestID) {
  int64_t cup = newCup(rules("knockout", 8));
  int64_t other = newCup(rules("knockout", 8), "جام دوم");
  // The body is completed with its version and request id once and then kept, so that exactly the
  // same request can be sent again. The run helper, used for the changes in between, sends
  // requests of their own.
  json first = filled(cup, {{"action", "settings"}, {"prize", "هدفون"}, {"reason", "جایزهٔ اول"}});
  Reply r = sendAsIs(cup, first);
  ASSERT_EQ(r.status, 200) << r.text;
  EXPECT_EQ(r["cup"]["version"], 2);
  EXPECT_EQ(r["cup"]["prize"], "هدفون");
  EXPECT_EQ(r["access"], json::parse(R"({"write":true,"demo":false,"mode":"","message":""})"));
  json stored = r["cup"];
  ASSERT_EQ(stored["audit"].size(), 2u);
  EXPECT_EQ(stored["audit"][1]["action"], "settings");
  EXPECT_EQ(stored["audit"][1]["detail"], "جایزهٔ اول");

  // Time moves on before the replay, so a command applied a second time would show in the audit
  // row's time as well as in the version and the length of the list.
  clockMs += 1000;
  r = sendAsIs(cup, first);
  ASSERT_EQ(r.status, 200) << r.text;
  EXPECT_EQ(r["cup"], stored) << "the replay changes nothing";
  EXPECT_EQ(r["access"]["write"], true);

  run(cup, {{"action", "settings"}, {"prize", "کنسول"}});
  // The request still names version 1 while the tournament is at 3. As a new command it would be
  // refused as stale, so the receipt must be looked up before the version is compared.
  r = sendAsIs(cup, first);
  ASSERT_EQ(r.status, 200) << "a replay naming a version long gone still answers: " << r.text;
  EXPECT_EQ(r["cup"]["version"], 3);
  EXPECT_EQ(r["cup"]["prize"], "کنسول") << "the document as it stands now";

  // Each copy changes one bound field. The one naming version 3 is the telling case: 3 is the
  // current version, so the version check would let it through, and the refusal can come only from
  // the comparison with the receipt.
  json otherReason = first, otherVersion = first, otherAction = first;
  otherReason["reason"] = "جایزهٔ دوم";
  otherVersion["version"] = 3;
  otherAction["action"] = "seed_history";
  const std::pair<std::string, json> changed[] = {
      {"another reason", otherReason}, {"another version", otherVersion}, {"another action", otherAction}};
  for (const auto& [name, body] : changed) {
    std::string before = snapshot(kCupTables);
    r = sendAsIs(cup, body);
    EXPECT_EQ(r.status, 409) << name << ": " << r.text;
    EXPECT_EQ(r["error"], text::kDuplicateRequest) << name;
    EXPECT_EQ(snapshot(kCupTables), before) << name;
  }
  // The other tournament is still at version 1, the version the request named in the first place.
  // The body is therefore unchanged, and the tournament in the path is the one thing that differs
  // from the bound request.
  first["version"] = version(other);
  r = sendAsIs(other, first);
  EXPECT_EQ(r.status, 409) << "the request is bound to its tournament: " << r.text;
  EXPECT_EQ(r["error"], text::kDuplicateRequest);

  // A refused command leaves no receipt: the same request runs again later.
  json early = filled(cup, {{"action", "checkin"}, {"entry_id", "e1"}, {"present", true}});
  r = sendAsIs(cup, early);
  EXPECT_EQ(r.status, 404);
  EXPECT_EQ(r["error"], text::kEntryNotFound);
  EXPECT_EQ(receipt(early["request_id"]), "");
  r = sendAsIs(cup, early);
  EXPECT_EQ(r["error"], text::kEntryNotFound) << "refused again, not answered as a replay";
}

TEST_F(Cups, TheRoleIsCheckedBeforeTheVersion) {
  int64_t cup = newCup(rules("knockout", 8));
  enter(cup, json::array({entry("e1", "آرش", 1), entry("e2", "بابک", 2)}));
  // The actions an operator may send. The loop takes its expected answer from this set, so an
  // action that becomes open to operators has to be added here as well as to the list below.
  const std::set<std::string> operators = {"pause", "resume", "submit", "checkin", "dispute", "match_start"};
  const char* actions[] = {"draw",     "start",       "close",         "cancel",          "reopen_cup", "settings",
                           "entries",  "checkin",     "seed_history",  "invalidate_draw", "payment",    "penalty",
                           "withdraw", "resolve_tie", "auto_schedule", "pause",           "resume",     "submit",
                           "dispute",  "match_start", "confirm",       "reopen",          "schedule",   "bogus"};
  httplib::Headers op = loginNamed("مریم", "operator");
  httplib::Headers admin = loginNamed("مدیر", "admin");
  // A version that was never reached keeps every command in the loop from being applied. The
  // answer then tells how far it came: a 403 means it stopped at the role, a 409 that it passed
  // the role and stopped at the version.
  int64_t stale = version(cup) + 5;
  for (const char* action : actions) {
    json body = {{"action", action}, {"version", stale}, {"match_id", "M0001"}, {"entry_id", "e1"}};
    // The made-up action "bogus" is not in the set, so an operator gets the role's refusal for it,
    // while an administrator gets the version's: an unknown name is not reported before either
    // check.
    bool allowed = operators.count(action) > 0;
    body["request_id"] = rid();
    std::string before = snapshot(kCupTables);
    Reply r = sendAsIs(cup, body, op);
    EXPECT_EQ(r.status, allowed ? 409 : 403) << action << ": " << r.text;
    EXPECT_EQ(r["error"], allowed ? text::kStaleVersion : text::kOperatorRefused) << action;
    // Empty headers stand for a request without a login. Logins are not required in this test, and
    // such a request passes the role check just as the administrator's does.
    for (const httplib::Headers& who : {admin, httplib::Headers{}}) {
      body["request_id"] = rid();
      r = sendAsIs(cup, body, who);
      EXPECT_EQ(r.status, 409) << action << ": " << r.text;
      EXPECT_EQ(r["error"], text::kStaleVersion) << action;
    }
    EXPECT_EQ(snapshot(kCupTables), before) << action;
  }

  // The role comes before the receipt: an administrator's request sent again
  // by an operator is refused, not replayed.
  json settings = filled(cup, {{"action", "settings"}, {"prize", "کارت هدیه"}});
  // This command must succeed, because it leaves the receipt that the operator's identical request
  // would otherwise be answered from.
  ASSERT_EQ(sendAsIs(cup, settings, admin).status, 200);
  Reply r = sendAsIs(cup, settings, op);
  EXPECT_EQ(r.status, 403);
  EXPECT_EQ(r["error"], text::kOperatorRefused);

  // An operator checks a player in; the audit row names the operator.
  json c = run(cup, {{"action", "checkin"}, {"entry_id", "e2"}, {"present", false}}, op);
  EXPECT_EQ(entryOf(c, "e2")["present"], false);
  EXPECT_EQ(c["audit"].back()["user"], "مریم");
  EXPECT_EQ(c["audit"].back()["action"], "checkin");
  // The row before the last is the administrator's settings command. The operator's refused copy
  // of it wrote no row in between.
  EXPECT_EQ(c["audit"][c["audit"].size() - 2]["user"], "مدیر");
}

TEST_F(Cups, TheAuditListHoldsFiftyThousandRows) {
  int64_t cup = newCup(rules("knockout", 8));
  // This leaves room for exactly one row. The annulment needs two and is refused whole, without
  // writing the one that would fit; the settings command then takes the last place.
  padAudit(cup, 49'999);
  // Annulling a draw writes a row of its own besides the command's: two rows.
  refuse(cup, {{"action", "invalidate_draw"}, {"reason", "قرعهٔ تازه"}}, 400, text::kAuditFull);
  json c = run(cup, {{"action", "settings"}, {"prize", "کنسول"}});
  EXPECT_EQ(c["audit"].size(), 50'000u);
  // The padding kept the version at 1 and the refused annulment did not raise it, so the one
  // accepted command makes it 2.
  EXPECT_EQ(c["version"], 2);
  refuse(cup, {{"action", "settings"}, {"prize", "هدفون"}}, 400, text::kAuditFull);
  EXPECT_EQ(doc(cup)["prize"], "کنسول");
}

// A full audit never freezes a match on its station: while the tournament
// holds one, every command passes and writes its row, so the match can be
// played out; a cancel always passes. Holding nothing, the cap refuses again.
TEST_F(Cups, AFullAuditLetsTheStationGo) {
  struct Case {
    const char* name;
    std::vector<json> steps;  // each passes, though the audit is full
    const char* state;
    json capped;  // then refused by the cap, though it would pass
  };
  // The three ways a match gives up its station: its result is confirmed, the match is reopened,
  // or the tournament is cancelled. After each, the capped command is one that suits the state
  // reached, so that its refusal can be laid to the cap and not to the state.
  const Case cases[] = {
      {"played out",
       {{{"action", "submit"}, {"match_id", "M0001"}, {"result", score(2, 0)}},
        {{"action", "confirm"}, {"match_id", "M0001"}}},
       "finished",
       {{"action", "close"}}},
      {"reopened",
       {{{"action", "reopen"}, {"match_id", "M0001"}, {"reason", "شروع اشتباه"}}},
       "running",
       {{"action", "penalty"}, {"entry_id", "b1"}, {"penalty", 1}, {"reason", "تأخیر"}}},
      {"cancelled", {{{"action", "cancel"}, {"reason", "قطع برق"}}}, "cancelled", money("entry", "b1", 100)},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    int64_t cup = newCup(rules("knockout", 2), k.name);
    enter(cup, json::array({entry("b1", "آرش", 1, {{"fee", 500}}), entry("b2", "بردیا", 2)}));
    begin(cup);
    // The list is padded only after the match has started. In the other order the start itself
    // would meet the cap, since nothing holds a station yet at that moment.
    json c = run(cup, {{"action", "match_start"}, {"match_id", "M0001"}, {"station_id", s1}});
    padAudit(cup, 50'000);
    // The versions are known, which spares reading the long document for them.
    auto at = [&](json body) {
      body["version"] = c["version"];
      return body;
    };
    for (const json& step : k.steps) c = run(cup, at(step));
    EXPECT_EQ(c["state"], k.state);
    // The list grows past the cap by one row for each step: playing the match out takes two
    // commands and ends at 50,002 rows, the other two cases at 50,001.
    EXPECT_EQ(c["audit"].size(), 50'000 + k.steps.size()) << "every row written";
    EXPECT_EQ(c["audit"].back()["action"], k.steps.back()["action"]);
    EXPECT_FALSE(cupBusy(s1));

    refuse(cup, at(k.capped), 400, text::kAuditFull);
    // Cancelling passes over the cap with no station held, from a finished, a running and even an
    // already cancelled tournament. It adds one more row, so the case that was played out ends at
    // 50,003.
    c = run(cup, at({{"action", "cancel"}, {"reason", "پایان جام"}}));
    EXPECT_EQ(c["audit"].size(), 50'001 + k.steps.size());
    EXPECT_EQ(c["state"], "cancelled");
  }
  // Nothing holds the workspace any more.
  Reply r = post("/api/workspace/switch", {{"mode", "demo"}});
  EXPECT_EQ(r.status, 200) << r.text;
}

TEST_F(Cups, AStoreOverARowThatMovedOnIsRefused) {
  int64_t cup = newCup(rules("knockout", 8));
  // Another writer moved the row past the version the command loaded.
  app->db->exec("UPDATE tournaments SET version=2 WHERE id=?", cup);
  // The row's column now says 2 while the document inside still says 1, and the request takes its
  // version from the document. It therefore passes the comparison with the loaded document and
  // fails at the write, with a message different from that of an ordinary stale version.
  json body = filled(cup, {{"action", "settings"}, {"prize", "کنسول"}});
  EXPECT_EQ(body["version"], 1);
  std::string before = snapshot(kCupTables);
  Reply r = sendAsIs(cup, body);
  EXPECT_EQ(r.status, 409) << r.text;
  EXPECT_EQ(r["error"], text::kStaleStore);
  EXPECT_EQ(snapshot(kCupTables), before) << "no document change and no receipt";

  // Putting the column back makes row and document agree again. The same request id is free to run
  // because the failed store took its receipt back with it.
  app->db->exec("UPDATE tournaments SET version=1 WHERE id=?", cup);
  r = sendAsIs(cup, body);
  ASSERT_EQ(r.status, 200) << "the same request runs once the row is right: " << r.text;
  EXPECT_EQ(r["cup"]["version"], 2);
  EXPECT_EQ(app->db->queryInt("SELECT version FROM tournaments WHERE id=?", cup), 2);
  EXPECT_EQ(count("tournament_commands"), 2);
}

TEST_F(Cups, TheListOneTournamentAndThePublicDisplay) {
  // A: a final of two, decided on penalties and closed later.
  int64_t a = newCup(rules("knockout", 2), "فینال");
  // The phone and the note are planted here to be searched for in the public display further down;
  // the result's note below serves the same end.
  enter(a, json::array({entry("a1", "نیما", 1, {{"phone", "09120000001"}, {"note", "یادداشت خصوصی"}}),
                        entry("a2", "رضا", 2, {{"team", "شاهین"}})}));
  begin(a);
  // The score is level at 1:1, so the winner has to come from the shoot-out, 4:3 for side a. The
  // blanks around the note are trimmed when the result is stored.
  json result = {{"a", 1}, {"b", 1}, {"pen_a", 4}, {"pen_b", 3}, {"note", "  ضربات پنالتی  "}};
  json played = playMatch(a, "M0001", result, s1);
  EXPECT_EQ(played["state"], "finished");
  EXPECT_EQ(played["champion"], "a1") << "side a, the first seed, took the shoot-out";
  // B: a league still taking entries. C: a knockout of four, drawn.
  int64_t b = newCup(rules("league", 4), "لیگ");
  enter(b, json::array({entry("b1", "سارا"), entry("b2", "مینا"), entry("b3", "لیلا")}));
  int64_t c = newCup(rules("knockout", 4), "حذفی");
  enter(c, json::array({entry("c1", "یک", 1), entry("c2", "دو", 2), entry("c3", "سه", 3), entry("c4", "چهار", 4)}));
  run(c, {{"action", "draw"}});

  json list = get("/api/tournaments").body();
  EXPECT_EQ(keysOf(list), (std::set<std::string>{"items", "rankings", "ranking_policy", "access"}));
  EXPECT_EQ(list["ranking_policy"], "v1:100/60/40/30/20/5");
  // Tournament A is finished at this point, with a champion, but it gives no ranking points until
  // it is closed.
  EXPECT_EQ(list["rankings"], json::array()) << "nothing is closed yet";
  EXPECT_EQ(list["access"], json::parse(R"({"write":true,"demo":false,"mode":"","message":""})"));
  ASSERT_EQ(list["items"].size(), 3u);
  std::vector<int64_t> order;
  for (const json& row : list["items"]) order.push_back(row["id"]);
  EXPECT_EQ(order, (std::vector<int64_t>{c, b, a})) << "newest first";
  const std::set<std::string> rowKeys = {"id",      "name",    "game", "date",     "state",  "format",
                                         "entries", "matches", "done", "champion", "version"};
  for (const json& row : list["items"]) EXPECT_EQ(keysOf(row), rowKeys) << row.dump();
  // Newest first puts the oldest tournament last, so A is read from index 2 and C from index 0.
  json rowA = list["items"][2], rowB = list["items"][1], rowC = list["items"][0];
  EXPECT_EQ(rowA["champion"], "نیما");
  EXPECT_EQ(rowA["state"], "finished");
  EXPECT_EQ(rowA["format"], "knockout");
  EXPECT_EQ(rowA["entries"], 2);
  EXPECT_EQ(rowA["matches"], 1);
  EXPECT_EQ(rowA["done"], 1);
  EXPECT_EQ(rowA["version"], version(a));
  EXPECT_EQ(rowB["champion"], text::kNoChampion);
  EXPECT_EQ(rowB["matches"], 0);
  EXPECT_EQ(rowB["state"], "registration");
  // Four entries in four slots: two semifinals ready, a final waiting.
  EXPECT_EQ(rowC["matches"], 2 + 1);
  EXPECT_EQ(rowC["done"], 0);
  EXPECT_EQ(rowC["champion"], text::kNoChampion);

  run(a, {{"action", "close"}});
  json rankings = get("/api/tournaments")["rankings"];
  ASSERT_EQ(rankings.size(), 2u) << rankings.dump();
  // The champion takes the first figure of the policy, 100, and the runner-up the second, 60.
  EXPECT_EQ(rankings[0]["name"], "نیما");
  EXPECT_EQ(rankings[0]["points"], 100);
  EXPECT_EQ(rankings[0]["rank"], 1);
  EXPECT_EQ(rankings[1]["name"], "رضا");
  EXPECT_EQ(rankings[1]["points"], 60);
  EXPECT_EQ(rankings[1]["cups"], 1);
  EXPECT_EQ(rankings[1]["rank"], 2);

  json one = get(cupPath(a)).body();
  EXPECT_EQ(keysOf(one), (std::set<std::string>{"cup", "tables", "access"}));
  EXPECT_EQ(one["tables"], json::object()) << "a knockout without best extras has no tables";
  json league = get(cupPath(b)).body();
  // A league has no groups, and its single table stands under the key "0". It lists and ranks the
  // three entries although nothing has been drawn or played.
  EXPECT_EQ(keysOf(league["tables"]), (std::set<std::string>{"0"}));
  ASSERT_EQ(league["tables"]["0"].size(), 3u);
  EXPECT_EQ(league["tables"]["0"][0]["rank"], 1);
  EXPECT_EQ(league["tables"]["0"][2]["rank"], 3);

  Reply shown = get(cupPath(a, "/display"));
  ASSERT_EQ(shown.status, 200) << shown.text;
  json d = shown.body();
  // The whole set of keys is compared, here and for entries and matches, so a field added to the
  // public form by mistake fails the test even when nobody thought to name it as private.
  EXPECT_EQ(keysOf(d), (std::set<std::string>{"id", "name", "game", "state", "entries", "matches", "champion",
                                              "runner_up", "third", "fourth", "shared_third", "format", "rules"}));
  EXPECT_EQ(d["rules"], json::parse(R"({"format":"knockout"})"));
  EXPECT_EQ(d["champion"], "a1");
  EXPECT_EQ(d["runner_up"], "a2");
  EXPECT_EQ(d["state"], "closed");
  ASSERT_EQ(d["entries"].size(), 2u);
  EXPECT_EQ(d["entries"][1], json::parse(R"({"id":"a2","name":"رضا","team":"شاهین","group":0})"));
  for (const json& e : d["entries"]) EXPECT_EQ(keysOf(e), (std::set<std::string>{"id", "name", "team", "group"}));
  const std::set<std::string> matchKeys = {
      "id",     "stage",  "round",      "group",        "a",       "b",      "state",
      "winner", "result", "station_id", "scheduled_at", "two_leg", "from_a", "from_b"};
  ASSERT_EQ(d["matches"].size(), 1u);
  json fin = d["matches"][0];
  EXPECT_EQ(keysOf(fin), matchKeys);
  EXPECT_EQ(fin["station_id"], s1);
  EXPECT_EQ(fin["winner"], "a1");
  EXPECT_EQ(fin["result"]["a"], 1);
  EXPECT_EQ(fin["result"]["pen_a"], 4);
  EXPECT_EQ(fin["result"]["pen_b"], 3);
  EXPECT_EQ(fin["result"]["note"], "") << "the result's note stays private";
  EXPECT_EQ(doc(a)["matches"][0]["result"]["note"], "ضربات پنالتی");
  // The search runs over the raw answer and not over chosen fields, so a private value or key is
  // found however deep it lies.
  for (const char* secret : {"09120000001", "یادداشت خصوصی", "ضربات پنالتی", "draw_seed", "audit", "payments"})
    EXPECT_EQ(shown.text.find(secret), std::string::npos) << secret;

  json drawn = get(cupPath(c, "/display")).body();
  ASSERT_EQ(drawn["matches"].size(), 3u);
  for (const json& m : drawn["matches"]) {
    EXPECT_EQ(keysOf(m), matchKeys);
    // The key is present and its value is null while there is no result; the comparison of keys
    // just above would fail if it were left out.
    EXPECT_TRUE(m["result"].is_null()) << m.dump();
  }
  // The third match is the final, whose first side is still to come from the first semifinal.
  EXPECT_EQ(drawn["matches"][2]["from_a"]["match"], "M0001");

  for (const char* path : {"/api/tournaments/999", "/api/tournaments/999/display", "/api/tournaments/abc"}) {
    Reply missing = get(path);
    EXPECT_EQ(missing.status, 404) << path;
    EXPECT_EQ(missing["error"], vt::msg::kNotFound) << path;
  }

  // D: groups with a best extra, drawn: each group's second is a candidate,
  // and every candidate row is marked.
  int64_t g = newCup(rules("groups", 8, {{"groups", 2}, {"qualify", 1}, {"best_extra", 1}}), "گروهی");
  enter(g, json::array({entry("g1", "یک", 1), entry("g2", "دو", 2), entry("g3", "سه", 3), entry("g4", "چهار", 4)}));
  run(g, {{"action", "draw"}});
  json tables = get(cupPath(g))["tables"];
  // Groups are keyed from 1, unlike the league's 0. Four entries in two groups give two rows in
  // each table, and the two seconds compete for the one extra place. Nothing has been played, so
  // nothing separates them.
  EXPECT_EQ(keysOf(tables), (std::set<std::string>{"1", "2", "extra"}));
  EXPECT_EQ(tables["1"].size(), 2u);
  ASSERT_EQ(tables["extra"].size(), 2u);
  for (const json& row : tables["extra"]) EXPECT_EQ(row["tied"], true) << row.dump();

  // The display is a page of the shop like any other: behind the login when
  // logins are required.
  int64_t admin = addUser("مدیر", "admin", "1357");
  // Up to here the requests carried no login and were answered. The user is added before the
  // switch, and the last request shows that the display opens again with that user's session.
  requireLogins(true);
  for (const std::string& path : {cupPath(a, "/display"), cupPath(a), std::string("/api/tournaments")}) {
    Reply locked = get(path);
    EXPECT_EQ(locked.status, 401) << path;
    EXPECT_EQ(locked["error"], vt::msg::kLoginRequired) << path;
  }
  EXPECT_EQ(get(cupPath(a, "/display"), cookie(tokenOf(admin, "1357"))).status, 200);
}

// The demo workspace as a practice shop, its stations made as in the work one.
class DemoCups : public testing::CupFixture {
 protected:
  // The mode comes from the file in the data directory and not from the switch route, so the
  // application comes up in the demo workspace from its first start.
  void prepareDataDir() override { testing::writeText(dir / "workspace.json", "{\"mode\":\"demo\"}"); }
};

TEST_F(DemoCups, FourSampleTournamentsOnce) {
  // The same expectations run after the first start and again after a restart. A fatal assertion
  // inside ends this function only, and the test goes on.
  auto check = [&] {
    json list = get("/api/tournaments").body();
    ASSERT_EQ(list["items"].size(), 4u) << list.dump();
    // The list runs newest first, so these names stand in the reverse of the order in which the
    // samples were made: the league came first and the double knockout last.
    const char* names[] = {text::kSampleDouble, text::kSampleKnockout, text::kSampleGroups, text::kSampleLeague};
    const char* states[] = {"running", "closed", "running", "draft"};
    const char* formats[] = {"double", "knockout", "groups", "league"};
    for (size_t i = 0; i < 4; ++i) {
      json row = list["items"][i];
      EXPECT_EQ(row["name"], names[i]) << i;
      EXPECT_EQ(row["state"], states[i]) << i;
      EXPECT_EQ(row["format"], formats[i]) << i;
      EXPECT_EQ(row["version"], 1) << i;
    }
    // The beginning of the name is compared, so any of the sample players may be the champion; the
    // test does not depend on who won.
    EXPECT_EQ(list["items"][1]["champion"].get<std::string>().rfind("بازیکن نمونه ", 0), 0u);
    EXPECT_EQ(list["items"][1]["done"], list["items"][1]["matches"]);
    EXPECT_EQ(list["items"][3]["champion"], text::kNoChampion);
    // The closed eight with a match for third: 100, 60, 40, 30, then four 20s.
    ASSERT_EQ(list["rankings"].size(), 8u);
    std::vector<int64_t> points;
    for (const json& r : list["rankings"]) points.push_back(r["points"]);
    EXPECT_EQ(points, (std::vector<int64_t>{100, 60, 40, 30, 20, 20, 20, 20}));
    EXPECT_EQ(list["access"]["demo"], true);
    EXPECT_EQ(list["access"]["mode"], "demo");
    EXPECT_EQ(list["access"]["message"], text::kDemoMessage);
  };
  check();
  // The last item is the oldest sample, the league. The others follow it by id: the groups at
  // first + 1 and the knockout at first + 2, which is how they are reached below.
  int64_t first = get("/api/tournaments")["items"][3]["id"];

  stopServer();
  startServer();
  check();
  EXPECT_EQ(get("/api/tournaments")["items"][3]["id"], first) << "the same four, not four more";
  EXPECT_EQ(getMeta(*app->db, "cup_examples_v1"), "1");

  auto path = [](int64_t id) { return "/api/tournaments/" + std::to_string(id); };
  json league = get(path(first)).body()["cup"];
  ASSERT_EQ(league["entries"].size(), 8u);
  // The id counts both the sample and the entry from 0, while the shown name counts players from 1
  // in Persian digits: index 5 is player 6. The knockout is sample 2, so its sixth entry is
  // demo-2-5.
  EXPECT_EQ(league["entries"][5]["id"], "demo-0-5");
  EXPECT_EQ(league["entries"][5]["name"], "بازیکن نمونه ۶");
  EXPECT_EQ(league["rules"]["tie_break"], "") << "never validated while undrawn";
  EXPECT_EQ(league["rules"]["notes"], "این جام و نام‌ها نمونه هستند");
  ASSERT_EQ(league["audit"].size(), 1u);
  EXPECT_EQ(league["audit"][0]["user"], "system");
  EXPECT_EQ(league["audit"][0]["action"], "demo");
  EXPECT_EQ(league["audit"][0]["detail"], text::kSampleAudit);
  json knockout = get(path(first + 2)).body()["cup"];
  // Unlike the draft league, the knockout was drawn and played, and its rules carry the completed
  // value.
  EXPECT_EQ(knockout["rules"]["withdrawal"], "void");
  EXPECT_EQ(knockout["entries"][5]["id"], "demo-2-5");
  EXPECT_EQ(knockout["ended_at"], knockout["started_at"]) << "played out in one go";

  // Ordinary tournaments from then on: the draft league prepares and draws,
  // the running groups keep their entries.
  json c = run(first, {{"action", "settings"}, {"prize", "کارت هدیه"}});
  // The command sends a prize and no rules, yet the stored rules come back completed: a sample
  // that began with an empty tie-break now has the same default as a tournament created over the
  // API.
  EXPECT_EQ(c["rules"]["tie_break"], "overall") << "validated with the settings";
  EXPECT_EQ(c["rules"]["withdrawal"], "void");
  c = run(first, {{"action", "draw"}});
  EXPECT_EQ(c["state"], "ready");
  // Eight entries each meeting the other seven once make 8 × 7 / 2 = 28 matches.
  EXPECT_EQ(c["matches"].size(), 28u) << "eight in a league: seven rounds of four";
  // The groups sample is already running, so its entries can no longer be replaced, even by an
  // empty list.
  refuse(first + 1, {{"action", "entries"}, {"entries", json::array()}}, 409, text::kLocked);
  EXPECT_EQ(get("/api/tournaments")["access"]["message"], text::kDemoMessage);
}

TEST_F(Cups, TheWorkWorkspaceHasNoSamples) {
  json list = get("/api/tournaments").body();
  EXPECT_EQ(list["items"], json::array());
  EXPECT_EQ(list["rankings"], json::array());
  // The restart covers a second start over a database that already exists and is empty of
  // tournaments, which must not be taken for one still waiting for its samples.
  stopServer();
  startServer();
  EXPECT_EQ(get("/api/tournaments")["items"], json::array());
  EXPECT_EQ(getMeta(*app->db, "cup_examples_v1"), "");
}

}  // namespace
}  // namespace vt
