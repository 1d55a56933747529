#pragma once
// What the core calls in the rooms above it. Each subsystem fills in its
// entries at start-up (see app/wiring); until it does, an entry does the least
// the core can live with.
#include <httplib.h>

#include <cstdint>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "core/db.h"
#include "core/user.h"

namespace vt {

struct App;
class Router;

// The open cash day as far as the core needs it.
struct CashDay {
  int64_t id = 0;
  int64_t opened_at = 0;
  int64_t opening_cash = 0;
};

struct Neighbours {
  // The demo sample data (every mode but work); throws on failure.
  std::function<void(App&)> seed;
  // The sample tournaments (demo only); throws on failure.
  std::function<void(App&)> seedCups;
  // The open cash day, opened when none is open. Never throws: when no real
  // cash day can be had it gives one with id 0. Only read-only callers use it.
  std::function<CashDay(App&, db::Q&)> openCashDay;
  // The required-update policy from the data folder; never throws.
  std::function<void(App&)> loadUpdatePolicy;
  // The update check loop; returns once the App's stop event fires.
  std::function<void(App&)> updateLoop;
  // The day's automatic backup at start; logs its own failure.
  std::function<void(App&)> autoBackupOnStart;
  // The logged-in user of a request, or none; throws ApiError 401 while logins
  // are required and none came. Only reads.
  std::function<std::optional<User>(App&, const httplib::Request&)> authenticate;
  // The login state the bootstrap sends: required, user, users. Never throws.
  std::function<nlohmann::json(App&, const httplib::Request&)> authInfo;

  // The catalogue as the client receives it, each a JSON list; they throw on
  // failure.
  std::function<nlohmann::json(App&, db::Q&)> listStations;
  std::function<nlohmann::json(App&, db::Q&)> listTariffs;
  std::function<nlohmann::json(App&, db::Q&)> listCategories;
  std::function<nlohmann::json(App&, db::Q&)> listProducts;
  std::function<nlohmann::json(App&, db::Q&)> listWarehouses;
  // Every live play (active or paused) by station id, each with its quote priced
  // at one instant; throws on failure.
  std::function<std::map<int64_t, nlohmann::json>(App&, db::Q&)> activeSessions;
  // A tournament match holds the station; never throws (unreadable counts as held).
  std::function<bool(App&, db::Q&, int64_t)> cupBusy;
  // Any tournament match holds a station; never throws (unreadable counts as held).
  std::function<bool(App&, db::Q&)> cupAnyBusy;

  // Each subsystem's rows of the route table.
  std::vector<std::function<void(Router&)>> routes;
};

// The process-wide table, filled before the first App is built.
Neighbours& neighbours();

}  // namespace vt
