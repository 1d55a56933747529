#pragma once
// What happens to a bill after it is written: the rest paid later, in one or
// more steps, and the void, which undoes in one transaction everything the
// bill moved (wallet payments back, its debt taken back, its goods returned).
#include "core/api.h"

namespace vt::floor {

json payBill(Ctx& c);
json voidBill(Ctx& c);

}  // namespace vt::floor
