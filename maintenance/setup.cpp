#include "maintenance/setup.h"

#include <map>

#include "access/pin.h"
#include "core/database.h"
#include "core/http.h"
#include "core/router.h"
#include "core/settings.h"
#include "core/util.h"
#include "maintenance/messages.h"
#include "maintenance/shop_rows.h"
#include "money/stock.h"

namespace vt::maintenance {
namespace {

constexpr int64_t kMaxSetupAmount = 100000000000;  // a price, a cost or a plan's hourly price
constexpr int64_t kMaxSetupStock = 10000000;
constexpr size_t kMaxPlans = 12;
constexpr size_t kMaxCodeBytes = 30;

// The kinds the wizard offers; the station editor takes every kind later.
const std::set<std::string> kSetupStationKinds = {"ps5", "ps4", "pc", "billiard", "other"};

// Longer than n code points: cutting it to n would change it.
bool longerThan(std::string_view text, size_t n) { return cutCodePoints(text, n).size() < text.size(); }

ApiError refused(const char* text) { return ApiError(400, text); }
ApiError refused(const char* pattern, const std::string& arg) { return ApiError(400, fillIn(pattern, {arg})); }

void checkProducts(const SetupInput& in, const std::set<std::string>& warehouses,
                   const std::set<std::string>& categories) {
  std::set<std::string> codes;
  for (const SetupProduct& p : rowsOf(in.products)) {
    std::string name = trimSpace(p.name);
    if (name.empty() || longerThan(p.name, 60)) throw refused(msg::kProductNamesRequired);
    if (p.price < 0 || p.cost < 0 || p.stock < 0 || p.price > kMaxSetupAmount || p.cost > kMaxSetupAmount ||
        p.stock > kMaxSetupStock)
      throw refused(msg::kBadProductFigures);
    if (p.kind != "goods" && p.kind != "service") throw refused(msg::kBadProductKind);
    if (!p.category.empty() && !categories.count(p.category)) throw refused(msg::kUnknownProductCategory, p.name);
    // A service lies in no warehouse, so whatever it names is not looked at.
    if (p.kind == "goods" && !warehouses.count(p.warehouse)) throw refused(msg::kChooseProductWarehouse, p.name);
    // Codes are counted in bytes, as the name's limit is not: a code is typed
    // in Latin letters and digits.
    if (p.code.size() > kMaxCodeBytes || (!p.code.empty() && !codes.insert(p.code).second))
      throw refused(msg::kBadProductCode);
  }
}

void checkTariffs(SetupInput& in) {
  if (!in.tariffs) return;
  for (floor::Tariff& t : *in.tariffs) {
    // Counted as sent: a long list is refused before anything in it is judged.
    if (t.plans.size() > kMaxPlans) throw refused(msg::kTooManyPlans);
    floor::normalizeTariff(t);
    for (const floor::Plan& p : t.plans)
      if (p.price > kMaxSetupAmount || p.special_price > kMaxSetupAmount) throw refused(msg::kTariffTooHigh);
  }
}

void checkStations(const SetupInput& in) {
  std::set<std::string> names;
  const int64_t tariffs = static_cast<int64_t>(rowsOf(in.tariffs).size());
  for (const SetupStation& s : rowsOf(in.stations)) {
    if (trimSpace(s.name).empty() || longerThan(s.name, 60) || !names.insert(s.name).second)
      throw refused(msg::kBadStationNames);
    if (s.tariff < 0 || s.tariff >= tariffs) throw refused(msg::kChooseStationTariff, s.name);
    if (!kSetupStationKinds.count(s.kind)) throw refused(msg::kBadStationKind);
  }
}

// Whether any table of the shop's own data holds a row, deleted rows
// included: the setup never writes beside what a shop already has.
bool holdsShopData(db::Tx& t) {
  // Constant names, never outside input.
  static const char* const kTables[] = {"products", "stations",  "tariffs",    "users",
                                        "bills",    "customers", "categories", "warehouses"};
  for (const char* table : kTables)
    if (t.queryInt(std::string("SELECT EXISTS(SELECT 1 FROM ") + table + ")") != 0) return true;
  return false;
}

bool setupComplete(db::Q& q) { return lookupMeta(q, "setup_complete").value_or("") == "1"; }

// The settings of a new shop: every group of the defaults, with the shop's
// own details, logins required and no selling below zero.
json firstSettings(const SetupInput& in) {
  json s = defaultSettings();
  json& general = s["general"];
  general["shop_name"] = in.shop;
  general["phone"] = cleanText(in.phone, 40);
  general["address"] = cleanText(in.address, 250);
  general["currency"] = in.currency;
  s["security"]["require_login"] = true;
  s["buffet"]["allow_negative_stock"] = false;
  return s;
}

void writeShop(db::Tx& t, const SetupInput& in, const std::string& pinHash, const std::string& salt, int64_t now) {
  std::map<std::string, int64_t> warehouseIDs, categoryIDs;
  for (const std::string& name : rowsOf(in.warehouses))
    warehouseIDs[name] = db::insertRow(t, "warehouses", backoffice::Warehouse{0, name}).lastInsertId;
  int64_t sort = 0;
  for (const std::string& name : rowsOf(in.categories))
    categoryIDs[name] = db::insertRow(t, "categories", backoffice::Category{0, name, "", "", sort++}).lastInsertId;

  for (const SetupProduct& p : rowsOf(in.products)) {
    bool goods = p.kind == "goods";
    money::Product row;
    row.code = p.code;
    row.name = p.name;
    row.category_id = p.category.empty() ? 0 : categoryIDs.at(p.category);
    // Only a service can name no warehouse of the document.
    auto w = warehouseIDs.find(p.warehouse);
    row.warehouse_id = w == warehouseIDs.end() ? 0 : w->second;
    row.kind = p.kind;
    row.price = p.price;
    row.cost = p.cost;
    row.stock = goods ? p.stock : 0;
    row.track_stock = goods;
    row.created_at = now;
    int64_t id = db::insertRow(t, "products", row).lastInsertId;
    if (row.stock > 0)
      money::writeOpeningMove(
          t, money::StockMove{id, row.stock, row.cost, "adjust", 0, msg::kSetupStockNote, now, in.admin});
  }

  std::vector<int64_t> tariffIDs;
  for (const floor::Tariff& tariff : rowsOf(in.tariffs))
    tariffIDs.push_back(db::insertRow(t, "tariffs", floor::tariffRow(tariff, now)).lastInsertId);
  sort = 0;
  for (const SetupStation& s : rowsOf(in.stations))
    db::insertRow(t, "stations", station(s.name, s.kind, tariffIDs.at(static_cast<size_t>(s.tariff)), sort++));

  db::insertRow(t, "users", access::UserRow{0, in.admin, "admin", true, pinHash, now});

  json settings = firstSettings(in);
  for (auto it = settings.begin(); it != settings.end(); ++it) writeSettingsGroup(t, it.key(), it.value());

  // setup_complete last: while it is not "1" the gate holds every other write back.
  setMeta(t, "pin_salt", salt);
  setMeta(t, "setup_draft", "");
  setMeta(t, "setup_complete", "1");
}

}  // namespace

bool overRowLimits(const SetupDraft& d) {
  return rowsOf(d.products).size() > kMaxSetupProducts || rowsOf(d.stations).size() > kMaxSetupStations ||
         rowsOf(d.tariffs).size() > kMaxSetupTariffs || rowsOf(d.warehouses).size() > kMaxSetupWarehouses ||
         rowsOf(d.categories).size() > kMaxSetupCategories;
}

std::set<std::string> uniqueSetupNames(const std::vector<std::string>& names, const std::string& label) {
  std::set<std::string> seen;
  for (const std::string& name : names) {
    std::string trimmed = trimSpace(name);
    if (trimmed.empty() || longerThan(name, 60) || trimmed != name || !seen.insert(name).second)
      throw ApiError(400, fillIn(msg::kBadSetupName, {label}));
  }
  return seen;
}

void validateSetup(SetupInput& in) {
  in.shop = trimSpace(in.shop);
  in.admin = trimSpace(in.admin);
  if (in.shop.empty() || longerThan(in.shop, 80)) throw refused(msg::kShopNameRequired);
  if (in.admin.empty() || longerThan(in.admin, 60)) throw refused(msg::kAdminNameRequired);
  // As sent, untrimmed, and in bytes: four Persian digits are eight bytes of
  // no ASCII digit.
  if (!access::validPIN(in.pin)) throw refused(msg::kBadAdminPIN);
  if (in.currency != msg::kToman && in.currency != msg::kRial) throw refused(msg::kChooseCurrency);
  if (overRowLimits(in)) throw refused(msg::kTooManyRows);
  std::set<std::string> warehouses = uniqueSetupNames(rowsOf(in.warehouses), msg::kWarehouseLabel);
  std::set<std::string> categories = uniqueSetupNames(rowsOf(in.categories), msg::kCategoryLabel);
  checkProducts(in, warehouses, categories);
  checkTariffs(in);
  checkStations(in);
}

void setupAllowed(Ctx& c) {
  // A failed read is a failure, not "not set up".
  if (c.app.mode != "work" || setupComplete(c.q())) throw ApiError(409, msg::kSetupNotAllowed);
}

json getSetup(Ctx& c) {
  setupAllowed(c);
  SetupDraft draft;
  if (auto stored = parseStored(lookupMeta(c.q(), "setup_draft").value_or(""))) lenient(*stored, draft);
  return json{{"draft", draft}};
}

json putSetup(Ctx& c) {
  setupAllowed(c);
  SetupInput in;
  readJSON(c, in);
  const SetupDraft& draft = in;  // the PIN stays behind
  if (overRowLimits(draft)) throw refused(msg::kTooManyRows);
  setMeta(c.q(), "setup_draft", dumpJSON(json(draft)));
  return nullptr;
}

json completeSetup(Ctx& c) {
  setupAllowed(c);
  SetupInput in;
  readJSON(c, in);
  validateSetup(in);
  // The installation salt of the older PIN form is replaced as a new shop's
  // is; the administrator's PIN itself is stored in the salted key-derivation
  // form the user editor writes, so a copied database does not give it up.
  std::string salt = access::randomHex(16);
  std::string pinHash = access::securePIN(in.pin);
  c.app.tx([&](db::Tx& t) {
    // Again inside the transaction: two completions close together cannot both pass.
    if (setupComplete(t)) throw ApiError(409, msg::kSetupDone);
    if (holdsShopData(t)) throw ApiError(409, msg::kWorkspaceHasData);
    writeShop(t, in, pinHash, salt, nowMs(c.app));
  });
  return json{{"ok", true}, {"login_required", true}};
}

void installSetup(App& app) {
  app.hooks.routes.push_back([](Router& r) {
    r.handle("GET", "/api/setup", getSetup, kAdminOnly);
    r.handle("PUT", "/api/setup", putSetup, kAdminOnly);
    r.handle("POST", "/api/setup/complete", completeSetup, kAdminOnly);
  });
}

}  // namespace vt::maintenance
