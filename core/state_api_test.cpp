// Settings, system information, the live state and bootstrap as the frame
// composes them, and the workspace switch, over HTTP against the real server.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "access/auth.h"
#include "app/wiring.h"
#include "core/database.h"
#include "core/messages.h"
#include "core/settings.h"
#include "core/workspace.h"
#include "testing/api.h"

namespace vt {
namespace {

namespace fs = std::filesystem;

// Compared as a set, a missing key and an added one both fail a shape test, while the order of the
// keys does not matter. A JSON null has nothing to iterate and gives the empty set.
std::set<std::string> keysOf(const json& j) {
  std::set<std::string> out;
  for (auto it = j.begin(); it != j.end(); ++it) out.insert(it.key());
  return out;
}

// The tests act on one App from two sides: requests go over HTTP, while rows and tokens are
// planted and checked directly through app. That lets a test store what the API would refuse, and
// see what an answer does not show.
class State : public testing::ApiFixture {
 protected:
  // The body of a GET that must answer 200.
  json read(const char* path) {
    testing::Reply r = get(path);
    // EXPECT rather than ASSERT: the fatal form returns without a value and does not compile in a
    // function that gives one. After a wrong status the test therefore goes on with whatever body
    // came.
    EXPECT_EQ(r.status, 200) << path << ": " << r.text;
    return r.body();
  }
  size_t tokens() { return access::logins(*app).size(); }
};

TEST_F(State, DefaultSettingsAnswerExactly) {
  testing::Reply r = get("/api/settings");
  EXPECT_EQ(r.body(), json::parse(kDefaultSettingsText));
  // The comparison of parsed values above takes 4 and 4.0 as equal, so the kind of number has to
  // be checked in the text. The comma belongs to the check: without it "4.0" would match too.
  EXPECT_NE(r.text.find("\"poll_seconds\":4,"), std::string::npos) << "whole numbers as integers";
  Settings s = loadSettings(*app->db);
  EXPECT_EQ(s.backup.keep, 30);
  EXPECT_EQ(s.billing.time_mode, "up");
  EXPECT_EQ(s.billing.free_minutes, 2);
  EXPECT_EQ(s.billing.amount_step, 1000);
  EXPECT_EQ(s.buffet.low_stock_alert, 5);
  // Fatal on a wrong size, since the lines below index into the vector.
  ASSERT_EQ(s.payment.methods.size(), 5u);
  EXPECT_EQ(s.payment.methods[1].name, "کارت‌خوان ۱");
  EXPECT_FALSE(s.payment.methods[2].enabled);
}

// Rows are written straight into the table, so texts that a PUT refuses reach the reader too. Each
// case goes through the whole path: the row laid over the defaults, the lenient reading into the
// struct, then the fix-ups.
TEST_F(State, TypedViewOfStoredRows) {
  struct Case {
    const char* group;
    const char* value;
    std::function<void(const Settings&)> check;
  };
  // A value of the wrong kind has already replaced its default when the struct is read, so it ends
  // as zero and not as the default. An amount_step of 1000.5 gives 0, not 1000, having no fix-up;
  // a keep of 2.5 or "10" also reads as 0, and the fix-up for keep below 1 makes it 30. A group
  // that is not an object is skipped whole and null counts as an empty one, so both leave
  // low_stock_alert at 5.
  const Case kCases[] = {
      {"backup", R"({"keep":0})", [](const Settings& s) { EXPECT_EQ(s.backup.keep, 30); }},
      {"backup", R"({"keep":-3})", [](const Settings& s) { EXPECT_EQ(s.backup.keep, 30); }},
      {"backup", R"({"keep":2.5})", [](const Settings& s) { EXPECT_EQ(s.backup.keep, 30); }},
      {"backup", R"({"keep":"10"})", [](const Settings& s) { EXPECT_EQ(s.backup.keep, 30); }},
      {"backup", R"({"keep":12,"auto_on_start":"yes"})",
       [](const Settings& s) {
         EXPECT_EQ(s.backup.keep, 12);
         // The default is true, so false shows that "yes" replaced it and was then read as zero,
         // without harm to keep in the same group.
         EXPECT_FALSE(s.backup.auto_on_start);
       }},
      {"billing", R"({"time_mode":""})", [](const Settings& s) { EXPECT_EQ(s.billing.time_mode, "up"); }},
      {"billing", R"({"time_mode":7})", [](const Settings& s) { EXPECT_EQ(s.billing.time_mode, "up"); }},
      {"billing", R"({"amount_step":1000.5})", [](const Settings& s) { EXPECT_EQ(s.billing.amount_step, 0); }},
      {"billing", R"({"amount_step":2000.0})", [](const Settings& s) { EXPECT_EQ(s.billing.amount_step, 2000); }},
      {"billing", R"({"round_target":"","customer_discount_on":""})",
       [](const Settings& s) {
         EXPECT_EQ(s.billing.round_target, "game");
         // An empty text stays empty here: typed() refills time_mode, amount_mode and
         // round_target, but not this field.
         EXPECT_EQ(s.billing.customer_discount_on, "");
       }},
      {"payment", R"({"allow_credit":"yes"})", [](const Settings& s) { EXPECT_FALSE(s.payment.allow_credit); }},
      {"payment", R"({"methods":[]})", [](const Settings& s) { EXPECT_TRUE(s.payment.methods.empty()); }},
      {"payment", R"({"methods":"cash"})", [](const Settings& s) { EXPECT_TRUE(s.payment.methods.empty()); }},
      {"payment", R"({"methods":[7,{"id":"x","enabled":true}]})",
       [](const Settings& s) {
         // The 7 is not dropped from the list: it becomes a method with blank fields, so the
         // positions of those after it hold.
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
    // The key is unique, so a second "backup" row would be refused if the last case's were still
    // there. Writing the table also makes loadSettings read again instead of giving the view kept
    // on the handle.
    app->db->exec("DELETE FROM settings");
    app->db->exec("INSERT INTO settings(key,value) VALUES(?,?)", c.group, c.value);
    SCOPED_TRACE(std::string(c.group) + " " + c.value);
    c.check(loadSettings(*app->db));
  }
}

TEST_F(State, StoredRowsTooDeepOrBrokenReadAsDefaults) {
  // The brackets balance, so this is well-formed JSON and its depth of 20000 is the one thing
  // wrong with it. Had the row been accepted, "x" would appear in the group general and the
  // comparison below would fail.
  std::string deep = "{\"x\":" + std::string(20000, '[') + std::string(20000, ']') + "}";
  app->db->exec("INSERT INTO settings(key,value) VALUES('general',?),('print','{oops')", deep);
  json m = read("/api/settings");
  EXPECT_EQ(m["general"], json::parse(kDefaultSettingsText)["general"]);
  EXPECT_EQ(m["print"], json::parse(kDefaultSettingsText)["print"]);
}

TEST_F(State, PutReplacesAGroupWhole) {
  ASSERT_EQ(put("/api/settings", {{"billing", {{"free_minutes", 9}, {"time_step", 5}}}}).status, 200);
  // Three kinds of group in one body. The billing row is replaced, so the 5 stored for time_step
  // is gone and the default 0 shows again; null is stored as it is and reads as an empty group; an
  // unknown group is named in the log but gets no row.
  auto r = put("/api/settings", {{"billing", {{"free_minutes", 5}}}, {"print", nullptr}, {"mystery", {{"a", 1}}}});
  ASSERT_EQ(r.status, 200) << r.text;
  json want = json::parse(kDefaultSettingsText);
  want["billing"]["free_minutes"] = 5;  // time_step is back to its default
  EXPECT_EQ(r.body(), want);
  EXPECT_EQ(app->db->queryOne("SELECT value FROM settings WHERE key='print'")->s(0), "null");
  EXPECT_FALSE(app->db->queryOne("SELECT 1 FROM settings WHERE key='mystery'"));
  auto log = app->db->queryOne("SELECT action,details,user FROM logs ORDER BY id DESC LIMIT 1");
  ASSERT_TRUE(log);
  EXPECT_EQ(log->s(0), "settings");
  std::string details = log->s(1);
  for (const char* g : {"billing", "print", "mystery"}) EXPECT_NE(details.find(g), std::string::npos) << details;
  // rfind with position 0 tests for a prefix: it can match at the start of the text or not at all.
  EXPECT_EQ(details.rfind("تغییر تنظیمات: ", 0), 0u);
  EXPECT_EQ(log->s(2), "");

  // An empty body counts as an object without groups: nothing is stored, yet the log row is still
  // written, with no names after its prefix.
  EXPECT_EQ(callText("PUT", "/api/settings", "").status, 200);
  EXPECT_EQ(app->db->queryOne("SELECT details FROM logs ORDER BY id DESC LIMIT 1")->s(0), "تغییر تنظیمات: ");

  // Taken after the accepted writes above, so that a change found below can come only from a
  // refused body.
  std::string before = snapshot({"settings", "logs"});
  for (const char* bad : {"[1]", "{\"billing\":5}", "{\"billing\":[]}", "{oops"}) {
    testing::Reply b = callText("PUT", "/api/settings", bad);
    EXPECT_EQ(b.status, 400) << bad;
    EXPECT_EQ(b["error"].get<std::string>().rfind(msg::kBadBody, 0), 0u) << bad;
  }
  EXPECT_EQ(snapshot({"settings", "logs"}), before) << "a refusal changes nothing";
}

TEST_F(State, TurningLoginsOnNeedsAnActiveAdministratorWithAPIN) {
  // Billing is there to prove the rollback. A JSON object iterates in key order, so billing is
  // already written in the transaction when security is refused, and the snapshot matches only if
  // that write is undone too.
  json on = {{"security", {{"require_login", true}}}, {"billing", {{"free_minutes", 1}}}};
  struct Case {
    const char* user;  // SQL VALUES of (name, role, pin_hash, active, deleted), or nullptr
    int status;
  };
  // Each refused user lacks a single condition: the PIN, being active, not being deleted, the
  // admin role. A check that forgot one of them would let its row through.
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
    if (c.user) app->db->exec(std::string("INSERT INTO users(name,role,pin_hash,active,deleted) VALUES") + c.user);
    std::string before = snapshot({"settings", "logs"});
    auto r = put("/api/settings", on);
    EXPECT_EQ(r.status, c.status) << (c.user ? c.user : "no user");
    if (c.status == 400) {
      EXPECT_EQ(r["error"], msg::kLoginNeedsAdmin);
      EXPECT_EQ(snapshot({"settings", "logs"}), before) << "nothing stored, no log row";
    }
  }
  // Not the JSON boolean true: stored without the count, and logins stay off.
  app->db->exec("DELETE FROM settings");  // logins off again for the rest
  app->db->exec("DELETE FROM users");
  // The check for an administrator runs for a JSON true alone, so the text "true" is stored
  // although the table of users is empty. The typed view then reads it as false, which is why
  // logins stay off.
  EXPECT_EQ(put("/api/settings", {{"security", {{"require_login", "true"}}}}).status, 200);
  EXPECT_FALSE(loadSettings(*app->db).security.require_login);
  EXPECT_EQ(put("/api/settings", {{"security", {{"require_login", false}}}}).status, 200);
}

// Every bootstrap carries the group general: its receipt footer is held to
// what a receipt shows, in code points (a Persian letter is two bytes).
TEST_F(State, TheReceiptFooterIsBounded) {
  auto footer = [](const json& v) {
    return json{{"general", {{"shop_name", "گیم‌نت"}, {"receipt_footer", v}}}};
  };
  std::string persian;
  // 200 letters make 400 bytes: a bound counted in bytes would refuse this text, which must be
  // accepted, while one letter more, 201 code points, must not.
  for (size_t i = 0; i < kReceiptFooterMax; ++i) persian += "م";
  struct Case {
    const char* name;
    json value;
    int status;
    std::string error;
  };
  // The order matters: the refusals come first, and the last case stores the null that the check
  // after the loop looks for.
  const Case kCases[] = {
      {"a million characters", std::string(1000000, 'x'), 400, msg::kFooterTooLong},
      {"one past the bound", persian + "م", 400, msg::kFooterTooLong},
      {"a list", json::array({"a", "b"}), 400, std::string(msg::kBadBody) + "\"receipt_footer\" is not a text"},
      {"the bound in Persian letters", persian, 200, ""},
      {"empty", "", 200, ""},
      {"none", nullptr, 200, ""},
  };
  for (const auto& c : kCases) {
    std::string before = snapshot({"settings", "logs"});
    auto r = put("/api/settings", footer(c.value));
    // The answer is cut to 200 bytes because an accepted body echoes the settings, and a wrongly
    // accepted million characters would flood the test's output.
    EXPECT_EQ(r.status, c.status) << c.name << ": " << r.text.substr(0, 200);
    if (c.status == 400) {
      EXPECT_EQ(r["error"], c.error) << c.name;
      EXPECT_EQ(snapshot({"settings", "logs"}), before) << c.name << ": nothing stored, no log row";
    }
  }
  // A stored null replaces the default like any other value, so the built-in footer does not come
  // back.
  EXPECT_EQ(get("/api/settings").body()["general"]["receipt_footer"], nullptr) << "the last one stored";
}

// The settings' store runs only inside a transaction: handing it the pool does not compile.
static_assert(
    std::is_invocable_v<decltype(&storeSettingsGroups), App&, db::Tx&, const json&, int64_t, const std::string&>);
static_assert(
    !std::is_invocable_v<decltype(&storeSettingsGroups), App&, db::DB&, const json&, int64_t, const std::string&>);
// Both the pool and a transaction pass as a db::Q, so widening the parameter to that type would
// still compile at the callers. Outside a transaction, the groups written before a refusal would
// stay stored.
static_assert(
    !std::is_invocable_v<decltype(&storeSettingsGroups), App&, db::Q&, const json&, int64_t, const std::string&>);

TEST_F(State, SystemInformation) {
  json s = read("/api/system");
  EXPECT_EQ(keysOf(s), (std::set<std::string>{"version", "data_dir", "db_path", "port", "urls", "lan", "workspace",
                                              "started_at"}));
  EXPECT_EQ(s["version"], "1.3.4");
  // The mode below is "welcome", but the files are those of the demo folder: the welcome state has
  // no folder of its own.
  EXPECT_EQ(s["data_dir"], dir / "demo");
  EXPECT_EQ(s["db_path"], dir / "demo/vyratolme.db");
  EXPECT_EQ(s["port"], port);
  EXPECT_EQ(s["urls"], json::array({"http://127.0.0.1:" + std::to_string(port) + "/"}));
  EXPECT_EQ(s["lan"], false);
  EXPECT_EQ(s["workspace"]["mode"], "welcome");
  EXPECT_EQ(s["started_at"], app->started);
}

TEST_F(State, LiveStateShape) {
  json s = read("/api/state");
  // The frame itself adds environment, storage and server_time; the other keys come from the parts
  // in hooks.state, so a part left out of the wiring shows here.
  EXPECT_EQ(keysOf(s),
            (std::set<std::string>{"environment", "server_time", "workday", "stations", "today", "alerts", "storage"}));
  EXPECT_EQ(keysOf(s["workday"]), (std::set<std::string>{"id", "opened_at", "opening_cash"}));
  EXPECT_EQ(keysOf(s["today"]), (std::set<std::string>{"sales", "received", "active_count", "open_bills", "open_due",
                                                       "rate_per_minute", "sessions"}));
  EXPECT_EQ(keysOf(s["alerts"]), (std::set<std::string>{"low_stock"}));
  // The welcome state opens on the demo folder, filled with the sample shop.
  ASSERT_EQ(s["stations"].size(), 8u);
  for (const json& st : s["stations"]) {
    EXPECT_TRUE(st["session"].is_null()) << st;
    EXPECT_EQ(st["cup_busy"], false) << st;
  }
  EXPECT_EQ(s["today"]["active_count"], 0);
  EXPECT_EQ(s["environment"], "welcome");
  EXPECT_TRUE(s["storage"].is_null()) << "the store takes the writes";
  // Exact equality is possible because the App takes its time from the fixture's clockMs, not from
  // the machine's clock.
  EXPECT_EQ(s["server_time"], clockMs.load());
  EXPECT_GT(s["workday"]["id"], 0);
}

TEST_F(State, BootstrapShape) {
  json b = read("/api/bootstrap");
  EXPECT_EQ(keysOf(b), (std::set<std::string>{"workspace", "settings", "stations", "tariffs", "categories", "products",
                                              "warehouses", "auth", "system", "storage", "server_time"}));
  EXPECT_TRUE(b["storage"].is_null()) << "the store takes the writes";
  // The sample shop's lists, and no warehouse.
  const std::pair<const char*, size_t> kLists[] = {
      {"stations", 8}, {"tariffs", 4}, {"categories", 5}, {"products", 15}, {"warehouses", 0}};
  for (const auto& [list, size] : kLists) {
    // The size alone would not do: a JSON null has size 0, so a warehouses list that failed and
    // went out as null would pass for the empty list expected here.
    EXPECT_TRUE(b[list].is_array()) << list;
    EXPECT_EQ(b[list].size(), size) << list;
  }
  EXPECT_EQ(b["settings"], json::parse(kDefaultSettingsText));
  EXPECT_EQ(b["auth"], (json{{"required", false},
                             {"user", nullptr},
                             {"users", json::array()},
                             {"recovery", false},
                             {"shop", b["settings"]["general"]["shop_name"]}}));
  // The same workspace information is sent in two places, and the two must agree.
  EXPECT_EQ(b["workspace"], b["system"]["workspace"]);
  EXPECT_EQ(b["server_time"], clockMs.load());
}

TEST_F(State, BootstrapListsThatFailAloneAreSentAsNull) {
  // Each list read from a table made unreadable: the catalogue lists go out as
  // null beside the rest, the stations fail the whole answer.
  struct Case {
    const char* table;
    const char* key;  // nullptr: the request fails
  };
  const Case kCases[] = {{"tariffs", "tariffs"},
                         {"categories", "categories"},
                         {"products", "products"},
                         {"warehouses", "warehouses"},
                         {"stations", nullptr}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.table);
    // Renaming makes the read fail but keeps the rows, so the table can be put back at the end of
    // the pass and the next case finds one broken table, not two.
    app->db->exec(std::string("ALTER TABLE ") + c.table + " RENAME TO kept");
    testing::Reply r = get("/api/bootstrap");
    if (c.key) {
      ASSERT_EQ(r.status, 200) << r.text;
      json b = r.body();
      EXPECT_TRUE(b[c.key].is_null());
      for (const char* other : {"stations", "tariffs", "categories", "products", "warehouses"}) {
        if (std::string(other) != c.key) {
          EXPECT_TRUE(b[other].is_array()) << other;
        }
      }
    } else {
      EXPECT_EQ(r.status, 500);
      // The text names the table, which shows that the request failed on the read this case broke
      // and not on another.
      EXPECT_EQ(r["error"], std::string("خطای سرور: no such table: ") + c.table);
    }
    app->db->exec(std::string("ALTER TABLE kept RENAME TO ") + c.table);
  }
}

TEST_F(State, HooksBelongToTheirApp) {
  // A second App in the same process, with a blocker of its own: this
  // fixture's App never sees it.
  testing::TempDir other;
  testing::writeText(other / "workspace.json", "{\"mode\":\"work\"}");
  auto second = newApp(other.path(), 0, false, false, wire);
  second->hooks.busy.push_back({kBusyPlays, [](App&, db::Q&) { return true; }});
  EXPECT_EQ(second->hooks.busy.size(), app->hooks.busy.size() + 1);
  // The blockers are asked only on leaving work or legacy, so the App must enter work first. The
  // switch back to demo is the one that would answer 409 if the two Apps shared their hooks.
  ASSERT_EQ(post("/api/workspace/switch", {{"mode", "work"}}).status, 200);
  EXPECT_EQ(post("/api/workspace/switch", {{"mode", "demo"}}).status, 200) << "no blocker of the other App here";
  second->close();
}

TEST_F(State, WorkspaceSwitchKeepsEachWorkspacesDataAndSurvivesARestart) {
  auto sw = [&](const char* mode) { return post("/api/workspace/switch", {{"mode", mode}}); };
  auto r = sw("demo");
  ASSERT_EQ(r.status, 200) << r.text;
  EXPECT_EQ(r.body(),
            (json{{"mode", "demo"}, {"needs_choice", false}, {"needs_setup", false}, {"legacy_available", false}}));
  ASSERT_EQ(put("/api/settings", {{"general", {{"shop_name", "دمو"}}}}).status, 200);

  // Without a token planted first, the count of 0 after the switch would prove nothing.
  access::logins(*app).add("t1", 1);
  r = sw("work");
  ASSERT_EQ(r.status, 200) << r.text;
  EXPECT_EQ(r["needs_setup"], true);
  EXPECT_EQ(tokens(), 0u) << "a switch drops every login token";
  EXPECT_EQ(app->dbPath, dir / "work/vyratolme.db");
  // The work database has no settings rows yet, so the default name shows; the name stored a
  // moment ago would mean that the demo database is still being read.
  EXPECT_EQ(read("/api/settings")["general"]["shop_name"], "گیم‌نت نمونه");
  setMeta(*app->db, "marker", "work");
  EXPECT_EQ(testing::readText(dir / "workspace.json"), "{\"mode\":\"work\"}");
  EXPECT_EQ(app->db->queryInt("SELECT COUNT(*) FROM workdays WHERE closed_at=0"), 1)
      << "the new workspace opened with its cash day";

  r = sw("demo");
  ASSERT_EQ(r.status, 200) << r.text;
  EXPECT_EQ(read("/api/settings")["general"]["shop_name"], "دمو");

  // The restart has only the disk to go by: the mode comes back from workspace.json and the shop's
  // name from the demo database.
  stopServer();
  startServer();
  EXPECT_EQ(app->mode, "demo");
  EXPECT_EQ(read("/api/settings")["general"]["shop_name"], "دمو");
  ASSERT_EQ(sw("work").status, 200);
  // The marker was written before two switches and a restart, so finding it shows that work's
  // database was reopened and not made anew.
  EXPECT_EQ(getMeta(*app->db, "marker"), "work");
}

// Adds two controls to the fixture that a test turns between requests: who decides what the login
// gives, and matchBusy whether the added blocker reports a match. With who empty there is no user,
// and the switch goes through because logins are not required.
class Switch : public State {
 protected:
  void wireApp(App& a) override {
    a.hooks.authenticate = [this](App&, const httplib::Request&) -> std::optional<User> {
      if (who == "401") throw ApiError(401, msg::kLoginRequired);
      if (who == "operator") return User{2, "op", "operator", true, true};
      return std::nullopt;
    };
    // Stands in for "a tournament match holds a station".
    a.hooks.busy.push_back({kBusyMatches, [this](App&, db::Q&) { return matchBusy.load(); }});
  }
  // Status and body come back as a pair, so a refusal can be compared whole in one expectation.
  std::pair<int, json> sw(const std::string& b, const httplib::Headers& h = {}) {
    auto r = callText("POST", "/api/workspace/switch", b, h);
    return {r.status, r.body()};
  }
  std::string who;
  // Atomic because the blocker reads it on a thread of the server while the test's own thread sets
  // it.
  std::atomic<bool> matchBusy{false};
};

TEST_F(Switch, Refusals) {
  struct Case {
    std::string body;
    int status;
    const char* error;  // nullptr: the reader's own text after kBadBody
  };
  // An absent body and an empty object both leave mode empty, which matches no known mode; a
  // number fails earlier, in the reading of the body, and so carries another message. The
  // comparison is exact, so "Work" is refused, and "welcome" is a state to start in, not one to
  // choose.
  const Case kCases[] = {
      {R"({"mode":"welcome"})", 400, msg::kBadMode},
      {"", 400, msg::kBadMode},
      {"{}", 400, msg::kBadMode},
      {R"({"mode":"Work"})", 400, msg::kBadMode},
      {R"({"mode":5})", 400, nullptr},
      {R"({"mode":"legacy"})", 400, msg::kNoLegacy},
  };
  for (const auto& c : kCases) {
    auto [status, b] = sw(c.body);
    EXPECT_EQ(status, c.status) << c.body;
    std::string error = b["error"];
    if (c.error) EXPECT_EQ(error, c.error) << c.body;
    else EXPECT_EQ(error.rfind(msg::kBadBody, 0), 0u) << c.body;
  }
  std::filesystem::create_directory(dir / "vyratolme.db");
  EXPECT_EQ(sw(R"({"mode":"legacy"})").second["error"], msg::kNoLegacy) << "a folder is not the legacy file";

  // The header names the workspace the client believes is active. The App is still in welcome, so
  // the request is refused before its mode is looked at.
  auto [s1, b1] = sw(R"({"mode":"demo"})", {{"X-Vyra-Environment", "demo"}});
  EXPECT_EQ(s1, 409);
  EXPECT_EQ(b1, (json{{"error", msg::kWorkspaceChanged}, {"environment_changed", true}}));

  who = "operator";
  EXPECT_EQ(sw(R"({"mode":"demo"})"), std::make_pair(403, json{{"error", msg::kSwitchAdminOnly}}));
  who = "401";
  EXPECT_EQ(sw(R"({"mode":"demo"})"), std::make_pair(401, json{{"error", msg::kLoginRequired}}));
  who = "";

  app->updatePending = true;
  // "welcome" alone would give 400, so the 409 shows that a pending update is tested before the
  // body is read.
  EXPECT_EQ(sw(R"({"mode":"welcome"})"), std::make_pair(409, json{{"error", msg::kSwitchUpdating}}));
  app->updatePending = false;
  EXPECT_EQ(app->mode, "welcome") << "nothing changed";
  // The choice is written only once the new database is ready, so none of the refusals above may
  // leave the file behind.
  EXPECT_FALSE(std::filesystem::exists(dir / "workspace.json"));
}

TEST_F(Switch, LeavingWorkIsHeldBackByALivePlayOrABusyMatch) {
  ASSERT_EQ(sw(R"({"mode":"work"})").first, 200);
  access::logins(*app).add("t", 1);
  EXPECT_EQ(sw(R"({"mode":"work"})").first, 200) << "the same mode changes nothing";
  // Asking for the active mode returns before the step that drops the logins, so the token planted
  // above is still there.
  EXPECT_EQ(tokens(), 1u);
  // A paused play counts as live just as an active one does.
  app->db->exec("INSERT INTO sessions(station_id,status,started_at,created_at) VALUES(1,'paused',1,1)");
  EXPECT_EQ(sw(R"({"mode":"demo"})"), std::make_pair(409, json{{"error", msg::kLivePlays}}));
  // With the play closed, the match is the only reason left, so the next refusal must come from
  // its blocker.
  app->db->exec("UPDATE sessions SET status='closed'");
  matchBusy = true;
  EXPECT_EQ(sw(R"({"mode":"demo"})"), std::make_pair(409, json{{"error", msg::kLivePlays}}));
  EXPECT_EQ(app->mode, "work");
  matchBusy = false;
  ASSERT_EQ(sw(R"({"mode":"demo"})").first, 200);
  // Leaving demo is never held back.
  app->db->exec("INSERT INTO sessions(station_id,status,started_at,created_at) VALUES(1,'active',1,1)");
  // Both reasons now hold at once, and the switch must still pass, because busyWith is not asked
  // when the mode being left is demo.
  matchBusy = true;
  EXPECT_EQ(sw(R"({"mode":"work"})").first, 200);
}

}  // namespace
}  // namespace vt
