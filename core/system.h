#pragma once
// What the client shows about the running server: system information and the
// shutdown route.
#include "core/api.h"

namespace vt {

// version, data_dir, db_path, port, urls, lan, workspace, started_at. Never fails.
json systemInfo(App& app);

json getSystem(Ctx& c);
json postShutdown(Ctx& c);

}  // namespace vt
