#include "maintenance/updates.h"

#include <chrono>
#include <mutex>
#include <thread>

#include "core/config.h"
#include "core/files.h"
#include "core/holds.h"
#include "core/log.h"
#include "core/router.h"
#include "core/util.h"
#include "core/version.h"
#include "maintenance/backups.h"
#include "maintenance/messages.h"

namespace vt::maintenance {
namespace {

using namespace std::chrono_literals;

constexpr int64_t kThrottleMs = 30000;
constexpr auto kLoopEvery = 900s;
// The answer goes out before the server begins to stop.
constexpr auto kShutdownAfter = 1200ms;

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

std::string requiredFile(App& app) { return app.dataDir + "/" + kRequiredUpdateFile; }

// What the user reads of a failed step: the text of an error of ours as it
// stands, a 400.
ApiError shown(const std::exception& e) { return ApiError(400, e.what()); }

}  // namespace

UpdateSteps& updateSteps(App& app) { return app.rooms.get<UpdateSteps>(); }

json updateStatusOf(App& app) {
  bool required = updateRequired(app);
  bool canInstall = updateSteps(app).canInstall();
  std::lock_guard l(app.updateMu);
  const auto& latest = app.latestUpdate;
  return json{{"current", kVersion},
              {"release", latest ? releaseJSON(*latest) : json(nullptr)},
              {"available", latest && newerVersion(latest->version, kVersion)},
              {"required", required},
              {"checking", !app.updateChecked},
              {"can_install", canInstall}};
}

void rememberUpdate(App& app, const UpdateRelease& release) {
  std::lock_guard l(app.updateMu);
  if (!app.latestUpdate || !newerVersion(app.latestUpdate->version, release.version)) app.latestUpdate = release;
  if (release.min_version.empty()) return;
  if (app.requiredUpdate && !newerVersion(release.min_version, app.requiredUpdate->min_version)) return;
  // Stored before it is held: a requirement that could not be kept on disk
  // would vanish at the next start.
  if (!release.raw.empty()) writeFileAside(requiredFile(app), release.raw, 0600);
  app.requiredUpdate = release;
}

void loadUpdatePolicy(App& app) {
  std::optional<std::string> text = readFile(requiredFile(app));
  if (!text) return;
  try {
    UpdateRelease r = decodeCachedUpdate(*text, app.services.updateKey);
    std::lock_guard l(app.updateMu);
    app.requiredUpdate = r;
    app.latestUpdate = r;
  } catch (const std::exception& e) {
    logf("the stored required update is not taken: {}", e.what());
  }
}

void refreshUpdatePolicy(App& app) {
  std::lock_guard f(app.updateFetchMu);
  int64_t now = nowMs(app);
  // A clock set back is no reason to wait: only an attempt of the last 30
  // seconds holds the next one back.
  int64_t since = now - app.updateLastAttempt;
  if (app.updateLastAttempt != 0 && since >= 0 && since < kThrottleMs) return;
  app.updateLastAttempt = now;
  std::optional<Error> failed;
  try {
    rememberUpdate(app, updateSteps(app).fetch(app));
  } catch (const Error& e) {
    failed = e;
  }
  {
    std::lock_guard l(app.updateMu);
    app.updateChecked = true;
  }
  if (failed) throw *failed;
}

void updateLoop(App& app) {
  do {
    try {
      refreshUpdatePolicy(app);
    } catch (const std::exception&) {
      // Silent: the next attempt comes with the next round.
    }
  } while (!app.stop.waitFor(kLoopEvery));
}

std::vector<std::string> installerArguments(const std::string& dataRoot, int port, bool lan,
                                            const std::string& programDir) {
  std::vector<std::string> args = {"/S", "/UPDATE", "/DATA=" + dataRoot, "/PORT=" + std::to_string(port)};
  if (lan) args.push_back("/LAN");
  args.push_back("/D=" + programDir);
  return args;
}

json updateStatus(Ctx& c) { return updateStatusOf(c.app); }

json checkUpdate(Ctx& c) {
  try {
    refreshUpdatePolicy(c.app);
  } catch (const Error& e) {
    throw shown(e);
  }
  return updateStatusOf(c.app);
}

// Runs under the write mutex, so one installation at a time, and the flag it
// sets is read under the same mutex before every other write. The safety
// copy alone runs without it, from a snapshot of its own: the checks made
// before it are made again once the mutex is back, before the installer
// starts, so a second installation or a play started meanwhile is seen.
json installUpdate(Ctx& c) {
  App& app = c.app;
  UpdateSteps& steps = updateSteps(app);
  if (!isLoopbackAddress(c.req.remote_addr)) throw forbidden(msg::kInstallHere);
  if (!steps.canInstall()) throw badRequest(msg::kInstallWindowsOnly);
  if (!app.shutdown) throw badRequest(msg::kNoRestart);
  if (app.updatePending) throw conflict(msg::kInstalling);
  // The fetch, the download and the safety copy run under the read side: a
  // restore or a switch that waits behind them is told what it waits for.
  Holds::Note installing(holdsOf(app), msg::kInstalling);
  bool required = updateRequired(app);
  // A required update goes in even over live plays: they are kept, and their
  // time runs on through the installation.
  auto checkIdle = [&] {
    if (busyWith(app, c.q(), {kBusyPlays, kBusyMatches}) && !required) throw conflict(msg::kSettlePlaysFirst);
  };
  checkIdle();

  UpdateRelease release;
  try {
    release = steps.fetch(app);
  } catch (const Error& e) {
    throw shown(e);
  }
  std::string heldMin;
  {
    std::lock_guard l(app.updateMu);
    if (app.requiredUpdate) heldMin = app.requiredUpdate->min_version;
  }
  if (required && newerVersion(heldMin, release.version)) throw badRequest(msg::kServerBelowMinimum);
  if (!newerVersion(release.version, kVersion)) throw badRequest(msg::kNothingNewer);
  std::string installer;
  try {
    installer = steps.download(app, release, app.dataDir + "/updates");
  } catch (const Error& e) {
    throw shown(e);
  }
  if (c.releaseWrite) c.releaseWrite();
  try {
    makeBackup(app, "pre-update");
  } catch (const std::exception& e) {
    throw Error(msg::kPreUpdateFailed + std::string(e.what()));
  }
  std::lock_guard write(app.wmu);
  if (app.updatePending) throw conflict(msg::kInstalling);
  checkIdle();
  try {
    steps.start(installer, installerArguments(app.dataDir, app.port, app.cfg.lan, exeDir()));
  } catch (const std::exception& e) {
    throw Error(msg::kInstallerFailed + std::string(e.what()));
  }
  app.updatePending = true;
  // The hook itself, not the App, goes with the task: the App may be gone by then.
  std::thread([stop = app.shutdown] {
    std::this_thread::sleep_for(kShutdownAfter);
    stop();
  }).detach();
  return json{{"ok", true}, {"restarting", true}, {"version", release.version}};
}

void installUpdates(App& app) {
  app.hooks.routes.push_back([](Router& r) {
    r.handle("GET", "/api/update/status", updateStatus, kNoLogin | kNoWriteLock);
    r.handle("GET", "/api/update/check", checkUpdate, kNoLogin | kNoWriteLock);
    r.handle("POST", "/api/update/install", installUpdate, kAdminOnly);
  });
}

}  // namespace vt::maintenance
