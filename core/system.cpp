#include "core/system.h"

#include <cmath>

#include "core/actionlog.h"
#include "core/database.h"
#include "core/files.h"
#include "core/http.h"
#include "core/log.h"
#include "core/neighbours.h"
#include "core/router.h"
#include "core/settings.h"
#include "core/version.h"
#include "core/workspace.h"

namespace vt {

json systemInfo(App& app) {
  json urls = json::array({"http://127.0.0.1:" + std::to_string(app.port) + "/"});
  for (const auto& u : app.lanURLs()) urls.push_back(u);
  return json{{"version", kVersion},
              {"data_dir", app.dataDir},
              {"db_path", app.dbPath},
              {"port", app.port},
              {"urls", urls},
              {"lan", app.cfg.lan},
              {"workspace", workspaceInfo(app)},
              {"started_at", app.started}};
}

json getSystem(Ctx& c) { return systemInfo(c.app); }

json postShutdown(Ctx& c) {
  logAction(c.app, nullptr, userName(c), "shutdown", "خروج از برنامه");
  if (c.app.shutdown) c.app.shutdown();
  return nullptr;
}

json getWarehouses(Ctx& c) { return neighbours().listWarehouses(c.app, c.q()); }

namespace {

int64_t wholeNumber(const json& v) {
  if (v.is_number_integer()) return v.get<int64_t>();
  if (v.is_number_float()) return static_cast<int64_t>(std::llround(v.get<double>()));
  return 0;
}

}  // namespace

json liveState(Ctx& c) {
  App& app = c.app;
  db::Q& q = c.q();
  Neighbours& n = neighbours();
  json stations = n.listStations(app, q);
  auto live = n.activeSessions(app, q);

  json board = json::array();
  int64_t ratePerHour = 0;
  for (const json& st : stations) {
    int64_t id = wholeNumber(st.value("id", json(0)));
    auto play = live.find(id);
    bool active = st.value("active", false);
    if (!active && play == live.end()) continue;
    json row = st;
    row["session"] = play == live.end() ? json(nullptr) : play->second;
    row["cup_busy"] = n.cupBusy(app, q, id);
    if (play != live.end()) {
      const json& quote = play->second.value("quote", json::object());
      if (quote.value("running", false)) ratePerHour += wholeNumber(quote.value("rate_per_hour", json(0)));
    }
    board.push_back(std::move(row));
  }

  CashDay day = n.openCashDay(app, q);
  // A figure whose statement fails reads 0; the answer still goes out.
  auto figures = [&](const char* sql, auto... args) -> std::vector<int64_t> {
    try {
      db::Row r = q.queryRow(sql, args...);
      std::vector<int64_t> out;
      for (size_t i = 0; i < r.size(); ++i) out.push_back(r.i(i));
      return out;
    } catch (const std::exception&) {
      return {0, 0};
    }
  };
  auto sales = figures(
      "SELECT COALESCE(SUM(total),0), COALESCE(SUM(type='session'),0) FROM bills "
      "WHERE status<>'void' AND workday_id=?",
      day.id);
  auto received = figures(
      "SELECT COALESCE(SUM(amount),0) FROM payments WHERE void=0 AND method_id<>'wallet' "
      "AND kind IN ('bill','wallet_charge','debt_settle','tournament') AND workday_id=?",
      day.id);
  auto open = figures("SELECT COUNT(*), COALESCE(SUM(total-paid-credit),0) FROM bills WHERE status='open'");
  int64_t lowAlert = loadSettings(q).buffet.low_stock_alert;
  auto low = figures(
      "SELECT COUNT(*) FROM products WHERE deleted=0 AND active=1 AND kind='goods' "
      "AND track_stock=1 AND stock<=?",
      lowAlert);

  json today{{"sales", sales[0]},
             {"received", received[0]},
             {"active_count", static_cast<int64_t>(live.size())},
             {"open_bills", open[0]},
             {"open_due", open[1]},
             {"rate_per_minute", static_cast<int64_t>(std::llround(static_cast<double>(ratePerHour) / 60.0))},
             {"sessions", sales[1]}};
  json workday{{"id", day.id}, {"opened_at", day.opened_at}, {"opening_cash", day.opening_cash}};
  return json{{"environment", app.environment},
              {"workday", workday},
              {"stations", board},
              {"today", today},
              {"alerts", {{"low_stock", low[0]}}},
              {"server_time", nowMs(app)}};
}

json getBootstrap(Ctx& c) {
  App& app = c.app;
  db::Q& q = c.q();
  Neighbours& n = neighbours();
  json stations = n.listStations(app, q);
  // These four are sent as null when they cannot be read; the rest still goes out.
  auto orNull = [&](auto& list) -> json {
    try {
      return list(app, q);
    } catch (const std::exception& e) {
      logf("bootstrap: {}", e.what());
      return nullptr;
    }
  };
  json tariffs = orNull(n.listTariffs);
  json categories = orNull(n.listCategories);
  json products = orNull(n.listProducts);
  json warehouses = orNull(n.listWarehouses);
  json workspace = workspaceInfo(app);
  json settings = loadSettingsMap(q);
  json auth = n.authInfo(app, c.req);
  json system = systemInfo(app);
  return json{{"workspace", workspace}, {"settings", settings}, {"stations", stations},
              {"tariffs", tariffs},     {"categories", categories}, {"products", products},
              {"warehouses", warehouses}, {"auth", auth},       {"system", system},
              {"server_time", nowMs(app)}};
}

namespace {

struct SwitchRequest {
  std::string mode;
};
VT_RECORD(SwitchRequest, mode)

// The switch's steps after the header test, under the write side of mu.
json switchTo(Ctx& c) {
  App& app = c.app;
  std::optional<User> user = neighbours().authenticate(app, c.req);
  if (user && user->role != "admin") throw forbidden(msg::kSwitchAdminOnly);
  if (app.updatePending) throw conflict(msg::kSwitchUpdating);
  SwitchRequest req;
  readJSON(c, req);
  const std::string& mode = req.mode;
  if (mode != "demo" && mode != "work" && mode != "legacy") throw badRequest(msg::kBadMode);
  if (mode == "legacy" && !fileExists(app.rootDir + "/vyratolme.db")) throw badRequest(msg::kNoLegacy);
  if (mode == app.environment) return workspaceInfo(app);

  if (app.environment == "work" || app.environment == "legacy") {
    int64_t live = c.q().queryRow("SELECT COUNT(*) FROM sessions WHERE status IN ('active','paused')").i(0);
    if (live > 0 || neighbours().cupAnyBusy(app, c.q())) throw conflict(msg::kLivePlays);
  }

  std::string folder = environmentPath(app.rootDir, mode);
  if (!makeDirs(folder, 0700)) throw Error("mkdir " + folder + ": " + std::strerror(errno));
  // The new database opens on a record of its own, so the running App stays
  // whole until the new handle is open and the choice is written.
  App fresh;
  fresh.rootDir = app.rootDir;
  fresh.environment = mode;
  fresh.dataDir = folder;
  fresh.dbPath = folder + "/vyratolme.db";
  fresh.clock = app.clock;
  try {
    fresh.openDatabase();
    writeWorkspace(app.rootDir, mode);
  } catch (...) {
    if (fresh.db) fresh.db->close();
    throw;
  }
  if (auto old = app.db) {
    try {
      old->exec("PRAGMA wal_checkpoint(TRUNCATE)");
    } catch (const std::exception&) {
    }
    old->close();
  }
  app.db = fresh.db;
  app.dataDir = fresh.dataDir;
  app.dbPath = fresh.dbPath;
  app.environment = mode;
  app.clearAuthSessions();
  return workspaceInfo(app);
}

}  // namespace

void switchEnvironment(Ctx& c) {
  auto held = std::make_shared<std::unique_lock<RWLock>>(c.app.mu);
  if (checkEnvironment(c.app, c.req, c.res)) answerRaw(c, [&] { return switchTo(c); });
  holdUntilWritten(c.res, std::move(held));
}

}  // namespace vt
