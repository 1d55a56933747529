#include "floor/catalog.h"

namespace vt::floor {
namespace {

// A tariffs row with its two lists still as stored text.
struct TariffRow {
  int64_t id = 0;
  std::string name;
  std::string color;
  std::string plans;
  std::string special;
};
VT_ROW(TariffRow, id, name, color, plans, special)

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
  auto r = q.queryOne("SELECT id FROM sessions WHERE station_id=? AND status IN ('active','paused') LIMIT 1",
                      stationID);
  return r ? r->i(0) : 0;
}

std::vector<Tariff> listTariffs(db::Q& q) {
  std::vector<Tariff> out;
  for (const auto& r : q.query("SELECT " + db::columns<TariffRow>() + " FROM tariffs WHERE deleted=0 ORDER BY id"))
    out.push_back(scanTariff(r));
  return out;
}

}  // namespace vt::floor
