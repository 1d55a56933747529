#pragma once
// The buffet's stock in and out by hand: a purchase (stock in at a unit cost,
// the cost becoming the weighted average, the money optionally booked as an
// expense) and an adjustment to a counted stock, each with its stock move; and
// a product's move history.
#include "core/api.h"

namespace vt::backoffice {

json purchaseStock(Ctx& c);
json adjustStock(Ctx& c);
json productMoves(Ctx& c);

}  // namespace vt::backoffice
