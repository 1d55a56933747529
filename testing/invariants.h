#pragma once
// What every run must leave in a shop's database, checked by the API tests
// after each test and by the crash test after each restart.
#include "core/db.h"

namespace vt::testing {

// One live play per station at most; exactly one open segment on an active
// play and none on any other; no segment ending before it starts or
// overlapping the next; and the stock of goods that have tracked it since
// their creation equal to the sum of their moves; and each item's moves
// adding up to no more than its quantity taken, and to nothing once it is
// gone or its bill is void.
void expectFloorInvariants(db::Q& q);

// Balances that their ledger explains; bills whose paid amount is their live
// payments and whose credit is their debt rows, with the status that follows,
// and void bills without live payments; one open cash day, and every money
// row on a real one; and the figures kept beside the rows (the open days',
// the products' sold counts, the customers' visits and spending) equal to
// the plain reading of those rows wherever they are held as exact.
void expectMoneyInvariants(db::Q& q);

}  // namespace vt::testing
