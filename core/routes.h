#pragma once
#include <httplib.h>

#include "core/app.h"

namespace vt {

// Mounts every route of the program on the server.
void mountRoutes(App& app, httplib::Server& svr);

}  // namespace vt
