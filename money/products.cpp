/*
 * Looks up one undeleted product by id, selecting the same column list the row scan reads back.
 */
#include "money/products.h"

namespace vt::money {

std::optional<Product> findProductToSell(db::Q& q, int64_t id) {
  static const std::string sql = "SELECT " + db::columns<Product>() + " FROM products WHERE id=? AND deleted=0";
  auto r = q.queryOne(sql, id);
  if (!r) return std::nullopt;
  return db::scan<Product>(*r);
}

}  // namespace vt::money
