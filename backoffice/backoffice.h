#pragma once
// The back office as the program installs it.
#include "core/app.h"

namespace vt::backoffice {

// Registers the back office's routes and its shares of the live state and the
// bootstrap.
void install(App& app);

}  // namespace vt::backoffice
