/*
 * Lists, saves and removes warehouses, where removal just sets a flag on the row. The list, the
 * existence check, the name check and the rename pass over flagged rows, so a removed warehouse's
 * name can be used again.
 */
#include "backoffice/warehouses.h"

#include "backoffice/messages.h"
#include "core/util.h"

namespace vt::backoffice {

std::vector<Warehouse> listWarehouses(db::Q& q) {
  std::vector<Warehouse> out;
  for (const auto& r : q.query("SELECT " + db::columns<Warehouse>() + " FROM warehouses WHERE deleted=0 ORDER BY id"))
    out.push_back(db::scan<Warehouse>(r));
  return out;
}

void validateWarehouse(db::Q& q, int64_t id) {
  if (id == 0) return;
  if (q.queryInt("SELECT COUNT(*) FROM warehouses WHERE id=? AND deleted=0", id) == 0)
    throw ApiError(400, msg::kNoSuchWarehouse);
}

json getWarehouses(Ctx& c) { return json(listWarehouses(c.q())); }

json saveWarehouse(Ctx& c) {
  Warehouse in;
  readJSON(c, in);
  std::string name = cleanText(in.name, 60);
  if (name.empty()) throw ApiError(400, msg::kWarehouseNameRequired);
  int64_t id = pathID(c, "id");
  db::Q& q = c.q();
  // Caller holds wmu: the name checked here cannot be taken before the write.
  if (q.queryOne("SELECT 1 FROM warehouses WHERE deleted=0 AND name=? AND id<>?", name, id))
    throw ApiError(400, msg::kWarehouseNameTaken);
  if (id <= 0) return json{{"id", db::insertRow(q, "warehouses", Warehouse{0, name}).lastInsertId}};
  // The name check skips the row's own id and SQLite counts matched rows even when the value stays
  // the same, so saving an unchanged name succeeds; 0 rows means the id is unknown or deleted.
  if (q.exec("UPDATE warehouses SET name=? WHERE id=? AND deleted=0", name, id).rowsAffected == 0)
    throw ApiError(404, msg::kWarehouseNotFound);
  return json{{"id", id}};
}

// An id that matches no row is not an error: the update touches nothing and the answer is null all
// the same.
json deleteWarehouse(Ctx& c) {
  int64_t id = pathID(c, "id");
  db::Q& q = c.q();
  // Caller holds wmu: no product can be put in it between the count and the write.
  if (q.queryInt("SELECT COUNT(*) FROM products WHERE deleted=0 AND warehouse_id=?", id) > 0)
    throw ApiError(409, msg::kWarehouseInUse);
  q.exec("UPDATE warehouses SET deleted=1 WHERE id=?", id);
  return nullptr;
}

}  // namespace vt::backoffice
