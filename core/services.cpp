#include "core/services.h"

// Set by the build (core/CMakeLists.txt); empty unless a release build names them.
#ifndef VT_UPDATE_ORIGIN
#error "VT_UPDATE_ORIGIN comes from the build"
#endif

namespace vt {

Services builtInServices() {
  Services s;
  s.updateOrigin = VT_UPDATE_ORIGIN;
  s.updateKey = VT_UPDATE_PUBLIC_KEY;
  s.accountOrigin = VT_ACCOUNT_ORIGIN;
  s.accountKey = VT_ACCOUNT_PUBLIC_KEY;
  return s;
}

}  // namespace vt
