// Tournaments played by commands over HTTP: a groups tournament from its
// creation to its close with a tie settled by hand, a reopened match undoing
// what followed from it (the knockout drawn from the groups included), a
// withdrawal under both policies, and the actions on one match with their
// refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "tournaments/fixture.h"

namespace vt {
namespace {

namespace text = testing::cuptext;
using testing::Reply;

// Plays tournaments through the same commands a user sends. The helpers build on one another:
// groupsCup draws and starts a tournament, playGroups leaves group A tied, settle orders that
// group and so brings the knockout, and playKnockout decides one knockout match. Groups carries
// the members from step to step; its winner and runnerUp stay empty until settle has run.
class CupPlay : public testing::CupFixture {
 protected:
  // Entries e1 to e6 carry seeds 1 to 6, so the draw order is theirs and every
  // group holds one entry of each pot: e1 or e2, e3 or e4, e5 or e6.
  static int64_t seedOf(const std::string& id) { return std::stoll(id.substr(1)); }
  // Compares the numbers behind the first letter, not the texts, so e10 would come after e9. An id
  // with no number there makes std::stoll throw.
  static std::string lower(const std::string& x, const std::string& y) { return seedOf(x) < seedOf(y) ? x : y; }

  // Which group number e1 gets is up to the draw, so the tests speak of A and B and keep the real
  // numbers in keyA and keyB. Only the knockout's pairing depends on the number, which is why
  // winner and runnerUp are keyed by it.
  struct Groups {
    int64_t cup = 0;
    std::string keyA, keyB;                           // A holds e1 and goes round in a circle; B goes by seed
    std::vector<std::string> a, b;                    // the members of each group by seed
    std::map<int64_t, std::string> winner, runnerUp;  // by group number, once settled
  };

  // Checks with EXPECT and not ASSERT, since a fatal assertion needs a function that returns
  // nothing. A failed check here therefore lets the function run on, and later steps have to bear
  // a document that is not as expected.
  Groups groupsCup() {
    Groups g;
    g.cup = newCup(rules("groups", 8, {{"groups", 2}, {"qualify", 2}, {"third_place", true}}), "جام گروهی");
    const char* names[] = {"آرش", "بابک", "کاوه", "داریوش", "سیاوش", "فرهاد"};
    json entries = json::array();
    for (int i = 1; i <= 6; ++i) entries.push_back(entry("e" + std::to_string(i), names[i - 1], i));
    json c = enter(g.cup, entries);
    EXPECT_EQ(c["state"], "registration");
    c = run(g.cup, {{"action", "draw"}});
    EXPECT_EQ(c["state"], "ready");
    EXPECT_EQ(c["draw_seed"].get<std::string>().size(), 48u);
    // Group A is by definition the one that holds e1, whichever number the draw gave it, so the
    // results below come out the same for either outcome of the draw.
    int64_t groupA = entryOf(c, "e1")["group"];
    // The entries were sent in seed order and are walked in that order, so both lists end up
    // sorted by seed. The pot check, the circle of results in group A and the expected table of
    // group B rely on that.
    for (const json& e : c["entries"]) (e["group"] == groupA ? g.a : g.b).push_back(e["id"]);
    g.keyA = std::to_string(groupA);
    // With groups numbered 1 and 2, three minus one number gives the other: 3 - 1 = 2 and 3 - 2 =
    // 1.
    g.keyB = std::to_string(3 - groupA);
    EXPECT_TRUE(groupA == 1 || groupA == 2) << groupA;
    EXPECT_EQ(g.a.size(), 3u);
    EXPECT_EQ(g.b.size(), 3u);
    // The pots are seeds 1 and 2, 3 and 4, 5 and 6, so the two members at one place add up to 3, 7
    // and 11, which is 4 * pot + 3. The sizes stand in the loop's condition because a failed
    // EXPECT above does not stop the function, and a short list would be read past its end.
    for (size_t pot = 0; pot < 3 && g.a.size() == 3 && g.b.size() == 3; ++pot)
      EXPECT_EQ(seedOf(g.a[pot]) + seedOf(g.b[pot]), int64_t(4 * pot + 3)) << "one of each pot in each group";
    // Three players a group: three rounds of one match, six group matches.
    EXPECT_EQ(c["matches"].size(), 6u);
    for (const json& m : c["matches"]) {
      EXPECT_EQ(m["stage"], "league");
      EXPECT_EQ(m["state"], "ready");
    }
    c = run(g.cup, {{"action", "start"}});
    EXPECT_EQ(c["state"], "running");
    EXPECT_EQ(c["started_at"], clockMs.load());
    return g;
  }

  // In group A each member beats the next one 1-0 (a[0] a[1], a[1] a[2],
  // a[2] a[0]): three points each, goals 1-1 each, equal head to head too.
  // In group B the lower seed wins 2-0.
  json groupResult(const Groups& g, const json& m) {
    std::string x = m["a"], y = m["b"];
    // Gives the place in group A, or 3 for an entry of group B, since std::find then returns the
    // end of a list of three.
    auto pos = [&](const std::string& id) { return std::find(g.a.begin(), g.a.end(), id) - g.a.begin(); };
    // Of three members in a circle any two are neighbours, so if x does not beat y, y beats x. For
    // x = a[2] and y = a[0], (2 + 1) % 3 is 0, the place of y, and x wins; with the sides swapped,
    // (0 + 1) % 3 is 1 and not 2, so y, again a[2], wins.
    if (pos(x) < 3 && pos(y) < 3) return won(m, (pos(x) + 1) % 3 == pos(y) ? x : y);
    return won(m, lower(x, y), 2, 0);
  }
  json playGroups(const Groups& g) {
    json c = doc(g.cup);
    // A copy, because c is replaced after every match played and a loop over its own list would
    // lose the ground under it. The results need nothing but the ids and sides, which the draw
    // fixed.
    const json matches = c["matches"];
    for (const json& m : matches)
      if (m["stage"] == "league") c = playMatch(g.cup, m["id"], groupResult(g, m), s1);
    return c;
  }
  // Settles group A as a[2], a[0], a[1] and gives the document with the knockout.
  json settle(Groups& g, const std::string& reason = "قرعه در حضور بازیکنان") {
    // The order asked for is neither the order by seed nor its reverse, so a table that ignored it
    // would show in the checks that follow. It names all three members, as an order must.
    json c = run(
        g.cup, {{"action", "resolve_tie"}, {"group", g.keyA}, {"order", {g.a[2], g.a[0], g.a[1]}}, {"reason", reason}});
    // Group A takes its first two from the order just given, a[2] and a[0]. Group B needs none:
    // the lower seed won each match there, so b[0] and b[1] go through.
    int64_t nA = std::stoll(g.keyA), nB = 3 - nA;
    g.winner = {{nA, g.a[2]}, {nB, g.b[0]}};
    g.runnerUp = {{nA, g.a[0]}, {nB, g.b[1]}};
    return c;
  }
  // The knockout's lower seed wins, a shoot-out deciding the match for third.
  json playKnockout(int64_t cup, const std::string& matchID, int64_t station) {
    // Reads the sides from the current document, since a knockout match gets them from earlier
    // results. The match must therefore have both sides by now: for the final and the match for
    // third, both semifinals have to be confirmed first.
    json m = matchOf(doc(cup), matchID);
    std::string w = lower(m["a"], m["b"]);
    // The final ends 2-1 and a semifinal 1-0 for the lower seed. The match for third replaces this
    // score below with a 1-1 and a shoot-out of 5-4, the five going to whichever side the lower
    // seed plays on.
    json result = won(m, w, m["stage"] == "final" ? 2 : 1, m["stage"] == "final" ? 1 : 0);
    if (m["stage"] == "third")
      result = {{"a", 1}, {"b", 1}, {"pen_a", m["a"] == w ? 5 : 4}, {"pen_b", m["a"] == w ? 4 : 5}};
    return playMatch(cup, matchID, result, station);
  }
  // Keeps the order of the rows, so comparing the ids of a table also checks its ranking.
  static std::vector<std::string> idsOf(const json& rows) {
    std::vector<std::string> out;
    for (const json& r : rows) out.push_back(r["id"]);
    return out;
  }
};

TEST_F(CupPlay, AGroupsTournamentFromCreationToClose) {
  Groups g = groupsCup();
  json c = playGroups(g);

  // Group A cannot be ordered by any rule: the knockout waits.
  EXPECT_EQ(c["pending"], text::kGroupTie);
  EXPECT_EQ(c["qualifiers_locked"], false);
  EXPECT_EQ(c["matches"].size(), 6u);
  EXPECT_EQ(c["state"], "running");
  json tables = get(cupPath(g.cup))["tables"];
  EXPECT_EQ(tables.size(), 2u) << tables.dump();
  for (const json& row : tables[g.keyA]) {
    EXPECT_EQ(row["points"], 3) << row.dump();
    EXPECT_EQ(row["gf"], 1) << row.dump();
    EXPECT_EQ(row["ga"], 1) << row.dump();
    EXPECT_EQ(row["tied"], true) << row.dump();
  }
  // B by seed, 2-0 each: 6, 3 and 0 points; goals 4-0, 2-2, 0-4.
  EXPECT_EQ(idsOf(tables[g.keyB]), g.b);
  const int64_t points[] = {6, 3, 0}, gf[] = {4, 2, 0}, ga[] = {0, 2, 4};
  // The size is tested again because the EXPECT above does not end the test, and indexing a json
  // array that is not const beyond its end would add empty rows instead of failing.
  for (size_t i = 0; i < 3 && tables[g.keyB].size() == 3; ++i) {
    json row = tables[g.keyB][i];
    EXPECT_EQ(row["points"], points[i]) << i;
    EXPECT_EQ(row["gf"], gf[i]) << i;
    EXPECT_EQ(row["ga"], ga[i]) << i;
    EXPECT_EQ(row["gd"], gf[i] - ga[i]) << i;
    EXPECT_EQ(row["played"], 2) << i;
    EXPECT_EQ(row["rank"], int64_t(i) + 1) << i;
    EXPECT_EQ(row["tied"], false) << i;
  }

  // Orders that no table of this tournament can take.
  struct Case {
    std::string group;
    json order;
    std::string reason;
    const char* error;
  };
  // A group has to be written exactly as its key: a leading zero, a plus sign, a negative number
  // and a word are all refused. For the order, the length is judged first: four names that include
  // one from group B count as a wrong length, and three names with one from group B as a foreign
  // member.
  const Case cases[] = {
      {g.keyA, {g.a[2], g.a[0], g.a[1]}, "ab", text::kReasonRequired},
      {"3", {g.a[2], g.a[0], g.a[1]}, "ترتیب", text::kBadGroup},
      {"0" + g.keyA, {g.a[2], g.a[0], g.a[1]}, "ترتیب", text::kBadGroup},
      {"+" + g.keyA, {g.a[2], g.a[0], g.a[1]}, "ترتیب", text::kBadGroup},
      {"-1", {g.a[2], g.a[0], g.a[1]}, "ترتیب", text::kBadGroup},
      {"یک", {g.a[2], g.a[0], g.a[1]}, "ترتیب", text::kBadGroup},
      {g.keyA, {g.a[2], g.a[0]}, "ترتیب", text::kOrderIncomplete},
      {g.keyA, {g.a[2], g.a[0], g.a[1], g.b[0]}, "ترتیب", text::kOrderIncomplete},
      {g.keyA, {g.a[2], g.a[0], g.a[0]}, "ترتیب", text::kOrderRepeated},
      {g.keyA, {g.a[2], g.a[0], g.b[0]}, "ترتیب", text::kOrderForeign},
  };
  for (const Case& k : cases)
    refuse(g.cup, {{"action", "resolve_tie"}, {"group", k.group}, {"order", k.order}, {"reason", k.reason}}, 400,
           k.error);

  // An order for a table that needs none is kept until a penalty drops every order.
  c = run(g.cup, {{"action", "resolve_tie"}, {"group", g.keyB}, {"order", g.b}, {"reason", "ترتیب گروه"}});
  // The parentheses around the json keep the preprocessor from taking the commas inside its braces
  // for further arguments of the macro.
  EXPECT_EQ(c["tie_order"], (json{{g.keyB, g.b}}));
  EXPECT_EQ(c["pending"], text::kGroupTie);
  // A penalty of 0 is within the range and takes no points, yet it drops the stored orders like
  // another. Group B keeps its 6, 3 and 0 points, so the qualifiers expected later still hold.
  c = run(g.cup, {{"action", "penalty"}, {"entry_id", g.b[2]}, {"penalty", 0}, {"reason", "بدون جریمه"}});
  EXPECT_EQ(c["tie_order"], json::object());

  c = settle(g);
  EXPECT_EQ(c["tie_order"], (json{{g.keyA, {g.a[2], g.a[0], g.a[1]}}}));
  EXPECT_EQ(c["pending"], "");
  EXPECT_EQ(c["qualifiers_locked"], true);
  EXPECT_EQ(c["audit"].back()["action"], "resolve_tie");
  EXPECT_EQ(c["audit"].back()["detail"], "قرعه در حضور بازیکنان");
  tables = get(cupPath(g.cup))["tables"];
  EXPECT_EQ(idsOf(tables[g.keyA]), (std::vector<std::string>{g.a[2], g.a[0], g.a[1]}));
  for (const json& row : tables[g.keyA]) EXPECT_EQ(row["tied"], false) << row.dump();

  // Two groups of two qualifiers cross over: W1 meets R2 and W2 meets R1.
  ASSERT_EQ(c["matches"].size(), 10u);
  // The ids go on from the six group matches. The final stands before the match for third in the
  // list and has the lower round, 2 against 3, though the test plays them the other way round.
  const char* ids[] = {"M0007", "M0008", "M0009", "M0010"};
  const char* stages[] = {"knockout", "knockout", "final", "third"};
  const int64_t rounds[] = {1, 1, 2, 3};
  for (size_t i = 0; i < 4; ++i) {
    json m = c["matches"][6 + i];
    EXPECT_EQ(m["id"], ids[i]) << i;
    EXPECT_EQ(m["stage"], stages[i]) << i;
    EXPECT_EQ(m["round"], rounds[i]) << i;
  }
  // With A as group 1, M0007 is a[2] against b[1] and M0008 is e2 against e1; with A as group 2
  // the two pairs change places. Both ways the lower seeds e1 and b[1] win, so the podium below
  // does not depend on the draw.
  json sf1 = matchOf(c, "M0007"), sf2 = matchOf(c, "M0008");
  EXPECT_EQ(sf1["a"], g.winner[1]);
  EXPECT_EQ(sf1["b"], g.runnerUp[2]);
  EXPECT_EQ(sf2["a"], g.winner[2]);
  EXPECT_EQ(sf2["b"], g.runnerUp[1]);
  EXPECT_EQ(sf1["state"], "ready");
  EXPECT_EQ(matchOf(c, "M0009")["state"], "waiting");

  // Points taken now could change who came through a group whose qualifiers are already placed in
  // the knockout, so a penalty is refused from the moment they are locked.
  refuse(g.cup, {{"action", "penalty"}, {"entry_id", "e1"}, {"penalty", 1}, {"reason", "تأخیر"}}, 409,
         text::kQualified);

  // Lower seeds win: e1 (runner-up of A) and the runner-up of B reach the
  // final, e1 takes it; e2 (winner of B) beats the winner of A for third.
  playKnockout(g.cup, "M0007", s2);
  playKnockout(g.cup, "M0008", s2);
  playKnockout(g.cup, "M0010", s2);
  // The match for third is already decided, so the final is the last open match and its
  // confirmation finishes the tournament.
  c = playKnockout(g.cup, "M0009", s2);
  EXPECT_EQ(c["state"], "finished");
  EXPECT_EQ(c["champion"], "e1");
  EXPECT_EQ(c["runner_up"], g.b[1]);
  EXPECT_EQ(c["third"], "e2");
  EXPECT_EQ(c["fourth"], g.a[2]);
  // A document without this key passes as well: operator[] on a json that is not const adds a
  // missing key with null.
  EXPECT_EQ(c["shared_third"], nullptr) << "a match for third was played";
  EXPECT_EQ(matchOf(c, "M0010")["winner"], "e2") << "on penalties";

  // The same penalty was refused with another text while the knockout was open: once the
  // tournament is finished, its state is what the refusal names.
  refuse(g.cup, {{"action", "penalty"}, {"entry_id", "e1"}, {"penalty", 1}, {"reason", "تأخیر"}}, 409,
         text::kFinishedFirst);
  refuse(g.cup, {{"action", "pause"}, {"match_id", "M0009"}}, 409, text::kFinishedFirst);
  clockMs += 60'000;
  c = run(g.cup, {{"action", "close"}});
  EXPECT_EQ(c["state"], "closed");
  EXPECT_EQ(c["ended_at"], clockMs.load());
  refuse(g.cup, {{"action", "close"}}, 409, text::kNotFinished);
  // A finished tournament still lets a match be reopened, as the next test does with its final.
  // After the close that is over too, and reopen_cup has to come first.
  refuse(g.cup, {{"action", "reopen"}, {"match_id", "M0009"}, {"reason", "بازبینی"}}, 409, text::kNotInPlay);

  json list = get("/api/tournaments").body();
  EXPECT_EQ(list["items"][0]["champion"], "آرش");
  EXPECT_EQ(list["items"][0]["done"], 10);
  // Players who left in the groups rank as well: behind the four of the podium, the last of which
  // has 30 points, come a[1] and b[2].
  ASSERT_EQ(list["rankings"].size(), 6u);
  EXPECT_EQ(list["rankings"][0]["name"], "آرش");
  EXPECT_EQ(list["rankings"][0]["points"], 100);
  EXPECT_EQ(list["rankings"][3]["points"], 30);
  EXPECT_EQ(list["rankings"][4]["points"], 5) << "out in the groups: five for taking part";
}

TEST_F(CupPlay, AReopenedMatchTakesWhatFollowedFromIt) {
  Groups g = groupsCup();
  playGroups(g);
  json c = settle(g);
  ASSERT_EQ(c["matches"].size(), 10u);
  // Remembers where the new audit rows begin. Reopening a group match after the qualifiers were
  // locked adds two: the one reopen() writes for the knockout it removes, then the command's own.
  size_t rows = c["audit"].size();

  // A group match reopened before the knockout started takes the knockout away.
  c = run(g.cup, {{"action", "reopen"}, {"match_id", "M0001"}, {"reason", "  نتیجه اشتباه ثبت شد "}});
  EXPECT_EQ(c["matches"].size(), 6u);
  EXPECT_EQ(c["qualifiers_locked"], false);
  EXPECT_EQ(c["tie_order"], json::object()) << "manual orders are dropped";
  ASSERT_EQ(c["audit"].size(), rows + 2);
  json marker = c["audit"][rows];
  EXPECT_EQ(marker["action"], "invalidate_knockout");
  // The detail is JSON stored as text inside the document, so it is parsed a second time. It keeps
  // the four removed matches in their order and the reason as it was typed, blanks included, while
  // the command's own row has the trimmed one.
  json removed = json::parse(marker["detail"].get<std::string>(), nullptr, false);
  EXPECT_EQ(removed["reason"], "  نتیجه اشتباه ثبت شد ");
  ASSERT_EQ(removed["matches"].size(), 4u);
  EXPECT_EQ(removed["matches"][0]["id"], "M0007");
  EXPECT_EQ(removed["matches"][3]["stage"], "third");
  EXPECT_EQ(c["audit"][rows + 1]["action"], "reopen");
  EXPECT_EQ(c["audit"][rows + 1]["detail"], "M0001 نتیجه اشتباه ثبت شد");
  // reopen() sets the match to waiting and clears a side only where it comes from another match. A
  // group match has no such source, so both players remain and the match is ready again within the
  // same command.
  json m1 = matchOf(c, "M0001");
  EXPECT_EQ(m1["state"], "ready") << "its sides were fixed at the draw";
  EXPECT_FALSE(m1.contains("result"));
  EXPECT_EQ(m1["winner"], "");
  EXPECT_EQ(m1["started_at"], 0);
  EXPECT_EQ(m1["ended_at"], 0);
  EXPECT_EQ(m1["confirmed_by"], "");
  EXPECT_EQ(m1["station_id"], s1) << "the station stays";

  // Played again the same way, the tie is back and needs its order again.
  c = playMatch(g.cup, "M0001", groupResult(g, m1), s1);
  EXPECT_EQ(c["pending"], text::kGroupTie);
  EXPECT_EQ(c["matches"].size(), 6u);
  c = settle(g);
  ASSERT_EQ(c["matches"].size(), 10u);
  EXPECT_EQ(c["matches"][6]["id"], "M0007") << "the ids count on from the group matches";

  // Once a knockout match started, no group match reopens.
  run(g.cup, {{"action", "match_start"}, {"match_id", "M0007"}, {"station_id", s2}});
  // M0002 itself feeds no started match, but reopening it would remove the knockout as a whole.
  // reopen() looks through the list before it changes the document, so a single started knockout
  // match refuses the command and leaves the rest as it was.
  refuse(g.cup, {{"action", "reopen"}, {"match_id", "M0002"}, {"reason", "بازبینی"}}, 409, text::kKnockoutStarted);

  // Nor a semifinal whose final started.
  std::string w7 = lower(matchOf(doc(g.cup), "M0007")["a"], matchOf(doc(g.cup), "M0007")["b"]);
  run(g.cup, {{"action", "submit"}, {"match_id", "M0007"}, {"result", won(matchOf(doc(g.cup), "M0007"), w7)}});
  run(g.cup, {{"action", "confirm"}, {"match_id", "M0007"}});
  playKnockout(g.cup, "M0008", s2);
  run(g.cup, {{"action", "match_start"}, {"match_id", "M0009"}, {"station_id", s3}});
  // From M0007 the search reaches M0009 and M0010, which take the winners and the losers of the
  // semifinals. M0009 has a start time, and that alone refuses the command.
  refuse(g.cup, {{"action", "reopen"}, {"match_id", "M0007"}, {"reason", "بازبینی"}}, 409, text::kDependantStarted);

  // A started final reopens alone and is ready again with its sides.
  c = run(g.cup, {{"action", "reopen"}, {"match_id", "M0009"}, {"reason", "قطع برق"}});
  // The reopened final loses its sides because they come from the semifinals. Those are still
  // confirmed, so advancing the tournament puts the same two players back at once and the match is
  // ready instead of waiting.
  json fin = matchOf(c, "M0009");
  EXPECT_EQ(fin["state"], "ready");
  EXPECT_EQ(fin["started_at"], 0);
  EXPECT_EQ(fin["a"], w7) << "side a is the winner of M0007 again";
  EXPECT_EQ(fin["station_id"], s3);
  EXPECT_FALSE(cupBusy(s3)) << "the final no longer holds its station";
  refuse(g.cup, {{"action", "reopen"}, {"match_id", "M0009"}, {"reason", "قطع برق"}}, 409, text::kReopenNotStarted);
  // The match has not been started either, yet the answer is about the reason: the reason is
  // checked before the state of the match.
  refuse(g.cup, {{"action", "reopen"}, {"match_id", "M0009"}, {"reason", "ab"}}, 400, text::kReasonRequired);

  playKnockout(g.cup, "M0010", s2);
  c = playKnockout(g.cup, "M0009", s3);
  EXPECT_EQ(c["state"], "finished");
  EXPECT_EQ(c["champion"], "e1");

  // The decided final of a finished tournament: the tournament runs again.
  c = run(g.cup, {{"action", "reopen"}, {"match_id", "M0009"}, {"reason", "اعتراض پذیرفته شد"}});
  EXPECT_EQ(c["state"], "running");
  // The third and fourth places go as well, though their match stays confirmed. They are filled in
  // again when the tournament finishes, without M0010 being played a second time.
  for (const char* place : {"champion", "runner_up", "third", "fourth"}) EXPECT_EQ(c[place], "") << place;
  fin = matchOf(c, "M0009");
  EXPECT_EQ(fin["state"], "ready");
  EXPECT_EQ(fin["winner"], "");
  EXPECT_EQ(matchOf(c, "M0010")["state"], "confirmed") << "the match for third does not follow from the final";
  c = playKnockout(g.cup, "M0009", s3);
  EXPECT_EQ(c["state"], "finished");
  EXPECT_EQ(c["third"], "e2");
}

TEST_F(CupPlay, AWithdrawalUnderEachPolicy) {
  struct Case {
    const char* policy;
    const char* played;    // e1's match played before the withdrawal
    const char* running;   // e1's match under way
    const char* unplayed;  // e1's match not yet started
    std::vector<std::string> table;
  };
  // e1 beat e4 2-0 and e2 beat e3 1-0. Void: e1 and its results go, so e2 has
  // 3, e4 0 with goals 0-0, e3 0 with 0-1. Retain: its open matches are lost
  // 0-3, so e2 has 6 (4-0), e3 3 (3-1), e1 3 (2-6) and e4 0 (0-2).
  const Case cases[] = {
      {"void", "void", "void", "void", {"e2", "e4", "e3"}},
      {"retain", "confirmed", "confirmed", "confirmed", {"e2", "e3", "e1", "e4"}},
  };
  // Both rounds use station s1 in one shop, and the first league is left unfinished. That works
  // because e1's running match is ended by the withdrawal and gives the station back.
  for (const Case& k : cases) {
    int64_t cup = newCup(rules("league", 4, {{"withdrawal", k.policy}}), std::string("لیگ ") + k.policy);
    enter(cup, json::array(
                   {entry("e1", "آرش", 1), entry("e2", "بابک", 2), entry("e3", "کاوه", 3), entry("e4", "داریوش", 4)}));
    json c = begin(cup);
    // Finds the matches by their players, so the test does not depend on the order in which a
    // league's matches are listed or on who is side a. It needs one of e1's matches confirmed, one
    // running and one untouched, plus a match that e1 has no part in.
    std::string played = matchBetween(c, "e1", "e4"), running = matchBetween(c, "e1", "e3"),
                unplayed = matchBetween(c, "e1", "e2"), other = matchBetween(c, "e2", "e3");
    playMatch(cup, played, won(matchOf(c, played), "e1", 2, 0), s1);
    playMatch(cup, other, won(matchOf(c, other), "e2"), s1);
    run(cup, {{"action", "match_start"}, {"match_id", running}, {"station_id", s1}});

    refuse(cup, {{"action", "withdraw"}, {"entry_id", "e1"}, {"reason", "ab"}}, 400, text::kReasonRequired);
    refuse(cup, {{"action", "withdraw"}, {"entry_id", "e9"}, {"reason", "مصدومیت"}}, 404, text::kEntryNotFound);
    c = run(cup, {{"action", "withdraw"}, {"entry_id", "e1"}, {"reason", "مصدومیت"}});
    EXPECT_EQ(entryOf(c, "e1")["status"], "withdrawn") << k.policy;
    // Two matches are still open under either policy, e2 against e4 and e3 against e4, so the
    // league goes on.
    EXPECT_EQ(c["state"], "running") << k.policy;
    EXPECT_EQ(matchOf(c, played)["state"], k.played) << k.policy;
    EXPECT_EQ(matchOf(c, running)["state"], k.running) << k.policy;
    EXPECT_EQ(matchOf(c, unplayed)["state"], k.unplayed) << k.policy;
    EXPECT_EQ(matchOf(c, other)["state"], "confirmed") << k.policy;
    EXPECT_EQ(matchOf(c, played)["result"]["a"].is_number(), true) << k.policy << ": the result stays stored";
    if (std::string(k.policy) == "void") {
      // The stored score stays for the record, but without a winner the match counts for nobody:
      // e4 has 0 points and goals 0-0 in the table.
      EXPECT_EQ(matchOf(c, played)["winner"], "") << k.policy;
    } else {
      json forfeit = matchOf(c, running);
      EXPECT_EQ(forfeit["winner"], "e3");
      EXPECT_EQ(forfeit["result"]["kind"], "forfeit");
      // The three goals belong to e3, who may stand on either side of the match.
      EXPECT_EQ(forfeit["result"][forfeit["a"] == "e3" ? "a" : "b"], 3);
      EXPECT_EQ(matchOf(c, unplayed)["winner"], "e2");
    }
    json table = get(cupPath(cup))["tables"]["0"];
    EXPECT_EQ(idsOf(table), k.table) << k.policy << ": " << table.dump();
    EXPECT_EQ(table[0]["points"], std::string(k.policy) == "void" ? 3 : 6) << k.policy;
    EXPECT_FALSE(cupBusy(s1)) << k.policy << ": the station is free";
  }
}

// A withdrawal ends the matches it decides or voids at its own instant: a
// match under way would otherwise keep its players and its station for its
// planned length. And a match voided by a withdrawal stays void, since its
// entry has left its table.
TEST_F(CupPlay, AWithdrawalEndsItsMatchesAtOnce) {
  for (const char* policy : {"void", "retain"}) {
    SCOPED_TRACE(policy);
    int64_t cup = newCup(rules("league", 4, {{"withdrawal", policy}, {"minutes", 30}}), std::string("لیگ ") + policy);
    enter(cup, json::array(
                   {entry("e1", "آرش", 1), entry("e2", "بابک", 2), entry("e3", "کاوه", 3), entry("e4", "داریوش", 4)}));
    json c = begin(cup);
    std::string running = matchBetween(c, "e1", "e3"), unplayed = matchBetween(c, "e1", "e2"),
                next = matchBetween(c, "e3", "e2");
    run(cup, {{"action", "match_start"}, {"match_id", running}, {"station_id", s1}});
    // The match started at ten, so five past lies well within its thirty minutes. Had it kept its
    // planned length, s1 and e3 would still be taken when the next match asks for them.
    at(10, 5);
    const int64_t withdrawn = clockMs;
    c = run(cup, {{"action", "withdraw"}, {"entry_id", "e1"}, {"reason", "مصدومیت"}});
    EXPECT_EQ(matchOf(c, running)["state"], std::string(policy) == "void" ? "void" : "confirmed");
    EXPECT_EQ(matchOf(c, running)["started_at"], kTen);
    EXPECT_EQ(matchOf(c, running)["ended_at"], withdrawn);
    EXPECT_EQ(matchOf(c, unplayed)["ended_at"], withdrawn);
    EXPECT_FALSE(cupBusy(s1));

    // Five minutes into a thirty-minute match: its player and its station
    // take the next match now.
    c = run(cup, {{"action", "match_start"}, {"match_id", next}, {"station_id", s1}});
    EXPECT_EQ(matchOf(c, next)["state"], "running");

    if (std::string(policy) == "void") {
      refuse(cup, {{"action", "reopen"}, {"match_id", running}, {"reason", "بازگشت بازیکن"}}, 409,
             text::kVoidedByWithdrawal);
      // This match was not started, yet it gets the text about the withdrawal: a void match counts
      // as final and passes the first check of reopen(), which then finds the withdrawn entry.
      refuse(cup, {{"action", "reopen"}, {"match_id", unplayed}, {"reason", "بازگشت بازیکن"}}, 409,
             text::kVoidedByWithdrawal);
    } else {
      // A forfeit the withdrawal decided is a result like another: reopened,
      // it waits for play again.
      c = run(cup, {{"action", "reopen"}, {"match_id", unplayed}, {"reason", "نتیجهٔ اشتباه"}});
      EXPECT_EQ(matchOf(c, unplayed)["ended_at"], 0);
    }
    // The match started last is still running on s1. The cancellation voids it and frees the
    // station, and setting the clock back lets the second policy start its match at ten again, as
    // the check on started_at expects.
    run(cup, {{"action", "cancel"}, {"reason", "پایان آزمون"}});
    clockMs = kTen;
  }
}

TEST_F(CupPlay, TheActionsOnOneMatch) {
  int64_t cup = newCup(rules("knockout", 4, {{"third_place", true}}), "حذفی چهارنفره");
  enter(cup,
        json::array({entry("e1", "آرش", 1), entry("e2", "بابک", 2), entry("e3", "کاوه", 3), entry("e4", "داریوش", 4)}));
  json c = run(cup, {{"action", "draw"}});
  // Four slots seeded 1, 4, 2, 3: e1 meets e4 and e2 meets e3.
  EXPECT_EQ(matchOf(c, "M0001")["a"], "e1");
  EXPECT_EQ(matchOf(c, "M0001")["b"], "e4");
  EXPECT_EQ(matchOf(c, "M0002")["a"], "e2");
  EXPECT_EQ(matchOf(c, "M0003")["stage"], "final");
  EXPECT_EQ(matchOf(c, "M0004")["stage"], "third");
  refuse(cup, {{"action", "match_start"}, {"match_id", "M0001"}, {"station_id", s1}}, 409, text::kNotInPlay);
  // The state of the tournament is checked first: before the start even an unknown action is
  // answered with "not in play". Once it runs, a missing match gives 404, and the action's name is
  // judged after that, with 400.
  refuse(cup, {{"action", "bogus"}}, 409, text::kNotInPlay);
  run(cup, {{"action", "start"}});

  struct Case {
    json body;
    int status;
    const char* error;
  };
  int64_t now = clockMs.load();
  // With no station in the command, match_start falls back on the match's own; M0001 has none yet,
  // so it is refused. The two schedule cases differ in what stops them: one millisecond before now
  // fails on the time, while now itself passes that check and fails on the station.
  const Case cases[] = {
      {{{"action", "bogus"}}, 404, text::kMatchNotFound},
      {{{"action", "bogus"}, {"match_id", "M0001"}}, 400, text::kUnknownAction},
      {{{"action", "match_start"}, {"match_id", "M9999"}, {"station_id", s1}}, 404, text::kMatchNotFound},
      {{{"action", "match_start"}, {"match_id", "M0003"}, {"station_id", s1}}, 409, text::kMatchNotReady},
      {{{"action", "match_start"}, {"match_id", "M0001"}}, 400, text::kStationRequired},
      {{{"action", "match_start"}, {"match_id", "M0001"}, {"station_id", 999}}, 400, text::kStationRequired},
      {{{"action", "pause"}, {"match_id", "M0001"}}, 409, text::kMatchNotRunning},
      {{{"action", "resume"}, {"match_id", "M0001"}}, 409, text::kMatchNotPaused},
      {{{"action", "submit"}, {"match_id", "M0001"}, {"result", score(1, 0)}}, 409, text::kMatchNotStarted},
      {{{"action", "confirm"}, {"match_id", "M0001"}}, 409, text::kNothingToConfirm},
      {{{"action", "reopen"}, {"match_id", "M0001"}, {"reason", "بازبینی"}}, 409, text::kReopenNotStarted},
      {{{"action", "dispute"}, {"match_id", "M0001"}, {"reason", "ab"}}, 400, text::kReasonRequired},
      {{{"action", "schedule"}, {"match_id", "M0001"}, {"station_id", s1}, {"scheduled_at", now - 1}},
       400,
       text::kTimePast},
      {{{"action", "schedule"}, {"match_id", "M0001"}, {"station_id", 999}, {"scheduled_at", now}},
       400,
       text::kStationRequired},
  };
  for (const Case& k : cases) refuse(cup, k.body, k.status, k.error);

  c = run(cup, {{"action", "schedule"}, {"match_id", "M0001"}, {"station_id", s1}, {"scheduled_at", now}});
  EXPECT_EQ(matchOf(c, "M0001")["scheduled_at"], now) << "now itself is not in the past";
  // A match that already has a time can be given another; the new one replaces it.
  c = run(cup, {{"action", "schedule"}, {"match_id", "M0001"}, {"station_id", s1}, {"scheduled_at", now + 3'600'000}});
  EXPECT_EQ(matchOf(c, "M0001")["scheduled_at"], now + 3'600'000);
  c = run(cup, {{"action", "schedule"}, {"match_id", "M0003"}, {"station_id", s2}, {"scheduled_at", now + 7'200'000}});
  EXPECT_EQ(matchOf(c, "M0003")["station_id"], s2) << "a match waiting for its sides takes a time";

  // Two named users, so that submitted_by and confirmed_by can be told apart and show whose
  // request made the change.
  httplib::Headers admin = loginNamed("مدیر", "admin"), op = loginNamed("مریم", "operator");
  // Started with no station named: on the one it was scheduled on, now.
  c = run(cup, {{"action", "match_start"}, {"match_id", "M0001"}}, op);
  json m = matchOf(c, "M0001");
  EXPECT_EQ(m["state"], "running");
  EXPECT_EQ(m["station_id"], s1);
  EXPECT_EQ(m["started_at"], now);
  refuse(cup, {{"action", "schedule"}, {"match_id", "M0001"}, {"station_id", s1}, {"scheduled_at", now + 1}}, 409,
         text::kScheduleStarted);

  c = run(cup, {{"action", "pause"}, {"match_id", "M0001"}}, op);
  EXPECT_EQ(matchOf(c, "M0001")["state"], "paused");
  EXPECT_EQ(c["audit"].back()["detail"], "M0001 ") << "the match id and a blank without a reason";
  refuse(cup, {{"action", "pause"}, {"match_id", "M0001"}}, 409, text::kMatchNotRunning);
  c = run(cup, {{"action", "resume"}, {"match_id", "M0001"}}, op);
  EXPECT_EQ(matchOf(c, "M0001")["state"], "running");
  refuse(cup, {{"action", "resume"}, {"match_id", "M0001"}}, 409, text::kMatchNotPaused);

  // Results the confirmation would refuse are refused at once.
  refuse(cup, {{"action", "submit"}, {"match_id", "M0001"}}, 400, text::kNoResult);
  // A 1-1 without a shoot-out leaves a knockout match undecided. Submitting tries the confirmation
  // on a copy of the document, so the refusal comes while the result is being entered and the
  // match itself remains running.
  refuse(cup, {{"action", "submit"}, {"match_id", "M0001"}, {"result", score(1, 1)}}, 400, text::kKnockoutNeedsWinner);
  refuse(cup, {{"action", "submit"}, {"match_id", "M0001"}, {"result", score(100, 0)}}, 400, text::kGoalRange);
  refuse(cup, {{"action", "submit"}, {"match_id", "M0001"}, {"result", score(0, -1)}}, 400, text::kGoalRange);

  // Moves the clock so that ended_at differs from the start and is seen to come from the
  // submission.
  clockMs += 20 * kMinute;
  json result = score(2, 1);
  result["note"] = "  بازی خوب  ";
  c = run(cup, {{"action", "submit"}, {"match_id", "M0001"}, {"result", result}}, admin);
  m = matchOf(c, "M0001");
  EXPECT_EQ(m["state"], "submitted");
  EXPECT_EQ(m["submitted_by"], "مدیر");
  EXPECT_EQ(m["ended_at"], clockMs.load());
  EXPECT_EQ(m["result"]["note"], "بازی خوب");
  EXPECT_EQ(m["winner"], "") << "nothing is decided before the confirmation";
  EXPECT_EQ(matchOf(c, "M0003")["a"], "");

  clockMs += kMinute;
  // A submitted match takes another result before it is confirmed. The second one replaces the
  // score, the user and the end time of the first.
  c = run(cup, {{"action", "submit"}, {"match_id", "M0001"}, {"result", score(3, 1)}}, op);
  m = matchOf(c, "M0001");
  EXPECT_EQ(m["result"]["a"], 3);
  EXPECT_EQ(m["submitted_by"], "مریم");
  std::string rant;
  for (int i = 0; i < 501; ++i) rant += "ا";
  c = run(cup, {{"action", "dispute"}, {"match_id", "M0001"}, {"reason", rant}}, op);
  // The letter takes two bytes in UTF-8, so 501 of them make 1002 bytes and the 500 that are kept
  // make 1000. The limit counts letters, while substr counts bytes.
  EXPECT_EQ(matchOf(c, "M0001")["dispute"], rant.substr(0, 1000)) << "cut to 500 letters";
  EXPECT_EQ(c["audit"].back()["detail"], "M0001 " + rant.substr(0, 1000));
  c = run(cup, {{"action", "dispute"}, {"match_id", "M0001"}, {"reason", "  گل سوم آفساید بود  "}}, op);
  EXPECT_EQ(matchOf(c, "M0001")["dispute"], "گل سوم آفساید بود");
  // A dispute puts a text on the match and leaves its state and result alone; its effect comes at
  // the confirmation, which then asks for a reason.
  EXPECT_EQ(matchOf(c, "M0001")["state"], "submitted");
  EXPECT_EQ(c["audit"].back()["detail"], "M0001 گل سوم آفساید بود");

  refuse(cup, {{"action", "confirm"}, {"match_id", "M0001"}, {"reason", "ab"}}, 400, text::kReasonRequired, admin);
  c = run(cup, {{"action", "confirm"}, {"match_id", "M0001"}, {"reason", "بازبینی ویدیو"}}, admin);
  m = matchOf(c, "M0001");
  EXPECT_EQ(m["state"], "confirmed");
  EXPECT_EQ(m["winner"], "e1");
  EXPECT_EQ(m["loser"], "e4");
  EXPECT_EQ(m["dispute"], "");
  EXPECT_EQ(m["confirmed_by"], "مدیر");
  EXPECT_EQ(matchOf(c, "M0003")["a"], "") << "the final waits for both semifinals";
  refuse(cup, {{"action", "dispute"}, {"match_id", "M0001"}, {"reason", "دیر شد"}}, 409, text::kFinalUseReopen);
  // The clock has moved on by 21 minutes, so this time lies in the past. The refusal still names
  // the started match, because that is checked before the time.
  refuse(cup, {{"action", "schedule"}, {"match_id", "M0001"}, {"station_id", s1}, {"scheduled_at", now + 99}}, 409,
         text::kScheduleStarted);
  refuse(cup, {{"action", "confirm"}, {"match_id", "M0001"}}, 409, text::kNothingToConfirm);

  // Without a dispute a confirmation needs no reason.
  c = playMatch(cup, "M0002", score(0, 2), s2);
  EXPECT_EQ(matchOf(c, "M0002")["winner"], "e3");
  EXPECT_EQ(matchOf(c, "M0003")["state"], "ready");
  EXPECT_EQ(matchOf(c, "M0003")["a"], "e1");
  EXPECT_EQ(matchOf(c, "M0003")["b"], "e3");
  // The match for third takes the losers, e4 of M0001 and e2 of M0002, on the same sides on which
  // the final has their opponents.
  EXPECT_EQ(matchOf(c, "M0004")["a"], "e4");
  EXPECT_EQ(matchOf(c, "M0004")["b"], "e2");

  // A finalist who leaves loses the final 0-3 by forfeit.
  c = run(cup, {{"action", "withdraw"}, {"entry_id", "e3"}, {"reason", "مصدومیت"}});
  m = matchOf(c, "M0003");
  EXPECT_EQ(m["state"], "confirmed");
  EXPECT_EQ(m["winner"], "e1");
  EXPECT_EQ(m["result"]["kind"], "forfeit");
  EXPECT_EQ(m["result"]["a"], 3);
  EXPECT_EQ(m["result"]["b"], 0);
  // The withdrawal has already decided the final, so this is the last open match and its result
  // finishes the tournament. Side a is e4, who takes the third place.
  c = playMatch(cup, "M0004", score(1, 0), s3);
  EXPECT_EQ(c["state"], "finished");
  EXPECT_EQ(c["champion"], "e1");
  EXPECT_EQ(c["third"], "e4");
}

TEST_F(CupPlay, PreparationAndItsGates) {
  int64_t cup = newCup(rules("knockout", 4), "حذفی");
  int64_t guest = customer("09123334455", "نگار");
  auto list = [](const json& entries) { return json{{"action", "entries"}, {"entries", entries}}; };
  // Builds the array with push_back, because a braced list that holds a single element is
  // ambiguous to json and need not become an array of one.
  auto member = [](const json& fields) {
    json m = json::array();
    m.push_back(fields);
    return m;
  };
  struct Case {
    const char* name;
    json entries;
    int status;
    const char* error;
  };
  // The numbers lie one step outside what is allowed: the list accepted further down has seed 128
  // and a fee of 1,000,000,000, here it is 129 and 1,000,000,001. Fee and seed share one text. A
  // player counts as the same through an equal customer id even under another name, or through an
  // equal name and phone.
  const Case cases[] = {
      {"five in four places",
       json::array({entry("a", "۱"), entry("b", "۲"), entry("c", "۳"), entry("d", "۴"), entry("e", "۵")}), 400,
       text::kCapacityFull},
      {"an id twice", json::array({entry("a", "علی"), entry("a", "رضا")}), 400, text::kEntryName},
      {"an id of 81 bytes", json::array({entry(std::string(81, 'i'), "علی")}), 400, text::kEntryName},
      {"a blank name", json::array({entry("a", "  ")}), 400, text::kEntryName},
      {"a withdrawn entry", json::array({entry("a", "علی", 0, {{"status", "withdrawn"}})}), 400, text::kEntryStatus},
      {"a negative fee", json::array({entry("a", "علی", 0, {{"fee", -1}})}), 400, text::kEntrySeed},
      {"a fee above a billion", json::array({entry("a", "علی", 0, {{"fee", 1'000'000'001}})}), 400, text::kEntrySeed},
      {"seed 129", json::array({entry("a", "علی", 129)}), 400, text::kEntrySeed},
      {"seed -1", json::array({entry("a", "علی", -1)}), 400, text::kEntrySeed},
      {"two players in a team of one",
       json::array({entry("a", "علی", 0, {{"members", {{{"name", "x"}}, {{"name", "y"}}}}})}), 400, text::kTeamSize},
      {"a member without a name", json::array({entry("a", "علی", 0, {{"members", member({{"name", " "}})}})}), 400,
       text::kMemberName},
      {"a customer who does not exist",
       json::array({entry("a", "علی", 0, {{"members", member({{"name", "علی"}, {"customer_id", 999}})}})}), 400,
       text::kNoCustomer},
      {"one phone and name twice",
       json::array({entry("a", "علی", 0, {{"phone", "0912"}}), entry("b", "علی", 0, {{"phone", "0912"}})}), 400,
       text::kSamePlayer},
      {"one customer twice",
       json::array({entry("a", "نگار", 0, {{"members", member({{"name", "نگار"}, {"customer_id", guest}})}}),
                    entry("b", "نگار ن", 0, {{"members", member({{"name", "ن"}, {"customer_id", guest}})}})}),
       400, text::kSamePlayer},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    refuse(cup, list(k.entries), k.status, k.error);
  }

  // The same name with another phone is another player; sent groups and
  // penalties are dropped, an empty status is confirmed.
  json c = enter(
      cup, json::array({entry("e1", "  علی  ", 0, {{"phone", "09121234567"}, {"group", 3}, {"penalty", 7}}),
                        entry("e2", "علی", 128, {{"phone", "09127654321"}, {"fee", 1'000'000'000}}),
                        entry("e3", "کاوه", 0, {{"status", "waiting"}}),
                        entry("e4", "نگار", 0, {{"members", member({{"name", "نگار"}, {"customer_id", guest}})}})}));
  EXPECT_EQ(c["state"], "registration");
  json e1 = entryOf(c, "e1");
  EXPECT_EQ(e1["name"], "علی");
  EXPECT_EQ(e1["status"], "confirmed");
  EXPECT_EQ(e1["group"], 0);
  EXPECT_EQ(e1["penalty"], 0);
  // No members were sent for e1. A team of one is given a member made from the entry's own name
  // and phone, with an id created for it.
  ASSERT_EQ(e1["members"].size(), 1u);
  EXPECT_EQ(e1["members"][0]["name"], "علی");
  EXPECT_EQ(e1["members"][0]["phone"], "09121234567");
  EXPECT_EQ(e1["members"][0]["id"].get<std::string>().size(), 48u);
  EXPECT_EQ(entryOf(c, "e2")["seed"], 128);
  EXPECT_EQ(entryOf(c, "e3")["status"], "waiting");
  EXPECT_EQ(entryOf(c, "e4")["members"][0]["customer_id"], guest);

  // Drawn: the preparation waits for the draw's annulment.
  c = run(cup, {{"action", "draw"}});
  std::string seed = c["draw_seed"];
  EXPECT_EQ(c["draw_version"], 1);
  // e3 is on the waiting list, so the draw passes over it and three players are drawn for four
  // places.
  EXPECT_EQ(entryOf(c, "e3")["group"], 0);
  refuse(cup, {{"action", "draw"}}, 409, text::kDrawExists);
  refuse(cup, {{"action", "settings"}, {"prize", "x"}}, 409, text::kDrawnFirst);
  refuse(cup, list(json::array({entry("e1", "علی")})), 409, text::kDrawnFirst);
  refuse(cup, {{"action", "checkin"}, {"entry_id", "e1"}, {"present", false}}, 409, text::kDrawnFirst);
  refuse(cup, {{"action", "seed_history"}}, 409, text::kDrawnFirst);
  refuse(cup, {{"action", "invalidate_draw"}, {"reason", "ab"}}, 400, text::kReasonRequired);
  size_t rows = c["audit"].size();
  // Kept from before the annulment, to compare with the copy that the audit must hold: the
  // annulment empties the list of matches.
  json matches = c["matches"], entries = c["entries"];
  c = run(cup, {{"action", "invalidate_draw"}, {"reason", "نفر چهارم دیر رسید"}});
  ASSERT_EQ(c["audit"].size(), rows + 2);
  // Two actions whose names differ by one letter: invalidated_draw is the record with the old
  // seed, matches and entries, and invalidate_draw is the row of the command itself.
  EXPECT_EQ(c["audit"][rows]["action"], "invalidated_draw");
  json old = json::parse(c["audit"][rows]["detail"].get<std::string>(), nullptr, false);
  EXPECT_EQ(old["seed"], seed);
  EXPECT_EQ(old["matches"], matches);
  EXPECT_EQ(old["entries"], entries);
  EXPECT_EQ(c["audit"][rows + 1]["action"], "invalidate_draw");
  EXPECT_EQ(c["matches"], json::array());
  EXPECT_EQ(c["draw_seed"], "");
  EXPECT_EQ(c["state"], "registration");
  c = run(cup, {{"action", "draw"}});
  EXPECT_EQ(c["draw_version"], 2) << "the count of draws goes on";

  c = run(cup, {{"action", "start"}});
  EXPECT_EQ(c["started_at"], clockMs.load());
  refuse(cup, {{"action", "start"}}, 409, text::kNotReady);
  // These are the preparation commands. Between draw and start several of them asked for the draw
  // to be annulled first; after the start that way is closed, even for invalidate_draw, and the
  // answer is that the settings are locked.
  const json locked[] = {
      {{"action", "settings"}, {"prize", "x"}},
      list(json::array({entry("e1", "علی")})),
      {{"action", "checkin"}, {"entry_id", "e1"}, {"present", false}},
      {{"action", "seed_history"}},
      {{"action", "draw"}},
      {{"action", "invalidate_draw"}, {"reason", "قرعهٔ تازه"}},
  };
  for (const json& body : locked) refuse(cup, body, 409, text::kLocked);
  refuse(cup, {{"action", "close"}}, 409, text::kNotFinished);
  refuse(cup, {{"action", "reopen_cup"}, {"reason", "بازگشایی"}}, 409, text::kNotClosed);

  refuse(cup, {{"action", "penalty"}, {"entry_id", "e1"}, {"penalty", 2}, {"reason", "ab"}}, 400,
         text::kReasonRequired);
  refuse(cup, {{"action", "penalty"}, {"entry_id", "e1"}, {"penalty", 1001}, {"reason", "رفتار"}}, 400,
         text::kPenaltyRange);
  refuse(cup, {{"action", "penalty"}, {"entry_id", "e1"}, {"penalty", -1}, {"reason", "رفتار"}}, 400,
         text::kPenaltyRange);
  refuse(cup, {{"action", "penalty"}, {"entry_id", "e9"}, {"penalty", 2}, {"reason", "رفتار"}}, 404,
         text::kEntryNotFound);
  // The upper end of the range is allowed. A penalty is stored with the entry in a knockout as
  // well, where there is no table to take points from.
  c = run(cup, {{"action", "penalty"}, {"entry_id", "e1"}, {"penalty", 1000}, {"reason", "رفتار"}});
  EXPECT_EQ(entryOf(c, "e1")["penalty"], 1000);

  // Three present of four places: one first-round match is a bye and stays
  // so; the others are voided with the tournament.
  refuse(cup, {{"action", "cancel"}, {"reason", "ab"}}, 400, text::kReasonRequired);
  clockMs += kMinute;
  c = run(cup, {{"action", "cancel"}, {"reason", "قطع برق"}});
  EXPECT_EQ(c["state"], "cancelled");
  EXPECT_EQ(c["ended_at"], clockMs.load());
  int byes = 0;
  for (const json& m : c["matches"]) {
    if (m["state"] == "bye") {
      ++byes;
      continue;
    }
    EXPECT_EQ(m["state"], "void") << m["id"];
    EXPECT_EQ(m["ended_at"], clockMs.load()) << m["id"];
  }
  EXPECT_EQ(byes, 1);
  clockMs += kMinute;
  // Cancelling is not refused the second time. The clock was moved by a minute to show that the
  // end time is written anew.
  c = run(cup, {{"action", "cancel"}, {"reason", "قطع برق"}});
  EXPECT_EQ(c["ended_at"], clockMs.load()) << "cancelled again, at the new time";
  refuse(cup, {{"action", "start"}}, 409, text::kNotReady);
  refuse(cup, {{"action", "pause"}, {"match_id", "M0001"}}, 409, text::kNotInPlay);
  refuse(cup, {{"action", "reopen_cup"}, {"reason", "بازگشایی"}}, 409, text::kNotClosed);
}

TEST_F(CupPlay, ClosedTournamentsSeedTheNext) {
  int64_t past = newCup(rules("knockout", 2), "فینال دیروز");
  enter(past, json::array({entry("p1", "نیما", 1, {{"phone", "09110000001"}}),
                           entry("p2", "رضا", 2, {{"phone", "09110000002"}})}));
  begin(past);
  playMatch(past, "M0001", score(3, 1), s1);
  run(past, {{"action", "close"}});
  refuse(past, {{"action", "cancel"}, {"reason", "اشتباه"}}, 409, text::kClosed);
  refuse(past, {{"action", "reopen_cup"}, {"reason", "ab"}}, 400, text::kReasonRequired);
  // Goes back one step, to finished and not to running: the results stand and the end time is
  // cleared, so that the tournament can be closed again.
  json c = run(past, {{"action", "reopen_cup"}, {"reason", "ثبت دوباره"}});
  EXPECT_EQ(c["state"], "finished");
  EXPECT_EQ(c["ended_at"], 0);
  EXPECT_EQ(get("/api/tournaments")["rankings"], json::array()) << "only closed tournaments rank";
  // The rankings were empty while the tournament was open, so it has to be closed again before the
  // next one can take its seeds from them.
  run(past, {{"action", "close"}});

  // Nima won, Reza came second; the same players by name and phone take
  // those ranks as seeds, a newcomer none, whatever was sent.
  int64_t cup = newCup(rules("knockout", 4), "جام امروز");
  enter(cup, json::array({entry("q1", "رضا", 0, {{"phone", "09110000002"}}),
                          entry("q2", "نیما", 0, {{"phone", "09110000001"}}), entry("q3", "تازه", 5),
                          entry("q4", "نیما", 0, {{"phone", "09110000009"}})}));
  c = run(cup, {{"action", "seed_history"}});
  EXPECT_EQ(entryOf(c, "q1")["seed"], 2);
  EXPECT_EQ(entryOf(c, "q2")["seed"], 1);
  // Sent with seed 5: seed_history replaces the seeds of the whole list, and a player without
  // history is set to 0 instead of keeping the old value.
  EXPECT_EQ(entryOf(c, "q3")["seed"], 0);
  EXPECT_EQ(entryOf(c, "q4")["seed"], 0) << "another phone is another player";
}

TEST_F(CupPlay, ALeagueTieSettledAtTheEnd) {
  int64_t cup = newCup(rules("league", 4), "لیگ سه نفره");
  enter(cup, json::array({entry("e1", "آرش", 1), entry("e2", "بابک", 2), entry("e3", "کاوه", 3)}));
  json c = begin(cup);
  // Each beats the next 1-0: e1 e2, e2 e3, e3 e1; nothing separates them.
  const std::map<std::string, std::string> beats = {{"e1", "e2"}, {"e2", "e3"}, {"e3", "e1"}};
  // A copy, since c is replaced inside the loop below; its ids are also needed later, when the
  // last match is reopened.
  const json matches = c["matches"];
  ASSERT_EQ(matches.size(), 3u);
  for (const json& m : matches) {
    std::string a = m["a"], b = m["b"];
    // With three players one of the two always beats the other. For e1 against e3, beats.at("e1")
    // is e2 and not e3, so e3 wins, as the circle wants.
    c = playMatch(cup, m["id"], won(m, beats.at(a) == b ? a : b), s1);
  }
  EXPECT_EQ(c["state"], "running") << "no champion while the table is tied";
  EXPECT_EQ(c["pending"], text::kLeagueTie);
  EXPECT_EQ(c["champion"], "");
  // A league has a single table, and its key is "0"; group numbers from 1 on belong to tournaments
  // with groups.
  refuse(cup, {{"action", "resolve_tie"}, {"group", "1"}, {"order", {"e2", "e3", "e1"}}, {"reason", "قرعه"}}, 400,
         text::kBadGroup);

  c = run(cup, {{"action", "resolve_tie"}, {"group", "0"}, {"order", {"e2", "e3", "e1"}}, {"reason", "قرعه"}});
  EXPECT_EQ(c["state"], "finished");
  EXPECT_EQ(c["pending"], "");
  EXPECT_EQ(c["champion"], "e2");
  EXPECT_EQ(c["runner_up"], "e3");
  EXPECT_EQ(c["third"], "e1");
  // Three players leave the fourth place empty, and an order that names all of them does not
  // change that.
  EXPECT_EQ(c["fourth"], "");
  json table = get(cupPath(cup))["tables"]["0"];
  EXPECT_EQ(idsOf(table), (std::vector<std::string>{"e2", "e3", "e1"}));

  // A finished tournament still takes another order, and its podium follows.
  c = run(cup, {{"action", "resolve_tie"}, {"group", "0"}, {"order", {"e3", "e1", "e2"}}, {"reason", "قرعهٔ دوباره"}});
  EXPECT_EQ(c["state"], "finished");
  EXPECT_EQ(c["champion"], "e3");
  EXPECT_EQ(c["fourth"], "");

  // Reopened, the league drops its order and is tied again once replayed; a
  // point taken off e1 then separates it: e2 beat e3 between the two left.
  std::string last = matches[2]["id"];
  c = run(cup, {{"action", "reopen"}, {"match_id", last}, {"reason", "اعتراض"}});
  EXPECT_EQ(c["state"], "running");
  // An order given by hand answers one particular tie. With a result taken back the table may come
  // out differently, so reopen() drops the stored orders and the tie has to be settled again.
  EXPECT_EQ(c["tie_order"], json::object());
  EXPECT_EQ(c["champion"], "");
  json m = matchOf(c, last);
  std::string a = m["a"], b = m["b"];
  c = playMatch(cup, last, won(m, beats.at(a) == b ? a : b), s1);
  EXPECT_EQ(c["pending"], text::kLeagueTie);
  // e1 falls from 3 points to 2 while e2 and e3 keep 3, and the match between those two puts e2
  // first. The table is now ordered by the rules alone, so the penalty by itself finishes the
  // tournament without another resolve_tie.
  c = run(cup, {{"action", "penalty"}, {"entry_id", "e1"}, {"penalty", 1}, {"reason", "تأخیر"}});
  EXPECT_EQ(c["state"], "finished");
  EXPECT_EQ(c["champion"], "e2");
  EXPECT_EQ(c["runner_up"], "e3");
  EXPECT_EQ(c["third"], "e1");
  table = get(cupPath(cup))["tables"]["0"];
  EXPECT_EQ(idsOf(table), (std::vector<std::string>{"e2", "e3", "e1"}));
  EXPECT_EQ(table[2]["points"], 2);
  EXPECT_EQ(table[0]["tied"], false);
}

TEST_F(CupPlay, SettingsReplaceTheTournamentsFields) {
  int64_t cup = newCup(rules("knockout", 8), "جام");
  std::string longName;
  for (int i = 0; i < 101; ++i) longName += "ن";
  json c = run(cup, {{"action", "settings"},
                     {"name", " " + longName},
                     {"game", "  PES 2026 "},
                     {"platform", " PS5 "},
                     {"date", " جمعه "},
                     {"prize", " یک دسته "}});
  // The name was sent as a blank and 101 letters of two bytes. The blank is trimmed before the
  // cut, so 100 whole letters remain, which are 200 bytes.
  EXPECT_EQ(c["name"], longName.substr(0, 200)) << "cut to 100 letters";
  EXPECT_EQ(c["game"], "PES 2026");
  EXPECT_EQ(c["platform"], "PS5");
  EXPECT_EQ(c["date"], "جمعه");
  EXPECT_EQ(c["prize"], "یک دسته") << "trimmed like its neighbours";
  EXPECT_EQ(c["rules"]["format"], "knockout") << "no rules sent, the rules stay";

  // An empty name keeps the name; the other texts are replaced even by nothing.
  std::string prize;
  for (int i = 0; i < 501; ++i) prize += "ج";
  // The command replaces the texts as a group: game, platform and date were not sent, so they end
  // up empty, as the checks below show. A client that changes one of them has to send the others
  // along.
  c = run(cup, {{"action", "settings"}, {"prize", prize}});
  EXPECT_EQ(c["prize"], prize.substr(0, 1000)) << "cut to 500 letters";
  c = run(cup, {{"action", "settings"}, {"name", "  "}, {"prize", "کنسول"}});
  EXPECT_EQ(c["name"], longName.substr(0, 200));
  EXPECT_EQ(c["game"], "");
  EXPECT_EQ(c["platform"], "");
  EXPECT_EQ(c["date"], "");
  EXPECT_EQ(c["prize"], "کنسول");

  // Rules are replaced whole and completed; refused rules change nothing.
  c = run(cup,
          {{"action", "settings"},
           {"rules", {{"format", "league"}, {"capacity", 6}, {"team_size", 1}, {"win_points", 2}, {"minutes", 15}}}});
  // What the sent rules leave out is filled with defaults and not taken from the rules before: no
  // match for third, the tie-break "overall" and the withdrawal policy "void".
  EXPECT_EQ(c["rules"]["format"], "league");
  EXPECT_EQ(c["rules"]["third_place"], false);
  EXPECT_EQ(c["rules"]["tie_break"], "overall");
  EXPECT_EQ(c["rules"]["withdrawal"], "void");
  // The new name in this command is valid, but the format is not. The command is refused as a
  // whole, and the check on the name below shows that the old one is still stored.
  refuse(cup, {{"action", "settings"}, {"name", "جام تازه"}, {"rules", rules("swiss", 6)}}, 400, text::kBadFormat);
  refuse(cup, {{"action", "settings"}, {"rules", rules("league", 6, {{"fee", 1'000'000'001}})}}, 400, text::kBadFee);
  EXPECT_EQ(doc(cup)["name"], longName.substr(0, 200));

  // Leaving out the list is no way to keep the entries: they would be replaced by none.
  c = run(cup, {{"action", "entries"}});
  EXPECT_EQ(c["entries"], json::array()) << "no list is an empty list";
  EXPECT_EQ(c["state"], "registration");
  // Reached in registration, so the state does not stand in the way; the draw is refused with 400
  // for the number of entries, which is zero.
  refuse(cup, {{"action", "draw"}}, 400, text::kDrawCount);
}

}  // namespace
}  // namespace vt
