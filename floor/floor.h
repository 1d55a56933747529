#pragma once
#include "core/app.h"

namespace vt::floor {

// Registers the floor's routes, its shares of the live state and the bootstrap,
// and its reason not to leave the work workspace.
void install(App& app);

}  // namespace vt::floor
