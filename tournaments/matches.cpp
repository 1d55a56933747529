// The actions on one match of a tournament in play: start, pause, resume,
// submit, confirm, dispute, schedule and reopen. The match is kept by its
// place in the list, which a confirmation may lengthen.
#include <set>

#include "tournaments/room.h"
#include "tournaments/messages.h"

namespace vt::tournaments {
namespace {

using engine::cupClean;

using engine::cupFinal;

void reopen(Run& r, Cup& c, size_t at, const CupCommand& cmd) {
  check(engine::cupEnsureReason(cmd.reason));
  const CupMatch& m = c.matches[at];
  if (!cupFinal(m.state) && m.started_at == 0) throw ApiError(409, msg::kReopenUnstarted);
  // A withdrawal voids its entry's league matches for good: reopened, the
  // match would be played by an entry that has no row in its table.
  if (m.state == "void")
    for (const auto& e : c.entries)
      if ((e.id == m.a || e.id == m.b) && e.status == "withdrawn") throw ApiError(409, msg::kVoidedByWithdrawal);
  std::string id = m.id;

  if (m.stage == "league" && c.qualifiers_locked) {
    std::vector<CupMatch> removed, kept;
    for (const auto& x : c.matches) {
      if (x.stage == "league") {
        kept.push_back(x);
        continue;
      }
      if (x.started_at > 0) throw ApiError(409, msg::kKnockoutStarted);
      removed.push_back(x);
    }
    Cup only;
    only.matches = removed;
    json detail = {{"reason", cmd.reason}, {"matches", engine::cupToJSON(only)["matches"]}};
    c.audit.push_back(engine::CupAudit{r.now, r.user, "invalidate_knockout", detail.dump()});
    c.matches = std::move(kept);
    c.qualifiers_locked = false;
  }

  // The match and every match fed by it, directly or through others: the
  // list holds sources before the matches they feed.
  std::set<std::string> set = {id};
  for (const auto& x : c.matches)
    if (set.count(x.from_a.match) || set.count(x.from_b.match)) set.insert(x.id);
  for (const auto& x : c.matches)
    if (x.id != id && set.count(x.id) && x.started_at > 0) throw ApiError(409, msg::kDependantStarted);

  for (auto& x : c.matches) {
    if (x.id != id) continue;
    if (c.rules.format == "double" && x.result && x.result->kind == "both_absent")
      for (auto& e : c.entries)
        if ((e.id == x.a || e.id == x.b) && e.status == "disqualified") e.status = "confirmed";
  }
  for (auto& x : c.matches) {
    if (!set.count(x.id)) continue;
    x.result.reset();
    x.winner.clear();
    x.loser.clear();
    x.submitted_by.clear();
    x.confirmed_by.clear();
    x.started_at = 0;
    x.ended_at = 0;
    x.state = "waiting";
    if (!x.from_a.match.empty()) x.a.clear();
    if (!x.from_b.match.empty()) x.b.clear();
  }
  c.champion.clear();
  c.runner_up.clear();
  c.third.clear();
  c.fourth.clear();
  c.state = "running";
  c.tie_order.clear();
  engine::cupAdvance(c);
}

}  // namespace

void matchAction(Run& r, Cup& c, size_t at, const CupCommand& cmd) {
  const std::string& a = cmd.action;
  CupMatch& m = c.matches[at];
  if (a == "match_start") {
    if (m.state != "ready") throw ApiError(409, msg::kMatchNotReady);
    int64_t station = cmd.station_id != 0 ? cmd.station_id : m.station_id;
    cupSlot(r, c, m, station, r.now, true);
    m.station_id = station;
    m.started_at = r.now;
    m.state = "running";
    return;
  }
  if (a == "pause") {
    if (m.state != "running") throw ApiError(409, msg::kNotRunning);
    m.state = "paused";
    return;
  }
  if (a == "resume") {
    if (m.state != "paused") throw ApiError(409, msg::kNotPaused);
    m.state = "running";
    return;
  }
  if (a == "submit") {
    if (m.state != "running" && m.state != "paused" && m.state != "submitted") throw ApiError(409, msg::kNotStarted);
    if (!cmd.result) throw ApiError(400, msg::kNoResult);
    // The result must pass every check of a confirmation: tried on a copy
    // made through the document's own form.
    Cup trial;
    check(engine::cupFromJSON(engine::cupToJSON(c), trial));
    check(engine::cupConfirm(trial, m.id, *cmd.result));
    engine::CupResult res = *cmd.result;
    res.note = cupClean(res.note, 500);
    m.result = res;
    m.state = "submitted";
    m.submitted_by = r.user;
    m.ended_at = r.now;
    return;
  }
  if (a == "confirm") {
    if (m.state != "submitted" || !m.result) throw ApiError(409, msg::kNothingToConfirm);
    if (!m.dispute.empty()) check(engine::cupEnsureReason(cmd.reason));
    m.confirmed_by = r.user;
    m.ended_at = r.now;
    engine::CupResult stored = *m.result;
    std::string id = m.id;
    check(engine::cupConfirm(c, id, stored));
    return;
  }
  if (a == "dispute") {
    if (cupFinal(m.state)) throw ApiError(409, msg::kDisputeFinal);
    check(engine::cupEnsureReason(cmd.reason));
    m.dispute = cupClean(cmd.reason, 500);
    return;
  }
  if (a == "schedule") {
    if (cupFinal(m.state) || m.started_at >= 1) throw ApiError(409, msg::kScheduleStarted);
    if (cmd.scheduled_at < r.now) throw ApiError(400, msg::kPast);
    cupSlot(r, c, m, cmd.station_id, cmd.scheduled_at, false);
    m.station_id = cmd.station_id;
    m.scheduled_at = cmd.scheduled_at;
    return;
  }
  if (a == "reopen") return reopen(r, c, at, cmd);
  throw ApiError(400, msg::kUnknownAction);
}

}  // namespace vt::tournaments
