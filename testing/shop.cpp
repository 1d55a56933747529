/*
 * Turns test data into API requests and hands back what the server made. The builders that return
 * an id pass their answer through created(), which reports a refusal with the answer's text and
 * lets the test go on with 0.
 */
#include "testing/shop.h"

#include <gtest/gtest.h>

#include "testing/api.h"

namespace vt::testing {

int64_t created(const Reply& r, const char* key) {
  EXPECT_EQ(r.status, 200) << r.text;
  json b = r.body();
  // The checks run in this order because operator[] with a key throws on a json value that is
  // neither object nor null. An object without an id passes through as null, which is no integer,
  // so it also ends in the failure.
  if (!b.is_object() || !b.contains(key) || !b[key].is_object() || !b[key]["id"].is_number_integer()) {
    ADD_FAILURE() << "no " << key << " in " << r.text;
    return 0;
  }
  return b[key]["id"].get<int64_t>();
}

int64_t Shop::tariff(const json& body) { return created(call_("POST", "/api/tariffs", body), "tariff"); }

int64_t Shop::station(const std::string& name, int64_t tariffID, const std::string& kind) {
  return created(call_("POST", "/api/stations", {{"name", name}, {"kind", kind}, {"tariff_id", tariffID}}), "station");
}

int64_t Shop::product(const json& body) { return created(call_("POST", "/api/products", body), "product"); }

int64_t Shop::category(const json& body) { return created(call_("POST", "/api/categories", body), "category"); }

int64_t Shop::customer(const std::string& phone, const std::string& name) {
  return created(call_("POST", "/api/customers", {{"phone", phone}, {"name", name}}), "customer");
}

json Shop::start(const json& body) {
  Reply r = call_("POST", "/api/sessions", body);
  EXPECT_EQ(r.status, 200) << r.text;
  return r["session"];
}

}  // namespace vt::testing
