#pragma once
// A play: one group's use of a station from its start to checkout or cancel,
// stored as a sessions row, its segments (stretches on one station under one
// plan, each with its own copy of the prices) and its items. The loaders here
// assemble a play and price it at an instant; the operations that change a
// play are in floor/plays.h, its items in floor/items.h.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/api.h"
#include "core/settings.h"
#include "floor/catalog.h"
#include "floor/pricing.h"

namespace vt::floor {

struct Segment {
  int64_t id = 0;
  int64_t station_id = 0;
  std::string station_name;  // as when the segment opened
  int64_t tariff_id = 0;
  std::string plan_id;
  std::string plan_label;
  int64_t price = 0;
  int64_t special_price = 0;
  Special special;  // the tariff's schedule when the segment opened; held, not sent
  int64_t started_at = 0;
  std::optional<int64_t> ended_at;  // none while open
};
VT_RECORD(Segment, id, station_id, station_name, tariff_id, plan_id, plan_label, price, special_price, started_at,
          ended_at)

struct Item {
  int64_t id = 0;
  int64_t product_id = 0;  // 0 for a free-text item
  std::string name;
  std::string kind = "goods";
  std::string icon;
  int64_t category_id = 0;
  int64_t qty = 0;
  int64_t unit_price = 0;
  int64_t unit_cost = 0;  // held, not sent
  int64_t total = 0;      // qty × unit_price, worked out when read
  int64_t created_at = 0;
};
VT_RECORD(Item, id, product_id, name, kind, icon, category_id, qty, unit_price, total, created_at)
VT_ROW(Item, id, product_id, name, kind, icon, category_id, qty, unit_price, unit_cost, created_at)

// A live play is active or paused; closed and cancelled plays never change again.
inline bool isLive(const std::string& status) { return status == "active" || status == "paused"; }

struct Session {
  int64_t id = 0;
  int64_t station_id = 0;
  std::string status;
  int64_t started_at = 0;
  std::optional<int64_t> planned_minutes;  // none without a countdown
  std::string note;
  int64_t customer_id = 0;  // held, not sent
  json customer;            // the short form, or null
  std::string plan_id;
  std::string plan_label;
  int64_t tariff_id = 0;
  std::vector<Segment> segments;
  std::vector<Item> items;
  Quote quote;
  std::string user;
};
VT_RECORD(Session, id, station_id, status, started_at, planned_minutes, note, customer, plan_id, plan_label, tariff_id,
          segments, items, quote, user)

// The play's segments by start, then id. A schedule that does not decode reads
// as none. Throws on a failed read.
std::vector<Segment> loadSegments(db::Q& q, int64_t sessionID);

// Which items loadItems reads: the condition is one of these fixed texts, never
// built from a request.
enum class ItemsOf {
  UnbilledOfSession,  // the play's items still waiting for its bill
  Session,            // every item of the play
  Bill,               // the items on a bill
};

// The items matching the condition, by id, each with its total. Throws on a failed read.
std::vector<Item> loadItems(db::Q& q, ItemsOf which, int64_t id);

// The whole play priced at `at` (now when 0 or less) with the manual discount.
// ApiError 404 for an unknown id; a failed read is passed on.
Session loadSession(App& app, db::Q& q, int64_t id, int64_t at, int64_t manualDiscount);
// The same under billing settings the caller has read already.
Session loadSession(App& app, db::Q& q, int64_t id, int64_t at, int64_t manualDiscount, const BillingCfg& billing);

// The play as loadSession reads it but neither priced nor with its customer's
// short form (customer stays null, quote empty): what a change checks against
// under the write mutex, whose answer is loaded and priced after the commit.
Session loadPlay(db::Q& q, int64_t id);

// {"session": s}, written straight to its text.
json sessionAnswer(const Session& s);

struct StationTariff {
  Station station;
  Tariff tariff;
};
// The live station with its live tariff; none when either is missing. A
// failed read is passed on, never taken for a station that is gone.
std::optional<StationTariff> stationTariff(db::Q& q, int64_t stationID);

// The price of the play at `at` (now when below 1) under the billing settings.
// Never throws.
Quote quoteSession(const App& app, const Session& s, int64_t at, int64_t manualDiscount, const BillingCfg& billing);

// Opens a segment of the play on the station at `start`, with its copy of the
// plan's prices and the tariff's schedule, in the play's transaction. Throws
// on a failed write.
void openSegment(db::Tx& t, int64_t sessionID, const Station& station, const Tariff& tariff, int64_t start,
                 const Plan& plan);

// Ends every open segment of the play at `at`, or at its own start when that
// is later, in the play's transaction.
void closeSegments(db::Tx& t, int64_t sessionID, int64_t at);

// Every live play (active or paused) by station id, loaded whole but not
// priced, and the billing settings they are priced under (the defaults when
// no play is live: then they are not read). Throws at the first play that
// cannot be loaded.
struct LivePlays {
  std::map<int64_t, Session> byStation;
  BillingCfg billing;
};
LivePlays livePlays(db::Q& q, const std::vector<Station>& stations);

json getSession(Ctx& c);
json sessionQuote(Ctx& c);

}  // namespace vt::floor
