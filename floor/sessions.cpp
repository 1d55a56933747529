#include "floor/sessions.h"

#include <algorithm>

#include "core/http.h"
#include "floor/customers.h"
#include "floor/messages.h"
#include "floor/pricing_cfg.h"

namespace vt::floor {
namespace {

struct SegmentRow {
  int64_t id = 0;
  int64_t station_id = 0;
  std::string station_name;
  int64_t tariff_id = 0;
  std::string plan_id;
  std::string plan_label;
  int64_t price = 0;
  int64_t special_price = 0;
  std::string special;
  int64_t started_at = 0;
  int64_t ended_at = 0;
};
VT_ROW(SegmentRow, id, station_id, station_name, tariff_id, plan_id, plan_label, price, special_price, special,
       started_at, ended_at)

struct SessionRow {
  int64_t id = 0;
  int64_t station_id = 0;
  std::string status;
  int64_t started_at = 0;
  int64_t planned_minutes = 0;
  std::string note;
  int64_t customer_id = 0;
  std::string plan_id;
  std::string user;
};
VT_ROW(SessionRow, id, station_id, status, started_at, planned_minutes, note, customer_id, plan_id, user)

const char* condition(ItemsOf which) {
  switch (which) {
    case ItemsOf::UnbilledOfSession: return "session_id=? AND bill_id=0";
    case ItemsOf::Session: return "session_id=?";
    case ItemsOf::Bill: return "bill_id=?";
  }
  return "0";
}

int64_t saturatedProduct(int64_t a, int64_t b) {
  int64_t out = 0;
  if (!__builtin_mul_overflow(a, b, &out)) return out;
  return (a < 0) != (b < 0) ? INT64_MIN : INT64_MAX;
}

int64_t saturatedSum(int64_t a, int64_t b) {
  int64_t out = 0;
  if (!__builtin_add_overflow(a, b, &out)) return out;
  return b < 0 ? INT64_MIN : INT64_MAX;
}

// The billing settings once for every play loaded together: one poll prices
// all its plays under the same rules.
Session loadWith(App& app, db::Q& q, int64_t id, int64_t at, int64_t manualDiscount, const BillingCfg* billing) {
  auto r = q.queryOne("SELECT " + db::columns<SessionRow>() + " FROM sessions WHERE id=?", id);
  if (!r) throw ApiError(404, msg::kSessionNotFound);
  SessionRow row = db::scan<SessionRow>(*r);
  Session s;
  s.id = row.id;
  s.station_id = row.station_id;
  s.status = row.status;
  s.started_at = row.started_at;
  if (row.planned_minutes > 0) s.planned_minutes = row.planned_minutes;
  s.note = row.note;
  s.customer_id = row.customer_id;
  s.plan_id = row.plan_id;
  s.user = row.user;
  s.segments = loadSegments(q, id);
  // A play that has ended shows the items of its bill, which checkout moved there.
  s.items = loadItems(q, isLive(s.status) ? ItemsOf::UnbilledOfSession : ItemsOf::Session, id);
  s.customer = customerLite(q, s.customer_id);
  if (!s.segments.empty()) {
    const Segment& last = s.segments.back();
    s.plan_label = last.plan_label;
    s.tariff_id = last.tariff_id;
    if (s.plan_id.empty()) s.plan_id = last.plan_id;
  }
  try {
    Tariff t = stationTariff(q, s.station_id).tariff;
    s.tariff_id = t.id;
    for (const Plan& p : t.plans)
      if (p.id == s.plan_id) {
        s.plan_label = p.label;
        break;
      }
  } catch (const std::exception&) {
    // A station or tariff gone since leaves what the last segment says.
  }
  s.quote = quoteSession(app, s, at, manualDiscount, billing ? *billing : loadSettings(q).billing);
  return s;
}

}  // namespace

std::vector<Segment> loadSegments(db::Q& q, int64_t sessionID) {
  std::vector<Segment> out;
  for (const auto& r : q.query("SELECT " + db::columns<SegmentRow>() +
                                   " FROM segments WHERE session_id=? ORDER BY started_at,id",
                               sessionID)) {
    SegmentRow row = db::scan<SegmentRow>(r);
    Segment s;
    s.id = row.id;
    s.station_id = row.station_id;
    s.station_name = row.station_name;
    s.tariff_id = row.tariff_id;
    s.plan_id = row.plan_id;
    s.plan_label = row.plan_label;
    s.price = row.price;
    s.special_price = row.special_price;
    if (auto j = parseStored(row.special)) {
      using bind::lenient;
      lenient(*j, s.special);
    }
    s.started_at = row.started_at;
    if (row.ended_at != 0) s.ended_at = row.ended_at;
    out.push_back(std::move(s));
  }
  return out;
}

std::vector<Item> loadItems(db::Q& q, ItemsOf which, int64_t id) {
  std::vector<Item> out;
  for (const auto& r : q.query("SELECT " + db::columns<Item>() + " FROM items WHERE " + condition(which) +
                                   " ORDER BY id",
                               id)) {
    Item it = db::scan<Item>(r);
    // Rows written here always fit; one from elsewhere must not wrap.
    it.total = saturatedProduct(it.qty, it.unit_price);
    out.push_back(std::move(it));
  }
  return out;
}

Session loadSession(App& app, db::Q& q, int64_t id, int64_t at, int64_t manualDiscount) {
  return loadWith(app, q, id, at, manualDiscount, nullptr);
}

StationTariff stationTariff(db::Q& q, int64_t stationID) {
  auto st = findStation(q, stationID);
  if (!st) throw NoRowError();
  auto t = findTariff(q, st->tariff_id);
  if (!t) throw NoRowError();
  return {std::move(*st), std::move(*t)};
}

Quote quoteSession(const App& app, const Session& s, int64_t at, int64_t manualDiscount, const BillingCfg& billing) {
  if (at < 1) at = nowMs(app);
  auto instant = [](int64_t ms) { return Instant(std::chrono::milliseconds(ms)); };
  std::vector<Seg> segs;
  segs.reserve(s.segments.size());
  bool open = false;
  for (const Segment& g : s.segments) {
    int64_t end = at;
    if (g.ended_at) end = std::min(*g.ended_at, at);
    else open = true;
    end = std::max(end, g.started_at);
    segs.push_back({instant(g.started_at), instant(end), g.station_name, g.plan_label, g.price, g.special_price,
                    specialHours(g.special)});
  }
  GameCharge game = computeGame(segs, billingRules(billing));
  int64_t buffet = 0, service = 0, cost = 0;
  for (const Item& it : s.items) {
    if (it.kind == "service") {
      service = saturatedSum(service, it.total);
    } else {
      buffet = saturatedSum(buffet, it.total);
      cost = saturatedSum(cost, saturatedProduct(it.qty, it.unit_cost));
    }
  }
  double percent = 0;
  if (s.customer.is_object()) percent = s.customer.value("discount_percent", 0.0);
  Quote out = buildQuote(buffet, service, cost, manualDiscount, percent, game, billingRules(billing));
  out.at = at;
  out.running = open && s.status == "active";
  return out;
}

void openSegment(db::Q& q, int64_t sessionID, const Station& station, const Tariff& tariff, int64_t start,
                 const Plan& plan) {
  q.exec(
      "INSERT INTO segments(session_id,station_id,station_name,tariff_id,plan_id,plan_label,price,special_price,"
      "special,started_at) VALUES(?,?,?,?,?,?,?,?,?,?)",
      sessionID, station.id, station.name, tariff.id, plan.id, plan.label, plan.price, plan.special_price,
      dumpJSON(json(tariff.special)), start);
}

void closeSegments(db::Q& q, int64_t sessionID, int64_t at) {
  q.exec("UPDATE segments SET ended_at=MAX(started_at,?) WHERE session_id=? AND ended_at=0", at, sessionID);
}

std::map<int64_t, Session> activeSessions(App& app, db::Q& q) {
  std::vector<int64_t> ids;
  for (const auto& r : q.query("SELECT id FROM sessions WHERE status IN ('active','paused')")) ids.push_back(r.i(0));
  std::map<int64_t, Session> out;
  if (ids.empty()) return out;
  int64_t at = nowMs(app);
  BillingCfg billing = loadSettings(q).billing;
  for (int64_t id : ids) {
    Session s = loadWith(app, q, id, at, 0, &billing);
    int64_t station = s.station_id;
    out.emplace(station, std::move(s));
  }
  return out;
}

json getSession(Ctx& c) { return json{{"session", loadSession(c.app, c.q(), pathID(c, "id"), 0, 0)}}; }

json sessionQuote(Ctx& c) {
  int64_t at = nowMs(c.app);
  int64_t end = qInt(c, "end_at", 0);
  if (end > 0 && end <= at) at = end;  // a future end prices the play now
  Session s = loadSession(c.app, c.q(), pathID(c, "id"), at, qInt(c, "manual_discount", 0));
  json quote = s.quote;
  return json{{"quote", std::move(quote)}, {"session", std::move(s)}};
}

}  // namespace vt::floor
