#pragma once
// The writer of money paid out of the shop other than wallet withdrawals
// (rent, salaries, repairs, stock bought, tournament refunds and prizes).
#include <cstdint>
#include <string>

#include "core/db.h"
#include "core/settings.h"

namespace vt {
struct App;
}  // namespace vt

namespace vt::money {

// Books an expense through the method on the open cash day (which throws when
// none can be had) inside the caller's transaction; gives its id. The texts
// are stored as given and no log row is written: the callers see to both.
int64_t insertExpense(App& app, db::Tx& t, const std::string& title, const std::string& category, int64_t amount,
                      const PaymentMethod& method, const std::string& note, const std::string& user, int64_t at);

}  // namespace vt::money
