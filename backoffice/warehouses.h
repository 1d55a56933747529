#pragma once
// Warehouses: named storage places a product may lie in.
#include <cstdint>
#include <string>
#include <vector>

#include "core/api.h"

namespace vt::backoffice {

struct Warehouse {
  int64_t id = 0;
  std::string name;
};
VT_RECORD(Warehouse, id, name)
VT_ROW(Warehouse, id, name)

// The warehouses that are not deleted, by id; throws on a failed read.
std::vector<Warehouse> listWarehouses(db::Q& q);

// Refuses (ApiError 400) a warehouse id other than 0 that names no warehouse
// that is not deleted.
void validateWarehouse(db::Q& q, int64_t id);

// GET /api/warehouses: the list as a bare array.
json getWarehouses(Ctx& c);
// POST /api/warehouses and PUT /api/warehouses/{id}: {"id": ...}.
json saveWarehouse(Ctx& c);
json deleteWarehouse(Ctx& c);

}  // namespace vt::backoffice
