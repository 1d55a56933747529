#pragma once
#include <httplib.h>

#include <memory>

#include "core/app.h"
#include "core/router.h"

namespace vt {

// The route table: the core's rows, then each subsystem's.
std::shared_ptr<Router> buildRouter(App& app);

// Mounts the route table and the web client on the server (once, before serving).
void mountRoutes(App& app, httplib::Server& svr);

void getPing(Ctx& c);  // raw

}  // namespace vt
