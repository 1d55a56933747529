// Tournament rules at their edges over HTTP: the group rules kept as sent
// outside the groups format and never read there, and every whole-number rule
// at its extremes in every format, taken through creation, settings, the
// tables, the draw, the start and the tie orders without a server failure.
#include <gtest/gtest.h>

#include <set>

#include "tournaments/fixture.h"

namespace vt {
namespace {

namespace text = testing::cuptext;
using testing::keysOf;
using testing::Reply;

class CupRuleEdges : public testing::CupFixture {
 protected:
  json four() {
    return json::array(
        {entry("e1", "آرش", 1), entry("e2", "بابک", 2), entry("e3", "کاوه", 3), entry("e4", "داریوش", 4)});
  }
  // The keys the tables of a document carry: the league's table, one per
  // group of the groups format and the best extras there.
  static std::set<std::string> tableKeys(const json& rules) {
    std::string format = rules["format"];
    if (format == "league") return {"0"};
    if (format != "groups") return {};
    std::set<std::string> keys;
    for (int64_t g = 1; g <= rules["groups"].get<int64_t>(); ++g) keys.insert(std::to_string(g));
    if (rules["best_extra"].get<int64_t>() > 0) keys.insert("extra");
    return keys;
  }
  // A command on the version last seen, which it moves on when it passes.
  Reply step(int64_t cup, int64_t& version, json body) {
    body["version"] = version;
    body["request_id"] = rid();
    Reply r = sendAsIs(cup, body);
    if (r.status == 200) version = r["cup"]["version"];
    return r;
  }
  // Every answer is the tournament's own: a pass or one of its refusals,
  // never a server failure.
  static void expectOwnAnswer(const Reply& r, const std::string& what) {
    EXPECT_TRUE(r.status == 200 || r.status == 400 || r.status == 404 || r.status == 409)
        << what << ": " << r.status << " " << r.text;
  }
};

// Knockouts, leagues and double eliminations take groups, qualify and
// best_extra as the creation wizard sends them and keep them, but build no
// group or best-extra table from them, so no value of theirs can fail a read
// or hold a command.
TEST_F(CupRuleEdges, GroupRulesOutsideTheGroupsFormatAreKeptButNeverRead) {
  struct Group {
    int64_t groups, qualify, best_extra;
  };
  const Group kGroups[] = {{1, -1, 1},
                           {2'147'483'647, 1, 1},
                           {0, 0, 2'147'483'647},
                           {-1, -1, -1},
                           {1'000'000'000, 1'000'000'000, 1'000'000'000}};
  for (const char* format : {"knockout", "league", "double"}) {
    for (const Group& g : kGroups) {
      json r = rules(format, 4, {{"groups", g.groups}, {"qualify", g.qualify}, {"best_extra", g.best_extra}});
      SCOPED_TRACE(r.dump());
      int64_t cup = newCup(r, format);
      ASSERT_NE(cup, 0);
      json c = doc(cup);
      EXPECT_EQ(c["rules"]["groups"], g.groups) << "stored as sent";
      EXPECT_EQ(c["rules"]["qualify"], g.qualify);
      EXPECT_EQ(c["rules"]["best_extra"], g.best_extra);
      Reply got = get(cupPath(cup));
      ASSERT_EQ(got.status, 200) << got.text;
      EXPECT_EQ(keysOf(got["tables"]), tableKeys(r));

      enter(cup, four());
      json started = begin(cup);
      EXPECT_EQ(started["state"], "running");
      got = get(cupPath(cup));
      ASSERT_EQ(got.status, 200) << got.text;
      EXPECT_EQ(keysOf(got["tables"]), tableKeys(r));
      // The table of best extras is empty here: only an empty order fits it.
      refuse(cup, {{"action", "resolve_tie"}, {"group", "extra"}, {"order", {"e1"}}, {"reason", "قرعه"}}, 400,
             text::kOrderIncomplete);
      c = run(cup, {{"action", "resolve_tie"}, {"group", "extra"}, {"reason", "قرعه"}});
      EXPECT_EQ(c["tie_order"]["extra"], json::array());
      refuse(cup, {{"action", "resolve_tie"}, {"group", "1"}, {"reason", "قرعه"}}, 400, text::kBadGroup);
    }
  }
}

// Every whole-number rule at -1, 0, 2^31 - 1 and 1,000,000,000 in every
// format, one at a time over rules that pass: created (or refused by the
// rules' check), changed by settings the same way, read with their tables,
// drawn, started and given a tie order for every table key, with no server
// failure. The three group rules in every combination of those values are
// created, changed and read.
TEST_F(CupRuleEdges, EveryRuleAtItsExtremesInEveryFormat) {
  const int64_t kExtremes[] = {-1, 0, 2'147'483'647, 1'000'000'000};
  const char* kFields[] = {"capacity",    "team_size", "groups",       "qualify",      "best_extra", "win_points",
                           "draw_points", "minutes",   "rest_minutes", "late_minutes", "fee"};
  struct Variant {
    json rules;
    bool played;  // drawn, started and given tie orders when accepted
  };
  std::vector<Variant> variants;
  for (const char* format : {"knockout", "league", "double", "groups"}) {
    json base = rules(format, 8, {{"groups", 2}, {"qualify", 1}, {"best_extra", 0}});
    for (const char* field : kFields)
      for (int64_t v : kExtremes) {
        json r = base;
        r[field] = v;
        variants.push_back({r, true});
      }
    for (int64_t groups : kExtremes)
      for (int64_t qualify : kExtremes)
        for (int64_t extra : kExtremes) {
          json r = base;
          r["groups"] = groups;
          r["qualify"] = qualify;
          r["best_extra"] = extra;
          variants.push_back({r, false});
        }
    json flags = base;
    flags["return_leg"] = flags["final_single"] = flags["third_place"] = true;
    variants.push_back({flags, true});
  }

  int64_t drawn = 0;
  int64_t draft = newCup(rules("knockout", 8), "پیش‌نویس"), draftVersion = 1;
  for (const auto& [r, played] : variants) {
    std::string what = r.dump();
    Reply made = create("جام مرزی", r, rid());
    expectOwnAnswer(made, what);
    // Settings check the same rules the same way.
    Reply changed = step(draft, draftVersion, {{"action", "settings"}, {"rules", r}});
    expectOwnAnswer(changed, what);
    EXPECT_EQ(changed.status, made.status) << what;
    if (made.status != 200) continue;
    int64_t cup = made["cup"]["id"], version = 1;
    json stored = made["cup"]["rules"];

    Reply got = get(cupPath(cup));
    ASSERT_EQ(got.status, 200) << what << ": " << got.text;
    EXPECT_EQ(keysOf(got["tables"]), tableKeys(stored)) << what;
    if (!played) continue;
    ASSERT_EQ(step(cup, version, {{"action", "entries"}, {"entries", four()}}).status, 200) << what;
    Reply draw = step(cup, version, {{"action", "draw"}});
    expectOwnAnswer(draw, what);
    if (draw.status != 200) continue;
    ++drawn;
    ASSERT_EQ(step(cup, version, {{"action", "start"}}).status, 200) << what;
    got = get(cupPath(cup));
    ASSERT_EQ(got.status, 200) << what << ": " << got.text;
    const json tables = got["tables"];
    EXPECT_EQ(keysOf(tables), tableKeys(stored)) << what;
    for (const char* key : {"0", "1", "2", "extra", "2147483647", "-1", "01"}) {
      json order = json::array();
      if (tables.contains(key))
        for (const json& row : tables[key]) order.push_back(row["id"]);
      expectOwnAnswer(
          step(cup, version, {{"action", "resolve_tie"}, {"group", key}, {"order", order}, {"reason", "قرعه"}}),
          what + " " + key);
    }
    expectOwnAnswer(get(cupPath(cup)), what);
    expectOwnAnswer(get(cupPath(cup, "/display")), what);
  }
  EXPECT_GT(drawn, 0) << "some of them are played";
  expectOwnAnswer(get("/api/tournaments"), "the list");
}

}  // namespace
}  // namespace vt
