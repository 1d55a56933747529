// The command interpreter: the gates in their order and the actions on a
// tournament as a whole. Actions change the document in memory; the command
// route stores it, so a refusal anywhere leaves nothing behind.
#include <algorithm>
#include <set>

#include "floor/catalog.h"
#include "tournaments/room.h"
#include "tournaments/messages.h"

namespace vt::tournaments {
namespace {

using engine::cupClean;

// A finished tournament is locked through its started_at, which nothing here resets; closed and
// cancelled are named because a tournament can be cancelled before it ever starts.
bool locked(const Cup& c) { return c.started_at > 0 || c.state == "closed" || c.state == "cancelled"; }
using engine::cupFinal;

void reason(const CupCommand& cmd) { check(engine::cupEnsureReason(cmd.reason)); }

// Preparation: before the start, and before the draw.
void preparing(const Cup& c) {
  if (locked(c)) throw ApiError(409, msg::kLocked);
  if (!c.matches.empty()) throw ApiError(409, msg::kDrawn);
}

// The pointer leads into c.entries, so it holds only until that vector is replaced or resized.
CupEntry* entryOf(Cup& c, const std::string& id) {
  for (auto& e : c.entries)
    if (e.id == id) return &e;
  return nullptr;
}

// The sent list replaces the old one whole, with no merging. It is completed and checked aside in
// `list`, and c.entries is assigned only after the last check has passed.
void replaceEntries(Run& r, Cup& c, const CupCommand& cmd) {
  preparing(c);
  if (static_cast<int64_t>(cmd.entries.size()) > c.rules.capacity) throw ApiError(400, msg::kCapacityFull);
  std::vector<CupEntry> list;
  std::set<std::string> ids, players;
  for (CupEntry e : cmd.entries) {
    e.name = cupClean(e.name, 100);
    e.phone = cupClean(e.phone, 30);
    e.team = cupClean(e.team, 60);
    e.note = cupClean(e.note, 500);
    if (e.id.empty()) e.id = cupRandom();
    // The id's bound is in bytes, not code points. An id made by cupRandom passes the same checks
    // as one that was sent.
    if (ids.count(e.id) || e.id.size() > kEntryIDBytes || e.name.empty()) throw ApiError(400, msg::kEntryName);
    ids.insert(e.id);
    if (e.status.empty()) e.status = "confirmed";
    if (e.status != "confirmed" && e.status != "waiting") throw ApiError(400, msg::kEntryStatus);
    if (e.fee < 0 || e.fee > 1000000000 || e.seed < 0 || e.seed > 128) throw ApiError(400, msg::kEntryFee);
    // Group and penalty are reset whatever the request carries: the draw sets the one, the penalty
    // action the other.
    e.group = 0;
    e.penalty = 0;
    // In a tournament of single players an entry without members becomes its own member; the empty
    // id is filled in the loop below. A team sent without members fails the size check instead.
    if (e.members.empty() && c.rules.team_size == 1) e.members.push_back(engine::CupPerson{"", e.name, e.phone, 0});
    if (static_cast<int64_t>(e.members.size()) != c.rules.team_size) throw ApiError(400, msg::kTeamSize);
    for (auto& p : e.members) {
      p.name = cupClean(p.name, 100);
      p.phone = cupClean(p.phone, 30);
      if (p.name.empty()) throw ApiError(400, msg::kMemberName);
      if (p.id.empty()) p.id = cupRandom();
      if (p.customer_id > 0 &&
          r.t.queryInt("SELECT COUNT(*) FROM customers WHERE id=? AND deleted=0", p.customer_id) != 1)
        throw ApiError(400, msg::kNoCustomer);
      // One key per player over all entries, so nobody plays in two teams. Customer 7 gives
      // "customer:7" whatever the name; without a customer, phone and name count together, so two
      // names sharing a phone are two players; with neither, only the id can clash.
      std::string key = p.customer_id > 0  ? "customer:" + std::to_string(p.customer_id)
                        : !p.phone.empty() ? "person:" + p.phone + "/" + p.name
                                           : p.id;
      if (!players.insert(key).second) throw ApiError(400, msg::kSamePlayer);
    }
    list.push_back(std::move(e));
  }
  // An entry that a payment names may not vanish from the list, or its money would point at
  // nothing.
  for (const auto& p : c.payments)
    if (!p.entry_id.empty() && !ids.count(p.entry_id)) throw ApiError(409, msg::kEntryHasMoney);
  c.entries = std::move(list);
  c.state = "registration";
}

// Rules not sent and a name that is empty once cleaned keep their old values; game, platform, date
// and prize are overwritten even by empty text. The rules are checked last, on the changed
// document, so a refusal relies on the caller dropping it.
void settings(Cup& c, const CupCommand& cmd) {
  preparing(c);
  if (cmd.rules) c.rules = *cmd.rules;
  if (std::string name = cupClean(cmd.name, 100); !name.empty()) c.name = name;
  c.game = cupClean(cmd.game, 60);
  c.platform = cupClean(cmd.platform, 60);
  c.date = cupClean(cmd.date, 60);
  c.prize = cupClean(cmd.prize, 500);
  check(engine::validateRules(c));
}

void seedHistory(Run& r, Cup& c) {
  preparing(c);
  std::vector<engine::CupRank> ranks = engine::cupRankings(cupLoadAll(r.app, r.t));
  // Earlier seeds are cleared first: an entry without a ranking row of this team size ends with 0,
  // which the draw order puts after every numbered seed. A row of rank 3 gives seed 3.
  for (auto& e : c.entries) {
    e.seed = 0;
    std::string key = engine::cupIdentity(e);
    for (const auto& row : ranks)
      if (row.key == key && row.team_size == c.rules.team_size) {
        e.seed = row.rank;
        break;
      }
  }
}

void invalidateDraw(Run& r, Cup& c, const CupCommand& cmd) {
  if (locked(c)) throw ApiError(409, msg::kLocked);
  reason(cmd);
  // The copy must be taken before the matches and the seed are cleared below, since the audit row
  // is what keeps the discarded draw.
  json whole = engine::cupToJSON(c);
  json detail = {{"seed", c.draw_seed}, {"matches", whole["matches"]}, {"entries", whole["entries"]}};
  c.audit.push_back(engine::CupAudit{r.now, r.user, "invalidated_draw", detail.dump()});
  c.matches.clear();
  c.draw_seed.clear();
  c.qualifiers_locked = false;
  // With no matches left and the state back at registration, preparing() lets entries and settings
  // change again.
  c.state = "registration";
}

void withdraw(Run& r, Cup& c, const CupCommand& cmd) {
  reason(cmd);
  CupEntry* e = entryOf(c, cmd.entry_id);
  if (!e) throw ApiError(404, msg::kNoEntry);
  e->status = "withdrawn";
  std::string id = cmd.entry_id;
  // A match the withdrawal ends, ends now: a running one would otherwise
  // keep its players and its station's window for its planned length. An
  // end already recorded stays.
  auto ended = [&](CupMatch& m) {
    if (m.ended_at == 0) m.ended_at = r.now;
  };
  // By index: a forfeit may finish the groups and append their knockout.
  for (size_t i = 0; i < c.matches.size(); ++i) {
    CupMatch& m = c.matches[i];
    if (m.a != id && m.b != id) continue;
    // This stands before the check for final states, so league matches already confirmed are
    // voided too.
    if (m.stage == "league" && c.rules.withdrawal == "void") {
      m.state = "void";
      m.winner.clear();
      m.loser.clear();
      ended(m);
      continue;
    }
    // While a side is still empty there is no opponent to award the forfeit to.
    if (cupFinal(m.state) || m.a.empty() || m.b.empty()) continue;
    engine::CupResult forfeit;
    forfeit.kind = "forfeit";
    forfeit.winner = m.a == id ? m.b : m.a;
    // cupConfirm may append matches and so move the vector's storage, leaving m dangling. Hence
    // the id is copied out and the match is reached by index afterwards.
    std::string matchID = m.id;
    check(engine::cupConfirm(c, matchID, forfeit));
    ended(c.matches[i]);
  }
  // Voided matches did not pass through cupConfirm, which advances by itself, so the document is
  // advanced once more here.
  engine::cupAdvance(c);
}

// The keys a tournament's tables can hold: "0" in a league, "1" to "N" in
// groups, written as the tables write them (no sign, no leading zero), and
// "extra", whose table is empty outside the groups format.
std::optional<int64_t> groupKey(const Cup& c, const std::string& g) {
  if (g == "extra") return -1;
  if (c.rules.format == "league") return g == "0" ? std::optional<int64_t>(0) : std::nullopt;
  if (c.rules.format != "groups") return std::nullopt;
  // At most two characters keep n within 99, and the first digit from 1 to 9 refuses "0", "07" and
  // "+1". With 8 groups, "12" passes here but fails the limit below.
  if (g.empty() || g.size() > 2 || g[0] < '1' || g[0] > '9') return std::nullopt;
  int64_t n = 0;
  for (char d : g) {
    if (d < '0' || d > '9') return std::nullopt;
    n = n * 10 + (d - '0');
  }
  if (n > std::min(c.rules.groups, engine::kMaxGroups)) return std::nullopt;
  return n;
}

void resolveTie(Cup& c, const CupCommand& cmd) {
  reason(cmd);
  std::optional<int64_t> group = groupKey(c, cmd.group);
  if (!group) throw ApiError(400, msg::kGroup);
  std::vector<engine::CupStanding> table = *group < 0 ? engine::cupExtraRows(c) : engine::cupStandings(c, *group);
  // Equal length, no id twice and every row's id present together make the order a permutation of
  // the table. For rows e1, e2, e3 the order e1, e1, e2 fails as a repeat and e1, e2, x for
  // lacking e3.
  if (cmd.order.size() != table.size()) throw ApiError(400, msg::kOrderLength);
  std::set<std::string> seen(cmd.order.begin(), cmd.order.end());
  if (seen.size() != cmd.order.size()) throw ApiError(400, msg::kOrderTwice);
  for (const auto& row : table)
    if (!seen.count(row.id)) throw ApiError(400, msg::kOrderMembers);
  c.tie_order[cmd.group] = cmd.order;
  engine::cupAdvance(c);
}

void scheduleAll(Run& r, Cup& c, const CupCommand& cmd) {
  if (cmd.stations.empty() || cmd.scheduled_at < r.now) throw ApiError(400, msg::kScheduleInput);
  for (int64_t id : cmd.stations) {
    std::optional<floor::Station> st = floor::findStation(r.t, id);
    if (!st || !st->active) throw ApiError(400, msg::kScheduleStation);
    if (floor::activeSessionOf(r.t, id) != 0) throw ApiError(409, msg::kScheduleSession);
    r.stationsFree.insert(id);
  }
  c.stations = cmd.stations;
  autoSchedule(r, c, cmd);
}

}  // namespace

// Actions handled above the in-play gate skip it. Below it, any name not matched is taken as a
// match action, so an unknown action with an unknown match id is answered with match not found.
void cupApply(Run& r, Cup& c, const CupCommand& cmd) {
  const std::string& a = cmd.action;
  if (a == "draw") {
    if (locked(c)) throw ApiError(409, msg::kLocked);
    if (!c.matches.empty()) throw ApiError(409, msg::kDrawExists);
    check(engine::cupDraw(c, cupRandom()));
    return;
  }
  if (a == "start") {
    if (c.started_at >= 1 || c.matches.empty() || c.state != "ready") throw ApiError(409, msg::kNotReady);
    c.started_at = r.now;
    c.state = "running";
    return;
  }
  if (a == "close") {
    if (c.state != "finished") throw ApiError(409, msg::kNotFinished);
    c.state = "closed";
    c.ended_at = r.now;
    return;
  }
  if (a == "cancel") {
    reason(cmd);
    if (c.state == "closed") throw ApiError(409, msg::kClosed);
    c.state = "cancelled";
    c.ended_at = r.now;
    // Matches already final keep their state and their recorded end.
    for (auto& m : c.matches)
      if (!cupFinal(m.state)) {
        m.state = "void";
        m.ended_at = r.now;
      }
    return;
  }
  if (a == "checkin") {
    preparing(c);
    CupEntry* e = entryOf(c, cmd.entry_id);
    if (!e) throw ApiError(404, msg::kNoEntry);
    e->present = cmd.present;
    return;
  }
  if (a == "entries") return replaceEntries(r, c, cmd);
  if (a == "payment") return cupPayment(r, c, cmd);
  if (a == "settings") return settings(c, cmd);
  if (a == "reopen_cup") {
    if (c.state != "closed") throw ApiError(409, msg::kNotClosed);
    reason(cmd);
    c.state = "finished";
    c.ended_at = 0;
    return;
  }
  if (a == "seed_history") return seedHistory(r, c);
  if (a == "invalidate_draw") return invalidateDraw(r, c, cmd);

  if (c.started_at == 0 || c.state == "closed" || c.state == "cancelled") throw ApiError(409, msg::kNotInPlay);
  // Reopening a match and deciding a tie are what may still alter a finished tournament.
  if (c.state == "finished" && a != "reopen" && a != "resolve_tie") throw ApiError(409, msg::kFinished);
  if (a == "penalty") {
    if (c.qualifiers_locked) throw ApiError(409, msg::kQualified);
    reason(cmd);
    if (cmd.penalty < 0 || cmd.penalty > 1000) throw ApiError(400, msg::kPenalty);
    CupEntry* e = entryOf(c, cmd.entry_id);
    if (!e) throw ApiError(404, msg::kNoEntry);
    e->penalty = cmd.penalty;
    // Manual tie orders were decided on the old points, so a changed penalty drops them all before
    // the tables are read again.
    c.tie_order.clear();
    engine::cupAdvance(c);
    return;
  }
  if (a == "withdraw") return withdraw(r, c, cmd);
  if (a == "resolve_tie") return resolveTie(c, cmd);
  if (a == "auto_schedule") return scheduleAll(r, c, cmd);

  for (size_t i = 0; i < c.matches.size(); ++i)
    if (c.matches[i].id == cmd.match_id) return matchAction(r, c, i, cmd);
  throw ApiError(404, msg::kNoMatch);
}

}  // namespace vt::tournaments
