#include "core/desktop.h"

namespace vt {

void openBrowser(const std::string&) {}

}  // namespace vt
