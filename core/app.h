#pragma once
// The one server object: every handler reaches the system through it.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/db.h"
#include "core/errors.h"
#include "core/hooks.h"
#include "core/services.h"
#include "core/sync.h"
#include "core/update.h"
#include "platform/platform.h"

namespace vt {

struct App {
  std::once_flag closeOnce;
  // Fired by close; background loops end when it fires.
  Event stop;
  // An update installation has started its installer; never cleared. Set under
  // wmu; atomic, as the restore looks at it before it has the shop to itself.
  std::atomic<bool> updatePending{false};
  std::mutex updateMu;       // guards latestUpdate, requiredUpdate, updateChecked
  std::mutex updateFetchMu;  // one update check at a time; guards updateLastAttempt
  std::optional<UpdateRelease> latestUpdate;
  std::optional<UpdateRelease> requiredUpdate;
  bool updateChecked = false;
  int64_t updateLastAttempt = 0;

  std::string dataDir;  // the data folder; never changes
  std::string mode;     // the active workspace: "welcome", "demo", "work" or "legacy"; write side of mu
  // The open database of the active workspace; swapped only under the write side of mu.
  std::shared_ptr<db::DB> db;
  // Read side: every wrapped request for its whole run. Write side: the
  // workspace switch, the backup restore and close. Taken before wmu.
  RWLock mu;
  std::mutex wmu;            // serialises writing requests and the login
  std::string workspaceDir;  // the active workspace's folder; as mode
  std::string dbPath;        // workspaceDir + "/vyratolme.db"; as mode
  Config cfg;                // this start's effective configuration
  int port = 0;              // the port actually bound
  int64_t started = 0;       // Unix ms when newApp built the App

  // What the frame calls in the rooms, and each room's own state. Filled by
  // the wiring before the database opens; read without a lock afterwards.
  Hooks hooks = defaultHooks();
  Rooms rooms;

  std::function<void()> shutdown;  // stops the HTTP server; returns at once
  std::function<int64_t()> clock;  // Unix ms; tests set it, the program never does
  // The maker's services as this build knows them. Tests (and the stand-in
  // build the browser run uses) point them at loopback servers of their own;
  // the program never changes them.
  Services services = builtInServices();
  std::string webDir;  // the -web folder; empty = built-in client

  // The database and the mode as a request reads them before it takes mu, so
  // that one it refuses (no login, another workspace) never waits for a lock.
  // generation grows with every change; a request compares it once it holds
  // mu to learn whether what it checked is still the workspace it runs on.
  struct Published {
    std::shared_ptr<db::DB> db;
    std::string mode;
    uint64_t generation = 0;
  };
  Published published() const;
  // Makes db and mode as they are now the published ones. Caller holds the
  // write side of mu (or is alone with the App, as at start-up).
  void publish();

  // Fires stop, waits for every request holding mu, checkpoints and closes the
  // database. Runs its body once; concurrent callers wait for the first.
  void close();

  // The addresses other devices of the network reach us by; empty without LAN.
  std::vector<std::string> lanURLs() const;

  // Opens and migrates the database at dbPath, puts it in db, then runs the
  // workspace's opening steps on it. Throws Error; after a failure in those
  // steps the new handle is already in db.
  void openDatabase();

  // Runs fn(db::Tx&) in one transaction on the handle db holds now (see db::DB::tx).
  template <class F>
  auto tx(F&& fn) {
    std::shared_ptr<db::DB> h = db;
    if (!h) throw Error("sql: database is closed");
    return h->tx(std::forward<F>(fn));
  }

 private:
  mutable std::mutex publishedMu_;
  Published published_;
};

// Fills in an App's hooks; the program's is vt::wire of app/wiring.
using Wiring = std::function<void(App&)>;

// Builds the App over the data folder, wires it, and opens the active
// workspace's database. Throws Error.
std::unique_ptr<App> newApp(const std::string& dataDir, int port, bool lan, bool openBrowser,
                            const Wiring& wire = nullptr);

// Opens the database file at path and brings it to the current schema, with
// the pre-upgrade copy of an older file. Throws Error, leaving nothing open.
std::shared_ptr<db::DB> openWorkspaceDB(const std::string& path);

// The opening steps of a workspace database of that mode: the core's own first
// content of a work database, then the rooms' steps in order. Throws Error.
void prepareWorkspace(App& app, db::DB& h, const std::string& mode);

// The current instant in Unix ms, through the App's clock when set.
int64_t nowMs(const App& app);

// The same instant in whole Unix seconds, floored.
inline int64_t nowSeconds(const App& app) {
  int64_t ms = nowMs(app);
  return ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
}

// The same instant as a time point.
inline std::chrono::system_clock::time_point now(const App& app) {
  return std::chrono::system_clock::time_point(std::chrono::milliseconds(nowMs(app)));
}

// The URLs of the IPv4 addresses with a netmask that are not loopback.
std::vector<std::string> lanURLsOf(const std::vector<platform::InterfaceAddress>& addresses, int port);

// The dotted IPv4 text of an interface address, or "" when it is not IPv4
// (four bytes, or sixteen in the IPv4-mapped form).
std::string ipv4Text(const std::vector<unsigned char>& ip);

}  // namespace vt
