/*
 * Gathers the server's addresses, paths and settings into one JSON answer and handles the shutdown
 * request.
 */
#include "core/system.h"

#include "core/actionlog.h"
#include "core/version.h"
#include "core/workspace.h"

namespace vt {

json systemInfo(App& app) {
  // The loopback address always comes first; the LAN ones follow it.
  json urls = json::array({"http://127.0.0.1:" + std::to_string(app.port) + "/"});
  for (const auto& u : app.lanURLs()) urls.push_back(u);
  return json{{"version", kVersion},
              {"data_dir", app.workspaceDir},
              {"db_path", app.dbPath},
              {"port", app.port},
              {"urls", urls},
              {"lan", app.cfg.lan},
              {"workspace", workspaceInfo(app)},
              {"started_at", app.started}};
}

json getSystem(Ctx& c) { return systemInfo(c.app); }

json postShutdown(Ctx& c) {
  // Logged first, so the entry is written before the shutdown callback runs.
  logAction(c.q(), nowMs(c.app), userName(c), "shutdown", msg::kLogShutdown);
  // An unset callback is skipped.
  if (c.app.shutdown) c.app.shutdown();
  return nullptr;
}

}  // namespace vt
