#include "core/hooks.h"

#include "core/app.h"
#include "core/settings.h"

namespace vt {

Hooks defaultHooks() {
  Hooks h;
  h.authenticate = [](App&, const httplib::Request&) { return std::optional<User>(); };
  h.authInfo = [](App& app, const httplib::Request&) {
    bool required = false;
    if (auto db = app.db) required = loadSettings(*db).security.require_login;
    return json{{"required", required}, {"user", nullptr}, {"users", json::array()}};
  };
  h.dropLogins = [](App&) {};
  h.canRequireLogins = [](App&, db::Q&) { return false; };
  h.loadUpdatePolicy = [](App&) {};
  h.updateLoop = [](App& app) { app.stop.wait(); };
  h.autoBackupOnStart = [](App&) {};
  return h;
}

}  // namespace vt
