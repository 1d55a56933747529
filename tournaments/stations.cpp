// Matches on the shop's stations: which station a match holds, whether a
// station and a time are free for a match, and the automatic search.
#include <algorithm>
#include <limits>
#include <set>

#include "core/log.h"
#include "core/saturating.h"
#include "floor/catalog.h"
#include "tournaments/room.h"
#include "tournaments/messages.h"
#include "tournaments/tournaments.h"

namespace vt::tournaments {
namespace {

// Instants and lengths are summed saturating: near the 64-bit limit they stay
// at the limit, so a time far in the future never wraps into a false overlap
// or a free slot.
constexpr int64_t kMinute = 60000;

const CupEntry* entryOf(const Cup& c, const std::string& id) {
  if (id.empty()) return nullptr;
  for (const auto& e : c.entries)
    if (e.id == id) return &e;
  return nullptr;
}

// The stations the stored documents hold, read once per request unless kept
// (see cupHeldStations); an unreadable document is logged with its id and
// holds everything.
struct Held {
  bool all = false;
  std::set<int64_t> stations;
  bool any = false;
};

Held readHeld(App& app, db::Q& q) {
  Held h;
  std::vector<Stored> rows;
  try {
    rows = cupReadHolding(app, q);
  } catch (const std::exception& e) {
    fellBack(fmt::format("tournaments unreadable, every station held: {}", e.what()));
    h.all = h.any = true;
    return h;
  }
  for (const auto& s : rows) {
    if (!s.cup) {
      fellBack(fmt::format("tournament {} unreadable, every station held: {}", s.id, s.failure));
      h.all = h.any = true;
      continue;
    }
    for (const auto& m : s.cup->matches)
      if (cupHolds(m)) {
        h.any = true;
        if (m.station_id > 0) h.stations.insert(m.station_id);
      }
  }
  return h;
}

}  // namespace

std::function<bool(int64_t)> cupHeldStations(App& app, db::Q& q) {
  // The board asks on every poll: the answer is kept on the handle while the
  // tournaments are not written. Holds that could not be read are never kept,
  // so the next question reads them again.
  auto h = db::keptRead<Held>(q, [&](db::Q& r) { return readHeld(app, r); });
  return [h](int64_t id) { return h->all || h->stations.count(id) > 0; };
}

bool cupBusy(App& app, db::Q& q, int64_t stationID) { return cupHeldStations(app, q)(stationID); }

bool cupAnyBusy(App& app, db::Q& q) { return readHeld(app, q).any; }

bool cupSamePlayer(const Cup& c, const CupMatch& m, const Cup& oc, const CupMatch& om) {
  std::set<std::string> keys;
  for (const std::string* side : {&m.a, &m.b}) {
    const CupEntry* e = entryOf(c, *side);
    if (!e) continue;
    for (const auto& p : e->members) {
      if (p.customer_id > 0) keys.insert("c" + std::to_string(p.customer_id));
      if (!p.phone.empty()) keys.insert("p" + p.phone + "/" + p.name);
      keys.insert("id" + p.id);
    }
  }
  for (const std::string* side : {&om.a, &om.b}) {
    const CupEntry* e = entryOf(oc, *side);
    if (!e) continue;
    for (const auto& p : e->members) {
      if (p.customer_id > 0 && keys.count("c" + std::to_string(p.customer_id))) return true;
      if (!p.phone.empty() && keys.count("p" + p.phone + "/" + p.name)) return true;
      if (keys.count("id" + p.id)) return true;
    }
  }
  return false;
}

void cupSlot(Run& r, const Cup& c, const CupMatch& m, int64_t stationID, int64_t at, bool start) {
  if (!r.stationsFree.count(stationID)) {
    std::optional<floor::Station> st = stationID > 0 ? floor::findStation(r.t, stationID) : std::nullopt;
    if (!st || !st->active) throw ApiError(400, msg::kSlotStation);
    if (floor::activeSessionOf(r.t, stationID) != 0) throw ApiError(409, msg::kSlotSession);
    r.stationsFree.insert(stationID);
  }
  if (!r.others) r.others = cupLoadAll(r.app, r.t);
  int64_t length = mulSat(c.rules.minutes, kMinute);
  auto test = [&](const Cup& oc) {
    for (const auto& om : oc.matches) {
      if (oc.id == c.id && om.id == m.id) continue;
      if (om.state == "void" || om.state == "skipped") continue;
      bool shared = cupSamePlayer(c, m, oc, om);
      bool sameStation = om.station_id == stationID;
      if (start && cupHolds(om) && (sameStation || shared)) throw ApiError(409, msg::kSlotBusy);
      int64_t from = om.started_at > 0 ? om.started_at : om.scheduled_at;
      if (from <= 0) continue;
      int64_t to = om.ended_at > 0 ? om.ended_at : addSat(from, mulSat(oc.rules.minutes, kMinute));
      int64_t rest = shared ? mulSat(std::max(c.rules.rest_minutes, oc.rules.rest_minutes), kMinute) : 0;
      if ((shared || sameStation) && at < addSat(to, rest) && from < addSat(addSat(at, length), rest))
        throw ApiError(409, msg::kSlotOverlap);
    }
  };
  // The stored copy of this tournament stands aside for the one the command
  // has changed so far.
  test(c);
  for (const auto& oc : *r.others)
    if (oc.id != c.id) test(oc);
}

void autoSchedule(Run& r, Cup& c, const CupCommand& cmd) {
  int64_t round = 0;
  bool any = false;
  for (const auto& m : c.matches)
    if (m.state == "ready" && m.scheduled_at == 0 && (!any || m.round < round)) {
      round = m.round;
      any = true;
    }
  if (!any) return;
  int64_t step = std::max<int64_t>(c.rules.minutes, 1);
  constexpr int64_t kWeek = 10080;
  for (size_t i = 0; i < c.matches.size(); ++i) {
    if (c.matches[i].state != "ready" || c.matches[i].scheduled_at != 0 || c.matches[i].round != round) continue;
    bool placed = false;
    for (int64_t offset = 0; offset < kWeek && !placed; offset += step) {
      int64_t at = addSat(cmd.scheduled_at, mulSat(offset, kMinute));
      for (int64_t station : cmd.stations) {
        try {
          cupSlot(r, c, c.matches[i], station, at, false);
        } catch (const ApiError&) {
          continue;
        }
        c.matches[i].station_id = station;
        c.matches[i].scheduled_at = at;
        placed = true;
        break;
      }
    }
    if (!placed) throw ApiError(409, msg::kNoFreeTime);
  }
}

}  // namespace vt::tournaments
