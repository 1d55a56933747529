#include "app/wiring.h"

#include "backoffice/workday.h"

namespace vt {

void wireSubsystems() { backoffice::install(); }

}  // namespace vt
