#pragma once
// The first-run setup of a work workspace: the wizard's document, kept as a
// draft while it is filled in, then checked whole and written as the shop's
// first content in one transaction, after which logins are required.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/api.h"
#include "floor/catalog.h"

namespace vt::maintenance {

struct SetupProduct {
  std::string name;
  std::string code;
  std::string category;   // a category name of the document, or empty
  std::string warehouse;  // a warehouse name of the document
  int64_t price = 0;
  int64_t cost = 0;
  int64_t stock = 0;  // the opening quantity
  std::string kind;   // "goods" or "service"
};
VT_RECORD(SetupProduct, name, code, category, warehouse, price, cost, stock, kind)

struct SetupStation {
  std::string name;
  std::string kind;
  int64_t tariff = 0;  // the position, from 0, of its tariff in the document
};
VT_RECORD(SetupStation, name, kind, tariff)

// The document without the PIN: what the draft holds and GET answers. A list
// the client never sent stays absent and goes out as null, as it came.
struct SetupDraft {
  int64_t step = 0;  // the client's own; the server keeps it and reads nothing from it
  std::string shop;
  std::string phone;
  std::string address;
  std::string currency;
  std::string admin;
  std::optional<std::vector<std::string>> warehouses;
  std::optional<std::vector<std::string>> categories;
  std::optional<std::vector<SetupProduct>> products;
  std::optional<std::vector<floor::Tariff>> tariffs;
  std::optional<std::vector<SetupStation>> stations;
};
VT_RECORD(SetupDraft, step, shop, phone, address, currency, admin, warehouses, categories, products, tariffs, stations)

// The document as the completion reads it. The PIN lives only here, so no
// draft can be written with it: the draft's type has no place for it.
struct SetupInput : SetupDraft {
  std::string pin;
};

inline void strict(const json& j, SetupInput& t, const std::string& path) {
  strict(j, static_cast<SetupDraft&>(t), path);
  bind::field(j, "pin", t.pin, path);
}

// A list of the document, empty when it was left out.
template <class T>
const std::vector<T>& rowsOf(const std::optional<std::vector<T>>& list) {
  static const std::vector<T> kNone;
  return list ? *list : kNone;
}

// Row limits of a document.
inline constexpr size_t kMaxSetupProducts = 500;
inline constexpr size_t kMaxSetupStations = 200;
inline constexpr size_t kMaxSetupTariffs = 50;
inline constexpr size_t kMaxSetupWarehouses = 50;
inline constexpr size_t kMaxSetupCategories = 100;

// Whether any list is longer than its limit.
bool overRowLimits(const SetupDraft& d);

// The names as a set when each is non-empty once trimmed, at most 60 code
// points, already trimmed and unlike every earlier one; else ApiError 400
// naming the label.
std::set<std::string> uniqueSetupNames(const std::vector<std::string>& names, const std::string& label);

// Checks the whole document in a fixed order, the first fault answered with
// ApiError 400; trims the shop's and the administrator's names and normalises
// the tariffs in place.
void validateSetup(SetupInput& in);

// None while the active workspace is work and not set up; else ApiError 409.
void setupAllowed(Ctx& c);

json getSetup(Ctx& c);
json putSetup(Ctx& c);
json completeSetup(Ctx& c);

// Registers the setup routes.
void installSetup(App& app);

}  // namespace vt::maintenance
