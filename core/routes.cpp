#include "core/routes.h"

#include "core/actionlog.h"
#include "core/neighbours.h"
#include "core/version.h"

namespace vt {

json getPing(Ctx&) { return json{{"app", kAppName}, {"version", kVersion}}; }

std::shared_ptr<Router> buildRouter(App&) {
  auto r = std::make_shared<Router>();
  r->handle("GET", "/api/ping", getPing, kNoLogin);
  r->handle("GET", "/api/logs", getLogs);
  for (const auto& add : neighbours().routes) add(*r);
  return r;
}

void mountRoutes(App& app, httplib::Server& svr) {
  mount(app, svr, buildRouter(app), staticHandler(app.webDir));
}

}  // namespace vt
