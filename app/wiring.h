#pragma once
#include "core/app.h"

namespace vt {

// Fills in what the frame calls of the rooms and the seams between the rooms,
// on one App, before its database opens. The program and the test servers
// both wire their Apps with it; a test may then change a hook of its own App.
void wire(App& app);

}  // namespace vt
