#pragma once
// Turning priced activity into a bill: checkout ends a play and settles it, a
// direct sale sells goods, services and free-text items at the counter, and a
// sale quote prices a cart without writing anything. Each writer is one
// transaction: a refusal anywhere leaves the play, the stock and every money
// row as they were.
#include <cstdint>
#include <vector>

#include "core/api.h"
#include "floor/items.h"
#include "floor/bills.h"
#include "floor/pricing.h"

namespace vt::floor {

struct ItemsPrice {
  int64_t goods = 0;
  int64_t services = 0;  // services and free-text items
  int64_t goods_cost = 0;
};

// The cart priced at the products' stored prices (inactive ones included) and
// free-text items at their own. ApiError 400 for a bad quantity or a product
// that is missing or deleted, and for a line, a sum or all the lines together
// that would not be an exact number.
ItemsPrice priceItems(db::Q& q, const std::vector<ItemIn>& items);

// The request of a sale and of its quote.
struct SaleIn {
  std::vector<ItemIn> items;
  int64_t customer_id = 0;
  int64_t manual_discount = 0;
  std::vector<money::PayIn> payments;
  int64_t credit = 0;
  std::string note;
};
VT_RECORD(SaleIn, items, customer_id, manual_discount, payments, credit, note)

// The quote of a sale at `now`: no game, the customer's discount only when it
// applies to everything.
Quote saleQuote(db::Q& q, const SaleIn& sale, const BillingCfg& billing, int64_t now);

json checkoutSession(Ctx& c);
json quoteSale(Ctx& c);
json sell(Ctx& c);

}  // namespace vt::floor
