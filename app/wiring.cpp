#include "app/wiring.h"

#include <mutex>

#include "access/auth.h"
#include "backoffice/workday.h"

namespace vt {

void wireSubsystems() {
  static std::once_flag once;
  std::call_once(once, [] {
    access::install();
    backoffice::install();
  });
}

}  // namespace vt
