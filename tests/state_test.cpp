// Settings, system information, live state, bootstrap and the workspace switch
// over HTTP against the real server.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "core/database.h"
#include "core/neighbours.h"
#include "core/settings.h"
#include "core/workspace.h"
#include "testing/server_fixture.h"

namespace vt {
namespace {

namespace fs = std::filesystem;

// Needs a result that holds a response. json::parse throws on text that is not JSON, so an answer
// of another kind fails the test here.
json body(const httplib::Result& r) { return json::parse(r->body); }

// Gives the names in a set, so a comparison ignores their order but fails on a missing key as well
// as on an extra one.
std::set<std::string> keysOf(const json& j) {
  std::set<std::string> out;
  for (auto it = j.begin(); it != j.end(); ++it) out.insert(it.key());
  return out;
}

// Restores the neighbour table a test changed.
class State : public testing::ServerFixture {
 protected:
  // The table is copied before the server fixture is set up, so the copy is what was there before
  // any change made by the fixture or by the test.
  void SetUp() override {
    saved_ = neighbours();
    ServerFixture::SetUp();
  }
  // The reverse of SetUp: the fixture is torn down first, so the table is put back after its
  // teardown has run and one test's replacements do not reach the next.
  void TearDown() override {
    ServerFixture::TearDown();
    neighbours() = saved_;
  }
  // A status other than 200 is recorded with the body as a failure, but the parsed body is still
  // returned, so the calling test goes on to its own checks.
  json get(const char* path) {
    auto r = client().Get(path);
    EXPECT_TRUE(r) << path;
    EXPECT_EQ(r->status, 200) << path << ": " << r->body;
    return body(r);
  }
  httplib::Result put(const char* path, const json& b) { return client().Put(path, b.dump(), "application/json"); }
  // Takes the body as raw text, unlike put, so a test can send an empty body or one with a wrong
  // shape; the headers carry what a client says of itself.
  httplib::Result post(const char* path, const std::string& b, httplib::Headers h = {}) {
    return client().Post(path, h, b, "application/json");
  }

 private:
  Neighbours saved_;
};

TEST_F(State, DefaultSettingsAnswerExactly) {
  auto r = client().Get("/api/settings");
  ASSERT_TRUE(r);
  EXPECT_EQ(body(r), json::parse(kDefaultSettingsText));
  // The comparison of parsed JSON above takes 4 and 4.0 as equal. Only the raw text tells them
  // apart: with the comma in the searched text, "4.0," does not match.
  EXPECT_NE(r->body.find("\"poll_seconds\":4,"), std::string::npos) << "whole numbers as integers";
  Settings s = loadSettings(*app->db);
  EXPECT_EQ(s.backup.keep, 30);
  EXPECT_EQ(s.billing.time_mode, "up");
  EXPECT_EQ(s.billing.free_minutes, 2);
  EXPECT_EQ(s.billing.amount_step, 1000);
  EXPECT_EQ(s.buffet.low_stock_alert, 5);
  ASSERT_EQ(s.payment.methods.size(), 5u);
  EXPECT_EQ(s.payment.methods[1].name, "کارتخوان ۱");
  EXPECT_FALSE(s.payment.methods[2].enabled);
}

TEST_F(State, TypedViewOfStoredRows) {
  struct Case {
    const char* group;
    const char* value;
    std::function<void(const Settings&)> check;
  };
  const Case kCases[] = {
      {"backup", R"({"keep":0})", [](const Settings& s) { EXPECT_EQ(s.backup.keep, 30); }},
      {"backup", R"({"keep":-3})", [](const Settings& s) { EXPECT_EQ(s.backup.keep, 30); }},
      {"backup", R"({"keep":2.5})", [](const Settings& s) { EXPECT_EQ(s.backup.keep, 30); }},
      {"backup", R"({"keep":"10"})", [](const Settings& s) { EXPECT_EQ(s.backup.keep, 30); }},
      {"backup", R"({"keep":12,"auto_on_start":"yes"})",
       [](const Settings& s) {
         // Fields are judged one by one: the text "yes" reads as false for the switch, and the
         // good 12 beside it is still taken.
         EXPECT_EQ(s.backup.keep, 12);
         EXPECT_FALSE(s.backup.auto_on_start);
       }},
      {"billing", R"({"time_mode":""})", [](const Settings& s) { EXPECT_EQ(s.billing.time_mode, "up"); }},
      {"billing", R"({"time_mode":7})", [](const Settings& s) { EXPECT_EQ(s.billing.time_mode, "up"); }},
      {"billing", R"({"amount_step":1000.5})", [](const Settings& s) { EXPECT_EQ(s.billing.amount_step, 0); }},
      {"billing", R"({"amount_step":2000.0})", [](const Settings& s) { EXPECT_EQ(s.billing.amount_step, 2000); }},
      {"billing", R"({"round_target":"","customer_discount_on":""})",
       [](const Settings& s) {
         // Both fields are stored empty, yet only round_target falls back to a value; for
         // customer_discount_on the empty text is kept.
         EXPECT_EQ(s.billing.round_target, "game");
         EXPECT_EQ(s.billing.customer_discount_on, "");
       }},
      {"payment", R"({"allow_credit":"yes"})", [](const Settings& s) { EXPECT_FALSE(s.payment.allow_credit); }},
      {"payment", R"({"methods":[]})", [](const Settings& s) { EXPECT_TRUE(s.payment.methods.empty()); }},
      {"payment", R"({"methods":"cash"})", [](const Settings& s) { EXPECT_TRUE(s.payment.methods.empty()); }},
      {"payment", R"({"methods":[7,{"id":"x","enabled":true}]})",
       [](const Settings& s) {
         // The 7 is no object, but it keeps its place as an entry with an empty id, so the entry
         // after it stays at index 1.
         ASSERT_EQ(s.payment.methods.size(), 2u);
         EXPECT_EQ(s.payment.methods[0].id, "");
         EXPECT_EQ(s.payment.methods[1].id, "x");
       }},
      {"security", R"({"require_login":"true"})", [](const Settings& s) { EXPECT_FALSE(s.security.require_login); }},
      {"buffet", "not json", [](const Settings& s) { EXPECT_EQ(s.buffet.low_stock_alert, 5); }},
      {"buffet", "[1,2]", [](const Settings& s) { EXPECT_EQ(s.buffet.low_stock_alert, 5); }},
      {"buffet", "null", [](const Settings& s) { EXPECT_EQ(s.buffet.low_stock_alert, 5); }},
      {"buffet", R"({"low_stock_alert":-2})", [](const Settings& s) { EXPECT_EQ(s.buffet.low_stock_alert, -2); }},
  };
  for (const auto& c : kCases) {
    // Clears the row of the case before, so the table holds just this case's group when it is
    // read.
    app->db->exec("DELETE FROM settings");
    app->db->exec("INSERT INTO settings(key,value) VALUES(?,?)", c.group, c.value);
    SCOPED_TRACE(std::string(c.group) + " " + c.value);
    c.check(loadSettings(*app->db));
  }
}

TEST_F(State, StoredRowsTooDeepOrBrokenReadAsDefaults) {
  // The brackets are balanced, so the depth of 20000 arrays is the only thing wrong with this
  // text. The second row, '{oops', is the broken one.
  std::string deep = "{\"x\":" + std::string(20000, '[') + std::string(20000, ']') + "}";
  app->db->exec("INSERT INTO settings(key,value) VALUES('general',?),('print','{oops')", deep);
  json m = get("/api/settings");
  EXPECT_EQ(m["general"], json::parse(kDefaultSettingsText)["general"]);
  EXPECT_EQ(m["print"], json::parse(kDefaultSettingsText)["print"]);
}

TEST_F(State, PutReplacesAGroupWhole) {
  ASSERT_EQ(put("/api/settings", {{"billing", {{"free_minutes", 9}, {"time_step", 5}}}})->status, 200);
  // One request with three kinds of group: a known one with fewer fields than are stored, a known
  // one set to null, and an unknown one. None of them makes the request fail.
  auto r = put("/api/settings", {{"billing", {{"free_minutes", 5}}}, {"print", nullptr}, {"mystery", {{"a", 1}}}});
  ASSERT_EQ(r->status, 200) << r->body;
  json want = json::parse(kDefaultSettingsText);
  want["billing"]["free_minutes"] = 5;  // time_step is back to its default
  EXPECT_EQ(body(r), want);
  // The null is stored as the text "null" and not as a missing row; on reading it gives the
  // group's defaults, which is why the expected answer leaves print unchanged.
  EXPECT_EQ(app->db->queryRow("SELECT value FROM settings WHERE key='print'").s(0), "null");
  EXPECT_TRUE(app->db->query("SELECT 1 FROM settings WHERE key='mystery'").empty());
  auto log = app->db->queryRow("SELECT action,details,user FROM logs ORDER BY id DESC LIMIT 1");
  EXPECT_EQ(log.s(0), "settings");
  std::string details = log.s(1);
  // The unknown group is named in the log although it was not stored. The names are looked for one
  // at a time, so their order is left open.
  for (const char* g : {"billing", "print", "mystery"}) EXPECT_NE(details.find(g), std::string::npos) << details;
  // rfind with position 0 can match only at the very start, so this checks a prefix.
  EXPECT_EQ(details.rfind("تغییر تنظیمات: ", 0), 0u);
  EXPECT_EQ(log.s(2), "");

  // An empty body counts as a change of no groups: it is accepted and still writes a log row, with
  // nothing after the prefix.
  auto empty = client().Put("/api/settings", "", "application/json");
  EXPECT_EQ(empty->status, 200);
  EXPECT_EQ(app->db->queryRow("SELECT details FROM logs ORDER BY id DESC LIMIT 1").s(0), "تغییر تنظیمات: ");

  // The body must be an object and so must each group sent; a number or an array in a group's
  // place is refused, where null was accepted above.
  for (const char* bad : {"[1]", "{\"billing\":5}", "{\"billing\":[]}", "{oops"}) {
    auto b = client().Put("/api/settings", bad, "application/json");
    EXPECT_EQ(b->status, 400) << bad;
  }
}

TEST_F(State, TurningLoginsOnNeedsAnActiveAdministratorWithAPIN) {
  auto logRows = [&] { return app->db->queryRow("SELECT COUNT(*) FROM logs").i(0); };
  // The harmless billing change goes along so that a refusal shows the request is stored whole or
  // not at all: after a 400 the settings table must hold neither group.
  json on = {{"security", {{"require_login", true}}}, {"billing", {{"free_minutes", 1}}}};
  struct Case {
    const char* user;  // SQL VALUES of (name, role, pin_hash, active, deleted), or nullptr
    int status;
  };
  // After the case without a user, each refused row fails one condition only: no PIN hash, not
  // active, deleted, or not an administrator. The last row meets all four and is accepted.
  const Case kCases[] = {
      {nullptr, 400},
      {"('a','admin','',1,0)", 400},
      {"('a','admin','x',0,0)", 400},
      {"('a','admin','x',1,1)", 400},
      {"('a','operator','x',1,0)", 400},
      {"('a','admin','x',1,0)", 200},
  };
  for (const auto& c : kCases) {
    app->db->exec("DELETE FROM users");
    app->db->exec("DELETE FROM settings");
    if (c.user)
      app->db->exec(std::string("INSERT INTO users(name,role,pin_hash,active,deleted) VALUES") + c.user);
    // The log is not cleared between cases, so a refusal is checked against the count taken just
    // before it.
    int64_t before = logRows();
    auto r = put("/api/settings", on);
    EXPECT_EQ(r->status, c.status) << (c.user ? c.user : "no user");
    if (c.status == 400) {
      EXPECT_EQ(body(r)["error"], kLoginNeedsAdmin);
      EXPECT_TRUE(app->db->query("SELECT 1 FROM settings").empty()) << "nothing stored";
      EXPECT_EQ(logRows(), before) << "no log row";
    }
  }
  // Not the JSON boolean true: stored without the count, and logins stay off.
  app->db->exec("DELETE FROM settings");  // logins off again for the rest
  // With no user left, a request that really turned logins on would be refused, so the 200 below
  // shows that the text "true" does not set off the check.
  app->db->exec("DELETE FROM users");
  EXPECT_EQ(put("/api/settings", {{"security", {{"require_login", "true"}}}})->status, 200);
  EXPECT_FALSE(loadSettings(*app->db).security.require_login);
  EXPECT_EQ(put("/api/settings", {{"security", {{"require_login", false}}}})->status, 200);
}

TEST_F(State, SystemInformation) {
  json s = get("/api/system");
  EXPECT_EQ(keysOf(s), (std::set<std::string>{"version", "data_dir", "db_path", "port", "urls", "lan",
                                              "workspace", "started_at"}));
  EXPECT_EQ(s["version"], "1.3.4");
  // The mode is still "welcome", yet the data lies in the demo folder: until a workspace is chosen
  // the server works on that one.
  EXPECT_EQ(s["data_dir"], dir / "demo");
  EXPECT_EQ(s["db_path"], dir / "demo/vyratolme.db");
  EXPECT_EQ(s["port"], port);
  EXPECT_EQ(s["urls"], json::array({"http://127.0.0.1:" + std::to_string(port) + "/"}));
  EXPECT_EQ(s["lan"], false);
  EXPECT_EQ(s["workspace"]["mode"], "welcome");
  EXPECT_EQ(s["started_at"], app->started);
}

TEST_F(State, LiveStateShapeAndFigures) {
  json s = get("/api/state");
  EXPECT_EQ(keysOf(s), (std::set<std::string>{"environment", "server_time", "workday", "stations", "today", "alerts"}));
  EXPECT_EQ(keysOf(s["workday"]), (std::set<std::string>{"id", "opened_at", "opening_cash"}));
  EXPECT_EQ(keysOf(s["today"]), (std::set<std::string>{"sales", "received", "active_count", "open_bills", "open_due",
                                                       "rate_per_minute", "sessions"}));
  EXPECT_EQ(keysOf(s["alerts"]), (std::set<std::string>{"low_stock"}));
  EXPECT_EQ(s["stations"], json::array());
  EXPECT_EQ(s["environment"], "welcome");
  // The server takes its time from the fixture's clock, so the times can be compared exactly.
  EXPECT_EQ(s["server_time"], clockMs.load());
  int64_t day = s["workday"]["id"];
  ASSERT_GT(day, 0);

  // Rows as the floor and the back office will write them.
  app->db->exec(
      "INSERT INTO bills(type,status,total,paid,credit,workday_id,created_at) VALUES"
      "('session','paid',5000,5000,0,?1,1),('direct','open',3000,1000,500,?1,1),"
      "('session','void',9000,0,0,?1,1),('session','open',700,0,0,?1+100,1)",
      day);
  app->db->exec(
      "INSERT INTO payments(kind,method_id,amount,void,workday_id,created_at) VALUES"
      "('bill','cash',5000,0,?1,1),('bill','wallet',400,0,?1,1),('wallet_charge','pos1',2000,0,?1,1),"
      "('wallet_withdraw','cash',300,0,?1,1),('debt_settle','c2c',100,0,?1,1),('tournament','cash',50,0,?1,1),"
      "('bill','cash',9000,1,?1,1),('bill','cash',8,0,?1+100,1)",
      day);
  // The alert level is the default 5, and a stock at the level counts: a (5) and b (-2) are low, c
  // (6) is not. The others are left out as a service, not tracked, inactive and deleted, each with
  // a stock of 0 that would count otherwise.
  app->db->exec(
      "INSERT INTO products(name,kind,track_stock,active,deleted,stock) VALUES"
      "('a','goods',1,1,0,5),('b','goods',1,1,0,-2),('c','goods',1,1,0,6),('d','service',1,1,0,0),"
      "('e','goods',0,1,0,0),('f','goods',1,0,0,0),('g','goods',1,1,1,0)");
  json t = get("/api/state")["today"];
  // Sales add the totals of the day's bills, paid or open. The void 9000 and the 700 of another
  // day stay out.
  EXPECT_EQ(t["sales"], 5000 + 3000);
  // Of the two bills counted in the sales only the first is of type session; the direct one is no
  // play.
  EXPECT_EQ(t["sessions"], 1);
  // The sum is 7150. The 400 paid from the wallet is left out, the withdrawal of 300 is not
  // subtracted, and the void 9000 and another day's 8 do not count.
  EXPECT_EQ(t["received"], 5000 + 2000 + 100 + 50);
  EXPECT_EQ(t["open_bills"], 2);
  // What is due is the total less paid and credit: 1500 for the first open bill and 700 for the
  // second. Open bills count whatever their day, so the one of another day is in both figures.
  EXPECT_EQ(t["open_due"], (3000 - 1000 - 500) + 700);
  EXPECT_EQ(get("/api/state")["alerts"]["low_stock"], 2);

  // No open cash day: the poll opens one and its figures start at 0.
  app->db->exec("UPDATE workdays SET closed_at=1");
  json fresh = get("/api/state");
  EXPECT_GT(fresh["workday"]["id"], day);
  EXPECT_EQ(fresh["workday"]["opened_at"], clockMs.load());
  EXPECT_EQ(fresh["today"]["sales"], 0);
  // Still 2 on the new day, because open bills are not tied to the day they were made on.
  EXPECT_EQ(fresh["today"]["open_bills"], 2);
  EXPECT_EQ(app->db->queryRow("SELECT COUNT(*) FROM workdays WHERE closed_at=0").i(0), 1);
}

TEST_F(State, LiveStateBoardRules) {
  auto station = [](int64_t id, bool active) {
    return json{{"id", id}, {"name", "s" + std::to_string(id)}, {"kind", "ps5"}, {"tariff_id", 0},
                {"color", ""}, {"sort", 0}, {"active", active}, {"note", ""}};
  };
  auto play = [](int64_t station, bool running, int64_t rate) {
    return json{{"id", station * 10}, {"station_id", station},
                {"quote", {{"running", running}, {"rate_per_hour", rate}}}};
  };
  struct Case {
    std::vector<int64_t> rates;  // running plays on stations 1.. (rate per hour)
    int64_t perMinute;
  };
  // The rates are added, divided by 60 and rounded with halves going up: 60 and 30 give 1.5 and so
  // 2, 29 gives 0.48 and so 0, 30 gives 0.5 and so 1. The 150 gives 2.5 and must become 3, which
  // rounding halves to the even number would miss.
  const Case kCases[] = {{{60, 30}, 2}, {{29}, 0}, {{90}, 2}, {{150}, 3}, {{30}, 1}, {{}, 0}};
  for (const auto& c : kCases) {
    neighbours().listStations = [&](App&, db::Q&) {
      json list = json::array();
      for (size_t i = 0; i < c.rates.size(); ++i) list.push_back(station(static_cast<int64_t>(i) + 1, true));
      list.push_back(station(50, false));  // inactive with a paused play: listed
      list.push_back(station(60, false));  // inactive, nothing: left off
      list.push_back(station(70, true));   // active, nothing: listed with null
      return list;
    };
    neighbours().activeSessions = [&](App&, db::Q&) {
      std::map<int64_t, json> m;
      for (size_t i = 0; i < c.rates.size(); ++i)
        m[static_cast<int64_t>(i) + 1] = play(static_cast<int64_t>(i) + 1, true, c.rates[i]);
      m[50] = play(50, false, 1000);  // paused: counts as live, adds nothing to the rate
      return m;
    };
    neighbours().cupBusy = [](App&, db::Q&, int64_t id) { return id == 70; };
    json s = get("/api/state");
    EXPECT_EQ(s["today"]["rate_per_minute"], c.perMinute) << c.perMinute;
    // The one added is the paused play on station 50.
    EXPECT_EQ(s["today"]["active_count"], c.rates.size() + 1);
    std::vector<int64_t> ids;
    for (const auto& row : s["stations"]) ids.push_back(row["id"]);
    // The expected rows keep the order of listStations; station 60 is the only one missing.
    std::vector<int64_t> want;
    for (size_t i = 0; i < c.rates.size(); ++i) want.push_back(static_cast<int64_t>(i) + 1);
    want.push_back(50);
    want.push_back(70);
    EXPECT_EQ(ids, want);
    const json& last = s["stations"].back();
    EXPECT_TRUE(last["session"].is_null());
    EXPECT_EQ(last["cup_busy"], true);
    EXPECT_EQ(last["name"], "s70") << "station fields inline";
  }
  // An exception from the station list fails the whole poll, and its text reaches the client
  // behind the general prefix for server errors.
  neighbours().listStations = [](App&, db::Q&) -> json { throw Error("stations unreadable"); };
  auto r = client().Get("/api/state");
  EXPECT_EQ(r->status, 500);
  EXPECT_EQ(body(r)["error"], "خطای سرور: stations unreadable");
}

TEST_F(State, BootstrapShape) {
  json b = get("/api/bootstrap");
  EXPECT_EQ(keysOf(b), (std::set<std::string>{"workspace", "settings", "stations", "tariffs", "categories",
                                              "products", "warehouses", "auth", "system", "server_time"}));
  for (const char* list : {"stations", "tariffs", "categories", "products", "warehouses"})
    EXPECT_EQ(b[list], json::array()) << list;
  EXPECT_EQ(b["settings"], json::parse(kDefaultSettingsText));
  EXPECT_EQ(b["auth"], (json{{"required", false}, {"user", nullptr}, {"users", json::array()}}));
  EXPECT_EQ(b["workspace"], b["system"]["workspace"]);
  EXPECT_EQ(b["server_time"], clockMs.load());

  // A failing tariff list does not fail the bootstrap: get still expects a 200, that one list is
  // null and the others are filled as usual. The stations below are different: without them the
  // whole answer is a 500.
  neighbours().listTariffs = [](App&, db::Q&) -> json { throw Error("tariffs unreadable"); };
  json partial = get("/api/bootstrap");
  EXPECT_TRUE(partial["tariffs"].is_null());
  EXPECT_EQ(partial["categories"], json::array());
  neighbours().listStations = [](App&, db::Q&) -> json { throw Error("stations unreadable"); };
  EXPECT_EQ(client().Get("/api/bootstrap")->status, 500);
}

TEST_F(State, WorkspaceSwitchKeepsEachWorkspacesDataAndSurvivesARestart) {
  auto sw = [&](const std::string& b, httplib::Headers h = {}) { return post("/api/workspace/switch", b, h); };
  auto r = sw(R"({"mode":"demo"})");
  ASSERT_EQ(r->status, 200) << r->body;
  EXPECT_EQ(body(r), (json{{"mode", "demo"}, {"needs_choice", false}, {"needs_setup", false}, {"legacy_available", false}}));
  // A name stored in demo only, by which the later reads tell which workspace's database is
  // answering.
  ASSERT_EQ(put("/api/settings", {{"general", {{"shop_name", "دمو"}}}})->status, 200);

  app->tokens["t1"] = 1;
  r = sw(R"({"mode":"work"})");
  ASSERT_EQ(r->status, 200) << r->body;
  EXPECT_EQ(body(r)["needs_setup"], true);
  EXPECT_TRUE(app->tokens.empty()) << "a switch drops every login token";
  EXPECT_EQ(app->dbPath, dir / "work/vyratolme.db");
  EXPECT_EQ(get("/api/settings")["general"]["shop_name"], "گیمنت نمونه");
  // app->db is the work database at this point, so the mark lands there; it is read again at the
  // end, after two more switches and a restart.
  setMeta(*app->db, "marker", "work");
  EXPECT_EQ(testing::readText(dir / "workspace.json"), "{\"mode\":\"work\"}");

  r = sw(R"({"mode":"demo"})");
  ASSERT_EQ(r->status, 200) << r->body;
  EXPECT_EQ(get("/api/settings")["general"]["shop_name"], "دمو");

  // The last switch was to demo, so the restarted server must come up in demo without being asked
  // again.
  stopServer();
  startServer();
  EXPECT_EQ(app->environment, "demo");
  EXPECT_EQ(get("/api/settings")["general"]["shop_name"], "دمو");
  ASSERT_EQ(sw(R"({"mode":"work"})")->status, 200);
  EXPECT_EQ(getMeta(*app->db, "marker"), "work");
}

TEST_F(State, WorkspaceSwitchRefusals) {
  auto sw = [&](const std::string& b, httplib::Headers h = {}) {
    auto r = post("/api/workspace/switch", b, h);
    return std::make_pair(r->status, body(r));
  };
  struct Case {
    std::string body;
    int status;
    const char* error;
  };
  // The case with a nullptr error checks the status alone. "legacy" is a known mode, refused here
  // only because there is no legacy file to open.
  const Case kCases[] = {
      {R"({"mode":"welcome"})", 400, msg::kBadMode}, {"", 400, msg::kBadMode},
      {"{}", 400, msg::kBadMode},                     {R"({"mode":"Work"})", 400, msg::kBadMode},
      {R"({"mode":5})", 400, nullptr},                {R"({"mode":"legacy"})", 400, msg::kNoLegacy},
  };
  for (const auto& c : kCases) {
    auto [status, b] = sw(c.body);
    EXPECT_EQ(status, c.status) << c.body;
    if (c.error) {
      EXPECT_EQ(b["error"], c.error) << c.body;
    }
  }
  fs::create_directory(dir / "vyratolme.db");
  EXPECT_EQ(sw(R"({"mode":"legacy"})").second["error"], msg::kNoLegacy) << "a folder is not the legacy file";

  // The header names the environment the client believes it is in. The server is in "welcome", so
  // even a valid switch is refused, and the flag tells the client why.
  auto [s1, b1] = sw(R"({"mode":"demo"})", {{"X-Vyra-Environment", "demo"}});
  EXPECT_EQ(s1, 409);
  EXPECT_EQ(b1["environment_changed"], true);

  neighbours().authenticate = [](App&, const httplib::Request&) {
    return std::optional<User>(User{2, "op", "operator", true, true});
  };
  EXPECT_EQ(sw(R"({"mode":"demo"})"), std::make_pair(403, json{{"error", msg::kSwitchAdminOnly}}));
  neighbours().authenticate = [](App&, const httplib::Request&) -> std::optional<User> {
    throw ApiError(401, msg::kLoginRequired);
  };
  EXPECT_EQ(sw(R"({"mode":"demo"})").first, 401);
  neighbours().authenticate = [](App&, const httplib::Request&) { return std::optional<User>(); };

  app->updatePending = true;
  // The mode "welcome" alone would give a 400, as in the table above; the 409 shows that a pending
  // update is checked before the mode.
  EXPECT_EQ(sw(R"({"mode":"welcome"})"), std::make_pair(409, json{{"error", msg::kSwitchUpdating}}));
  app->updatePending = false;
  EXPECT_EQ(app->environment, "welcome") << "nothing changed";
  EXPECT_FALSE(fs::exists(dir / "workspace.json"));

  // Leaving work is held back by a live play or a busy tournament match.
  ASSERT_EQ(sw(R"({"mode":"work"})").first, 200);
  // A token that survives shows that asking for the current mode is no real switch, since a real
  // one drops them all.
  app->tokens["t"] = 1;
  EXPECT_EQ(sw(R"({"mode":"work"})").first, 200) << "the same mode changes nothing";
  EXPECT_EQ(app->tokens.size(), 1u);
  // A paused play counts as live too, so it holds the switch back just as a running one would.
  app->db->exec("INSERT INTO sessions(station_id,status,started_at,created_at) VALUES(1,'paused',1,1)");
  EXPECT_EQ(sw(R"({"mode":"demo"})"), std::make_pair(409, json{{"error", msg::kLivePlays}}));
  // With the play closed, the next 409 can come only from the busy match.
  app->db->exec("UPDATE sessions SET status='closed'");
  neighbours().cupAnyBusy = [](App&, db::Q&) { return true; };
  EXPECT_EQ(sw(R"({"mode":"demo"})").first, 409);
  neighbours().cupAnyBusy = [](App&, db::Q&) { return false; };
  ASSERT_EQ(sw(R"({"mode":"demo"})").first, 200);
  // Leaving demo is never held back.
  app->db->exec("INSERT INTO sessions(station_id,status,started_at,created_at) VALUES(1,'active',1,1)");
  // Both reasons that held work back are now present, an active play and a busy match, and the
  // switch must still succeed.
  neighbours().cupAnyBusy = [](App&, db::Q&) { return true; };
  EXPECT_EQ(sw(R"({"mode":"work"})").first, 200);
}

}  // namespace
}  // namespace vt
