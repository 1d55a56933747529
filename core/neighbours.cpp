#include "core/neighbours.h"

#include "core/app.h"
#include "core/settings.h"

namespace vt {

namespace {

// Until a subsystem fills in its entries, the core runs with the least it can
// live with: nobody logged in, an empty catalogue, no play, no match.
Neighbours defaults() {
  Neighbours n;
  n.seed = [](App&) {};
  n.seedCups = [](App&) {};
  n.openCashDay = [](App& app, db::Q&) { return CashDay{0, nowMs(app), 0}; };
  n.loadUpdatePolicy = [](App&) {};
  n.updateLoop = [](App& app) { app.stop.wait(); };
  n.autoBackupOnStart = [](App&) {};
  n.authenticate = [](App&, const httplib::Request&) { return std::optional<User>(); };
  n.authInfo = [](App& app, const httplib::Request&) {
    bool required = false;
    if (auto h = app.db) required = loadSettings(*h).security.require_login;
    return nlohmann::json{{"required", required}, {"user", nullptr}, {"users", nlohmann::json::array()}};
  };
  auto empty = [](App&, db::Q&) { return nlohmann::json::array(); };
  n.listStations = empty;
  n.listTariffs = empty;
  n.listCategories = empty;
  n.listProducts = empty;
  n.listWarehouses = empty;
  n.activeSessions = [](App&, db::Q&) { return std::map<int64_t, nlohmann::json>(); };
  n.cupBusy = [](App&, db::Q&, int64_t) { return false; };
  n.cupAnyBusy = [](App&, db::Q&) { return false; };
  return n;
}

}  // namespace

Neighbours& neighbours() {
  static Neighbours n = defaults();
  return n;
}

}  // namespace vt
