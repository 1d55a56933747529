#pragma once
// The rows a new shop's first content is written as, by the setup and by the
// demo's samples: one column list per table, each bound from its fields. A
// column a writer has no value for keeps the value the schema would give it.
#include <cstdint>
#include <string>

#include "core/db.h"
#include "core/http.h"
#include "floor/catalog.h"

namespace vt::maintenance {

struct WarehouseRow {
  std::string name;
};
VT_ROW(WarehouseRow, name)

struct CategoryRow {
  std::string name;
  std::string icon;
  std::string color;
  int64_t sort = 0;
};
VT_ROW(CategoryRow, name, icon, color, sort)

struct ProductRow {
  std::string code;
  std::string name;
  int64_t category_id = 0;
  int64_t warehouse_id = 0;
  std::string kind = "goods";
  int64_t price = 0;
  int64_t cost = 0;
  int64_t stock = 0;
  bool track_stock = true;
  std::string icon;
  bool active = true;
  int64_t sort = 0;
  int64_t created_at = 0;
};
VT_ROW(ProductRow, code, name, category_id, warehouse_id, kind, price, cost, stock, track_stock, icon, active, sort,
       created_at)

// The plans and the schedule go in as the JSON texts the tariff readers decode.
struct TariffRow {
  std::string name;
  std::string color;
  std::string plans;
  std::string special;
  int64_t created_at = 0;
};
VT_ROW(TariffRow, name, color, plans, special, created_at)

inline TariffRow tariffRow(const floor::Tariff& t, int64_t createdAt) {
  return TariffRow{t.name, t.color, dumpJSON(json(t.plans)), dumpJSON(json(t.special)), createdAt};
}

struct StationRow {
  std::string name;
  std::string kind;
  int64_t tariff_id = 0;
  int64_t sort = 0;
  bool active = true;
};
VT_ROW(StationRow, name, kind, tariff_id, sort, active)

struct UserRow {
  std::string name;
  std::string role;
  std::string pin_hash;
  bool active = true;
  int64_t created_at = 0;
};
VT_ROW(UserRow, name, role, pin_hash, active, created_at)

}  // namespace vt::maintenance
