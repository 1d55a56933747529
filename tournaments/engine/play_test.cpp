// The draw, results and progression over whole documents: the draw's checks
// and its reset, each result rule, and tournaments played from the draw to
// their finish. Every expected structure and podium is worked out by hand.
#include <gtest/gtest.h>

#include <algorithm>

#include "tournaments/engine/engine.h"

namespace vt::tournaments::engine {
namespace {

CupRules rulesOf(const std::string& format) {
  CupRules r;
  r.format = format;
  r.capacity = 16;
  r.team_size = 1;
  r.minutes = 20;
  r.win_points = 3;
  r.draw_points = 1;
  return r;
}

// n present, confirmed entries e1..en; seeded 1..n unless unseeded, so the
// draw order is e1..en whatever the seed text.
Cup cupOf(const std::string& format, int n, bool seeded = true) {
  Cup c;
  c.rules = rulesOf(format);
  if (n > 16) c.rules.capacity = 128;
  for (int i = 1; i <= n; ++i) {
    CupEntry e;
    e.id = "e" + std::to_string(i);
    e.name = "N" + std::to_string(i);
    e.status = "confirmed";
    e.present = true;
    e.seed = seeded ? i : 0;
    e.members = {CupPerson{"p" + std::to_string(i), e.name, "", 0}};
    c.entries.push_back(e);
  }
  return c;
}

Cup drawn(const std::string& format, int n, const std::string& seed = "s") {
  Cup c = cupOf(format, n);
  auto err = cupDraw(c, seed);
  EXPECT_FALSE(err.has_value()) << (err ? err->message : "");
  return c;
}

const CupMatch& at(const Cup& c, const std::string& id) {
  for (const auto& m : c.matches)
    if (m.id == id) return m;
  static const CupMatch none;
  ADD_FAILURE() << "no match " << id;
  return none;
}

CupResult goals(int64_t a, int64_t b, int64_t penA = 0, int64_t penB = 0) {
  CupResult r;
  r.a = a;
  r.b = b;
  r.pen_a = penA;
  r.pen_b = penB;
  return r;
}

void play(Cup& c, const std::string& id, int64_t a, int64_t b) {
  auto err = cupConfirm(c, id, goals(a, b));
  EXPECT_FALSE(err.has_value()) << id << ": " << (err ? err->message : "");
}

void playKind(Cup& c, const std::string& id, const std::string& kind) {
  CupResult r;
  r.kind = kind;
  auto err = cupConfirm(c, id, r);
  EXPECT_FALSE(err.has_value()) << id << ": " << (err ? err->message : "");
}

// "id state a b winner" per match, "-" for empty.
std::string states(const Cup& c) {
  auto side = [](const std::string& s) { return s.empty() ? std::string("-") : s; };
  std::string out;
  for (const auto& m : c.matches)
    out += m.id + " " + m.state + " " + side(m.a) + " " + side(m.b) + " " + side(m.winner) + "\n";
  return out;
}

std::string text(const Cup& c) { return cupToJSON(c).dump(); }

void expectSteady(const Cup& c) {
  Cup again = c;
  cupAdvance(again);
  EXPECT_EQ(text(again), text(c)) << "advancing again changes nothing";
}

TEST(CupDraw, ChecksInOrderBeforeAnyChange) {
  const char* kCount = "تعداد ورودی حاضر با ظرفیت سازگار نیست";
  const char* kGroups =
      "برای صعود اضافه، گروه‌های برابر باید بیش از سهمیهٔ مستقیم بازیکن حاضر داشته باشند؛ تعداد حاضرها و سهمیه را اصلاح کنید";
  using Edit = void (*)(Cup&);
  struct Case {
    const char* name;
    const char* format;
    int n;
    Edit edit;
    int status;
    const char* want;
  };
  const Case kCases[] = {
      {"rules before the start", "knockout", 5,
       [](Cup& c) {
         c.rules.capacity = 1;
         c.started_at = 5;
       },
       400, "ظرفیت باید بین ۲ تا ۱۲۸ ورودی باشد"},
      {"started before the count", "knockout", 5,
       [](Cup& c) {
         c.started_at = 5;
         for (auto& e : c.entries) e.present = false;
       },
       409, "پس از شروع جام قرعهٔ مجدد مجاز نیست"},
      {"one present", "knockout", 5,
       [](Cup& c) {
         for (size_t i = 1; i < c.entries.size(); ++i) c.entries[i].present = false;
       },
       400, kCount},
      {"waiting ones do not count", "knockout", 5,
       [](Cup& c) {
         for (size_t i = 1; i < c.entries.size(); ++i) c.entries[i].status = "waiting";
       },
       400, kCount},
      {"above capacity", "knockout", 5, [](Cup& c) { c.rules.capacity = 4; }, 400, kCount},
      {"double of three", "double", 4, [](Cup& c) { c.entries[3].present = false; }, 400,
       "دوحذفی حداقل چهار ورودی حاضر نیاز دارد"},
      {"groups of one", "groups", 5,
       [](Cup& c) {
         c.rules.groups = 3;
         c.rules.qualify = 1;
       },
       400, kGroups},
      {"groups below the quota", "groups", 5,
       [](Cup& c) {
         c.rules.groups = 2;
         c.rules.qualify = 3;
         c.rules.capacity = 16;
       },
       400, kGroups},
      {"extra with unequal groups", "groups", 5,
       [](Cup& c) {
         c.rules.groups = 2;
         c.rules.qualify = 1;
         c.rules.best_extra = 1;
       },
       400, kGroups},
      {"extra without a spare in each group", "groups", 4,
       [](Cup& c) {
         c.rules.groups = 2;
         c.rules.qualify = 2;
         c.rules.best_extra = 1;
         c.rules.capacity = 8;
       },
       400, kGroups},
  };
  for (const auto& k : kCases) {
    SCOPED_TRACE(k.name);
    Cup c = cupOf(k.format, k.n);
    if (std::string(k.format) == "groups") {
      c.rules.groups = 2;
      c.rules.qualify = 1;
    }
    // A draw made before, so a refusal has something to leave alone.
    ASSERT_FALSE(cupDraw(c, "first").has_value());
    k.edit(c);
    std::string before = text(c);
    auto err = cupDraw(c, "second");
    ASSERT_TRUE(err.has_value());
    EXPECT_EQ(err->status, k.status);
    EXPECT_EQ(err->message, k.want);
    EXPECT_EQ(text(c), before);
  }

  // The same shapes that pass.
  Cup five = cupOf("groups", 5);
  five.rules.groups = 2;
  five.rules.qualify = 2;
  EXPECT_FALSE(cupDraw(five, "s").has_value()) << "groups of 3 and 2 with two through";
  Cup six = cupOf("groups", 6);
  six.rules.groups = 2;
  six.rules.qualify = 2;
  six.rules.best_extra = 1;
  EXPECT_FALSE(cupDraw(six, "s").has_value()) << "groups of 3 with a spare each";
}

TEST(CupDraw, ResetsTheDocumentAndIsReproducible) {
  Cup c = drawn("knockout", 5);
  std::string firstMatches = json(cupToJSON(c)["matches"]).dump();
  c.champion = c.runner_up = c.third = c.fourth = "e1";
  c.shared_third = std::vector<std::string>{"e2"};
  c.pending = "x";
  c.qualifiers_locked = true;
  c.tie_order["0"] = {"e1"};
  CupEntry absent = c.entries[0];
  absent.id = "e9";
  absent.present = false;
  absent.group = 5;
  c.entries.push_back(absent);
  ASSERT_FALSE(cupDraw(c, "s").has_value());
  EXPECT_EQ(c.draw_version, 2);
  EXPECT_EQ(c.draw_seed, "s");
  EXPECT_EQ(c.state, "ready");
  EXPECT_EQ(json(cupToJSON(c)["matches"]).dump(), firstMatches) << "same entries and seed, same matches";
  EXPECT_TRUE(c.champion.empty() && c.runner_up.empty() && c.third.empty() && c.fourth.empty());
  EXPECT_FALSE(c.shared_third.has_value());
  EXPECT_TRUE(c.pending.empty());
  EXPECT_FALSE(c.qualifiers_locked);
  EXPECT_TRUE(c.tie_order.empty());
  EXPECT_EQ(c.entries.back().group, 0) << "an entry left out of the draw loses its group too";

  Cup one = cupOf("groups", 10, false), two = cupOf("groups", 10, false);
  for (Cup* x : {&one, &two}) {
    x->rules.groups = 4;
    x->rules.qualify = 2;
    ASSERT_FALSE(cupDraw(*x, "fixed-seed").has_value());
  }
  EXPECT_EQ(text(one), text(two));
}

TEST(CupDraw, TenEntriesInFourGroups) {
  // Unseeded, so sha256sum over "fixed-seed\0eN" gives the order e1 e7 e2
  // e3 e5 e9 e10 e4 e8 e6, and over "fixed-seed/0", "/1" and "/2" a rotation
  // of 1 for each pot: pots (e1 e7 e2 e3), (e5 e9 e10 e4) and (e8 e6) fill
  // groups 2, 3, 4, 1 in turn.
  Cup c = cupOf("groups", 10, false);
  c.rules.groups = 4;
  c.rules.qualify = 2;
  ASSERT_FALSE(cupDraw(c, "fixed-seed").has_value());
  std::string groups;
  for (const auto& e : c.entries) groups += e.id + ":" + std::to_string(e.group) + " ";
  EXPECT_EQ(groups, "e1:2 e2:4 e3:1 e4:1 e5:2 e6:3 e7:3 e8:2 e9:3 e10:4 ");
  EXPECT_EQ(states(c),
            "M0001 ready e3 e4 -\n"
            "M0002 ready e5 e8 -\nM0003 ready e8 e1 -\nM0004 ready e1 e5 -\n"
            "M0005 ready e9 e6 -\nM0006 ready e6 e7 -\nM0007 ready e7 e9 -\n"
            "M0008 ready e2 e10 -\n");
  for (const auto& m : c.matches)
    EXPECT_EQ(m.group, m.id == "M0001" ? 1 : m.id == "M0008" ? 4 : m.id < "M0005" ? 2 : 3);

  c.rules.best_extra = 1;
  auto err = cupDraw(c, "fixed-seed");
  ASSERT_TRUE(err.has_value()) << "10 is no multiple of 4";
  c.rules.best_extra = 0;
  c.rules.qualify = 1;
  EXPECT_FALSE(cupDraw(c, "fixed-seed").has_value());
}

TEST(CupDraw, ByesAfterTheDraw) {
  // Five in eight slots: e1, e2 and e3 face byes; e4 meets e5.
  Cup k = drawn("knockout", 5);
  EXPECT_EQ(states(k),
            "M0001 bye e1 - e1\nM0002 ready e4 e5 -\nM0003 bye e2 - e2\nM0004 bye e3 - e3\n"
            "M0005 waiting - - -\nM0006 ready e2 e3 -\nM0007 waiting - - -\n");
  expectSteady(k);

  // A double of five: the lower match fed by two byes is a bye with nobody,
  // and the one fed by a bye's empty loser becomes a bye once the other
  // side is known.
  Cup d = drawn("double", 5);
  EXPECT_EQ(at(d, "M0009").state, "bye");
  EXPECT_EQ(at(d, "M0009").winner, "");
  EXPECT_EQ(at(d, "M0008").state, "waiting");
  play(d, "M0002", 0, 1);
  EXPECT_EQ(at(d, "M0008").state, "bye");
  EXPECT_EQ(at(d, "M0008").b, "e4");
  EXPECT_EQ(at(d, "M0008").winner, "e4");
  EXPECT_EQ(at(d, "M0005").state, "ready");
  EXPECT_EQ(at(d, "M0005").b, "e5");
  expectSteady(d);
}

TEST(CupConfirm, EachRuleInItsOrder) {
  using Fixture = Cup (*)();
  // Single knockout of four: M0001 e1-e4, M0002 e2-e3, M0003 the final.
  Fixture single = [] { return drawn("knockout", 4); };
  // The same with two legs, the final single.
  Fixture legs = [] {
    Cup c = cupOf("knockout", 4);
    c.rules.return_leg = true;
    c.rules.final_single = true;
    EXPECT_FALSE(cupDraw(c, "s").has_value());
    return c;
  };
  // A league of three: M0001 e2-e3, M0002 e3-e1, M0003 e1-e2.
  Fixture league = [] { return drawn("league", 3); };
  Fixture double4 = [] { return drawn("double", 4); };
  Fixture played = [] {
    Cup c = drawn("knockout", 4);
    play(c, "M0001", 1, 0);
    return c;
  };
  Fixture withBye = [] { return drawn("knockout", 3); };

  const char* kRange = "گل و پنالتی باید بین صفر تا ۹۹ باشد";
  const char* kNeedsWinner = "حذفی باید برنده داشته باشد؛ پنالتی را مشخص کنید";
  const char* kPenUnequal = "پنالتی فقط در تساوی نتیجه ثبت می‌شود";
  const char* kPenLeague = "در مرحلهٔ لیگ پنالتی ثبت نمی‌شود";
  struct Case {
    const char* name;
    Fixture fixture;
    const char* match;
    CupResult sent;
    int status;        // 0: accepted
    const char* want;  // the refusal, or the winner when accepted
    int64_t storedA = 0, storedB = 0;
  };
  auto legsOf = [](int64_t a, int64_t b, int64_t la, int64_t lb, int64_t pa = 0, int64_t pb = 0) {
    CupResult r = goals(a, b, pa, pb);
    r.leg_a = la;
    r.leg_b = lb;
    return r;
  };
  auto kind = [](const char* k, const char* winner, int64_t a, int64_t b) {
    CupResult r = goals(a, b, 2, 1);
    r.kind = k;
    r.winner = winner;
    return r;
  };
  const Case kCases[] = {
      {"no such match", single, "M0099", goals(1, 0), 404, "مسابقه یافت نشد"},
      {"already confirmed", played, "M0001", goals(1, 0), 409, "نتیجه قبلاً نهایی شده است"},
      {"a bye", withBye, "M0001", goals(1, 0), 409, "نتیجه قبلاً نهایی شده است"},
      {"sides unknown", single, "M0003", goals(100, 0), 409, "حریف‌ها هنوز مشخص نشده‌اند"},
      {"goals 100", single, "M0001", goals(100, 0), 400, kRange},
      {"penalty -1", single, "M0001", goals(1, 1, 0, -1), 400, kRange},
      {"second leg in one match", single, "M0001", legsOf(1, 0, 1, 0), 400,
       "این مسابقه تک‌بازی است"},
      {"unknown kind", single, "M0001", kind("walkover", "e1", 1, 0), 400, "نوع نتیجه معتبر نیست"},
      {"aggregate 1-1", legs, "M0001", legsOf(1, 0, 0, 1), 400, kNeedsWinner},
      {"aggregate 2-2, no away goals", legs, "M0001", legsOf(2, 1, 0, 1), 400, kNeedsWinner},
      {"aggregate 3-1", legs, "M0001", legsOf(3, 0, 0, 1), 0, "e1", 3, 0},
      {"aggregate 1-1 on penalties", legs, "M0001", legsOf(1, 0, 0, 1, 3, 4), 0, "e4", 1, 0},
      {"knockout 2-2, penalties 0-0", single, "M0001", goals(2, 2), 400, kNeedsWinner},
      {"knockout 2-2, penalties 3-3", single, "M0001", goals(2, 2, 3, 3), 400, kNeedsWinner},
      {"knockout 2-1 with penalties", single, "M0001", goals(2, 1, 1, 0), 400, kPenUnequal},
      {"league 2-2", league, "M0001", goals(2, 2), 0, "", 2, 2},
      {"league 2-2 with penalties", league, "M0001", goals(2, 2, 4, 3), 400, kPenLeague},
      {"league 2-1 with penalties", league, "M0001", goals(2, 1, 1, 0), 400, kPenUnequal},
      {"forfeit to neither side", single, "M0001", kind("forfeit", "e2", 0, 0), 400, "برندهٔ فنی را انتخاب کنید"},
      {"forfeit to side b", single, "M0001", kind("forfeit", "e4", 5, 5), 0, "e4", 0, 3},
      {"both absent", single, "M0001", kind("both_absent", "", 2, 1), 0, "", 0, 0},
      {"both absent in a double", double4, "M0001", kind("both_absent", "", 2, 1), 0, "", 0, 0},
  };
  for (const auto& k : kCases) {
    SCOPED_TRACE(k.name);
    Cup c = k.fixture();
    for (auto& m : c.matches) m.dispute = "اعتراض";
    std::string before = text(c);
    auto err = cupConfirm(c, k.match, k.sent);
    if (k.status) {
      ASSERT_TRUE(err.has_value());
      EXPECT_EQ(err->status, k.status);
      EXPECT_EQ(err->message, k.want);
      EXPECT_EQ(text(c), before) << "a refusal leaves the document as it was";
      continue;
    }
    ASSERT_FALSE(err.has_value()) << err->message;
    const CupMatch& m = at(c, k.match);
    EXPECT_EQ(m.state, "confirmed");
    EXPECT_EQ(m.winner, k.want);
    EXPECT_EQ(m.dispute, "");
    ASSERT_TRUE(m.result.has_value());
    EXPECT_EQ(m.result->a, k.storedA);
    EXPECT_EQ(m.result->b, k.storedB);
    if (m.result->kind != "normal") {
      EXPECT_EQ(m.result->pen_a + m.result->pen_b + m.result->leg_a + m.result->leg_b, 0);
    }
    EXPECT_EQ(m.result->winner, k.sent.winner) << "the sent winner is kept as sent";
  }

  // Absent in a double: both are out, and the lower match they fed passes
  // the other loser on.
  Cup d = drawn("double", 4);
  playKind(d, "M0001", "both_absent");
  EXPECT_EQ(d.entries[0].status, "disqualified");
  EXPECT_EQ(d.entries[3].status, "disqualified");
  EXPECT_EQ(d.entries[1].status, "confirmed");
  play(d, "M0002", 1, 0);
  EXPECT_EQ(at(d, "M0003").state, "bye");
  EXPECT_EQ(at(d, "M0003").winner, "e2");
  EXPECT_EQ(at(d, "M0004").state, "bye");
  EXPECT_EQ(at(d, "M0004").winner, "e3");
  // Absent in a single knockout: nobody is disqualified.
  Cup s = drawn("knockout", 4);
  playKind(s, "M0001", "both_absent");
  EXPECT_EQ(s.entries[0].status, "confirmed");
}

TEST(CupProgress, GroupsIntoTheKnockout) {
  // Seeded e1..e6 with seed text "g": sha256sum over "g/0", "g/1" and "g/2"
  // gives rotations 1, 1 and 0 of two groups, so group 1 holds e2 e4 e5 and
  // group 2 e1 e3 e6.
  Cup c = cupOf("groups", 6);
  c.rules.groups = 2;
  c.rules.qualify = 2;
  ASSERT_FALSE(cupDraw(c, "g").has_value());
  ASSERT_EQ(states(c),
            "M0001 ready e4 e5 -\nM0002 ready e5 e2 -\nM0003 ready e2 e4 -\n"
            "M0004 ready e3 e6 -\nM0005 ready e6 e1 -\nM0006 ready e1 e3 -\n");
  // Group 1: three draws, each 2 points, goal difference 0, 2 goals; head to
  // head they are as equal, so only a manual order can part them.
  play(c, "M0001", 1, 1);
  play(c, "M0002", 1, 1);
  play(c, "M0003", 1, 1);
  EXPECT_EQ(c.pending, "") << "group 2 is still playing";
  play(c, "M0004", 1, 0);
  play(c, "M0005", 0, 1);
  play(c, "M0006", 2, 0);
  EXPECT_EQ(
      c.pending,
      "تساوی حل‌نشده در گروه؛ ترتیب نهایی را با بازی تعیین‌کننده یا قرعهٔ ثبت‌شده مشخص کنید");
  EXPECT_EQ(c.matches.size(), 6u);
  EXPECT_FALSE(c.qualifiers_locked);
  EXPECT_NE(c.state, "finished");
  expectSteady(c);

  // The order settles it: e5 and e2 go through; e1 and e3 from group 2.
  // Two groups, two through: crossed over, W1 against R2 and W2 against R1.
  c.tie_order["1"] = {"e5", "e2", "e4"};
  cupAdvance(c);
  EXPECT_EQ(c.pending, "");
  EXPECT_TRUE(c.qualifiers_locked);
  EXPECT_EQ(states(c).substr(states(c).find("M0007")),
            "M0007 ready e5 e3 -\nM0008 ready e1 e2 -\nM0009 waiting - - -\n");
  EXPECT_EQ(at(c, "M0009").stage, "final");
  expectSteady(c);

  play(c, "M0007", 1, 0);
  play(c, "M0008", 2, 0);
  play(c, "M0009", 0, 3);
  EXPECT_EQ(c.state, "finished");
  EXPECT_EQ(c.champion, "e1");
  EXPECT_EQ(c.runner_up, "e5");
  EXPECT_EQ(c.shared_third, (std::vector<std::string>{"e3", "e2"}));
  EXPECT_TRUE(c.third.empty() && c.fourth.empty());
  expectSteady(c);
}

TEST(CupProgress, BestExtrasAndTheirTie) {
  // Two groups of three, one through and one best extra: the runners-up are
  // the candidates. Seed text "g" again: group 1 e2 e4 e5, group 2 e1 e3 e6.
  Cup c = cupOf("groups", 6);
  c.rules.groups = 2;
  c.rules.qualify = 1;
  c.rules.best_extra = 1;
  ASSERT_FALSE(cupDraw(c, "g").has_value());
  play(c, "M0001", 1, 0);  // e4 beats e5
  play(c, "M0002", 0, 1);  // e2 beats e5
  play(c, "M0003", 2, 0);  // e2 beats e4: e2 6, e4 3 (1 for, 2 against)
  play(c, "M0004", 1, 0);  // e3 beats e6
  play(c, "M0005", 0, 2);  // e1 beats e6
  play(c, "M0006", 2, 0);  // e1 beats e3: e1 6, e3 3 (1 for, 2 against)
  EXPECT_EQ(c.pending, "تساوی در مقایسهٔ بهترین نفرات اضافی؛ نیاز به تعیین ترتیب");
  std::vector<CupStanding> extra = cupExtraRows(c);
  ASSERT_EQ(extra.size(), 2u);
  EXPECT_EQ(extra[0].id, "e4");
  EXPECT_TRUE(extra[0].tied && extra[1].tied);

  c.tie_order["extra"] = {"e3", "e4"};
  cupAdvance(c);
  EXPECT_EQ(c.pending, "");
  // Seeded e2, e1, e3 in four slots: e2 against the bye, e1 against e3 of
  // its own group. Slot 0 is the first that takes e3 apart, so e3 gets the
  // bye and e2 meets e1.
  EXPECT_EQ(states(c).substr(states(c).find("M0007")), "M0007 bye e3 - e3\nM0008 ready e1 e2 -\nM0009 waiting - - -\n");
  EXPECT_EQ(cupExtraRows(c)[0].id, "e3");
}

TEST(CupProgress, DoubleWithTheResetSkippedOrPlayed) {
  // Seeded e1..e4: M0001 e1-e4 and M0002 e2-e3 upper, M0003 upper final,
  // M0004 and M0005 lower, M0006 grand final, M0007 reset.
  auto upTo = [] {
    Cup c = drawn("double", 4);
    play(c, "M0001", 2, 0);
    play(c, "M0002", 2, 0);
    play(c, "M0003", 1, 0);  // e1 over e2
    play(c, "M0004", 0, 1);  // e3 over e4
    play(c, "M0005", 0, 1);  // e2 over e3
    EXPECT_EQ(at(c, "M0006").a, "e1");
    EXPECT_EQ(at(c, "M0006").b, "e2");
    return c;
  };
  Cup upper = upTo();
  play(upper, "M0006", 1, 0);
  EXPECT_EQ(at(upper, "M0007").state, "skipped");
  EXPECT_EQ(upper.state, "finished");
  EXPECT_EQ(upper.champion, "e1");
  EXPECT_EQ(upper.runner_up, "e2");
  EXPECT_EQ(upper.third, "e3");
  EXPECT_EQ(upper.fourth, "e4");
  EXPECT_FALSE(upper.shared_third.has_value());
  expectSteady(upper);

  Cup lower = upTo();
  play(lower, "M0006", 0, 1);
  EXPECT_EQ(at(lower, "M0007").state, "ready");
  EXPECT_EQ(at(lower, "M0007").a, "e1");
  EXPECT_EQ(at(lower, "M0007").b, "e2");
  EXPECT_NE(lower.state, "finished");
  play(lower, "M0007", 0, 2);
  EXPECT_EQ(lower.state, "finished");
  EXPECT_EQ(lower.champion, "e2");
  EXPECT_EQ(lower.runner_up, "e1");
  expectSteady(lower);
}

TEST(CupProgress, LeagueAndKnockoutFinishes) {
  // A league of three all drawn: every row tied, the finish waits.
  Cup tied = drawn("league", 3);
  play(tied, "M0001", 0, 0);
  play(tied, "M0002", 0, 0);
  play(tied, "M0003", 0, 0);
  EXPECT_EQ(tied.pending, "رتبهٔ نهایی لیگ نیاز به تعیین تکلیف تساوی دارد");
  EXPECT_NE(tied.state, "finished");
  EXPECT_TRUE(tied.champion.empty());
  expectSteady(tied);
  tied.tie_order["0"] = {"e3", "e1", "e2"};
  cupAdvance(tied);
  EXPECT_EQ(tied.state, "finished");
  EXPECT_EQ(tied.pending, "");
  EXPECT_EQ(tied.champion + tied.runner_up + tied.third + tied.fourth, "e3e1e2");

  Cup absent = drawn("league", 3);
  for (const char* id : {"M0001", "M0002", "M0003"}) playKind(absent, id, "both_absent");
  EXPECT_EQ(absent.state, "finished");
  EXPECT_TRUE(absent.champion.empty());

  // Four without a third-place match: both semifinal losers share third.
  Cup four = drawn("knockout", 4);
  play(four, "M0001", 1, 0);
  play(four, "M0002", 0, 1);
  play(four, "M0003", 1, 0);
  EXPECT_EQ(four.champion, "e1");
  EXPECT_EQ(four.runner_up, "e3");
  EXPECT_EQ(four.shared_third, (std::vector<std::string>{"e4", "e2"}));
  EXPECT_TRUE(four.third.empty() && four.fourth.empty());

  // With it, third and fourth from the match.
  Cup third = cupOf("knockout", 4);
  third.rules.third_place = true;
  ASSERT_FALSE(cupDraw(third, "s").has_value());
  play(third, "M0001", 1, 0);
  play(third, "M0002", 1, 0);
  play(third, "M0003", 1, 0);
  EXPECT_NE(third.state, "finished");
  play(third, "M0004", 0, 1);
  EXPECT_EQ(third.third, "e3");
  EXPECT_EQ(third.fourth, "e4");
  EXPECT_FALSE(third.shared_third.has_value());

  // Absent players pass an empty side on: a bye for the other side, or a
  // bye with nobody.
  Cup one = drawn("knockout", 4);
  playKind(one, "M0001", "both_absent");
  play(one, "M0002", 1, 0);
  EXPECT_EQ(at(one, "M0003").state, "bye");
  EXPECT_EQ(one.champion, "e2");
  EXPECT_EQ(one.runner_up, "");
  EXPECT_EQ(one.shared_third, (std::vector<std::string>{"e3"}));
  Cup none = drawn("knockout", 4);
  playKind(none, "M0001", "both_absent");
  playKind(none, "M0002", "both_absent");
  EXPECT_EQ(at(none, "M0003").state, "bye");
  EXPECT_EQ(at(none, "M0003").winner, "");
  EXPECT_EQ(none.state, "finished");
  EXPECT_TRUE(none.champion.empty());
}

TEST(CupProgress, WithdrawnEntriesLeaveLaterKnockoutMatches) {
  Cup c = drawn("knockout", 4);
  play(c, "M0001", 1, 0);
  c.entries[0].status = "withdrawn";  // e1, through to the final
  play(c, "M0002", 1, 0);
  EXPECT_EQ(at(c, "M0003").state, "bye");
  EXPECT_EQ(at(c, "M0003").winner, "e2");
}

TEST(CupProgress, EveryFormatAndSizePlaysToItsFinish) {
  for (const char* format : {"knockout", "league", "double", "groups"}) {
    for (int n = 2; n <= 16; ++n) {
      if (std::string(format) == "double" && n < 4) continue;
      if (std::string(format) == "groups" && n < 4) continue;
      SCOPED_TRACE(std::string(format) + " of " + std::to_string(n));
      Cup c = cupOf(format, n);
      c.rules.groups = 2;
      c.rules.qualify = 1;
      c.rules.third_place = n % 2 == 0;
      ASSERT_FALSE(cupDraw(c, "s").has_value());
      // Side a wins every match, by a goal a round so no table ties.
      for (int guard = 0; guard < 1000 && c.state != "finished"; ++guard) {
        auto ready =
            std::find_if(c.matches.begin(), c.matches.end(), [](const CupMatch& m) { return m.state == "ready"; });
        ASSERT_NE(ready, c.matches.end()) << c.pending;
        std::string id = ready->id;
        int64_t margin = std::stoll(ready->a.substr(1)) < std::stoll(ready->b.substr(1)) ? 1 : 0;
        play(c, id, margin, 1 - margin);
      }
      EXPECT_EQ(c.state, "finished");
      EXPECT_EQ(c.champion, "e1") << "the strongest seed, winning all";
      expectSteady(c);
    }
  }
}

}  // namespace
}  // namespace vt::tournaments::engine
