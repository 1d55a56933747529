/*
 * Starts the App over its data folder and shuts it down again. Start-up makes the folders, finds
 * the active workspace, runs the wiring and only then opens the database, because the opening
 * steps come from the hooks the wiring fills. Opening upgrades the file, publishes the handle for
 * requests that do not hold mu yet, and then runs those steps. Closing fires stop first and takes
 * the write side of mu before it touches the database.
 */
#include "core/app.h"

#include <sys/stat.h>

#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/database.h"
#include "core/errors.h"
#include "core/files.h"
#include "core/kept_answers.h"
#include "core/workspace.h"
#include "platform/platform.h"

namespace vt {

int64_t nowMs(const App& app) {
  if (app.clock) return app.clock();
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

void App::close() {
  std::call_once(closeOnce, [this] {
    // Fired before the lock is requested, so loops waiting on stop can end while a request still
    // holds mu.
    stop.fire();
    std::unique_lock lock(mu);
    if (db) {
      sweepKeptAnswers(*db, nowMs(*this));
      try {
        // Moves the write-ahead log into the database file and empties it. A failure may be
        // ignored: the log stays on disk and SQLite reads it at the next open.
        db->exec("PRAGMA wal_checkpoint(TRUNCATE)");
      } catch (const std::exception&) {
      }
      db->close();  // db keeps the closed handle
    }
  });
}

std::shared_ptr<db::DB> openWorkspaceDB(const std::string& path) {
  std::shared_ptr<db::DB> h = openDB(path);
  try {
    int64_t v = schemaVersion(*h);
    // Only versions 1 and 2 are copied first, under a name built from the next version: version 1
    // passes 2 to preUpgradeName. The copy must precede migrate to hold the old schema, and a
    // failed copy stops the upgrade.
    if (v == 1 || v == 2) {
      try {
        std::string copy = preUpgradeName(path, static_cast<int>(v) + 1);
        h->exec("VACUUM INTO ?", copy);
        // As every backup copy: the shop's account only.
        if (::chmod(copy.c_str(), 0600) != 0) throw Error("chmod " + copy + ": " + std::strerror(errno));
      } catch (const std::exception& e) {
        throw wrapError("pre-upgrade backup", e);
      }
    }
    migrate(*h);
  } catch (...) {
    h->close();
    throw;
  }
  return h;
}

namespace {

// The first content of a work database, once per file.
void seedEmpty(db::DB& h) {
  // A failed read must fail the open: taking it for "absent" would set
  // setup_complete back to "0" on a shop that is set up.
  auto seeded = lookupMeta(h, "seeded");
  if (seeded && *seeded == "1") return;
  // One transaction for both keys: if "seeded" were stored alone, later opens would return early
  // and setup_complete would never be written.
  h.tx([](db::Tx& t) {
    setMeta(t, "seeded", "1");
    setMeta(t, "setup_complete", "0");
  });
}

}  // namespace

void prepareWorkspace(App& app, db::DB& h, const std::string& mode) {
  if (mode == "work") seedEmpty(h);
  for (const auto& step : app.hooks.onOpen) step(app, h, mode);
}

App::Published App::published() const {
  std::lock_guard l(publishedMu_);
  return published_;
}

void App::publish() {
  // Handle, mode and generation change under one lock, so published() cannot pair a new database
  // with the old mode.
  std::lock_guard l(publishedMu_);
  published_.db = db;
  published_.mode = mode;
  ++published_.generation;
}

void App::openDatabase() {
  std::shared_ptr<db::DB> h = openWorkspaceDB(dbPath);
  // Stored and published before the opening steps, so a step can already use app.db or app.tx.
  db = h;
  publish();
  sweepKeptAnswers(*h, nowMs(*this));
  prepareWorkspace(*this, *h, mode);
}

std::string ipv4Text(const std::vector<unsigned char>& ip) {
  const unsigned char* b = nullptr;
  if (ip.size() == 4) {
    b = ip.data();
  } else if (ip.size() == 16) {
    for (int i = 0; i < 10; ++i)
      if (ip[i] != 0) return "";
    if (ip[10] != 255 || ip[11] != 255) return "";
    b = ip.data() + 12;
  } else {
    return "";
  }
  char buf[16];
  std::snprintf(buf, sizeof buf, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
  return buf;
}

std::vector<std::string> App::lanURLs() const {
  if (!cfg.lan) return {};
  return lanURLsOf(platform::interfaceAddresses(), port);
}

std::vector<std::string> lanURLsOf(const std::vector<platform::InterfaceAddress>& addresses, int port) {
  std::vector<std::string> out;
  for (const auto& a : addresses) {
    if (!a.hasNetmask || a.loopback) continue;
    std::string text = ipv4Text(a.ip);
    if (text.empty() || text.rfind("127.", 0) == 0) continue;
    out.push_back("http://" + text + ":" + std::to_string(port) + "/");
  }
  return out;
}

std::unique_ptr<App> newApp(const std::string& dataDir, int port, bool lan, bool openBrowser, const Wiring& wire) {
  if (!makeDirs(dataDir, 0700)) throw Error("mkdir " + dataDir + ": " + std::strerror(errno));
  std::string mode = loadWorkspace(dataDir);
  std::string folder = workspacePath(dataDir, mode);
  if (!makeDirs(folder, 0700)) throw Error("mkdir " + folder + ": " + std::strerror(errno));
  auto app = std::make_unique<App>();
  app->dataDir = dataDir;
  app->mode = mode;
  app->workspaceDir = folder;
  app->dbPath = folder + "/vyratolme.db";
  app->cfg = Config{port, lan, openBrowser, {}};
  // Read before the wiring runs, so this is system time even if the wiring sets a clock.
  app->started = nowMs(*app);
  if (wire) wire(*app);
  app->openDatabase();
  return app;
}

}  // namespace vt
