#pragma once
// The one writer of a product's stock: no stock changes without its move, so
// the stock history always explains the figure.
#include <cstdint>
#include <string>

#include "core/db.h"
#include "platform/bind.h"

namespace vt::money {

// One row of stock_moves, as written and as read. ref_id is the item behind a
// "sale", "return" or "void" move, 0 for an adjustment or a purchase.
struct StockMove {
  int64_t product_id = 0;
  int64_t qty = 0;  // the signed change of the stock
  int64_t unit_cost = 0;
  std::string reason;
  int64_t ref_id = 0;
  std::string note;
  int64_t created_at = 0;
  std::string user;
  int64_t id = 0;  // the table's to give: read, never written
};
VT_ROW(StockMove, product_id, qty, unit_cost, reason, ref_id, note, created_at, user, id)
// A move as its product's history shows it, without the product.
VT_RECORD(StockMove, id, qty, unit_cost, reason, ref_id, note, created_at, user)

// Moves the product's stock by m.qty and writes the move, in the caller's
// transaction. A move that is not an exact number (isExactAmount), or that
// takes the stock past them or further past them, is refused with
// ApiError 400 and overflowText; a product that is gone moves nothing.
// Worked out here, not in SQL, where an overflowing sum would turn into a
// floating-point value in an integer column.
void moveStock(db::Tx& t, const StockMove& m, const char* overflowText);

// The move of the stock a product was created with, which the product's own
// insert wrote: the one stock that is not moved here.
void writeOpeningMove(db::Tx& t, const StockMove& m);

// What an item's own moves have taken out of stock: minus the sum of its
// "sale", "return" and "void" moves of the product.
int64_t takenByItem(db::Tx& t, int64_t itemID, int64_t productID);

}  // namespace vt::money
