/*
 * Starts, changes and cancels plays. Each handler reads its request, then gives writeOnce() a
 * write to run in a transaction and a function that builds the answer from what was stored.
 * Changes to a running play go through mutateActive(), while starting and cancelling call
 * writeOnce() themselves. Playing time is kept as segments, each opened for one station, tariff
 * and plan: a new plan or station closes the open segment and opens the next at the same moment,
 * so no time is lost or counted twice, and a paused play has none open.
 */
#include "floor/plays.h"

#include "core/actionlog.h"
#include "core/kept_answers.h"
#include "core/util.h"
#include "floor/board.h"
#include "floor/customers.h"
#include "floor/items.h"
#include "floor/messages.h"

namespace vt::floor {
namespace {

constexpr int64_t kStartAheadMs = 60'000;     // a start typed up to a minute ahead counts as now
constexpr int64_t kStartBackMs = 86'400'000;  // a start typed by hand lies within the last day

// Zero or an empty string stands for a value not given: started_at 0 starts the play now, an empty
// plan_id takes the default plan, and planned_minutes 0 means no countdown.
struct StartIn {
  int64_t station_id = 0;
  std::string plan_id;
  int64_t customer_id = 0;
  std::string phone;
  std::string name;
  int64_t started_at = 0;
  int64_t planned_minutes = 0;
  std::string note;
};
VT_RECORD(StartIn, station_id, plan_id, customer_id, phone, name, started_at, planned_minutes, note)

const Plan* planByID(const Tariff& t, const std::string& id) {
  // The result points into t.plans, so the tariff must stay alive and unchanged while it is used.
  // If an id occurs twice, the first plan wins.
  for (const Plan& p : t.plans)
    if (p.id == id) return &p;
  return nullptr;
}

std::string stationName(db::Q& q, int64_t id) {
  // A station may be gone while its play is still there. The empty name lets the log row be
  // written all the same.
  auto st = findStation(q, id);
  return st ? st->name : std::string();
}

// A play as a write left it, loaded and priced once: after the commit while
// the next writer may already run, or in the write to be kept.
json reloaded(App& app, db::Q& q, int64_t id) { return sessionAnswer(loadSession(app, q, id, 0, 0)); }

}  // namespace

// The shared path of the changes to a live play. The change gets the play as read in the same
// transaction and refuses by throwing. If it returns without writing, the request still succeeds
// and is answered with the play as it stands.
json mutateActive(Ctx& c, const PlayChange& change) {
  int64_t id = pathID(c, "id");
  // Read once, so that a segment's end, the next one's start and the log row all carry the same
  // time.
  int64_t now = nowMs(c.app);
  auto write = [&](db::Tx& t) {
    // No change looks at the price or the customer's figures: the answer
    // prices the play once, after the commit (or, to be kept, before it).
    Session s = loadPlay(t, id);
    // Tested on the row just read in this transaction, so a play closed by an earlier request is
    // refused here.
    if (!isLive(s.status)) throw ApiError(400, msg::kSessionClosed);
    change(t, s, now);
  };
  return writeOnce(c, write, [&](db::Q& q) { return reloaded(c.app, q, id); });
}

json startSession(Ctx& c) {
  StartIn in;
  readJSON(c, in);
  Settings settings = loadSettings(c.q());
  int64_t now = nowMs(c.app);
  auto write = [&](db::Tx& t) {
    auto station = findStation(t, in.station_id);
    if (!station) throw ApiError(404, msg::kStationNotFound);
    if (!station->active) throw ApiError(400, msg::kStationInactive);
    if (seams(c.app).cupHeld(c.app, t)(station->id)) throw ApiError(409, msg::kCupHoldsStation);
    // Asked in the same transaction as the insert below, so a station found free is still free
    // when the play is written.
    if (activeSessionOf(t, station->id) > 0) throw ApiError(409, msg::kStationHasPlay);
    auto tariff = findTariff(t, station->tariff_id);
    if (!tariff) throw ApiError(400, msg::kStationWithoutTariff);
    const Plan* plan = planByID(*tariff, in.plan_id);
    // An unknown plan is no error at a start, unlike in changePlan(): the default from the
    // settings takes its place.
    if (!plan) {
      if (tariff->plans.empty()) throw ApiError(400, msg::kTariffWithoutPlans);
      int64_t i = settings.session.default_plan_index;
      // The index may be older than the tariff. With three plans, 2 takes the third, while 5 or -1
      // falls back to the first.
      plan = &tariff->plans[i >= 0 && i < static_cast<int64_t>(tariff->plans.size()) ? static_cast<size_t>(i) : 0];
    }
    int64_t customer = resolveCustomer(c.app, t, in.customer_id, in.phone, in.name);
    if (settings.payment.require_customer && customer == 0) throw ApiError(400, msg::kCustomerRequired);
    int64_t start = now;
    if (in.started_at > 0) {
      if (in.started_at - now > kStartAheadMs) throw ApiError(400, msg::kStartInFuture);
      if (now - in.started_at > kStartBackMs) throw ApiError(400, msg::kStartTooEarly);
      // A time 30 seconds ahead passes the check above and becomes now, so start equals now and
      // the log below mentions no manual start. A time ten minutes back is kept and mentioned.
      start = std::min(now, in.started_at);
    }
    int64_t playID =
        t.exec(
             "INSERT INTO sessions(station_id,customer_id,status,plan_id,started_at,planned_minutes,note,created_at,"
             "user) VALUES(?,?,'active',?,?,?,?,?,?)",
             station->id, customer, plan->id, start, in.planned_minutes > 0 ? in.planned_minutes : 0,
             cleanText(in.note, 200), now, userName(c))
            .lastInsertId;
    // The segment begins at start and not at now, so the time before a start typed by hand is
    // priced too. It needs the play's id, hence the insert first.
    openSegment(t, playID, *station, *tariff, start, *plan);
    std::string text = fillIn(msg::kLogSessionStart, {station->name, plan->label});
    if (start != now) text += fillIn(msg::kLogManualStart, {faDigits(clockText(start))});
    logAction(t, now, userName(c), "session_start", text);
    return playID;
  };
  return writeOnce(c, write, [&](db::Q& q, int64_t id) { return reloaded(c.app, q, id); });
}

namespace {

struct PlanIn {
  std::string plan_id;
};
VT_RECORD(PlanIn, plan_id)

struct TransferIn {
  int64_t station_id = 0;
};
VT_RECORD(TransferIn, station_id)

struct StartTimeIn {
  int64_t started_at = 0;
};
VT_RECORD(StartTimeIn, started_at)

struct CountdownIn {
  int64_t planned_minutes = 0;  // null keeps it: no countdown
};
VT_RECORD(CountdownIn, planned_minutes)

struct PlayCustomerIn {
  int64_t customer_id = 0;  // null keeps it: no id
  std::string phone;
  std::string name;
};
VT_RECORD(PlayCustomerIn, customer_id, phone, name)

struct NoteIn {
  std::string note;
};
VT_RECORD(NoteIn, note)

struct CancelIn {
  std::string reason;
};
VT_RECORD(CancelIn, reason)

}  // namespace

json changePlan(Ctx& c) {
  PlanIn in;
  readJSON(c, in);
  return mutateActive(c, [&](db::Tx& t, const Session& s, int64_t now) {
    // A play whose station or tariff is gone has no plans to change to.
    std::optional<StationTariff> found = stationTariff(t, s.station_id);
    if (!found) throw NoRowError();
    StationTariff& st = *found;
    const Plan* plan = planByID(st.tariff, in.plan_id);
    if (!plan) throw ApiError(400, msg::kUnknownPlan);
    // The same plan again splits no segment and logs nothing.
    if (plan->id == s.plan_id) return;
    t.exec("UPDATE sessions SET plan_id=? WHERE id=?", plan->id, s.id);
    // A paused play has no open segment to replace. Storing the plan is enough, as resumeSession()
    // opens the next segment with it.
    if (s.status == "active") {
      closeSegments(t, s.id, now);
      openSegment(t, s.id, st.station, st.tariff, now, *plan);
    }
    logAction(t, now, userName(c), "session_plan",
              fillIn(msg::kLogSessionPlan, {st.station.name, s.plan_label, plan->label}));
  });
}

json pauseSession(Ctx& c) {
  return mutateActive(c, [&](db::Tx& t, const Session& s, int64_t now) {
    // A repeated pause changes nothing and adds no log row.
    if (s.status == "paused") return;
    closeSegments(t, s.id, now);
    t.exec("UPDATE sessions SET status='paused' WHERE id=?", s.id);
    logAction(t, now, userName(c), "session_pause", fillIn(msg::kLogSessionPause, {faDigits(std::to_string(s.id))}));
  });
}

json resumeSession(Ctx& c) {
  return mutateActive(c, [&](db::Tx& t, const Session& s, int64_t now) {
    if (s.status == "active") return;
    std::optional<StationTariff> found = stationTariff(t, s.station_id);
    if (!found) throw NoRowError();
    StationTariff& st = *found;
    const Plan* plan = planByID(st.tariff, s.plan_id);
    if (!plan) {
      // A tariff stored by us always has a plan; one restored without any
      // cannot price the play.
      if (st.tariff.plans.empty()) throw ApiError(400, msg::kTariffWithoutPlans);
      // The plan may have been taken out of the tariff during the pause. The play goes on with the
      // first one, and the update below stores its id so that play and segment agree.
      plan = &st.tariff.plans.front();
    }
    openSegment(t, s.id, st.station, st.tariff, now, *plan);
    t.exec("UPDATE sessions SET status='active',plan_id=? WHERE id=?", plan->id, s.id);
    logAction(t, now, userName(c), "session_resume", fillIn(msg::kLogSessionResume, {faDigits(std::to_string(s.id))}));
  });
}

json transferSession(Ctx& c) {
  TransferIn in;
  readJSON(c, in);
  return mutateActive(c, [&](db::Tx& t, const Session& s, int64_t now) {
    // Must come before the busy check, which would otherwise find this very play on the station
    // and refuse.
    if (in.station_id == s.station_id) return;
    auto target = findStation(t, in.station_id);
    if (!target || !target->active) throw ApiError(400, msg::kBadTarget);
    if (seams(c.app).cupHeld(c.app, t)(target->id)) throw ApiError(409, msg::kCupHoldsStation);
    if (activeSessionOf(t, target->id) > 0) throw ApiError(409, msg::kTargetBusy);
    auto tariff = findTariff(t, target->tariff_id);
    if (!tariff || tariff->plans.empty()) throw ApiError(400, msg::kBadTargetTariff);
    // The same plan id, else the plan at the same position (the second plan
    // stays the second), else the first.
    const Plan* plan = planByID(*tariff, s.plan_id);
    if (!plan) {
      plan = &tariff->plans.front();
      // A source without a tariff has no position to keep.
      if (auto source = stationTariff(t, s.station_id)) {
        const auto& from = source->tariff.plans;
        // With plans a, b, c at the source and x, y at the target, a play on b (position 1) goes
        // on with y. One on c (position 2) finds no such place and keeps x, the first.
        for (size_t i = 0; i < from.size(); ++i)
          if (from[i].id == s.plan_id) {
            if (i < tariff->plans.size()) plan = &tariff->plans[i];
            break;
          }
      }
    }
    // A paused play moves without a segment; its next one is opened on the new station at the
    // resume.
    if (s.status == "active") {
      closeSegments(t, s.id, now);
      openSegment(t, s.id, *target, *tariff, now, *plan);
    }
    t.exec("UPDATE sessions SET station_id=?,plan_id=? WHERE id=?", target->id, plan->id, s.id);
    // s was read before the update, so s.station_id still names the station the play left.
    logAction(t, now, userName(c), "session_transfer",
              fillIn(msg::kLogSessionTransfer, {stationName(t, s.station_id), target->name}));
  });
}

json setStartTime(Ctx& c) {
  StartTimeIn in;
  readJSON(c, in);
  // Only a logged-in operator is held back: with logins off anybody may edit.
  const auto& user = userOf(c);
  if (user && user->role != "admin" && !loadSettings(c.q()).session.allow_edit_start)
    throw ApiError(403, msg::kStartEditOff);
  return mutateActive(c, [&](db::Tx& t, const Session& s, int64_t now) {
    if (s.segments.empty()) throw ApiError(400, msg::kNoSegments);
    const Segment& first = s.segments.front();
    // The first segment must keep a length above zero. If it ended at 10:30 through a pause, the
    // start must lie before 10:30; while it is open, before now.
    int64_t limit = first.ended_at.value_or(now);
    if (in.started_at <= 0 || in.started_at >= limit) throw ApiError(400, msg::kStartNotBefore);
    if (now - in.started_at > kStartBackMs) throw ApiError(400, msg::kStartTooEarly);
    // The start is stored twice, in the first segment and in the play. Both are set together, or
    // they would tell different times.
    t.exec("UPDATE segments SET started_at=? WHERE id=?", in.started_at, first.id);
    t.exec("UPDATE sessions SET started_at=? WHERE id=?", in.started_at, s.id);
    logAction(t, now, userName(c), "session_start_time",
              fillIn(msg::kLogSessionStartTime, {faDigits(std::to_string(s.id)), faDigits(clockText(first.started_at)),
                                                 faDigits(clockText(in.started_at))}));
  });
}

json setCountdown(Ctx& c) {
  CountdownIn in;
  readJSON(c, in);
  // A negative number counts as zero, which removes the countdown.
  int64_t minutes = in.planned_minutes > 0 ? in.planned_minutes : 0;
  return mutateActive(c, [&](db::Tx& t, const Session& s, int64_t) {
    if (minutes == s.planned_minutes.value_or(0)) return;
    t.exec("UPDATE sessions SET planned_minutes=? WHERE id=?", minutes, s.id);
  });
}

json setSessionCustomer(Ctx& c) {
  PlayCustomerIn in;
  readJSON(c, in);
  return mutateActive(c, [&](db::Tx& t, const Session& s, int64_t) {
    int64_t customer = resolveCustomer(c.app, t, in.customer_id, in.phone, in.name);
    // Zero stands for no customer, on both sides of the comparison.
    if (customer == s.customer_id) return;
    t.exec("UPDATE sessions SET customer_id=? WHERE id=?", customer, s.id);
  });
}

json setSessionNote(Ctx& c) {
  NoteIn in;
  readJSON(c, in);
  // Cleaned before it is compared, so the stored note is set against the form that would be
  // stored.
  std::string note = cleanText(in.note, 200);
  return mutateActive(c, [&](db::Tx& t, const Session& s, int64_t) {
    if (note == s.note) return;
    t.exec("UPDATE sessions SET note=? WHERE id=?", note, s.id);
  });
}

json cancelSession(Ctx& c) {
  CancelIn in;
  readJSON(c, in);
  int64_t id = pathID(c, "id");
  int64_t now = nowMs(c.app);
  std::string reason = cleanText(in.reason, 200);
  std::string user = userName(c);
  auto write = [&](db::Tx& t) {
    // Loaded with its price as of now, before the items and segments are touched, because the log
    // row reports that price. The other changes do not need it, which is why this one does not use
    // mutateActive().
    Session s = loadSession(c.app, t, id, now, 0);
    if (!isLive(s.status)) throw ApiError(400, msg::kSessionClosed);
    // The stock goes back first, while the item rows still exist. The delete after it takes only
    // rows without a bill.
    for (const Item& it : s.items) returnItemStock(t, it.id, it.qty, "return", now, user);
    t.exec("DELETE FROM items WHERE session_id=? AND bill_id=0", s.id);
    closeSegments(t, s.id, now);
    t.exec("UPDATE sessions SET status='cancelled',ended_at=?,cancel_reason=? WHERE id=?", now, reason, s.id);
    // Whole minutes, rounded down: 2,730 seconds played are logged as 45.
    logAction(t, now, user, "session_cancel",
              fillIn(msg::kLogSessionCancel, {stationName(t, s.station_id), faNumber(s.quote.played_seconds / 60),
                                              faNumber(s.quote.total), reason}));
  };
  // A cancelled play is answered with a JSON null and is not loaded again.
  return writeOnce(c, write, [](db::Q&) { return nullptr; });
}

}  // namespace vt::floor
