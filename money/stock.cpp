#include "money/stock.h"

#include "money/arith.h"

namespace vt::money {

void moveStock(db::Tx& t, const StockMove& m, const char* overflowText) {
  auto p = t.queryOne("SELECT stock FROM products WHERE id=?", m.product_id);
  if (!p) return;
  t.exec("UPDATE products SET stock=? WHERE id=?", checkedAdd(p->i(0), m.qty, overflowText), m.product_id);
  db::insertRow(t, "stock_moves", m);
}

void writeOpeningMove(db::Tx& t, const StockMove& m) { db::insertRow(t, "stock_moves", m); }

int64_t takenByItem(db::Tx& t, int64_t itemID, int64_t productID) {
  return -t.queryInt(
      "SELECT COALESCE(SUM(qty),0) FROM stock_moves WHERE ref_id=? AND product_id=? AND reason IN "
      "('sale','return','void')",
      itemID, productID);
}

}  // namespace vt::money
