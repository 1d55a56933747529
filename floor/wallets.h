#pragma once
// The routes of a customer's wallet and debt: charges, payouts and
// settlements, each through the books' ledger, and the debts' list.
#include <cstdint>
#include <string>

#include "core/api.h"

namespace vt::floor {

json chargeWallet(Ctx& c);
json withdrawWallet(Ctx& c);
json settleDebt(Ctx& c);
json listDebts(Ctx& c);
// One customer with its newest bills and ledger rows, for its history.
json customerDetail(Ctx& c);

}  // namespace vt::floor
