#include "floor/catalog.h"

#include <set>

#include "core/actionlog.h"
#include "core/http.h"
#include "core/patterns.h"
#include "core/util.h"
#include "floor/messages.h"
#include "floor/pricing.h"

namespace vt::floor {
namespace {

// Stored lists are outside data: bounded, and what does not fit reads as empty.
template <class T>
void decodeStored(const std::string& text, T& out) {
  out = T{};
  if (auto j = parseStored(text)) {
    using bind::lenient;
    lenient(*j, out);
  }
}

Tariff scanTariff(const db::Row& r) {
  TariffRow row = db::scan<TariffRow>(r);
  Tariff t;
  t.id = row.id;
  t.name = row.name;
  t.color = row.color;
  decodeStored(row.plans, t.plans);
  decodeStored(row.special, t.special);
  return t;
}

}  // namespace

std::vector<Station> listStations(db::Q& q) {
  std::vector<Station> out;
  for (const auto& r : q.query("SELECT " + db::columns<Station>() + " FROM stations WHERE deleted=0 ORDER BY sort,id"))
    out.push_back(db::scan<Station>(r));
  return out;
}

int64_t activeSessionOf(db::Q& q, int64_t stationID) {
  auto r =
      q.queryOne("SELECT id FROM sessions WHERE station_id=? AND status IN ('active','paused') LIMIT 1", stationID);
  return r ? r->i(0) : 0;
}

std::vector<Tariff> listTariffs(db::Q& q) {
  std::vector<Tariff> out;
  for (const auto& r : q.query("SELECT " + db::columns<TariffRow>() + " FROM tariffs WHERE deleted=0 ORDER BY id"))
    out.push_back(scanTariff(r));
  return out;
}

std::optional<Tariff> findTariff(db::Q& q, int64_t id) {
  auto r = q.queryOne("SELECT " + db::columns<TariffRow>() + " FROM tariffs WHERE id=? AND deleted=0", id);
  if (!r) return std::nullopt;
  return scanTariff(*r);
}

void normalizeTariff(Tariff& t) {
  t.name = cleanText(t.name, 60);
  if (t.name.empty()) throw ApiError(400, msg::kTariffNameRequired);
  // Kept as sent, but cut: every play's segment copies the schedule, and the
  // bootstrap carries every tariff.
  t.color = cutCodePoints(t.color, 32);
  t.special.label = cutCodePoints(t.special.label, 40);
  if (t.plans.empty()) throw ApiError(400, msg::kTariffNeedsPlan);
  // As many as the setup wizard takes: every bootstrap and every play's
  // station carry the list.
  if (t.plans.size() > kMaxPlans) throw ApiError(400, msg::kTooManyPlans);
  std::set<std::string> used;
  for (size_t i = 0; i < t.plans.size(); ++i) {
    Plan& p = t.plans[i];
    std::string n = std::to_string(i + 1);
    p.label = cleanText(p.label, 40);
    if (p.label.empty()) p.label = msg::kPlanLabel + n;
    // Ids are compared as sent, untrimmed: a client's ids stay its own. Cut
    // first, so the cut ids are the ones kept apart.
    p.id = cutCodePoints(p.id, 40);
    if (p.id.empty() || used.count(p.id)) {
      p.id = "p" + n;
      while (used.count(p.id)) p.id += "x";
    }
    used.insert(p.id);
    if (p.price < 0 || p.special_price < 0) throw ApiError(400, msg::kNegativePrice);
    if (!isExactNumber(p.price) || !isExactNumber(p.special_price)) throw ApiError(400, msg::kTariffTooHigh);
  }
  for (Window& w : t.special.windows) {
    // Kept as sent, as far as a time of day goes: what follows a second
    // colon is never read, but every segment would copy it.
    w.from = cutCodePoints(w.from, 32);
    w.to = cutCodePoints(w.to, 32);
    if (!parseHM(w.from)) throw ApiError(400, msg::kBadWindowFrom);
    if (!parseHM(w.to)) throw ApiError(400, msg::kBadWindowTo);
  }
}

json getTariffs(Ctx& c) { return json{{"items", listTariffs(c.q())}}; }

json createTariff(Ctx& c) {
  Tariff t;
  readJSON(c, t);
  normalizeTariff(t);
  db::Q& q = c.q();
  int64_t now = nowMs(c.app);
  t.id = db::insertRow(q, "tariffs", tariffRow(t, now)).lastInsertId;
  logAction(q, now, userName(c), "tariff", msg::kLogTariffCreated + t.name);
  return json{{"tariff", t}};
}

json updateTariff(Ctx& c) {
  // The body replaces the whole tariff, so it is read into an empty one and
  // judged before the row is looked for.
  Tariff t;
  readJSON(c, t);
  t.id = pathID(c, "id");
  normalizeTariff(t);
  db::Q& q = c.q();
  if (q.exec("UPDATE tariffs SET name=?,color=?,plans=?,special=? WHERE id=? AND deleted=0", t.name, t.color,
             dumpJSON(json(t.plans)), dumpJSON(json(t.special)), t.id)
          .rowsAffected == 0)
    throw ApiError(404, msg::kTariffNotFound);
  logAction(q, nowMs(c.app), userName(c), "tariff", msg::kLogTariffEdited + t.name);
  return json{{"tariff", t}};
}

json deleteTariff(Ctx& c) {
  int64_t id = pathID(c, "id");
  db::Q& q = c.q();
  // Caller holds wmu: no station can take the tariff between the count and the write.
  int64_t users = q.queryInt("SELECT COUNT(*) FROM stations WHERE tariff_id=? AND deleted=0", id);
  if (users > 0) {
    throw ApiError(400, fillIn(msg::kTariffInUse, {faNumber(users)}));
  }
  q.exec("UPDATE tariffs SET deleted=1 WHERE id=?", id);
  logAction(q, nowMs(c.app), userName(c), "tariff", msg::kLogTariffDeleted + faDigits(std::to_string(id)));
  return nullptr;
}

std::optional<Station> findStation(db::Q& q, int64_t id) {
  auto r = q.queryOne("SELECT " + db::columns<Station>() + " FROM stations WHERE id=? AND deleted=0", id);
  if (!r) return std::nullopt;
  return db::scan<Station>(*r);
}

void normalizeStation(db::Q& q, Station& s) {
  s.name = cleanText(s.name, 50);
  if (s.name.empty()) throw ApiError(400, msg::kStationNameRequired);
  if (!isStationKind(s.kind)) s.kind = "other";
  if (!findTariff(q, s.tariff_id)) throw ApiError(400, msg::kStationNeedsTariff);
  s.note = cleanText(s.note, 200);
  // Kept as sent, but cut: every poll carries every station.
  s.color = cutCodePoints(s.color, 32);
}

json getStations(Ctx& c) { return json{{"items", listStations(c.q())}}; }

json createStation(Ctx& c) {
  Station s;
  s.kind = "";  // an empty station: a body without a kind gets "other"
  s.active = true;
  readJSON(c, s);
  db::Q& q = c.q();
  normalizeStation(q, s);
  // Caller holds wmu: the largest position read here cannot be taken before the insert.
  s.sort = q.queryInt("SELECT COALESCE(MAX(sort),0) FROM stations WHERE deleted=0") + 1;
  s.id = db::insertRow(q, "stations", s).lastInsertId;
  logAction(q, nowMs(c.app), userName(c), "station", msg::kLogStationCreated + s.name);
  return json{{"station", s}};
}

json updateStation(Ctx& c) {
  db::Q& q = c.q();
  auto stored = findStation(q, pathID(c, "id"));
  if (!stored) throw ApiError(404, msg::kStationNotFound);
  Station s = *stored;
  readJSON(c, s);
  s.id = stored->id;
  s.sort = stored->sort;  // the position changes by reordering only
  normalizeStation(q, s);
  q.exec("UPDATE stations SET name=?,kind=?,tariff_id=?,color=?,active=?,note=? WHERE id=?", s.name, s.kind,
         s.tariff_id, s.color, s.active, s.note, s.id);
  logAction(q, nowMs(c.app), userName(c), "station", msg::kLogStationEdited + s.name);
  return json{{"station", s}};
}

json deleteStation(Ctx& c) {
  int64_t id = pathID(c, "id");
  db::Q& q = c.q();
  // Caller holds wmu: no play can start on it between the check and the write.
  if (activeSessionOf(q, id) > 0) throw ApiError(400, msg::kStationHasPlay);
  q.exec("UPDATE stations SET deleted=1 WHERE id=?", id);
  logAction(q, nowMs(c.app), userName(c), "station", msg::kLogStationDeleted + faDigits(std::to_string(id)));
  return nullptr;
}

namespace {

struct ReorderRequest {
  std::vector<int64_t> ids;
};
VT_RECORD(ReorderRequest, ids)

}  // namespace

json reorderStations(Ctx& c) {
  ReorderRequest in;
  readJSON(c, in);
  c.app.tx([&](db::Tx& t) {
    for (size_t i = 0; i < in.ids.size(); ++i)
      t.exec("UPDATE stations SET sort=? WHERE id=?", static_cast<int64_t>(i + 1), in.ids[i]);
  });
  return nullptr;
}

}  // namespace vt::floor
