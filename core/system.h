#pragma once
// What the client shows about the running server, and the server's own state
// answers: system information, shutdown, live state, bootstrap, workspace switch.
#include "core/api.h"

namespace vt {

// version, data_dir, db_path, port, urls, lan, workspace, started_at. Never fails.
json systemInfo(App& app);

json getSystem(Ctx& c);
json postShutdown(Ctx& c);
json getWarehouses(Ctx& c);

// GET /api/state: the floor board priced at one instant, the open cash day with
// its takings, the open bills, the income per minute and the goods running low.
json liveState(Ctx& c);

// GET /api/bootstrap: everything the client needs before it shows a page.
json getBootstrap(Ctx& c);

// POST /api/workspace/switch (raw): makes another workspace the active one.
void switchEnvironment(Ctx& c);

}  // namespace vt
