#pragma once
// The shop's preferences: eight groups laid key by key over built-in defaults,
// kept in the workspace database; the typed view is kept on the handle between
// writes of the table (db::keptRead).
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/db.h"
#include "platform/bind.h"

namespace vt {

using json = nlohmann::json;
struct App;
struct Ctx;

// The built-in defaults, exactly as the program ships them.
extern const char* const kDefaultSettingsText;

struct PaymentMethod {
  std::string id;
  std::string name;
  std::string type;
  bool enabled = false;
};
VT_RECORD(PaymentMethod, id, name, type, enabled)

struct BillingCfg {
  double free_minutes = 0;
  double time_step = 0;
  std::string time_mode;
  double min_minutes = 0;
  int64_t min_amount = 0;
  int64_t amount_step = 0;
  std::string amount_mode;
  std::string round_target;
  std::string customer_discount_on;
};
VT_RECORD(BillingCfg, free_minutes, time_step, time_mode, min_minutes, min_amount, amount_step, amount_mode,
          round_target, customer_discount_on)

struct PaymentCfg {
  std::string mode;
  std::string default_method;
  bool allow_credit = false;
  bool allow_wallet = false;
  bool allow_unpaid = false;
  bool require_customer = false;
  std::vector<PaymentMethod> methods;
};
VT_RECORD(PaymentCfg, mode, default_method, allow_credit, allow_wallet, allow_unpaid, require_customer, methods)

struct SessionCfg {
  bool quick_start = false;
  int64_t default_plan_index = 0;
  int64_t alert_before_minutes = 0;
  bool allow_edit_start = false;
  bool confirm_cancel = false;
};
VT_RECORD(SessionCfg, quick_start, default_plan_index, alert_before_minutes, allow_edit_start, confirm_cancel)

struct BuffetCfg {
  bool allow_negative_stock = false;
  int64_t low_stock_alert = 0;
};
VT_RECORD(BuffetCfg, allow_negative_stock, low_stock_alert)

struct BackupCfg {
  bool auto_on_start = false;
  bool auto_on_close_day = false;
  int64_t keep = 0;
  std::string extra_dir;
};
VT_RECORD(BackupCfg, auto_on_start, auto_on_close_day, keep, extra_dir)

struct SecurityCfg {
  bool require_login = false;
};
VT_RECORD(SecurityCfg, require_login)

// The typed view of the groups the server itself reads.
struct Settings {
  BillingCfg billing;
  PaymentCfg payment;
  SessionCfg session;
  BuffetCfg buffet;
  BackupCfg backup;
  SecurityCfg security;
};
VT_RECORD(Settings, billing, payment, session, buffet, backup, security)

// The longest receipt footer (general.receipt_footer), in code points.
inline constexpr size_t kReceiptFooterMax = 200;

// A fresh copy of the eight default groups.
json defaultSettings();

// The defaults with every stored group laid over them key by key (a stored
// value replaces its default whole). Sees q's uncommitted rows. Never fails.
json loadSettingsMap(db::Q& q);

// The typed view: a field of the wrong kind reads as zero alone, then the
// fix-ups. Never fails.
Settings loadSettings(db::Q& q);

// Stores one group whole (insert or replace) in the caller's transaction or
// on the handle; the one writer of a settings row.
void writeSettingsGroup(db::Q& q, const std::string& group, const json& value);

// Stores every known group of body (an object of groups, each an object or
// null) and the "settings" log row, in the caller's transaction. Refuses with
// ApiError 400 to turn logins on without an active administrator with a PIN.
// Gives whether logins were required before.
bool storeSettingsGroups(App& app, db::Tx& t, const json& body, int64_t at, const std::string& user);

json getSettings(Ctx& c);
json putSettings(Ctx& c);

}  // namespace vt
