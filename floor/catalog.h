#pragma once
// The floor's catalogue: stations and the tariffs that price their plays.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/api.h"
#include "core/http.h"

namespace vt::floor {

struct Station {
  int64_t id = 0;
  std::string name;
  std::string kind = "ps5";
  int64_t tariff_id = 0;
  std::string color;
  int64_t sort = 0;
  bool active = true;
  std::string note;
};
VT_RECORD(Station, id, name, kind, tariff_id, color, sort, active, note)
VT_ROW(Station, id, name, kind, tariff_id, color, sort, active, note)

struct Plan {
  std::string id;
  std::string label;
  int64_t price = 0;
  int64_t special_price = 0;
};
VT_RECORD(Plan, id, label, price, special_price)

struct Window {
  std::string from;
  std::string to;
  std::vector<int64_t> days;
};
VT_RECORD(Window, from, to, days)

struct Special {
  bool enabled = false;
  std::string label;
  std::vector<Window> windows;
};
VT_RECORD(Special, enabled, label, windows)

struct Tariff {
  int64_t id = 0;
  std::string name;
  std::string color;
  std::vector<Plan> plans;
  Special special;
};
VT_RECORD(Tariff, id, name, color, plans, special)

// The one row type of the tariffs table: the tariff with its two lists as
// the stored text the tariff's readers decode.
struct TariffRow {
  int64_t id = 0;
  std::string name;
  std::string color;
  std::string plans;
  std::string special;
  int64_t created_at = 0;
};
VT_ROW(TariffRow, id, name, color, plans, special, created_at)

inline TariffRow tariffRow(const Tariff& t, int64_t createdAt) {
  return TariffRow{t.id, t.name, t.color, dumpJSON(json(t.plans)), dumpJSON(json(t.special)), createdAt};
}

// Every live station, by sort and then id; throws on a failed read.
std::vector<Station> listStations(db::Q& q);

// The live station with that id, or none.
std::optional<Station> findStation(db::Q& q, int64_t id);

// Trims and cuts the name and note, makes an unknown kind "other" and refuses
// a station without a live tariff (ApiError 400).
void normalizeStation(db::Q& q, Station& s);

json getStations(Ctx& c);
json createStation(Ctx& c);
json updateStation(Ctx& c);
json deleteStation(Ctx& c);
json reorderStations(Ctx& c);

// The id of the live play (active or paused) on a station, 0 for none.
int64_t activeSessionOf(db::Q& q, int64_t stationID);

// Every live tariff by id, plans and schedule decoded leniently from their
// stored text (a list that does not decode reads as empty); throws on a failed read.
std::vector<Tariff> listTariffs(db::Q& q);

// The live tariff with that id, or none.
std::optional<Tariff> findTariff(db::Q& q, int64_t id);

// The most plans a tariff holds, as the setup wizard allows.
inline constexpr size_t kMaxPlans = 12;

// Validates and completes a tariff in place: the name, one to kMaxPlans
// plans, each plan's label and unique id, prices neither negative nor past
// the exact numbers, window hours that parse. Throws ApiError 400 at the
// first fault.
void normalizeTariff(Tariff& t);

json getTariffs(Ctx& c);
json createTariff(Ctx& c);
json updateTariff(Ctx& c);
json deleteTariff(Ctx& c);

}  // namespace vt::floor
