#pragma once
// Goods and services sold into a play (waiting there for checkout) or straight
// onto a bill by a sale at the counter; the stock they take and give back.
#include <cstdint>
#include <string>
#include <vector>

#include "core/api.h"
#include "floor/sessions.h"

namespace vt::floor {

// One wanted item of a request.
struct ItemIn {
  int64_t product_id = 0;  // 0 or less for a free-text item
  std::string name;        // of a free-text item
  int64_t unit_price = 0;  // of a free-text item; a product sells at its own price
  int64_t qty = 0;         // 0 means 1
};
VT_RECORD(ItemIn, product_id, name, unit_price, qty)

// Adds the items to the play (playID above 0, billID 0) or to the bill (playID
// 0), taking tracked goods out of stock with a "sale" move each. With merge on,
// a product joins the play's item at its current price. Throws ApiError 400 at
// the first refusal; the caller's rollback removes what the earlier items wrote.
// `at` is the request's now, for every row written.
void addItems(db::Tx& t, int64_t playID, int64_t billID, const std::vector<ItemIn>& items, bool merge, int64_t at,
              const std::string& user);

// Puts qty units of the item's goods back to stock with a move of that reason
// ("return", "void"), never more than the item's own moves took out: nothing
// for services, free-text items and goods sold while untracked, whatever the
// product's tracking flag says now.
void returnItemStock(db::Tx& t, int64_t itemID, int64_t qty, const std::string& reason, int64_t at,
                     const std::string& user);

// Sets the quantity of one of the play's unbilled items (404 for another);
// 0 or less deletes it, and the stock follows the difference.
void setItemQty(db::Tx& t, const Session& play, int64_t itemID, int64_t qty, int64_t at, const std::string& user);

json addSessionItems(Ctx& c);
json updateSessionItem(Ctx& c);
json deleteSessionItem(Ctx& c);

}  // namespace vt::floor
