#include "core/routes.h"

#include "core/actionlog.h"
#include "core/settings.h"
#include "core/state.h"
#include "core/system.h"
#include "core/version.h"

namespace vt {

// No lock at all: a second start asks this to learn that the server runs, also
// while a restore or a switch has the shop to itself.
void getPing(Ctx& c) {
  runRaw(c, {RawLock::None}, [](RawFrame&) -> std::optional<json> {
    return json{{"app", kAppName}, {"version", kVersion}};
  });
}

std::shared_ptr<Router> buildRouter(App& app) {
  auto r = std::make_shared<Router>();
  r->raw("POST", "/api/workspace/switch", switchWorkspace);
  r->raw("GET", "/api/ping", getPing);
  r->handle("GET", "/api/bootstrap", getBootstrap);
  r->handle("GET", "/api/state", liveState);
  r->handle("GET", "/api/system", getSystem);
  r->handle("POST", "/api/system/shutdown", postShutdown, kAdminOnly);
  r->handle("GET", "/api/logs", getLogs);
  r->handle("GET", "/api/settings", getSettings);
  r->handle("PUT", "/api/settings", putSettings, kAdminOnly);
  for (const auto& add : app.hooks.routes) add(*r);
  return r;
}

void mountRoutes(App& app, httplib::Server& svr) { mount(app, svr, buildRouter(app), staticHandler(app.webDir)); }

}  // namespace vt
