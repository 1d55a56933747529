// The tournament document and its rules: the codec both ways, the refused
// decodings, the rules' checks in their order with their defaults, new
// matches, and the engine's text helpers.
#include <gtest/gtest.h>

#include <map>

#include "tournaments/engine/engine.h"
#include "tournaments/engine/every_field_cup.h"

namespace vt::tournaments::engine {
namespace {

// The round trip starts from a default Cup, so a field the codec drops is noticed only when
// everyField() gives it a value other than its default. A new field needs such a value there, and
// must take part in the comparison of two Cups.
TEST(CupCodec, EveryFieldComesBackByteForByte) {
  Cup c = everyField();
  std::string text = cupToJSON(c).dump();
  Cup back;
  // cupFromJSON returns an optional error and writes its result into the second argument, so no
  // value means success. A failed decode stops the test here, since comparing an unfilled Cup
  // would only add noise.
  ASSERT_FALSE(cupFromJSON(json::parse(text), back).has_value());
  EXPECT_EQ(back, c);
  EXPECT_EQ(cupToJSON(back).dump(), text);

  // Keys in sorted order at every level: the text is the document's one form.
  json j = json::parse(text);
  // The empty string sorts before every non-empty key, so the first key passes the strict
  // comparison. Being strict, it would also refuse an equal key.
  std::string previous;
  for (auto it = j.begin(); it != j.end(); ++it) {
    EXPECT_LT(previous, it.key());
    previous = it.key();
  }
  // Position 0 means the text must begin with the audit list, and that its first entry writes
  // action, at and detail in that order. On failure only the first 80 bytes are printed.
  EXPECT_EQ(text.find("{\"audit\":[{\"action\":\"start\",\"at\":5,\"detail\":"), 0u) << text.substr(0, 80);
}

TEST(CupCodec, ANewDocumentsEmptyParts) {
  Cup c;
  // A default match is added so that the empty form of a match's own parts is pinned as well as
  // that of the document.
  c.matches.push_back(CupMatch{});
  json j = cupToJSON(c);
  // Emptiness has several written forms. At the top level an unset optional is null, an empty list
  // is [] and an empty map is {}.
  EXPECT_TRUE(j["shared_third"].is_null());
  EXPECT_TRUE(j["stations"].is_null());
  for (const char* list : {"entries", "audit", "payments"}) EXPECT_EQ(j[list], json::array()) << list;
  EXPECT_EQ(j["tie_order"], json::object());
  // Unlike the optionals above, an unset result leaves no key at all. A source with no match is
  // still written, with both of its strings empty.
  EXPECT_FALSE(j["matches"][0].contains("result"));
  EXPECT_EQ(j["matches"][0]["from_a"].dump(), R"({"match":"","outcome":""})");

  // Absent keys keep their defaults, unknown ones are passed over, and null
  // leaves the optional parts unset.
  Cup back;
  // A value set beforehand shows that a key present in the text overwrites what the target held.
  back.name = "stale";
  ASSERT_FALSE(cupFromJSON(json::parse(R"({"name":"x","future":{"a":1},"stations":null,"shared_third":null,
                                          "matches":[{"id":"M0001","result":null}]})"),
                           back)
                   .has_value());
  EXPECT_EQ(back.name, "x");
  EXPECT_EQ(back.version, 0);
  EXPECT_FALSE(back.stations.has_value());
  EXPECT_FALSE(back.matches[0].result.has_value());
}

TEST(CupCodec, RefusedDecodingsNameTheirField) {
  // The expected text leaves out the "cup document: " prefix, which the loop adds to each case.
  struct Case {
    const char* text;
    const char* want;
  };
  // The numbers sit just past their ranges: 9223372036854775808 is 2^63, one above the largest
  // signed 64-bit value, and 2147483648 is 2^31, one above the largest signed 32-bit value. Paths
  // join object keys with dots and give list positions from zero, so in [1,2.5] the fault is at
  // stations[1].
  const Case kCases[] = {
      {R"({"rules":{"capacity":1.5}})", "field \"rules.capacity\": expected a whole number, got a fraction"},
      {R"({"id":9223372036854775808})", "field \"id\": out of range"},
      {R"({"rules":{"capacity":2147483648}})", "field \"rules.capacity\": out of range"},
      {R"({"entries":[{"seed":"3"}]})", "field \"entries[0].seed\": expected a number, got a text"},
      {R"({"rules":{"capacity":true}})", "field \"rules.capacity\": expected a number, got a boolean"},
      {R"({"name":null})", "field \"name\": expected a text, got null"},
      {R"({"matches":{}})", "field \"matches\": expected a list, got an object"},
      {R"({"tie_order":{"1":[2]}})", "field \"tie_order.1[0]\": expected a text, got a number"},
      {R"({"stations":[1,2.5]})", "field \"stations[1]\": expected a whole number, got a fraction"},
      {R"([1])", "the document: expected an object, got a list"},
  };
  for (const auto& c : kCases) {
    // The target starts fully populated, so a decoder that wrote even one field before finding the
    // fault would differ from everyField() at the end of the loop.
    Cup out = everyField();
    auto err = cupFromJSON(json::parse(c.text), out);
    ASSERT_TRUE(err.has_value()) << c.text;
    // A document that cannot be decoded gives 500, whereas rules that fail validation give 400.
    EXPECT_EQ(err->status, 500) << c.text;
    EXPECT_EQ(err->message, std::string("cup document: ") + c.want) << c.text;
    EXPECT_EQ(out, everyField()) << "a refusal leaves the target alone: " << c.text;
  }
  Cup whole;
  // What counts is the value, not the notation: 8.0 has no fraction and is taken as 8, while 1.5
  // above is refused.
  ASSERT_FALSE(cupFromJSON(json::parse(R"({"rules":{"capacity":8.0}})"), whole).has_value());
  EXPECT_EQ(whole.rules.capacity, 8) << "a whole number written with a fraction part is whole";
}

// The baseline passes every check, so a case can break one rule and know which step answered. It
// leaves tie_break, station_cost and withdrawal unset for validateRules to fill in. The capacity
// of 16 lets the group cases land exactly on the limit or just over it.
CupRules valid() {
  CupRules r;
  r.format = "knockout";
  r.capacity = 16;
  r.team_size = 1;
  r.minutes = 20;
  r.win_points = 3;
  r.draw_points = 1;
  return r;
}

TEST(CupRulesCheck, TheTwelveStepsInOrder) {
  // One message for each step. They are compared whole, so rewording a message in the engine means
  // changing it here too.
  const char* kFormat = "روش برگزاری معتبر نیست";
  const char* kCapacity = "ظرفیت باید بین ۲ تا ۱۲۸ ورودی باشد";
  const char* kTeam = "هر ورودی باید یک یا دو بازیکن داشته باشد";
  const char* kDouble = "دوحذفی حداقل چهار ورودی دارد و تک‌بازی است";
  const char* kGroups = "تعداد گروه و صعودکننده با ظرفیت سازگار نیست";
  const char* kTiming = "زمان‌بندی معتبر نیست";
  const char* kPoints = "امتیاز برد و تساوی معتبر نیست";
  const char* kFee = "مبلغ ورودی معتبر نیست";
  const char* kTie = "معیار رتبه‌بندی معتبر نیست";
  const char* kStation =
      "در این نسخه هزینهٔ دستگاه در ورودی جام منظور می‌شود";
  const char* kWithdrawal = "سیاست انصراف معتبر نیست";
  const char* kNotes = "متن قوانین طولانی است";
  using Edit = void (*)(CupRules&);
  struct Case {
    const char* name;
    // The lambdas below capture nothing, which is what lets them convert to this plain function
    // pointer.
    Edit edit;
    const char* want;  // nullptr: passes
  };
  const Case kCases[] = {
      {"valid", [](CupRules&) {}, nullptr},
      {"format",
       [](CupRules& r) {
         // Both the format and the capacity are wrong. Getting the format message shows that its
         // check comes first.
         r.format = "swiss";
         r.capacity = 1;
       },
       kFormat},
      {"capacity 1", [](CupRules& r) { r.capacity = 1; }, kCapacity},
      {"capacity 129", [](CupRules& r) { r.capacity = 129; }, kCapacity},
      {"team size 3", [](CupRules& r) { r.team_size = 3; }, kTeam},
      {"double of 3 before timing",
       [](CupRules& r) {
         // Three entries break the minimum of four for a double, and zero minutes break the timing
         // rule. The message for the double must win.
         r.format = "double";
         r.capacity = 3;
         r.minutes = 0;
       },
       kDouble},
      {"double with return leg",
       [](CupRules& r) {
         // The capacity stays at 16, enough for a double, so the return leg alone causes the
         // refusal.
         r.format = "double";
         r.return_leg = true;
       },
       kDouble},
      {"groups 16/4/4/0",
       [](CupRules& r) {
         // The places must fit the capacity: 4 groups with 4 through and no extras make 16 of 16,
         // which is still allowed.
         r.format = "groups";
         r.groups = 4;
         r.qualify = 4;
       },
       nullptr},
      {"groups 16/4/4/1",
       [](CupRules& r) {
         // One extra place makes 4 x 4 + 1 = 17, one more than the capacity of 16.
         r.format = "groups";
         r.groups = 4;
         r.qualify = 4;
         r.best_extra = 1;
       },
       kGroups},
      {"groups 16/4/5",
       [](CupRules& r) {
         // 4 groups with 5 through make 20 places, over 16 even without extras.
         r.format = "groups";
         r.groups = 4;
         r.qualify = 5;
       },
       kGroups},
      {"groups 1",
       [](CupRules& r) {
         // 1 x 1 fits well within 16, so this refusal does not come from the capacity sum.
         r.format = "groups";
         r.groups = 1;
         r.qualify = 1;
       },
       kGroups},
      {"groups 33",
       [](CupRules& r) {
         // The capacity is raised so that 33 x 1 fits inside 128. The refusal therefore comes from
         // a limit other than that sum.
         r.format = "groups";
         r.capacity = 128;
         r.groups = 33;
         r.qualify = 1;
       },
       kGroups},
      {"best extra above groups",
       [](CupRules& r) {
         // 2 x 1 + 3 = 5 fits easily in 64. What is refused is taking 3 best extras from only 2
         // groups.
         r.format = "groups";
         r.capacity = 64;
         r.groups = 2;
         r.qualify = 1;
         r.best_extra = 3;
       },
       kGroups},
      {"league ignores groups",
       [](CupRules& r) {
         // These values would fail for the groups format, but a league passes with them, so
         // leftover group settings do no harm when the format changes.
         r.format = "league";
         r.groups = 0;
         r.qualify = 0;
         r.best_extra = -5;
       },
       nullptr},
      {"minutes 0", [](CupRules& r) { r.minutes = 0; }, kTiming},
      {"minutes 241", [](CupRules& r) { r.minutes = 241; }, kTiming},
      {"rest 241", [](CupRules& r) { r.rest_minutes = 241; }, kTiming},
      {"late 121", [](CupRules& r) { r.late_minutes = 121; }, kTiming},
      {"draw = win", [](CupRules& r) { r.draw_points = 3; }, kPoints},
      {"win 10 draw 9",
       [](CupRules& r) {
         // The upper edge of both values: 10 points for a win are allowed, and a draw may come
         // within one point of it but not equal it.
         r.win_points = 10;
         r.draw_points = 9;
       },
       nullptr},
      {"win 11",
       [](CupRules& r) {
         // The draw is set to 0 so that only the win value can be at fault.
         r.win_points = 11;
         r.draw_points = 0;
       },
       kPoints},
      {"fee -1", [](CupRules& r) { r.fee = -1; }, kFee},
      {"fee above a billion", [](CupRules& r) { r.fee = 1000000001; }, kFee},
      {"tie break", [](CupRules& r) { r.tie_break = "coin"; }, kTie},
      {"station cost", [](CupRules& r) { r.station_cost = "hourly"; }, kStation},
      {"withdrawal", [](CupRules& r) { r.withdrawal = "refund"; }, kWithdrawal},
      // 6,000 letters of two bytes each.
      {"notes of 12,000 bytes",
       [](CupRules& r) {
         // These 6,000 letters take 12,000 bytes, exactly the limit.
         for (int i = 0; i < 6000; ++i) r.notes += "ا";
       },
       nullptr},
      {"notes of 12,001 bytes",
       [](CupRules& r) {
         for (int i = 0; i < 6000; ++i) r.notes += "ا";
         // One ASCII letter brings the notes to 12,001 bytes but only 6,001 letters. Together with
         // the case before, this shows that the limit counts bytes, not letters.
         r.notes += "a";
       },
       kNotes},
  };
  for (const auto& k : kCases) {
    Cup c;
    // Every case starts from fresh rules, because validateRules writes defaults into the Cup it is
    // given.
    c.rules = valid();
    k.edit(c.rules);
    auto err = validateRules(c);
    if (!k.want) {
      EXPECT_FALSE(err.has_value()) << k.name << ": " << (err ? err->message : "");
      continue;
    }
    ASSERT_TRUE(err.has_value()) << k.name;
    EXPECT_EQ(err->status, 400) << k.name;
    EXPECT_EQ(err->message, k.want) << k.name;
  }

  // The defaults, written as their steps are reached, stay after a later failure.
  Cup c;
  c.rules = valid();
  ASSERT_FALSE(validateRules(c).has_value());
  EXPECT_EQ(c.rules.tie_break, "overall");
  EXPECT_EQ(c.rules.station_cost, "included");
  EXPECT_EQ(c.rules.withdrawal, "void");
  Cup later;
  later.rules = valid();
  // The notes are checked after the defaults are filled in, so this late failure finds tie_break
  // and withdrawal already written.
  later.rules.notes = std::string(12001, 'a');
  ASSERT_TRUE(validateRules(later).has_value());
  EXPECT_EQ(later.rules.tie_break, "overall");
  EXPECT_EQ(later.rules.withdrawal, "void");
  Cup early;
  early.rules = valid();
  // The station cost is judged between the tie break and the withdrawal policy, so this failure
  // leaves the first filled and the second empty.
  early.rules.station_cost = "hourly";
  ASSERT_TRUE(validateRules(early).has_value());
  EXPECT_EQ(early.rules.tie_break, "overall");
  EXPECT_EQ(early.rules.withdrawal, "") << "a step after the failure is not reached";
}

TEST(CupNewMatch, IdsAndLegs) {
  Cup c;
  c.rules.return_leg = true;
  c.rules.final_single = true;
  struct Case {
    const char* stage;
    bool twoLeg;
  };
  // With return_leg and final_single both on, knockout and third-place matches get two legs and
  // the final gets one. A league match stays single here because a league plays its return games
  // as separate matches, marked "2nd" in the shapes further down.
  const Case kCases[] = {{"knockout", true}, {"third", true},  {"final", false}, {"league", false},
                         {"upper", false},   {"lower", false}, {"reset", false}};
  for (const auto& k : kCases) {
    std::string id = cupNewMatch(c, k.stage, 1, 0, "a", "", {}, {"M0001", "winner"});
    EXPECT_EQ(c.matches.back().two_leg, k.twoLeg) << k.stage;
    EXPECT_EQ(c.matches.back().state, "waiting");
    EXPECT_EQ(id, c.matches.back().id);
  }
  // The number in an id is the match's position in the list counted from one, padded to four
  // digits, so the seventh match is M0007.
  EXPECT_EQ(c.matches[0].id, "M0001");
  EXPECT_EQ(c.matches[6].id, "M0007");
  EXPECT_EQ(c.matches[6].from_b, (CupSource{"M0001", "winner"}));
  c.rules.final_single = false;
  cupNewMatch(c, "final", 3, 0, "", "", {}, {});
  EXPECT_TRUE(c.matches.back().two_leg) << "with final_single off the final has two legs too";
  // final_single is still off here, but without return_leg a knockout match has a single leg.
  c.rules.return_leg = false;
  cupNewMatch(c, "knockout", 1, 0, "", "", {}, {});
  EXPECT_FALSE(c.matches.back().two_leg);
  // The added matches are blank and have no ids, so M10000 can only come from the length of the
  // list. Four digits are a minimum width, not a cap.
  c.matches.resize(9999);
  EXPECT_EQ(cupNewMatch(c, "league", 1, 1, "", "", {}, {}), "M10000");
}

TEST(CupText, CleanAndReasons) {
  struct Case {
    std::string text;
    size_t limit;
    std::string want;
  };
  // Trimming comes before cutting: cutting "  abc  " to 2 first would leave only spaces. The limit
  // counts code points, so 4 keeps four Persian letters, which take eight bytes. The no-break
  // space U+00A0 and the ideographic space U+3000 are trimmed as white space, but the zero-width
  // non-joiner U+200C is kept, even at the ends.
  const Case kCases[] = {
      {"  abc  ", 2, "ab"},
      {"  abc  ", 3, "abc"},
      {"  abc  ", 10, "abc"},
      {"\xC2\xA0\u3000علی\t\n", 10, "علی"},
      {"\u200Cمی\u200Cروم\u200C", 10, "\u200Cمی\u200Cروم\u200C"},
      {"سلام دنیا", 4, "سلام"},
      {"   ", 5, ""},
      {"ab", 0, ""},
  };
  for (const auto& k : kCases) EXPECT_EQ(cupClean(k.text, k.limit), k.want) << k.text << " " << k.limit;

  // A reason needs at least three code points, so two letters are refused with the message and
  // status checked next.
  EXPECT_TRUE(cupEnsureReason("ab").has_value());
  EXPECT_EQ(cupEnsureReason("ab")->message, "دلیل این تغییر را بنویسید");
  EXPECT_EQ(cupEnsureReason("ab")->status, 400);
  EXPECT_TRUE(cupEnsureReason("").has_value());
  EXPECT_FALSE(cupEnsureReason("خطا").has_value()) << "three code points in six bytes";
  EXPECT_FALSE(cupEnsureReason("  a").has_value()) << "white space counts, untrimmed";
}

// The matches as "id stage round group a b from_a from_b", "-" for empty,
// sources as W:, L:, A: or B: and the match id.
std::string shape(const Cup& c) {
  // The text carries pairings, sources and the second_leg and reset flags, but not two_leg or
  // state, so the shape cases say nothing about those.
  auto side = [](const std::string& s) { return s.empty() ? std::string("-") : s; };
  auto src = [](const CupSource& s) {
    if (s.match.empty()) return std::string("-");
    // An outcome other than "winner", "loser" or "a" prints as B.
    std::string o = s.outcome == "winner" ? "W" : s.outcome == "loser" ? "L" : s.outcome == "a" ? "A" : "B";
    return o + ":" + s.match;
  };
  std::string out;
  for (const auto& m : c.matches)
    out += m.id + " " + m.stage + " " + std::to_string(m.round) + " " + std::to_string(m.group) + " " + side(m.a) +
           " " + side(m.b) + " " + src(m.from_a) + " " + src(m.from_b) + (m.second_leg ? " 2nd" : "") +
           (m.reset ? " reset" : "") + "\n";
  return out;
}

CupEntry entry(const std::string& id, int64_t group = 0) {
  CupEntry e;
  // The seed keeps its default, which puts the entry among the unseeded until a test sets one.
  e.id = id;
  e.group = group;
  return e;
}

std::vector<std::string> ids(int n, const char* prefix = "e") {
  std::vector<std::string> out;
  for (int i = 1; i <= n; ++i) out.push_back(prefix + std::to_string(i));
  return out;
}

TEST(CupDrawOrder, SeedsFirstThenTheSeedsDigest) {
  std::vector<CupEntry> entries;
  // The expected orders are fixed values computed outside the engine. A change to the hashed text,
  // its separator or the sorting fails here, and would also make the same seed draw a different
  // order.
  for (const auto& id : ids(8)) entries.push_back(entry(id));
  // Worked out with sha256sum over "fixed-seed\0eN".
  EXPECT_EQ(cupOrder(entries, "fixed-seed"),
            (std::vector<std::string>{"e1", "e7", "e2", "e3", "e5", "e4", "e8", "e6"}));
  // Seeds go first, lowest number first, giving e6 and then e3. The others keep the relative order
  // they had in the draw above.
  entries[5].seed = 1;     // e6
  entries[2].seed = 9998;  // e3
  entries[0].seed = 9999;  // e1, with the unseeded
  EXPECT_EQ(cupOrder(entries, "fixed-seed"),
            (std::vector<std::string>{"e6", "e3", "e1", "e7", "e2", "e5", "e4", "e8"}));
  EXPECT_EQ(cupOrder(entries, "fixed-seed"), cupOrder(entries, "fixed-seed"));
  EXPECT_NE(cupOrder(entries, "another-seed"), cupOrder(entries, "fixed-seed"));

  // Rotations from sha256sum over "fixed-seed/0", "/1" and "/2".
  EXPECT_EQ(cupPotGroups(8, 3, "fixed-seed"), (std::vector<int64_t>{1, 2, 0, 2, 0, 1, 0, 1}));
  // The order is cut into pots as large as the number of groups, and each pot is dealt out from
  // its own rotation. With 3 groups the pots are 1 2 0, 2 0 1 and a short 0 1, from rotations 1, 2
  // and 0. With 4 groups both pots start at 1. Groups count from zero, and no pot gives a group
  // two entries.
  EXPECT_EQ(cupPotGroups(8, 4, "fixed-seed"), (std::vector<int64_t>{1, 2, 3, 0, 1, 2, 3, 0}));
}

TEST(CupStructures, HandWorkedShapes) {
  struct Case {
    const char* name;
    const char* format;
    bool returnLeg, thirdPlace;
    int n;
    const char* want;
  };
  // A bracket is filled by position: with 8 slots the first round pairs 1-8, 4-5, 2-7 and 3-6.
  // With 5 entries, positions 6 to 8 are empty, so e1, e2 and e3 meet nobody but still get a
  // match. In a double of 8, lower round 2 crosses the halves: the loser of M0005, fed by M0001
  // and M0002, meets the winner of M0009, fed by M0003 and M0004, which delays rematches.
  const Case kCases[] = {
      {"knockout of 5", "knockout", false, false, 5,
       "M0001 knockout 1 0 e1 - - -\n"
       "M0002 knockout 1 0 e4 e5 - -\n"
       "M0003 knockout 1 0 e2 - - -\n"
       "M0004 knockout 1 0 e3 - - -\n"
       "M0005 knockout 2 0 - - W:M0001 W:M0002\n"
       "M0006 knockout 2 0 - - W:M0003 W:M0004\n"
       "M0007 final 3 0 - - W:M0005 W:M0006\n"},
      {"knockout of 4 with third place", "knockout", false, true, 4,
       "M0001 knockout 1 0 e1 e4 - -\n"
       "M0002 knockout 1 0 e2 e3 - -\n"
       "M0003 final 2 0 - - W:M0001 W:M0002\n"
       "M0004 third 3 0 - - L:M0001 L:M0002\n"},
      {"knockout of 2 with third place", "knockout", false, true, 2, "M0001 final 1 0 e1 e2 - -\n"},
      {"league of 5 with return leg", "league", true, false, 5,
       "M0001 league 1 0 e2 e5 - -\nM0002 league 1 0 e3 e4 - -\n"
       "M0003 league 2 0 e5 e1 - -\nM0004 league 2 0 e3 e2 - -\n"
       "M0005 league 3 0 e1 e4 - -\nM0006 league 3 0 e5 e3 - -\n"
       "M0007 league 4 0 e3 e1 - -\nM0008 league 4 0 e2 e4 - -\n"
       "M0009 league 5 0 e1 e2 - -\nM0010 league 5 0 e4 e5 - -\n"
       "M0011 league 6 0 e5 e2 - - 2nd\nM0012 league 6 0 e4 e3 - - 2nd\n"
       "M0013 league 7 0 e1 e5 - - 2nd\nM0014 league 7 0 e2 e3 - - 2nd\n"
       "M0015 league 8 0 e4 e1 - - 2nd\nM0016 league 8 0 e3 e5 - - 2nd\n"
       "M0017 league 9 0 e1 e3 - - 2nd\nM0018 league 9 0 e4 e2 - - 2nd\n"
       "M0019 league 10 0 e2 e1 - - 2nd\nM0020 league 10 0 e5 e4 - - 2nd\n"},
      {"double of 4", "double", false, false, 4,
       "M0001 upper 1 0 e1 e4 - -\n"
       "M0002 upper 1 0 e2 e3 - -\n"
       "M0003 upper 2 0 - - W:M0001 W:M0002\n"
       "M0004 lower 1 0 - - L:M0001 L:M0002\n"
       "M0005 lower 2 0 - - W:M0004 L:M0003\n"
       "M0006 final 3 0 - - W:M0003 W:M0005\n"
       "M0007 reset 4 0 - - A:M0006 B:M0006 reset\n"},
      {"double of 5", "double", false, false, 5,
       "M0001 upper 1 0 e1 - - -\nM0002 upper 1 0 e4 e5 - -\nM0003 upper 1 0 e2 - - -\nM0004 upper 1 0 e3 - - -\n"
       "M0005 upper 2 0 - - W:M0001 W:M0002\nM0006 upper 2 0 - - W:M0003 W:M0004\n"
       "M0007 upper 3 0 - - W:M0005 W:M0006\n"
       "M0008 lower 1 0 - - L:M0001 L:M0002\nM0009 lower 1 0 - - L:M0003 L:M0004\n"
       "M0010 lower 2 0 - - W:M0009 L:M0005\nM0011 lower 2 0 - - W:M0008 L:M0006\n"
       "M0012 lower 3 0 - - W:M0010 W:M0011\n"
       "M0013 lower 4 0 - - W:M0012 L:M0007\n"
       "M0014 final 4 0 - - W:M0007 W:M0013\n"
       "M0015 reset 5 0 - - A:M0014 B:M0014 reset\n"},
      {"double of 8", "double", false, false, 8,
       "M0001 upper 1 0 e1 e8 - -\nM0002 upper 1 0 e4 e5 - -\nM0003 upper 1 0 e2 e7 - -\nM0004 upper 1 0 e3 e6 - -\n"
       "M0005 upper 2 0 - - W:M0001 W:M0002\nM0006 upper 2 0 - - W:M0003 W:M0004\n"
       "M0007 upper 3 0 - - W:M0005 W:M0006\n"
       "M0008 lower 1 0 - - L:M0001 L:M0002\nM0009 lower 1 0 - - L:M0003 L:M0004\n"
       "M0010 lower 2 0 - - W:M0009 L:M0005\nM0011 lower 2 0 - - W:M0008 L:M0006\n"
       "M0012 lower 3 0 - - W:M0010 W:M0011\n"
       "M0013 lower 4 0 - - W:M0012 L:M0007\n"
       "M0014 final 4 0 - - W:M0007 W:M0013\n"
       "M0015 reset 5 0 - - A:M0014 B:M0014 reset\n"},
  };
  // In the league of 5, one entry sits out each round, giving 5 rounds of 2 matches. The return
  // leg repeats them as rounds 6 to 10 with the sides swapped: M0001 is e2 against e5 and M0011 is
  // e5 against e2. A knockout of 2 has no semi-finals, so third_place adds nothing to it.
  for (const auto& k : kCases) {
    Cup c;
    c.rules.format = k.format;
    // These settings are not arguments of cupLeague or cupBracket, which take them from the Cup,
    // so they must be set before the matches are made.
    c.rules.return_leg = k.returnLeg;
    c.rules.third_place = k.thirdPlace;
    if (std::string(k.format) == "league") cupLeague(c, ids(k.n), 0);
    else cupBracket(c, ids(k.n), std::string(k.format) == "double", false);
    EXPECT_EQ(shape(c), k.want) << k.name;
  }
}

TEST(CupStructures, GroupMatesAreKeptApart) {
  // Three groups, two through: winners W1..W3, then runners-up R1..R3.
  Cup c;
  c.rules.format = "groups";
  for (int g = 1; g <= 3; ++g) {
    // cupBracket receives bare ids, so the entries must be in the Cup first for their groups to be
    // known.
    c.entries.push_back(entry("W" + std::to_string(g), g));
    c.entries.push_back(entry("R" + std::to_string(g), g));
  }
  // By position alone, the 8 slots would give W1-bye, R1-R2, W2-bye and W3-R3, and the last pair
  // comes from one group. Exchanging R3 with W1 parts them, which is why R3 has the bye and W3
  // meets W1 in the expected text.
  cupBracket(c, {"W1", "W2", "W3", "R1", "R2", "R3"}, false, false);
  std::string first;
  for (size_t i = 0; i < 4; ++i)
    first += c.matches[i].a + "-" + (c.matches[i].b.empty() ? "bye" : c.matches[i].b) + " ";
  EXPECT_EQ(first, "R3-bye R1-R2 W2-bye W3-W1 ");
}

TEST(CupStructures, PropertiesForEverySize) {
  for (const char* format : {"knockout", "league", "double"}) {
    for (int n = 2; n <= 16; ++n) {
      SCOPED_TRACE(std::string(format) + " of " + std::to_string(n));
      Cup c;
      c.rules.format = format;
      c.rules.third_place = true;
      if (std::string(format) == "league") cupLeague(c, ids(n), 0);
      else cupBracket(c, ids(n), std::string(format) == "double", false);
      // A bracket has as many slots as the next power of two that holds all entries, and a double
      // has at least 4 even for 2 or 3 entries.
      size_t slots = std::string(format) == "double" ? 4 : 2;
      while (slots < static_cast<size_t>(n)) slots *= 2;
      // Brackets are counted by slots, not entries, because a bye also takes up a match. A
      // knockout of 5 has 8 slots, so 7 matches plus the third-place one make 8, and a double of 5
      // has 2 x 8 - 1 = 15, including the reset. A league of 5 has 5 x 4 / 2 = 10.
      size_t want = std::string(format) == "league"   ? size_t(n) * (n - 1) / 2
                    : std::string(format) == "double" ? 2 * slots - 1
                                                      : slots - 1 + (slots >= 4 ? 1 : 0);
      EXPECT_EQ(c.matches.size(), want);
      std::map<std::string, size_t> index;
      std::map<std::string, int> firstRound;
      for (size_t i = 0; i < c.matches.size(); ++i) {
        const CupMatch& m = c.matches[i];
        for (const CupSource* s : {&m.from_a, &m.from_b}) {
          if (!s->match.empty()) {
            // Sources must name matches already seen, so one forward pass over the list meets
            // every feeder before the match it feeds.
            EXPECT_TRUE(index.count(s->match)) << m.id << " takes a later match";
          }
        }
        // The id is recorded after its sources are checked, so a match naming itself would fail
        // too.
        index[m.id] = i;
        // The lower bracket of a double numbers its rounds from 1 as well, so it is kept out of
        // this count of first appearances.
        if (m.round == 1 && m.stage != "lower") {
          for (const std::string* side : {&m.a, &m.b})
            if (!side->empty()) ++firstRound[*side];
        }
      }
      // A league is left out because with an odd number of entries one of them has no match in
      // round 1. In a bracket each entry must appear there exactly once, byes included.
      if (std::string(format) != "league") {
        EXPECT_EQ(firstRound.size(), size_t(n));
        for (const auto& [id, times] : firstRound) EXPECT_EQ(times, 1) << id;
      }
    }
  }
}

}  // namespace
}  // namespace vt::tournaments::engine
