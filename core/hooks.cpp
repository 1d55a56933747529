/*
 * Gives an App callbacks that do next to nothing until its rooms replace them, and walks its
 * registered busy checks in order, stopping at the first that holds.
 */
#include "core/hooks.h"

#include "core/app.h"
#include "core/settings.h"

namespace vt {

Hooks defaultHooks() {
  Hooks h;
  h.authenticate = [](App&, const httplib::Request&) { return std::optional<User>(); };
  h.authInfo = [](App& app, const httplib::Request&) {
    bool required = false;
    // Without a published database, required stays false.
    if (auto db = app.published().db) required = loadSettings(*db).security.require_login;
    return json{{"required", required}, {"user", nullptr}, {"users", json::array()}, {"recovery", false}};
  };
  h.dropLogins = [](App&) {};
  h.canRequireLogins = [](App&, db::Q&) { return false; };
  h.loadUpdatePolicy = [](App&) {};
  h.updateLoop = [](App& app) { app.stop.wait(); };
  h.autoBackupOnStart = [](App&) {};
  h.sweepOnStart = [](App&) {};
  return h;
}

std::optional<std::string> busyWith(App& app, db::Q& q, std::initializer_list<std::string_view> only) {
  for (const BusyCheck& check : app.hooks.busy) {
    bool asked = only.size() == 0;
    for (std::string_view name : only) asked = asked || name == check.name;
    // The name is tested first, so a check that was not asked for never reads the database.
    if (asked && check.holds(app, q)) return check.name;
  }
  return std::nullopt;
}

}  // namespace vt
