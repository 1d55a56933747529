#include "backoffice/warehouses.h"

namespace vt::backoffice {

std::vector<Warehouse> listWarehouses(db::Q& q) {
  std::vector<Warehouse> out;
  for (const auto& r : q.query("SELECT " + db::columns<Warehouse>() + " FROM warehouses WHERE deleted=0 ORDER BY id"))
    out.push_back(db::scan<Warehouse>(r));
  return out;
}

json getWarehouses(Ctx& c) { return json(listWarehouses(c.q())); }

}  // namespace vt::backoffice
