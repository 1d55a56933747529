/*
 * Reads plays from the database, puts each together from its row, segments, items and tariff, and
 * prices it at an instant. A single load goes through readPlay and then assemble, which adds the
 * customer before the quote, because the quote takes its discount percent from that customer. The
 * live load reads the same rows in bulk and stops short of pricing. The request handlers run a
 * load on one snapshot and write the answer as JSON text. openSegment and closeSegments write the
 * rows the loads read, where an ended_at of 0 marks a segment still open.
 */
#include "floor/sessions.h"

#include <algorithm>

#include "core/http.h"
#include "core/json_writer.h"
#include "floor/customers.h"
#include "floor/messages.h"
#include "floor/pricing_cfg.h"
#include "money/arith.h"

namespace vt::floor {

using money::addSat;
using money::mulSat;
namespace {

// The stored form of a segment: special is still JSON text, and ended_at is 0 while the segment is
// open. scanSegment turns them into the decoded schedule and the optional of Segment.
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
// The queries select exactly these columns through db::columns, and livePlays counts them to find
// the session_id it selects after them.
VT_ROW(SegmentRow, id, station_id, station_name, tariff_id, plan_id, plan_label, price, special_price, special,
       started_at, ended_at)

struct SessionRow {
  int64_t id = 0;
  int64_t station_id = 0;
  std::string status;
  int64_t started_at = 0;
  // 0 or less means no countdown; assembleRows then leaves the optional empty.
  int64_t planned_minutes = 0;
  std::string note;
  int64_t customer_id = 0;
  std::string plan_id;
  std::string user;
};
VT_ROW(SessionRow, id, station_id, status, started_at, planned_minutes, note, customer_id, plan_id, user)

const char* condition(ItemsOf which) {
  switch (which) {
    // The "+" keeps the planner on the play's own items, not on every
    // unbilled item of the shop.
    case ItemsOf::UnbilledOfSession:
      return "session_id=? AND +bill_id=0";
    case ItemsOf::Session:
      return "session_id=?";
    case ItemsOf::Bill:
      return "bill_id=?";
  }
  // Only a value outside the enum gets here; as a WHERE condition, 0 matches no row.
  return "0";
}

// Decoded schedules by their stored text: the segments of one load mostly
// share their tariff's few texts, each parsed once.
using Schedules = std::map<std::string, Special, std::less<>>;

Segment scanSegment(const db::Row& r, Schedules& schedules) {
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
  auto known = schedules.find(row.special);
  if (known == schedules.end()) {
    // Text that does not parse leaves this default Special. It is kept in the map as well, so a
    // bad text is tried once per load and not once per segment.
    Special decoded;
    if (auto j = parseStored(row.special)) {
      using bind::lenient;
      lenient(*j, decoded);
    }
    known = schedules.emplace(row.special, std::move(decoded)).first;
  }
  s.special = known->second;
  s.started_at = row.started_at;
  // An open segment keeps an empty optional, which quoteSession tests to let it run up to the
  // pricing instant.
  if (row.ended_at != 0) s.ended_at = row.ended_at;
  return s;
}

// total is not among the stored columns, so it is worked out here: a qty of 3 at a unit_price of
// 20000 gives 60000.
Item scanItem(const db::Row& r) {
  Item it = db::scan<Item>(r);
  // Rows written here always fit; one from elsewhere must not wrap.
  it.total = mulSat(it.qty, it.unit_price);
  return it;
}

// A play from its row, segments and items with the labels of its station's
// tariff (none when the station or tariff cannot be read); no customer, no quote.
Session assembleRows(const SessionRow& row, std::vector<Segment> segments, std::vector<Item> items,
                     const Tariff* tariff) {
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
  s.segments = std::move(segments);
  s.items = std::move(items);
  // Segments arrive ordered by start, so the last one is the latest. Its own copy supplies the
  // label and tariff id when the tariff cannot be read.
  if (!s.segments.empty()) {
    const Segment& last = s.segments.back();
    s.plan_label = last.plan_label;
    s.tariff_id = last.tariff_id;
    // The plan on the play's row wins over the segment's. It has to be settled before the loop
    // below, which looks the label up by this id.
    if (s.plan_id.empty()) s.plan_id = last.plan_id;
  }
  // A readable tariff overrides the segment's copy, so a renamed plan shows its present label. A
  // plan no longer in the tariff keeps the segment's label. Prices are untouched: they stay with
  // the segments.
  if (tariff) {
    s.tariff_id = tariff->id;
    for (const Plan& p : tariff->plans)
      if (p.id == s.plan_id) {
        s.plan_label = p.label;
        break;
      }
  }
  return s;
}

// The same with its customer, not yet priced: what the live load holds.
Session gather(db::Q& q, const SessionRow& row, std::vector<Segment> segments, std::vector<Item> items,
               const Tariff* tariff) {
  Session s = assembleRows(row, std::move(segments), std::move(items), tariff);
  s.customer = customerLite(q, s.customer_id);
  return s;
}

// The same with its quote: the one assembly of a single load.
Session assemble(App& app, db::Q& q, const SessionRow& row, std::vector<Segment> segments, std::vector<Item> items,
                 const Tariff* tariff, int64_t at, int64_t manualDiscount, const BillingCfg& billing) {
  Session s = gather(q, row, std::move(segments), std::move(items), tariff);
  // Priced last, since quoteSession reads the segments, items, status and customer already set on
  // s.
  s.quote = quoteSession(app, s, at, manualDiscount, billing);
  return s;
}

// The rows of one play before assembly. It owns the tariff, while assembly takes only a pointer to
// it, so it must outlive that call.
struct PlayRows {
  SessionRow row;
  std::vector<Segment> segments;
  std::vector<Item> items;
  std::optional<Tariff> tariff;
};

// Runs several queries in turn; they show one state of the play only when q reads from one
// snapshot or transaction, as getSession and sessionQuote arrange.
PlayRows readPlay(db::Q& q, int64_t id) {
  auto r = q.queryOne("SELECT " + db::columns<SessionRow>() + " FROM sessions WHERE id=?", id);
  if (!r) throw ApiError(404, msg::kSessionNotFound);
  PlayRows p;
  p.row = db::scan<SessionRow>(*r);
  p.segments = loadSegments(q, id);
  // A play that has ended shows the items of its bill, which checkout moved there.
  p.items = loadItems(q, isLive(p.row.status) ? ItemsOf::UnbilledOfSession : ItemsOf::Session, id);
  // A station or tariff gone since leaves what the last segment says.
  if (auto st = stationTariff(q, p.row.station_id)) p.tariff = std::move(st->tariff);
  return p;
}

// The same two statuses stand in isLive and in the first query of livePlays; a change to one has
// to be made in all three.
constexpr const char* kLiveIDs = "SELECT id FROM sessions WHERE status IN ('active','paused')";

}  // namespace

std::vector<Segment> loadSegments(db::Q& q, int64_t sessionID) {
  std::vector<Segment> out;
  Schedules schedules;
  for (const auto& r :
       q.query("SELECT " + db::columns<SegmentRow>() + " FROM segments WHERE session_id=? ORDER BY started_at,id",
               sessionID))
    out.push_back(scanSegment(r, schedules));
  return out;
}

std::vector<Item> loadItems(db::Q& q, ItemsOf which, int64_t id) {
  std::vector<Item> out;
  for (const auto& r :
       q.query("SELECT " + db::columns<Item>() + " FROM items WHERE " + condition(which) + " ORDER BY id", id))
    out.push_back(scanItem(r));
  return out;
}

Session loadSession(App& app, db::Q& q, int64_t id, int64_t at, int64_t manualDiscount) {
  return loadSession(app, q, id, at, manualDiscount, loadSettings(q).billing);
}

Session loadSession(App& app, db::Q& q, int64_t id, int64_t at, int64_t manualDiscount, const BillingCfg& billing) {
  PlayRows p = readPlay(q, id);
  return assemble(app, q, p.row, std::move(p.segments), std::move(p.items), p.tariff ? &*p.tariff : nullptr, at,
                  manualDiscount, billing);
}

Session loadPlay(db::Q& q, int64_t id) {
  PlayRows p = readPlay(q, id);
  return assembleRows(p.row, std::move(p.segments), std::move(p.items), p.tariff ? &*p.tariff : nullptr);
}

// The text is built whole and handed on as a raw leaf, so the play is not first copied into a json
// tree. The reserve is a starting size, not a limit.
json sessionAnswer(const Session& s) {
  std::string text;
  text.reserve(2048);
  jw::Writer w(text);
  w.beginObject();
  w.key("session");
  jw::put(w, s);
  w.endObject();
  return jw::rawLeaf(std::move(text));
}

std::optional<StationTariff> stationTariff(db::Q& q, int64_t stationID) {
  auto st = findStation(q, stationID);
  if (!st) return std::nullopt;
  auto t = findTariff(q, st->tariff_id);
  if (!t) return std::nullopt;
  return StationTariff{std::move(*st), std::move(*t)};
}

// Cuts the segments at the pricing instant, has computeGame price the time, sums the items by kind
// and hands the parts to buildQuote. It uses the prices held by the segments, so a later edit of
// the tariff does not change the charge.
Quote quoteSession(const App& app, const Session& s, int64_t at, int64_t manualDiscount, const BillingCfg& billing) {
  if (at < 1) at = nowMs(app);
  auto instant = [](int64_t ms) { return Instant(std::chrono::milliseconds(ms)); };
  std::vector<Seg> segs;
  segs.reserve(s.segments.size());
  bool open = false;
  for (const Segment& g : s.segments) {
    // An open segment runs to `at`. A closed one stops at its own end or at `at`, whichever comes
    // first, so a play can be priced at an instant in its past.
    int64_t end = at;
    if (g.ended_at) end = std::min(*g.ended_at, at);
    else open = true;
    // A segment that starts after `at` gets zero length instead of a negative one: with a start of
    // 5000, an end of 9000 and `at` 3000, min gives 3000 and max lifts it to 5000.
    end = std::max(end, g.started_at);
    segs.push_back({instant(g.started_at), instant(end), g.station_name, g.plan_label, g.price, g.special_price,
                    specialHours(g.special)});
  }
  BillingRules rules = billingRules(billing);
  GameCharge game = computeGame(segs, rules);
  int64_t buffet = 0, service = 0, cost = 0;
  for (const Item& it : s.items) {
    // Services are summed apart from every other kind, and their unit_cost does not enter the
    // cost.
    if (it.kind == "service") {
      service = addSat(service, it.total);
    } else {
      buffet = addSat(buffet, it.total);
      cost = addSat(cost, mulSat(it.qty, it.unit_cost));
    }
  }
  double percent = 0;
  // The customer can be null, which has no discount to look up; the percent then stays 0.
  if (s.customer.is_object()) percent = s.customer.value("discount_percent", 0.0);
  Quote out = buildQuote(buffet, service, cost, manualDiscount, percent, game, rules);
  out.at = at;
  // Both parts are needed: a paused play is not running, and neither is an active one whose
  // segments have all ended.
  out.running = open && s.status == "active";
  return out;
}

// ended_at is not among the columns written, so the row takes the table's default for it;
// closeSegments later looks for 0 there.
void openSegment(db::Tx& t, int64_t sessionID, const Station& station, const Tariff& tariff, int64_t start,
                 const Plan& plan) {
  t.exec(
      "INSERT INTO segments(session_id,station_id,station_name,tariff_id,plan_id,plan_label,price,special_price,"
      "special,started_at) VALUES(?,?,?,?,?,?,?,?,?,?)",
      sessionID, station.id, station.name, tariff.id, plan.id, plan.label, plan.price, plan.special_price,
      dumpJSON(json(tariff.special)), start);
}

void closeSegments(db::Tx& t, int64_t sessionID, int64_t at) {
  // With a start of 5000 and `at` 3000, MAX stores 5000, so no segment ends before it starts.
  // Segments that already have an end keep it.
  t.exec("UPDATE segments SET ended_at=MAX(started_at,?) WHERE session_id=? AND ended_at=0", at, sessionID);
}

LivePlays livePlays(db::Q& q, const std::vector<Station>& stations) {
  // What loading each play alone would give, read with a handful of queries
  // for all of them: the live state asks for this on every poll.
  std::map<int64_t, SessionRow> rows;
  for (const auto& r :
       q.query("SELECT " + db::columns<SessionRow>() + " FROM sessions WHERE status IN ('active','paused')")) {
    SessionRow row = db::scan<SessionRow>(r);
    rows.emplace(row.id, std::move(row));
  }
  LivePlays out;
  if (rows.empty()) return out;
  out.billing = loadSettings(q).billing;

  std::map<int64_t, std::vector<Segment>> segments;
  Schedules schedules;
  // session_id comes after the row's own columns, so its index equals their count. The order by
  // start also holds within each play's group, and assembleRows needs that to find the last
  // segment.
  for (const auto& r :
       q.query("SELECT " + db::columns<SegmentRow>() + ",session_id FROM segments WHERE session_id IN (" + kLiveIDs +
               ") ORDER BY started_at,id"))
    segments[r.i(db::columnCount<SegmentRow>())].push_back(scanSegment(r, schedules));
  std::map<int64_t, std::vector<Item>> items;
  // The condition matches ItemsOf::UnbilledOfSession, for all live plays at once. If the two
  // drifted apart, the live load and a single load would show different items.
  for (const auto& r :
       q.query("SELECT " + db::columns<Item>() + ",session_id FROM items WHERE bill_id=0 AND session_id IN (" +
               kLiveIDs + ") ORDER BY id"))
    items[r.i(db::columnCount<Item>())].push_back(scanItem(r));

  // Goes from station to tariff as stationTariff does, but through the caller's station list and
  // one read of the tariffs. A station or tariff missing from them leaves the pointer null, and
  // the last segment's labels stand.
  std::map<int64_t, int64_t> tariffOf;
  for (const Station& st : stations) tariffOf[st.id] = st.tariff_id;
  std::map<int64_t, Tariff> tariffs;
  for (Tariff& t : listTariffs(q)) tariffs.emplace(t.id, std::move(t));

  for (auto& [id, row] : rows) {
    const Tariff* tariff = nullptr;
    if (auto st = tariffOf.find(row.station_id); st != tariffOf.end())
      if (auto t = tariffs.find(st->second); t != tariffs.end()) tariff = &t->second;
    int64_t station = row.station_id;
    // A play without segments or items gets an empty list from the map lookups. emplace keeps the
    // first play for a station, which is the one with the lowest id, as rows is ordered by id.
    out.byStation.emplace(station, gather(q, row, std::move(segments[id]), std::move(items[id]), tariff));
  }
  return out;
}

json getSession(Ctx& c) {
  int64_t id = pathID(c, "id");
  // The 0 for the instant makes quoteSession price at the present moment.
  return sessionAnswer(db::snapshot(c.q(), [&](db::Q& q) { return loadSession(c.app, q, id, 0, 0); }));
}

json sessionQuote(Ctx& c) {
  int64_t at = nowMs(c.app);
  int64_t end = qInt(c, "end_at", 0);
  if (end > 0 && end <= at) at = end;  // a future end prices the play now
  int64_t id = pathID(c, "id");
  int64_t discount = qInt(c, "manual_discount", 0);
  // The play's several reads on one snapshot and one connection.
  Session s = db::snapshot(c.q(), [&](db::Q& q) { return loadSession(c.app, q, id, at, discount); });
  std::string text;
  text.reserve(2560);
  jw::Writer w(text);
  w.beginObject();
  w.key("quote");
  // The quote goes out twice: alone here, and again inside the session, whose record lists it too.
  jw::put(w, s.quote);
  w.key("session");
  jw::put(w, s);
  w.endObject();
  return jw::rawLeaf(std::move(text));
}

}  // namespace vt::floor
