#include "core/state.h"

#include <cerrno>
#include <cstring>

#include "core/files.h"
#include "core/log.h"
#include "core/router.h"
#include "core/settings.h"
#include "core/system.h"
#include "core/workspace.h"

namespace vt {

void mergeInto(json& into, json from) {
  if (!into.is_object() || !from.is_object()) {
    into = std::move(from);
    return;
  }
  for (auto it = from.begin(); it != from.end(); ++it) {
    auto at = into.find(it.key());
    if (at != into.end() && at->is_object() && it->is_object()) mergeInto(*at, std::move(*it));
    else into[it.key()] = std::move(*it);
  }
}

json storageState(const App& app) {
  std::shared_ptr<db::DB> h = app.db;
  switch (h ? h->store() : Store::Writable) {
    case Store::Full:
      return "full";
    case Store::ReadOnly:
      return "read_only";
    case Store::OpenedFull:
      return "opened_full";
    case Store::Writable:
      break;
  }
  return nullptr;
}

json liveState(Ctx& c) {
  App& app = c.app;
  db::Q& q = c.q();
  json out = json::object();
  // Moved, not copied: the board's part carries the written stations.
  for (const auto& part : app.hooks.state) mergeInto(out, part.build(app, q));
  out["environment"] = app.mode;
  out["storage"] = storageState(app);
  out["server_time"] = nowMs(app);  // read after every other read of the answer
  return out;
}

json getBootstrap(Ctx& c) {
  App& app = c.app;
  db::Q& q = c.q();
  json out = json::object();
  for (const auto& part : app.hooks.bootstrap) {
    if (part.onFailure == BootstrapPart::OnFailure::FailsRequest) {
      out[part.key] = part.build(app, q);
      continue;
    }
    try {
      out[part.key] = part.build(app, q);
    } catch (const std::exception& e) {
      logf("bootstrap: {}", e.what());
      out[part.key] = nullptr;
    }
  }
  out["workspace"] = workspaceInfo(app);
  out["settings"] = loadSettingsMap(q);
  out["auth"] = app.hooks.authInfo(app, c.req);
  out["system"] = systemInfo(app);
  out["storage"] = storageState(app);
  out["server_time"] = nowMs(app);
  return out;
}

namespace {

struct SwitchRequest {
  std::string mode;
};
VT_RECORD(SwitchRequest, mode)

// The switch's steps after the header test and the login; the caller holds
// the write side of mu.
json switchTo(Ctx& c) {
  App& app = c.app;
  if (app.updatePending) throw conflict(msg::kSwitchUpdating);
  SwitchRequest req;
  readJSON(c, req);
  const std::string& mode = req.mode;
  if (mode != "demo" && mode != "work" && mode != "legacy") throw badRequest(msg::kBadMode);
  if (mode == "legacy" && !fileExists(app.dataDir + "/vyratolme.db")) throw badRequest(msg::kNoLegacy);
  if (mode == app.mode) return workspaceInfo(app);

  if (app.mode == "work" || app.mode == "legacy") {
    if (busyWith(app, c.q(), {kBusyPlays, kBusyMatches})) throw conflict(msg::kLivePlays);
  }

  std::string folder = workspacePath(app.dataDir, mode);
  if (!makeDirs(folder, 0700)) throw Error("mkdir " + folder + ": " + std::strerror(errno));
  // The new database opens beside the running one, so the App stays whole
  // until the new handle is ready and the choice is written.
  std::string path = folder + "/vyratolme.db";
  std::shared_ptr<db::DB> fresh = openWorkspaceDB(path);
  try {
    prepareWorkspace(app, *fresh, mode);
    writeWorkspace(app.dataDir, mode);
  } catch (...) {
    fresh->close();
    throw;
  }
  if (auto old = app.db) {
    bestEffort("the checkpoint of the workspace left", [&] { old->exec("PRAGMA wal_checkpoint(TRUNCATE)"); });
    old->close();
  }
  app.db = fresh;
  app.workspaceDir = folder;
  app.dbPath = path;
  app.mode = mode;
  app.publish();
  app.hooks.dropLogins(app);
  return workspaceInfo(app);
}

}  // namespace

void switchWorkspace(Ctx& c) {
  // The login before any lock, and the write side with a bounded wait, so that
  // neither a refused switch nor one behind a long hold (an export being
  // built, a backup being copied) holds the polls.
  runRaw(c, {RawLock::None, true, RawRoute::Login::Admin, msg::kSwitchAdminOnly},
         [&](RawFrame& frame) -> std::optional<json> {
           if (!frame.takeExclusive(kExclusiveWait, msg::kShopBusy)) return std::nullopt;
           return switchTo(c);
         });
}

}  // namespace vt
