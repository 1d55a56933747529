#include "core/settings.h"

#include <optional>
#include <utility>

#include "core/actionlog.h"
#include "core/http.h"
#include "core/log.h"
#include "core/messages.h"
#include "core/util.h"

namespace vt {

const char* const kDefaultSettingsText = R"json({
  "general": {
    "shop_name": "گیم‌نت نمونه",
    "currency": "تومان",
    "persian_digits": true,
    "theme": "vyra",
    "sound": true,
    "animations": true,
    "phone": "",
    "address": "",
    "receipt_footer": "ممنون از حضورتان 🎮 منتظر دیدار دوباره‌تان هستیم",
    "poll_seconds": 4
  },
  "billing": {
    "free_minutes": 2,
    "time_step": 0,
    "time_mode": "up",
    "min_minutes": 0,
    "min_amount": 0,
    "amount_step": 1000,
    "amount_mode": "up",
    "round_target": "game",
    "customer_discount_on": "game"
  },
  "payment": {
    "mode": "quick",
    "default_method": "cash",
    "allow_credit": true,
    "allow_wallet": true,
    "allow_unpaid": true,
    "require_customer": false,
    "methods": [
      {"id": "cash", "name": "نقدی", "type": "cash", "enabled": true},
      {"id": "pos1", "name": "کارت‌خوان ۱", "type": "card", "enabled": true},
      {"id": "pos2", "name": "کارت‌خوان ۲", "type": "card", "enabled": false},
      {"id": "pos3", "name": "کارت‌خوان ۳", "type": "card", "enabled": false},
      {"id": "c2c", "name": "کارت به کارت", "type": "transfer", "enabled": true}
    ]
  },
  "session": {
    "quick_start": true,
    "default_plan_index": 0,
    "alert_before_minutes": 5,
    "allow_edit_start": true,
    "confirm_cancel": true
  },
  "buffet": {
    "allow_negative_stock": true,
    "low_stock_alert": 5
  },
  "security": {
    "require_login": false
  },
  "backup": {
    "auto_on_start": true,
    "auto_on_close_day": true,
    "keep": 30,
    "extra_dir": ""
  },
  "print": {
    "auto_print": false,
    "paper": "80mm"
  }
})json";

json defaultSettings() {
  // Parsed once: every request that reads the settings starts from a copy,
  // and parsing the text again each time cost more than the rows' reads.
  static const json parsed = json::parse(kDefaultSettingsText);
  return parsed;
}

namespace {

// A stored group: an object, or null for an empty one; anything else is skipped.
std::optional<json> parseStoredGroup(const std::string& text) {
  auto j = parseStored(text);
  if (!j) return std::nullopt;
  if (j->is_null()) return json::object();
  if (!j->is_object()) return std::nullopt;
  return j;
}

}  // namespace

namespace {

// The stored rows as key and value; none when they cannot be read (the
// defaults then stand), and a row whose texts cannot be read is skipped.
using StoredRows = std::vector<std::pair<std::string, std::string>>;

std::optional<StoredRows> readStored(db::Q& q) {
  auto rows = orFallback("the settings", std::optional<std::vector<db::Row>>(),
                         [&] { return std::optional(q.query("SELECT key, value FROM settings ORDER BY key")); });
  if (!rows) return std::nullopt;
  StoredRows out;
  for (const auto& r : *rows) bestEffort("a row of the settings", [&] { out.emplace_back(r.s(0), r.s(1)); });
  return out;
}

json layOver(const StoredRows& rows) {
  json m = defaultSettings();
  for (const auto& [key, value] : rows) {
    auto group = parseStoredGroup(value);
    if (!group) continue;
    json& target = m[key];
    if (!target.is_object()) target = json::object();
    for (auto it = group->begin(); it != group->end(); ++it) target[it.key()] = it.value();
  }
  return m;
}

Settings typed(const json& m) {
  Settings s;
  lenient(m, s);
  if (s.billing.time_mode.empty()) s.billing.time_mode = "up";
  if (s.billing.amount_mode.empty()) s.billing.amount_mode = "up";
  if (s.billing.round_target.empty()) s.billing.round_target = "game";
  if (s.backup.keep < 1) s.backup.keep = 30;
  return s;
}

}  // namespace

json loadSettingsMap(db::Q& q) {
  auto rows = readStored(q);
  return rows ? layOver(*rows) : defaultSettings();
}

Settings loadSettings(db::Q& q) {
  // Read on nearly every request and written seldom: kept on the handle
  // between writes of the table. A failed read gives the defaults, and as a
  // read that fell back keeps nothing.
  return *db::keptRead<Settings>(q, [](db::Q& r) {
    auto rows = readStored(r);
    return typed(rows ? layOver(*rows) : defaultSettings());
  });
}

json getSettings(Ctx& c) { return loadSettingsMap(c.q()); }

void writeSettingsGroup(db::Q& q, const std::string& group, const json& value) {
  q.exec("INSERT INTO settings(key,value) VALUES(?,?) ON CONFLICT(key) DO UPDATE SET value=excluded.value", group,
         dumpJSON(value));
}

namespace {

// Every bootstrap carries the group general: a text of it that a receipt shows
// in a few lines is held to that.
void checkGeneral(const json& general) {
  auto footer = general.find("receipt_footer");
  if (footer == general.end() || footer->is_null()) return;
  if (!footer->is_string()) throw ApiError(400, std::string(msg::kBadBody) + "\"receipt_footer\" is not a text");
  const std::string& text = footer->get_ref<const std::string&>();
  if (cutCodePoints(text, kReceiptFooterMax).size() < text.size()) throw ApiError(400, msg::kFooterTooLong);
}

}  // namespace

bool storeSettingsGroups(App& app, db::Tx& t, const json& body, int64_t at, const std::string& user) {
  const json known = defaultSettings();
  bool loginsWereOn = loadSettings(t).security.require_login;
  std::string names;
  for (auto it = body.begin(); it != body.end(); ++it) {
    if (!names.empty()) names += ", ";
    names += it.key();
    if (!known.contains(it.key())) continue;
    if (it.key() == "general" && it->is_object()) checkGeneral(*it);
    if (it.key() == "security" && it->is_object()) {
      auto rl = it->find("require_login");
      if (rl != it->end() && rl->is_boolean() && rl->get<bool>() && !app.hooks.canRequireLogins(app, t))
        throw ApiError(400, msg::kLoginNeedsAdmin);
    }
    writeSettingsGroup(t, it.key(), *it);
  }
  logAction(t, at, user, "settings", msg::kLogSettings + names);
  return loginsWereOn;
}

json putSettings(Ctx& c) {
  json body = parseBody(c);
  if (body.is_null()) body = json::object();
  if (!body.is_object()) throw ApiError(400, std::string(msg::kBadBody) + "expected an object of groups");
  for (auto it = body.begin(); it != body.end(); ++it)
    if (!it->is_object() && !it->is_null())
      throw ApiError(400, std::string(msg::kBadBody) + "group \"" + it.key() + "\" is not an object");

  bool loginsWereOn =
      c.app.tx([&](db::Tx& t) { return storeSettingsGroups(c.app, t, body, nowMs(c.app), userName(c)); });
  json merged = loadSettingsMap(c.q());
  // A token handed out while logins were off (a user without a PIN may get
  // one) must not outlive the switch to required logins.
  SecurityCfg security;
  lenient(merged["security"], security);
  if (!loginsWereOn && security.require_login) c.app.hooks.dropLogins(c.app);
  return merged;
}

}  // namespace vt
