// Results and progression: the draw, sides learnt from sources, byes, the
// groups' qualification into a knockout, the finish with its podium, and the
// check of one result. Everything works by index: the match list grows while
// a qualification builds its knockout, so no reference into it is kept
// across that.
#include <algorithm>
#include <map>

#include "tournaments/engine/engine.h"

namespace vt::tournaments::engine {
namespace {

// These texts go into `pending` as they stand, and the tests compare them whole.
const char* kGroupTie =
    "تساوی حل‌نشده در گروه؛ ترتیب نهایی را با بازی تعیین‌کننده یا قرعهٔ ثبت‌شده مشخص کنید";
const char* kTooFew = "تعداد افراد واجدشرایط برای صعود کافی نیست";
const char* kExtraShort = "سهمیهٔ صعود اضافی معتبر نیست";
const char* kExtraTie = "تساوی در مقایسهٔ بهترین نفرات اضافی؛ نیاز به تعیین ترتیب";
const char* kLeagueTie = "رتبهٔ نهایی لیگ نیاز به تعیین تکلیف تساوی دارد";

bool isFinal(const std::string& state) { return cupFinal(state); }

long findMatch(const Cup& c, const std::string& id) {
  // Ids are made from the list's length, "M0001" first, and the list only
  // grows at its end or is cut back whole, so the number is nearly always
  // the place; a look at it first keeps propagation from going quadratic.
  if (id.size() > 1 && id[0] == 'M') {
    size_t n = 0;
    bool digits = true;
    // "M0007" gives n = 7, so index 6. The bound on n stops the loop once the number is past the
    // list, so a long run of digits cannot overflow it; a wrong guess falls through to the full
    // scan.
    for (size_t k = 1; k < id.size() && digits && n < c.matches.size() + 1; ++k) {
      digits = id[k] >= '0' && id[k] <= '9';
      n = n * 10 + static_cast<size_t>(id[k] - '0');
    }
    if (digits && n >= 1 && n <= c.matches.size() && c.matches[n - 1].id == id) return static_cast<long>(n - 1);
  }
  for (size_t i = 0; i < c.matches.size(); ++i)
    if (c.matches[i].id == id) return static_cast<long>(i);
  return -1;
}

// Returns the first entry with this id, or null; the pointer holds only until the entry list
// changes.
const CupEntry* findEntry(const Cup& c, const std::string& id) {
  for (const auto& e : c.entries)
    if (e.id == id) return &e;
  return nullptr;
}

// An id that matches no entry counts as not dropped out.
bool droppedOut(const Cup& c, const std::string& id) {
  const CupEntry* e = findEntry(c, id);
  return e && (e->status == "withdrawn" || e->status == "disqualified");
}

// One pass over the waiting matches; true when it changed one.
bool propagatePass(Cup& c) {
  bool changed = false;
  for (size_t i = 0; i < c.matches.size(); ++i) {
    if (c.matches[i].state != "waiting") continue;
    CupResolved a = cupResolve(c, c.matches[i].from_a.match, c.matches[i].from_a.outcome, c.matches[i].a);
    CupResolved b = cupResolve(c, c.matches[i].from_b.match, c.matches[i].from_b.outcome, c.matches[i].b);
    // Settled with an empty entry means nobody will come, which is different from not yet known;
    // only the latter keeps the match waiting.
    if (!a.settled || !b.settled) continue;
    CupMatch& m = c.matches[i];
    changed = true;
    if (m.reset) {
      // The reset is played only when the lower bracket's winner took the
      // grand final, which is side b of it.
      long g = findMatch(c, m.from_a.match);
      // If e1 meets e2 in the grand final and e2 wins as side b, the reset is played; if e1 wins,
      // it is skipped before its sides are filled.
      bool lowerWon = g >= 0 && !c.matches[g].winner.empty() && c.matches[g].winner == c.matches[g].b;
      if (!lowerWon) {
        m.state = "skipped";
        continue;
      }
    }
    m.a = a.entry;
    m.b = b.entry;
    // Withdrawn and disqualified entries lose their place outside the league stage only; a league
    // match keeps both sides.
    if (m.stage != "league") {
      if (droppedOut(c, m.a)) m.a.clear();
      if (droppedOut(c, m.b)) m.b.clear();
    }
    if (!m.a.empty() && !m.b.empty()) {
      m.state = "ready";
    } else {
      m.state = "bye";
      // With one side empty the other passes through; with both empty the winner is empty too, and
      // the next match in turn receives nobody. The cleared loser does the same for a match fed by
      // the loser.
      m.winner = m.a.empty() ? m.b : m.a;
      m.loser.clear();
      m.result.reset();
    }
  }
  return changed;
}

void propagate(Cup& c) {
  // Each pass that goes on has moved at least one match out of "waiting", so the match count plus
  // one idle pass is enough and the bound cannot cut the work short.
  size_t passes = c.matches.size() + 2;
  for (size_t p = 0; p < passes; ++p)
    if (!propagatePass(c)) break;
}

// Must compare the same three values as the candidates' sort in qualify, or a tie at the cut would
// go unseen.
bool sameValues(const CupStanding& x, const CupStanding& y) {
  return x.points == y.points && x.gd == y.gd && x.gf == y.gf;
}

// notYet also covers other formats and qualifiers already locked, and lets cupAdvance go on to
// finish. blocked must not: with all group matches final, finish would clear `pending` and close
// the cup without a knockout.
enum class Qualified { notYet, blocked, built };

// Builds the knockout once every group match is final; what blocks it is
// written to `pending`.
Qualified qualify(Cup& c) {
  const CupRules& r = c.rules;
  if (r.format != "groups" || c.qualifiers_locked) return Qualified::notYet;
  for (const auto& m : c.matches)
    if (m.stage == "league" && !isFinal(m.state)) return Qualified::notYet;
  // The reason is worked out anew on each call, so once a tie order is recorded the next
  // cupAdvance drops the old message.
  c.pending.clear();

  std::vector<std::vector<CupStanding>> tables;
  std::vector<CupStanding> candidates;
  for (int64_t g = 1; g <= r.groups; ++g) {
    std::vector<CupStanding> table = cupStandings(c, g);
    // Any tied row blocks, even one below the qualifying places.
    for (const auto& row : table)
      if (row.tied) {
        c.pending = kGroupTie;
        return Qualified::blocked;
      }
    if (static_cast<int64_t>(table.size()) < r.qualify) {
      c.pending = kTooFew;
      return Qualified::blocked;
    }
    // The row just after the direct places is the group's one candidate: with qualify 1 that is
    // index 1, the runner-up. A group with no row to spare offers none.
    if (static_cast<int64_t>(table.size()) > r.qualify) candidates.push_back(table[static_cast<size_t>(r.qualify)]);
    tables.push_back(std::move(table));
  }

  std::vector<std::string> ids;
  bool crossOver = r.qualify == 2 && r.groups % 2 == 0 && r.best_extra == 0;
  if (crossOver) {
    // Winners and runners-up of paired groups cross over. Four groups give W1 R2 W3 R4, then W2 R1
    // W4 R3, so two entries from one group land in opposite halves of the list.
    for (size_t g = 0; g + 1 < tables.size(); g += 2) {
      ids.push_back(tables[g][0].id);
      ids.push_back(tables[g + 1][1].id);
    }
    for (size_t g = 0; g + 1 < tables.size(); g += 2) {
      ids.push_back(tables[g + 1][0].id);
      ids.push_back(tables[g][1].id);
    }
  } else {
    // Without the crossover the list goes place by place, all group winners before any runner-up,
    // and the extras follow at the end.
    for (size_t place = 0; place < static_cast<size_t>(r.qualify); ++place)
      for (const auto& table : tables) ids.push_back(table[place].id);
  }

  if (r.best_extra > 0) {
    std::stable_sort(candidates.begin(), candidates.end(), [](const CupStanding& x, const CupStanding& y) {
      if (x.points != y.points) return x.points > y.points;
      if (x.gd != y.gd) return x.gd > y.gd;
      return x.gf > y.gf;
    });
    size_t places = static_cast<size_t>(r.best_extra);
    if (candidates.size() < places) {
      c.pending = kExtraShort;
      return Qualified::blocked;
    }
    // Only a tie across the cut matters. With one place and two candidates both on 3 points,
    // difference -1 and 1 goal, a recorded order is needed; equals who both get in, or both miss,
    // do not block.
    if (candidates.size() > places && sameValues(candidates[places - 1], candidates[places])) {
      auto it = c.tie_order.find("extra");
      if (it == c.tie_order.end() || it->second.empty()) {
        c.pending = kExtraTie;
        return Qualified::blocked;
      }
      cupApplyTieOrder(candidates, it->second);
    }
    for (size_t i = 0; i < places; ++i) ids.push_back(candidates[i].id);
  }

  // The lock makes the next qualify call return notYet, so cupAdvance's second round cannot append
  // another knockout.
  c.qualifiers_locked = true;
  cupBracket(c, ids, false, crossOver);
  return Qualified::built;
}

// Clears the podium first and refills it only when every match is final, so an unfinished cup
// shows no places. An empty match list never finishes.
void finish(Cup& c) {
  c.shared_third.reset();
  c.champion.clear();
  c.runner_up.clear();
  c.third.clear();
  c.fourth.clear();
  if (c.matches.empty()) return;
  for (const auto& m : c.matches)
    if (!isFinal(m.state)) return;
  c.pending.clear();
  const std::string& format = c.rules.format;

  if (format == "league") {
    bool played = false;
    for (const auto& m : c.matches)
      if (m.state == "confirmed" && m.result && m.result->kind != "both_absent") played = true;
    // When both sides were absent from every match there is nothing to rank, and the league
    // finishes without a podium.
    if (played) {
      std::vector<CupStanding> table = cupStandings(c, 0);
      for (const auto& row : table)
        if (row.tied) {
          // Any tied row holds the finish back: the state stays as it was until a tie order is
          // recorded and cupAdvance runs again.
          c.pending = kLeagueTie;
          return;
        }
      std::string* podium[] = {&c.champion, &c.runner_up, &c.third, &c.fourth};
      // A table shorter than four leaves the remaining places empty.
      for (size_t i = 0; i < table.size() && i < 4; ++i) *podium[i] = table[i].id;
    }
    c.state = "finished";
    return;
  }

  for (const auto& m : c.matches) {
    // A played reset stands after the grand final in the list, so its result overwrites the
    // champion and runner-up taken from that match; a skipped one leaves them alone.
    if (m.stage == "final" || (m.stage == "reset" && m.state != "skipped")) {
      c.champion = m.winner;
      c.runner_up = m.loser;
    } else if (m.stage == "third") {
      c.third = m.winner;
      c.fourth = m.loser;
    } else if (format == "double" && m.stage == "lower" && !m.loser.empty()) {
      // Each later loser in the lower bracket pushes the earlier one down: e4 loses M0004 and is
      // third, then e3 loses M0005, takes third and leaves e4 fourth. Byes have no loser and are
      // passed over.
      c.fourth = c.third;
      c.third = m.loser;
    }
  }
  if ((format == "knockout" || format == "groups") && !c.rules.third_place) {
    for (const auto& m : c.matches) {
      if (m.stage != "final") continue;
      // The matches feeding the final are the semifinals, so their losers share third, side a's
      // first. A semifinal without a loser adds nobody, and the list stays unset if neither has
      // one.
      for (const std::string& source : {m.from_a.match, m.from_b.match}) {
        long s = source.empty() ? -1 : findMatch(c, source);
        if (s < 0 || c.matches[s].loser.empty()) continue;
        if (!c.shared_third) c.shared_third.emplace();
        c.shared_third->push_back(c.matches[s].loser);
      }
    }
  }
  c.state = "finished";
}

std::optional<CupErr> fail(int status, const char* message) { return CupErr{status, message}; }

}  // namespace

// Tells who fills one side of a match. With no source match the current entry stands as settled; a
// source that is missing or not final, or an unknown outcome, leaves the side unsettled, so
// propagatePass keeps the match waiting.
CupResolved cupResolve(const Cup& c, const std::string& match, const std::string& outcome, const std::string& current) {
  if (match.empty()) return {current, true};
  long i = findMatch(c, match);
  if (i < 0 || !isFinal(c.matches[i].state)) return {};
  const CupMatch& m = c.matches[i];
  if (outcome == "a") return {m.a, true};
  if (outcome == "b") return {m.b, true};
  if (outcome == "winner") return {m.winner, true};
  if (outcome == "loser") return {m.loser, true};
  return {};
}

void cupAdvance(Cup& c) {
  // A qualification appends the knockout and starts again on it, finish
  // included; it happens at most once, as it locks the qualifiers.
  for (;;) {
    propagate(c);
    Qualified q = qualify(c);
    if (q == Qualified::built) continue;
    // A blocked qualification returns here with its reason still in `pending`.
    if (q == Qualified::notYet) finish(c);
    return;
  }
}

// Checks the result against the match in a fixed order, which decides the refusal a caller sees
// when several apply, then stores it and moves the cup on. A refusal leaves the document
// untouched.
std::optional<CupErr> cupConfirm(Cup& c, const std::string& matchId, const CupResult& sent) {
  long i = findMatch(c, matchId);
  if (i < 0) return fail(404, "مسابقه یافت نشد");
  const CupMatch& m = c.matches[i];
  if (isFinal(m.state)) return fail(409, "نتیجه قبلاً نهایی شده است");
  if (m.a.empty() || m.b.empty()) return fail(409, "حریف‌ها هنوز مشخص نشده‌اند");
  for (int64_t goals : {sent.a, sent.b, sent.pen_a, sent.pen_b, sent.leg_a, sent.leg_b})
    if (goals < 0 || goals > 99) return fail(400, "گل و پنالتی باید بین صفر تا ۹۹ باشد");
  if (!m.two_leg && (sent.leg_a != 0 || sent.leg_b != 0))
    return fail(400, "این مسابقه تک‌بازی است");
  // Works on a copy that is put into its stored form below; its winner field stays as sent, while
  // the decided winner goes into the match itself.
  CupResult res = sent;
  if (res.kind.empty()) res.kind = "normal";
  if (res.kind != "normal" && res.kind != "forfeit" && res.kind != "both_absent")
    return fail(400, "نوع نتیجه معتبر نیست");

  std::string winner, loser;
  // Winner and loser stay empty here, so a later match fed by this one gets an empty side and
  // becomes a bye.
  if (res.kind == "both_absent") {
    res.a = res.b = res.pen_a = res.pen_b = res.leg_a = res.leg_b = 0;
  } else {
    if (res.kind == "forfeit") {
      if (res.winner.empty() || (res.winner != m.a && res.winner != m.b)) return fail(400, "برندهٔ فنی را انتخاب کنید");
      bool sideA = res.winner == m.a;
      // A forfeit is stored as 3-0 whatever goals were sent: 5-5 with side b as winner becomes
      // 0-3.
      res.a = sideA ? 3 : 0;
      res.b = sideA ? 0 : 3;
      res.pen_a = res.pen_b = res.leg_a = res.leg_b = 0;
    }
    // Two legs count as a sum without away goals: 2-1 and 0-1 make 2-2, which in a knockout needs
    // penalties.
    int64_t scoreA = res.a + (m.two_leg ? res.leg_a : 0);
    int64_t scoreB = res.b + (m.two_leg ? res.leg_b : 0);
    bool league = m.stage == "league";
    // A level league match passes through with no winner or loser; a level knockout match must
    // have unequal penalties.
    if (scoreA != scoreB) {
      winner = scoreA > scoreB ? m.a : m.b;
      loser = scoreA > scoreB ? m.b : m.a;
    } else if (!league) {
      if (res.pen_a == res.pen_b) return fail(400, "حذفی باید برنده داشته باشد؛ پنالتی را مشخص کنید");
      winner = res.pen_a > res.pen_b ? m.a : m.b;
      loser = res.pen_a > res.pen_b ? m.b : m.a;
    }
    bool penalties = res.pen_a != 0 || res.pen_b != 0;
    // Tested before the league check, so a league 2-1 with penalties is refused for not being
    // level, and only a level one for being a league match.
    if (penalties && scoreA != scoreB)
      return fail(400, "پنالتی فقط در تساوی نتیجه ثبت می‌شود");
    if (penalties && league) return fail(400, "در مرحلهٔ لیگ پنالتی ثبت نمی‌شود");
  }

  // Every check has passed: from here on the document changes.
  if (res.kind == "both_absent" && c.rules.format == "double") {
    std::string a = m.a, b = m.b;
    // The new status makes droppedOut clear both entries from any later match that would receive
    // them.
    for (auto& e : c.entries)
      if (e.id == a || e.id == b) e.status = "disqualified";
  }
  CupMatch& stored = c.matches[i];
  stored.result = res;
  stored.winner = winner;
  stored.loser = loser;
  stored.state = "confirmed";
  stored.dispute.clear();
  // Must come last: it may append a knockout to the match list, after which `m` and `stored` no
  // longer refer to valid matches.
  cupAdvance(c);
  return std::nullopt;
}

// Runs every check before the first change, so a refused draw keeps the earlier one whole; then it
// resets the document, builds the matches for the format and lets cupAdvance settle the byes.
std::optional<CupErr> cupDraw(Cup& c, const std::string& seed) {
  if (auto err = validateRules(c)) return err;
  if (c.started_at != 0) return fail(409, "پس از شروع جام قرعهٔ مجدد مجاز نیست");
  std::vector<CupEntry> eligible;
  for (const auto& e : c.entries)
    if (e.present && e.status == "confirmed") eligible.push_back(e);
  const CupRules& r = c.rules;
  int64_t n = static_cast<int64_t>(eligible.size());
  if (n < 2 || n > r.capacity) return fail(400, "تعداد ورودی حاضر با ظرفیت سازگار نیست");
  if (r.format == "double" && n < 4) return fail(400, "دوحذفی حداقل چهار ورودی حاضر نیاز دارد");
  if (r.format == "groups") {
    int64_t base = n / r.groups;
    // Ten entries in four groups give base 2, enough for qualify 2 although two groups hold three.
    // One best extra is refused there, as 10 is no multiple of 4 and base must exceed qualify.
    bool fits = base >= r.qualify && base >= 2 && (r.best_extra <= 0 || (n % r.groups == 0 && base > r.qualify));
    if (!fits)
      return fail(
          400,
          "برای صعود اضافه، گروه‌های برابر باید بیش از سهمیهٔ مستقیم بازیکن حاضر داشته باشند؛ تعداد حاضرها و "
          "سهمیه را اصلاح کنید");
  }
  std::vector<std::string> order = cupOrder(eligible, seed);

  // Cutting the list back whole restarts the ids at "M0001", which findMatch's shortcut counts on.
  c.matches.clear();
  c.draw_seed = seed;
  ++c.draw_version;
  c.qualifiers_locked = false;
  c.shared_third.reset();
  c.champion.clear();
  c.runner_up.clear();
  c.third.clear();
  c.fourth.clear();
  c.pending.clear();
  // Recorded orders name entries by group, so they mean nothing once the groups are drawn again.
  c.tie_order.clear();
  for (auto& e : c.entries) e.group = 0;

  if (r.format == "groups") {
    std::vector<int64_t> groupOf = cupPotGroups(order.size(), r.groups, seed);
    std::vector<std::vector<std::string>> lists(static_cast<size_t>(r.groups));
    std::vector<bool> taken(c.entries.size());
    for (size_t k = 0; k < order.size(); ++k) {
      // The eligible entry of this id not placed yet: ids repeat only in a
      // damaged document, and then each copy still gets one group.
      for (size_t e = 0; e < c.entries.size(); ++e) {
        CupEntry& entry = c.entries[e];
        if (taken[e] || entry.id != order[k] || !entry.present || entry.status != "confirmed") continue;
        taken[e] = true;
        // cupPotGroups counts groups from 0, while the document counts from 1 and keeps 0 for an
        // entry without a group.
        entry.group = groupOf[k] + 1;
        break;
      }
      lists[static_cast<size_t>(groupOf[k])].push_back(order[k]);
    }
    // Each list keeps the draw order, and the groups' matches are added group by group.
    for (size_t g = 0; g < lists.size(); ++g) cupLeague(c, lists[g], static_cast<int64_t>(g) + 1);
  } else if (r.format == "league") {
    cupLeague(c, order, 0);
  } else {
    cupBracket(c, order, r.format == "double", false);
  }
  // Set before cupAdvance, so a state written there is not overwritten.
  c.state = "ready";
  cupAdvance(c);
  return std::nullopt;
}

}  // namespace vt::tournaments::engine
