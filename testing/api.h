#pragma once
// Calling the API from a test: one request with method, path, body and
// headers; users, logins and the login setting; and the rows of a table, so a
// test can show that a refusal changed nothing.
#include <httplib.h>

#include <cstdint>
#include <initializer_list>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "testing/server_fixture.h"
#include "testing/shop.h"

namespace vt::testing {

using json = nlohmann::json;

// The largest integer a stored amount can hold: the edge where sums must
// saturate or be refused.
inline constexpr int64_t kMax = std::numeric_limits<int64_t>::max();

struct Reply {
  int status = 0;  // 0 when no answer came
  std::string text;
  httplib::Headers headers;

  // The body parsed; a discarded value when it is not JSON.
  json body() const { return json::parse(text, nullptr, false); }
  // body()[key], for the common look at one member.
  json operator[](const char* key) const;
  std::string header(const std::string& name) const;
};

// One request to 127.0.0.1:port; a non-empty body goes as application/json.
Reply call(int port, const std::string& method, const std::string& path, const std::string& body = "",
           const httplib::Headers& headers = {});

// Every row of a table in rowid order, one line each: the same text before
// and after a request means the request changed none of them.
std::string tableRows(db::Q& q, const std::string& table);

// One request a test expects to be refused, with the answer it must give.
struct Refusal {
  std::string name;  // shown when the case fails; empty for method, path and body
  std::string method;
  std::string path;
  json body;
  int status = 0;
  std::string error;
  httplib::Headers headers = {};
};

// The server fixture with the API helpers. PINs are derived with a low
// iteration count here, so suites of logins run fast.
class ApiFixture : public ServerFixture {
 protected:
  void SetUp() override;
  void TearDown() override;

  Reply call(const std::string& method, const std::string& path, const json& body = nullptr,
             const httplib::Headers& headers = {});
  // The body sent as it stands, for bodies that are not JSON.
  Reply callText(const std::string& method, const std::string& path, const std::string& body,
                 const httplib::Headers& headers = {});
  Reply get(const std::string& path, const httplib::Headers& h = {}) { return call("GET", path, nullptr, h); }
  Reply post(const std::string& path, const json& body = nullptr, const httplib::Headers& h = {}) {
    return call("POST", path, body, h);
  }
  Reply put(const std::string& path, const json& body = nullptr, const httplib::Headers& h = {}) {
    return call("PUT", path, body, h);
  }
  Reply del(const std::string& path, const httplib::Headers& h = {}) { return call("DELETE", path, nullptr, h); }

  // A user written straight into the table; pin "" for none. Gives its id.
  int64_t addUser(const std::string& name, const std::string& role, const std::string& pin, bool active = true);
  // The login token of a successful login.
  std::string tokenOf(int64_t userID, const std::string& pin);
  static httplib::Headers cookie(const std::string& token) { return {{"Cookie", "vt_token=" + token}}; }
  // The cookie of a fresh login as a new user of that role ("admin", "operator").
  httplib::Headers loginAs(const std::string& role);
  // Stores the security group straight into the settings table.
  void requireLogins(bool on);

  std::string rows(const std::string& table) { return tableRows(*app->db, table); }
  // Several tables at once.
  std::string snapshot(std::initializer_list<const char*> tables);
  // Runs fn while no request runs (under the write side of the App's lock), so
  // a change of what requests read, made between them, is seen by the next one
  // and a value they wrote is read whole.
  template <class F>
  auto betweenRequests(F&& fn) {
    std::unique_lock l(app->mu);
    return fn();
  }
  // Each request answers its status and error, and leaves the tables as they were.
  void expectRefusals(const std::vector<Refusal>& cases, std::initializer_list<const char*> tables);

  // The shop's records made through the API.
  Shop shop{[this](const std::string& method, const std::string& path, const json& body) {
    return call(method, path, body);
  }};
};

// The same on the work workspace with its setup done: the shop as it runs
// (the demo workspace will hold sample data).
class WorkApiFixture : public ApiFixture {
 protected:
  void prepareDataDir() override;
  void SetUp() override;
};

}  // namespace vt::testing
