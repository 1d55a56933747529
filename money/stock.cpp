/*
 * Stock changes go through a read and bounds checks, then an update and a history row; per-item
 * totals are summed from that history.
 */
#include "money/stock.h"

#include "money/arith.h"

namespace vt::money {

void moveStock(db::Tx& t, const StockMove& m, const char* overflowText) {
  auto p = t.queryOne("SELECT stock FROM products WHERE id=?", m.product_id);
  // Precedes the quantity check, so even an out-of-bounds qty is ignored for a missing product.
  if (!p) return;
  if (!isExactAmount(m.qty)) throw ApiError(400, overflowText);
  int64_t next = checkedAdd(p->i(0), m.qty, overflowText);
  // A stock an older file left past the bound may still come back towards it.
  if (!isExactAmount(next) && (next > 0) == (m.qty > 0)) throw ApiError(400, overflowText);
  t.exec("UPDATE products SET stock=? WHERE id=?", next, m.product_id);
  db::insertRow(t, "stock_moves", m);
}

void writeOpeningMove(db::Tx& t, const StockMove& m) { db::insertRow(t, "stock_moves", m); }

int64_t takenByItem(db::Tx& t, int64_t itemID, int64_t productID) {
  // Moves of -3 and +1 sum to -2, giving 2 taken; with no moves COALESCE gives 0.
  return -t.queryInt(
      "SELECT COALESCE(SUM(qty),0) FROM stock_moves WHERE ref_id=? AND product_id=? AND reason IN "
      "('sale','return','void')",
      itemID, productID);
}

}  // namespace vt::money
