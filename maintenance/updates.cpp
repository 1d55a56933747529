#include "maintenance/updates.h"

#include <mutex>

#include "core/router.h"
#include "core/update.h"
#include "core/version.h"

namespace vt::maintenance {
namespace {

json releaseJSON(const UpdateRelease& r) {
  json j = json::object();
  if (!r.min_version.empty()) j["min_version"] = r.min_version;
  j["version"] = r.version;
  j["filename"] = r.filename;
  j["sha256"] = r.sha256;
  j["size"] = r.size;
  j["notes"] = r.notes;
  j["published_at"] = r.published_at;
  j["expires_at"] = r.expires_at;
  return j;
}

void markChecked(App& app) {
  std::lock_guard l(app.updateMu);
  app.updateChecked = true;
}

}  // namespace

json updateStatusOf(App& app) {
  bool required = updateRequired(app);
  std::lock_guard l(app.updateMu);
  const auto& latest = app.latestUpdate;
  return json{{"current", kVersion},
              {"release", latest ? releaseJSON(*latest) : json(nullptr)},
              {"available", latest && newerVersion(latest->version, kVersion)},
              {"required", required},
              {"checking", !app.updateChecked},
              // The installer is a Windows program; this build never runs it.
              {"can_install", false}};
}

json updateStatus(Ctx& c) { return updateStatusOf(c.app); }

json checkUpdate(Ctx& c) {
  markChecked(c.app);
  return updateStatusOf(c.app);
}

void updateLoop(App& app) {
  markChecked(app);
  app.stop.wait();
}

void installUpdates(App& app) {
  app.hooks.routes.push_back([](Router& r) {
    r.handle("GET", "/api/update/status", updateStatus, kNoLogin | kNoWriteLock);
    r.handle("GET", "/api/update/check", checkUpdate, kNoLogin | kNoWriteLock);
  });
}

}  // namespace vt::maintenance
