/*
 * Sends HTTP requests to a server on this machine and turns the answers into values a test can
 * compare. The fixture's call and callText both end in the free call, which opens a client for one
 * request. Logins go through the API, while users and settings are written straight into app->db.
 * A refusal is checked by comparing table dumps taken before and after its request.
 */
#include "testing/api.h"

#include "access/pin.h"
#include "core/database.h"

namespace vt::testing {

// A missing member, a member that is null and a body that is no JSON object read alike here: as
// null.
json Reply::operator[](const char* key) const {
  json b = body();
  if (!b.is_object() || !b.contains(key)) return json();
  return b[key];
}

std::string Reply::header(const std::string& name) const {
  auto it = headers.find(name);
  return it == headers.end() ? "" : it->second;
}

Reply call(int port, const std::string& method, const std::string& path, const std::string& body,
           const httplib::Headers& headers) {
  httplib::Client c("127.0.0.1", port);
  c.set_connection_timeout(5, 0);
  c.set_read_timeout(30, 0);
  httplib::Request req;
  req.method = method;
  req.path = path;
  req.headers = headers;
  if (!body.empty()) {
    req.body = body;
    if (!req.has_header("Content-Type")) req.set_header("Content-Type", "application/json");
  }
  Reply out;
  if (auto r = c.send(req)) {
    out.status = r->status;
    out.text = r->body;
    out.headers = r->headers;
  }
  return out;
}

std::string tableRows(db::Q& q, const std::string& table) {
  // The name is the test's own, never outside input.
  std::string out;
  for (const auto& r : q.query("SELECT * FROM " + table + " ORDER BY rowid")) {
    for (size_t i = 0; i < r.size(); ++i) {
      if (i) out += '|';
      out += r.isNull(i) ? "NULL" : r.s(i);
    }
    out += '\n';
  }
  return out;
}

void ApiFixture::SetUp() {
  // Lowered before the server fixture is set up and restored only after it is torn down, so PINs
  // made in between share one cost.
  access::setPINIterationsForTests(1000);
  ServerFixture::SetUp();
}

void ApiFixture::TearDown() {
  ServerFixture::TearDown();
  access::setPINIterationsForTests(access::kPINIterations);
}

Reply ApiFixture::call(const std::string& method, const std::string& path, const json& body,
                       const httplib::Headers& headers) {
  // A null body becomes an empty text, which sends no body and adds no Content-Type; the JSON text
  // null itself has to go through callText.
  return testing::call(port, method, path, body.is_null() ? "" : body.dump(), headers);
}

Reply ApiFixture::callText(const std::string& method, const std::string& path, const std::string& body,
                           const httplib::Headers& headers) {
  return testing::call(port, method, path, body, headers);
}

int64_t ApiFixture::addUser(const std::string& name, const std::string& role, const std::string& pin, bool active) {
  return app->db
      ->exec("INSERT INTO users(name,role,pin_hash,active,created_at) VALUES(?,?,?,?,1)", name, role,
             access::securePIN(pin), active)
      .lastInsertId;
}

std::string ApiFixture::tokenOf(int64_t userID, const std::string& pin) {
  Reply r = post("/api/auth/login", json{{"user_id", userID}, {"pin", pin}});
  EXPECT_EQ(r.status, 200) << r.text;
  std::string c = r.header("Set-Cookie");
  auto eq = c.find('='), semi = c.find(';');
  if (eq == std::string::npos || semi == std::string::npos) return "";
  // For vt_token=abc; Path=/ eq is 8 and semi is 12, so substr(9, 3) gives abc.
  return c.substr(eq + 1, semi - eq - 1);
}

httplib::Headers ApiFixture::loginAs(const std::string& role) {
  // Counts on across the tests of one process, so each login gets a name of its own, such as admin
  // 1 and then operator 2.
  static int n = 0;
  int64_t id = addUser(role + " " + std::to_string(++n), role, "4321");
  return cookie(tokenOf(id, "4321"));
}

void ApiFixture::requireLogins(bool on) {
  // An existing security value is replaced whole, so other members stored in it are lost.
  app->db->exec(
      "INSERT INTO settings(key,value) VALUES('security',?) ON CONFLICT(key) DO UPDATE SET value=excluded.value",
      std::string("{\"require_login\":") + (on ? "true" : "false") + "}");
}

void WorkApiFixture::prepareDataDir() { writeText(dir / "workspace.json", "{\"mode\":\"work\"}"); }

void WorkApiFixture::SetUp() {
  ApiFixture::SetUp();
  setMeta(*app->db, "setup_complete", "1");
}

std::string ApiFixture::snapshot(std::initializer_list<const char*> tables) {
  std::string out;
  for (const char* t : tables) out += std::string("[") + t + "]\n" + rows(t);
  return out;
}

void ApiFixture::expectRefusals(const std::vector<Refusal>& cases, std::initializer_list<const char*> tables) {
  for (const Refusal& c : cases) {
    std::string name = c.name.empty() ? c.method + " " + c.path + " " + c.body.dump() : c.name;
    // Taken anew for each case, so a change made by one case is not blamed on those after it.
    std::string before = snapshot(tables);
    Reply r = call(c.method, c.path, c.body, c.headers);
    EXPECT_EQ(r.status, c.status) << name << ": " << r.text;
    EXPECT_EQ(r["error"], c.error) << name;
    EXPECT_EQ(snapshot(tables), before) << name << ": a refusal changes nothing";
  }
}

}  // namespace vt::testing
