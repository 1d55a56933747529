// Standings and their tie orders, and the ranking over closed tournaments.
// Tables are built from hand-written results; expected orders are worked
// out from the rules by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <utility>

#include "tournaments/engine/engine.h"

namespace vt::tournaments::engine {
namespace {

Cup tableOf(const std::vector<std::string>& ids, const std::string& tieBreak = "overall", int64_t group = 0) {
  Cup c;
  c.rules.format = group ? "groups" : "league";
  c.rules.win_points = 3;
  c.rules.draw_points = 1;
  c.rules.tie_break = tieBreak;
  c.rules.withdrawal = "void";
  for (const auto& id : ids) {
    CupEntry e;
    e.id = id;
    e.name = id;
    e.status = "confirmed";
    e.present = true;
    e.group = group;
    c.entries.push_back(e);
  }
  return c;
}

void result(Cup& c, const std::string& a, const std::string& b, int64_t ga, int64_t gb, int64_t group = 0) {
  cupNewMatch(c, "league", 1, group, a, b, {}, {});
  c.matches.back().state = "confirmed";
  CupResult r;
  r.a = ga;
  r.b = gb;
  r.kind = "normal";
  c.matches.back().result = r;
}

// The table as "A B* C": its order, a star on a tied row.
std::string order(const std::vector<CupStanding>& rows) {
  std::string out;
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].rank, static_cast<int64_t>(i) + 1);
    out += (i ? " " : "") + rows[i].id + (rows[i].tied ? "*" : "");
  }
  return out;
}

TEST(CupStandings, CountsEveryKindOfResult) {
  Cup c = tableOf({"A", "B", "C"});
  result(c, "A", "B", 2, 1);
  result(c, "B", "C", 1, 1);
  result(c, "C", "A", 0, 0);
  c.matches.back().result->kind = "both_absent";
  result(c, "A", "C", 3, 0);
  c.matches.back().state = "ready";                    // not confirmed: does not count
  cupNewMatch(c, "knockout", 1, 0, "A", "B", {}, {});  // not a league match
  c.matches.back().state = "confirmed";
  c.matches.back().result = CupResult{5, 0, 0, 0, 0, 0, false, "normal", "", ""};
  std::vector<CupStanding> rows = cupStandings(c, 0);
  // B and C have a point each; C's goal difference is the better.
  ASSERT_EQ(order(rows), "A C B");
  EXPECT_EQ(rows[0], (CupStanding{"A", "A", 2, 1, 0, 1, 2, 1, 1, 3, 1, false}));
  EXPECT_EQ(rows[1], (CupStanding{"C", "C", 2, 0, 1, 1, 1, 1, 0, 1, 2, false}));
  EXPECT_EQ(rows[2], (CupStanding{"B", "B", 2, 0, 1, 1, 2, 3, -1, 1, 3, false}));

  Cup one = tableOf({"A"});
  EXPECT_EQ(order(cupStandings(one, 0)), "A") << "one row: rank 1, never tied";
}

TEST(CupStandings, TheResolver) {
  struct Case {
    const char* name;
    const char* tieBreak;
    size_t entries;  // A, B, C, D taken in order
    void (*fill)(Cup&);
    const char* want;
  };
  const Case kCases[] = {
      // Each beat one other 1-0: equal everywhere, head to head too.
      {"three-way cycle", "overall", 3,
       [](Cup& c) {
         result(c, "A", "B", 1, 0);
         result(c, "B", "C", 1, 0);
         result(c, "C", "A", 1, 0);
       },
       "A* B* C*"},
      {"three-way cycle, head", "head", 3,
       [](Cup& c) {
         result(c, "A", "B", 1, 0);
         result(c, "B", "C", 1, 0);
         result(c, "C", "A", 1, 0);
       },
       "A* B* C*"},
      {"cycle settled by hand", "overall", 3,
       [](Cup& c) {
         result(c, "A", "B", 1, 0);
         result(c, "B", "C", 1, 0);
         result(c, "C", "A", 1, 0);
         c.tie_order["0"] = {"C", "A", "B"};
       },
       "C A B"},
      {"cycle, one listed", "overall", 3,
       [](Cup& c) {
         result(c, "A", "B", 1, 0);
         result(c, "B", "C", 1, 0);
         result(c, "C", "A", 1, 0);
         c.tie_order["0"] = {"B"};
       },
       "A* B C*"},
      {"another table's order", "overall", 3,
       [](Cup& c) {
         result(c, "A", "B", 1, 0);
         result(c, "B", "C", 1, 0);
         result(c, "C", "A", 1, 0);
         c.tie_order["1"] = {"C", "A", "B"};
       },
       "A* B* C*"},
      // A and B alike on points (3), B beat A; A's goal difference is +4, B's +1.
      {"overall goes by goals", "overall", 3,
       [](Cup& c) {
         result(c, "B", "A", 1, 0);
         result(c, "A", "C", 5, 0);
       },
       "A B C"},
      {"head goes by the meeting", "head", 3,
       [](Cup& c) {
         result(c, "B", "A", 1, 0);
         result(c, "A", "C", 5, 0);
       },
       "B A C"},
      // A and B equal on everything (3, 0, 1); A beat B.
      {"overall, then head to head", "overall", 4,
       [](Cup& c) {
         result(c, "A", "B", 1, 0);
         result(c, "B", "C", 1, 0);
         result(c, "D", "A", 1, 0);
       },
       "D A B C"},
      // Head: A and B drew and stay equal head to head; A's own goal
      // difference is better, so no mark.
      {"head, then own goals", "head", 3,
       [](Cup& c) {
         result(c, "B", "A", 1, 1);
         result(c, "B", "C", 1, 0);
         result(c, "A", "C", 3, 0);
       },
       "A B C"},
      // A drew all three and lost 2 points: 1 point like the others in the
      // table, 3 head to head, where the penalty does not count.
      {"penalty in the table only", "overall", 4,
       [](Cup& c) {
         c.entries[0].penalty = 2;
         result(c, "A", "B", 0, 0);
         result(c, "A", "C", 0, 0);
         result(c, "A", "D", 0, 0);
       },
       "A B* C* D*"},
  };
  for (const auto& k : kCases) {
    SCOPED_TRACE(k.name);
    std::vector<std::string> ids = {"A", "B", "C", "D"};
    ids.resize(k.entries);
    Cup c = tableOf(ids, k.tieBreak);
    k.fill(c);
    std::vector<CupStanding> rows = cupStandings(c, 0);
    EXPECT_EQ(order(rows), k.want);
    if (std::string(k.name) == "penalty in the table only") {
      EXPECT_EQ(rows[0].points, 1);
    }
  }

  // A group's table reads the order under its own number.
  Cup g = tableOf({"A", "B", "C"}, "overall", 2);
  result(g, "A", "B", 1, 0, 2);
  result(g, "B", "C", 1, 0, 2);
  result(g, "C", "A", 1, 0, 2);
  g.tie_order["2"] = {"B", "C", "A"};
  EXPECT_EQ(order(cupStandings(g, 2)), "B C A");
  EXPECT_EQ(order(cupStandings(g, 1)), "");
}

TEST(CupStandings, WithdrawalVoidOrRetain) {
  for (const char* policy : {"void", "retain"}) {
    SCOPED_TRACE(policy);
    Cup c = tableOf({"A", "B", "C"});
    c.rules.withdrawal = policy;
    result(c, "A", "B", 1, 0);
    result(c, "C", "A", 2, 0);
    result(c, "B", "C", 1, 1);
    c.entries[0].status = "withdrawn";
    std::vector<CupStanding> rows = cupStandings(c, 0);
    if (std::string(policy) == "void") {
      // A's matches stop counting for B and C alike.
      EXPECT_EQ(order(rows), "B* C*");
      EXPECT_EQ(rows[0].played, 1);
      EXPECT_EQ(rows[1].points, 1);
    } else {
      EXPECT_EQ(order(rows), "C A B");
      EXPECT_EQ(rows[1].played, 2);
      EXPECT_EQ(rows[1].points, 3);
    }
  }
}

TEST(CupStandings, ApplyTieOrderIsStableAndDeterministic) {
  auto row = [](const char* id, int64_t points) {
    CupStanding r;
    r.id = id;
    r.points = points;
    return r;
  };
  auto ids = [](const std::vector<CupStanding>& rows) {
    std::string out;
    for (const auto& r : rows) out += r.id;
    return out;
  };
  struct Case {
    const char* name;
    std::vector<CupStanding> rows;
    std::vector<std::string> order;
    const char* want;
  };
  const Case kCases[] = {
      // X is listed second, U not at all, Y first: U keeps its place to
      // both, so nothing may move.
      {"listed 2, unlisted, listed 1", {row("X", 1), row("U", 1), row("Y", 1)}, {"Y", "X"}, "XUY"},
      {"listed 2, listed 1", {row("X", 1), row("Y", 1)}, {"Y", "X"}, "YX"},
      {"the last position counts", {row("X", 1), row("Y", 1)}, {"X", "Y", "X"}, "YX"},
      {"one listed", {row("X", 1), row("Y", 1)}, {"Y"}, "XY"},
      {"values first", {row("X", 1), row("U", 2), row("Y", 1)}, {"Y", "X"}, "UYX"},
      {"no order keeps the rows", {row("X", 1), row("U", 1), row("Y", 1)}, {}, "XUY"},
  };
  for (const auto& k : kCases) {
    std::vector<CupStanding> rows = k.rows;
    cupApplyTieOrder(rows, k.order);
    EXPECT_EQ(ids(rows), k.want) << k.name;
  }
}

TEST(CupStandings, ExtraRows) {
  Cup c = tableOf({"A", "B"}, "overall", 1);
  for (const char* id : {"C", "D"}) {
    CupEntry e = c.entries[0];
    e.id = e.name = id;
    e.group = 2;
    c.entries.push_back(e);
  }
  c.rules.groups = 2;
  c.rules.qualify = 1;
  result(c, "A", "B", 3, 0, 1);
  result(c, "C", "D", 1, 0, 2);
  EXPECT_TRUE(cupExtraRows(c).empty()) << "no best extras, no table";
  c.rules.best_extra = 1;
  // B lost 0-3, D 0-1: D first, both marked whatever their values.
  EXPECT_EQ(order(cupExtraRows(c)), "D* B*");
  c.tie_order["extra"] = {"B", "D"};
  EXPECT_EQ(order(cupExtraRows(c)), "D* B*") << "the values come before the order";
}

// The extra table reads groups, qualify and best_extra only in the groups
// format, where they were validated, and looks only at the groups its
// entries hold: its size is one row per such group with a row after its
// qualifiers, whatever the number of groups says.
TEST(CupStandings, ExtraRowsOnlyFromTheGroupsTheEntriesHold) {
  auto withGroups = [] {
    Cup c = tableOf({"A", "B"}, "overall", 1);
    for (auto [id, group] : {std::pair{"C", 2}, {"D", 2}, {"E", 7}, {"F", 7}, {"G", 0}}) {
      CupEntry e = c.entries[0];
      e.id = e.name = id;
      e.group = group;
      c.entries.push_back(e);
    }
    c.rules.groups = 7;
    c.rules.qualify = 1;
    c.rules.best_extra = 1;
    result(c, "A", "B", 3, 0, 1);
    result(c, "C", "D", 1, 0, 2);
    result(c, "E", "F", 2, 0, 7);
    return c;
  };
  struct Case {
    const char* name;
    void (*change)(Cup&);
    const char* want;
  };
  const Case cases[] = {
      {"groups 1, 2 and 7 of seven", [](Cup&) {}, "D* F* B*"},
      {"knockout", [](Cup& c) { c.rules.format = "knockout"; }, ""},
      {"league", [](Cup& c) { c.rules.format = "league"; }, ""},
      {"double", [](Cup& c) { c.rules.format = "double"; }, ""},
      {"a group beyond the number of groups", [](Cup& c) { c.rules.groups = 2; }, "D* B*"},
      {"no group after the qualifiers", [](Cup& c) { c.rules.qualify = 2; }, ""},
      {"qualify 0", [](Cup& c) { c.rules.qualify = 0; }, "A* E* C*"},
      {"knockout with qualify -1 and one group",
       [](Cup& c) {
         c.rules.format = "knockout";
         c.rules.qualify = -1;
         c.rules.groups = 1;
       },
       ""},
      {"qualify below 0 in a damaged document", [](Cup& c) { c.rules.qualify = -1; }, ""},
      {"more groups than any count of entries", [](Cup& c) { c.rules.groups = 2'147'483'647; }, "D* F* B*"},
      {"the largest number of groups", [](Cup& c) { c.rules.groups = INT64_MAX; }, "D* F* B*"},
  };
  for (const Case& k : cases) {
    Cup c = withGroups();
    k.change(c);
    EXPECT_EQ(order(cupExtraRows(c)), k.want) << k.name;
  }
}

// Identities, worked out with sha256sum over the exact key bytes.
TEST(CupRankings, Identity) {
  CupEntry team;
  team.members = {CupPerson{"m1", "  علی ", "0912", 0}, CupPerson{"m2", "رضا", "0935", 7}};
  // "customer:7", a zero byte, "person:علی/0912".
  EXPECT_EQ(cupIdentity(team), "4affcdd57233e03732aa649c3df25a631b689270730f3f65bc5dc458cdea5fbb");
  std::swap(team.members[0], team.members[1]);
  EXPECT_EQ(cupIdentity(team), "4affcdd57233e03732aa649c3df25a631b689270730f3f65bc5dc458cdea5fbb") << "member order";
  team.members[0].name = "another name";
  EXPECT_EQ(cupIdentity(team), "4affcdd57233e03732aa649c3df25a631b689270730f3f65bc5dc458cdea5fbb")
      << "a customer is the customer";

  CupEntry byId;
  byId.members = {CupPerson{"p9", "x", "", 0}};
  EXPECT_EQ(cupIdentity(byId), "8142b0eaac7d9e96b334fcddbda8d45de3669828747ad0650ed4eb1c7d33f086");

  CupEntry a, b;
  a.members = {CupPerson{"x", "علی", "0912 000", 0}};
  b.members = {CupPerson{"y", "علی", "0912000", 0}};
  EXPECT_NE(cupIdentity(a), cupIdentity(b)) << "a phone written another way";
  b.members[0].phone = "0912 000";
  EXPECT_EQ(cupIdentity(a), cupIdentity(b)) << "the member id does not matter once there is a phone";
  CupEntry linked;
  linked.members = {CupPerson{"x", "علی", "0912 000", 7}};
  EXPECT_NE(cupIdentity(a), cupIdentity(linked));
  CupEntry pair;
  pair.members = {a.members[0], CupPerson{"z", "رضا", "0935", 0}};
  EXPECT_NE(cupIdentity(pair), cupIdentity(a)) << "a team is not its player";
}

// n entries seeded 1..n, each with a member of its own; played out with the
// stronger seed winning every match, then closed.
Cup closedKnockout(int n, bool thirdPlace) {
  Cup c;
  c.rules.format = "knockout";
  c.rules.capacity = 16;
  c.rules.team_size = 1;
  c.rules.minutes = 20;
  c.rules.win_points = 3;
  c.rules.third_place = thirdPlace;
  for (int i = 1; i <= n; ++i) {
    CupEntry e;
    e.id = "e" + std::to_string(i);
    e.name = "N" + std::to_string(i);
    e.seed = i;
    e.status = "confirmed";
    e.present = true;
    e.members = {CupPerson{"p" + std::to_string(i), e.name, "", 0}};
    c.entries.push_back(e);
  }
  EXPECT_FALSE(cupDraw(c, "s").has_value());
  for (int guard = 0; guard < 100 && c.state != "finished"; ++guard) {
    auto m = std::find_if(c.matches.begin(), c.matches.end(), [](const CupMatch& x) { return x.state == "ready"; });
    if (m == c.matches.end()) break;
    bool aStronger = std::stoi(m->a.substr(1)) < std::stoi(m->b.substr(1));
    CupResult r;
    r.a = aStronger ? 1 : 0;
    r.b = aStronger ? 0 : 1;
    std::string id = m->id;
    EXPECT_FALSE(cupConfirm(c, id, r).has_value());
  }
  EXPECT_EQ(c.state, "finished");
  c.state = "closed";
  return c;
}

// "name points/rank" per row, in order.
std::string ranking(const std::vector<CupRank>& rows) {
  std::string out;
  for (const auto& r : rows) out += r.name + " " + std::to_string(r.points) + "/" + std::to_string(r.rank) + "\n";
  return out;
}

std::map<std::string, int64_t> pointsByName(const std::vector<CupRank>& rows) {
  std::map<std::string, int64_t> out;
  for (const auto& r : rows) out[r.name] = r.points;
  return out;
}

TEST(CupRankings, PlacesOfKnockouts) {
  using P = std::map<std::string, int64_t>;
  EXPECT_EQ(pointsByName(cupRankings({closedKnockout(8, false)})),
            (P{{"N1", 100}, {"N2", 60}, {"N3", 40}, {"N4", 40}, {"N5", 20}, {"N6", 20}, {"N7", 20}, {"N8", 20}}));
  // The third-place match goes to the stronger seed, e3.
  EXPECT_EQ(pointsByName(cupRankings({closedKnockout(8, true)})),
            (P{{"N1", 100}, {"N2", 60}, {"N3", 40}, {"N4", 30}, {"N5", 20}, {"N6", 20}, {"N7", 20}, {"N8", 20}}));
  P sixteen{{"N1", 100}, {"N2", 60}, {"N3", 40}, {"N4", 40}};
  for (int i = 5; i <= 8; ++i) sixteen["N" + std::to_string(i)] = 20;
  for (int i = 9; i <= 16; ++i) sixteen["N" + std::to_string(i)] = 5;
  std::vector<CupRank> rows = cupRankings({closedKnockout(16, false)});
  EXPECT_EQ(pointsByName(rows), sixteen);
  EXPECT_EQ(rows[2].rank, 3);
  EXPECT_EQ(rows[3].rank, 3);
  EXPECT_EQ(rows[4].rank, 5);
  for (const auto& r : rows) EXPECT_EQ(r.cups, 1);

  // Not closed, or closed without a champion: nothing.
  Cup finished = closedKnockout(4, false);
  finished.state = "finished";
  Cup championless = closedKnockout(4, false);
  championless.champion.clear();
  EXPECT_TRUE(cupRankings({finished, championless}).empty());

  // Out of the tournament: nothing, not even the 5.
  Cup out = closedKnockout(8, false);
  out.entries[7].status = "withdrawn";
  out.entries[6].present = false;
  out.entries[5].status = "disqualified";
  EXPECT_EQ(cupRankings({out}).size(), 5u);
}

TEST(CupRankings, CompetitionRanksPerTeamSize) {
  auto person = [](const std::string& name) {
    CupEntry e;
    e.id = name;
    e.name = name;
    e.status = "confirmed";
    e.present = true;
    e.members = {CupPerson{"id-" + name, name, "", 0}};
    return e;
  };
  auto closed = [&](std::vector<std::string> names, const char* champion, const char* runner, const char* third) {
    Cup c;
    c.state = "closed";
    c.rules.team_size = 1;
    for (const auto& n : names) c.entries.push_back(person(n));
    c.champion = champion;
    c.runner_up = runner;
    c.third = third;
    return c;
  };
  // P 100 + 60, Q 60 + 40, R 100, S 40 + 5.
  Cup newest = closed({"P", "Q", "S"}, "P", "Q", "S");
  Cup older = closed({"R", "P", "Q", "S"}, "R", "P", "Q");
  Cup pairs = closed({"T"}, "T", "", "");
  pairs.rules.team_size = 2;
  std::vector<Cup> list = {pairs, newest, older};
  list[1].entries[0].name = "P, newest";
  EXPECT_EQ(ranking(cupRankings(list)).substr(0, 13), "P, newest 160") << "the first counted name stands";
  std::vector<CupRank> rows = cupRankings(list);
  ASSERT_EQ(rows.size(), 5u);
  std::string shape;
  for (const auto& r : rows)
    shape += std::to_string(r.team_size) + ":" + std::to_string(r.points) + "/" + std::to_string(r.rank) + " ";
  EXPECT_EQ(shape, "1:160/1 1:100/2 1:100/2 1:45/4 2:100/1 ");
  EXPECT_EQ(rows[0].cups, 2);
  EXPECT_LT(rows[1].key, rows[2].key) << "equal points by key";
}

}  // namespace
}  // namespace vt::tournaments::engine
