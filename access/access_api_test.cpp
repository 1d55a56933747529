// Users, logins, the screen lock and the failed-PIN block over HTTP against
// the real server.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string_view>
#include <thread>
#include <vector>

#include "access/auth.h"
#include "access/pin.h"
#include "access/users.h"
#include "core/database.h"
#include "core/settings.h"
#include "access/messages.h"
#include "testing/api.h"
#include "testing/network.h"

namespace vt {
namespace {

json body(const httplib::Result& r) { return json::parse(r->body); }

// On a shop's work workspace, so the users are the test's own (the demo has an administrator).
class Access : public testing::WorkApiFixture {
 protected:
  httplib::Result login(int64_t id, const std::string& pin) {
    return client().Post("/api/auth/login", json{{"user_id", id}, {"pin", pin}}.dump(), "application/json");
  }
  int status(const char* method, const char* path, httplib::Headers h = {}, const std::string& b = "") {
    return callText(method, path, b, h).status;
  }
  size_t tokens() { return access::logins(*app).size(); }
  // The status of a login sent from that local address, which the server sees it come from.
  int loginFrom(const std::string& from, int64_t id, const std::string& pin) {
    return testing::postFrom(from, port, "/api/auth/login", {{"user_id", id}, {"pin", pin}}).status;
  }
};

// One test host cannot be the several machines of a LAN: this App counts the
// loopback addresses but 127.0.0.1 as the network's. Its server sees each
// request come from the address its client bound; only where the line
// between the sides is drawn differs from the program's.
class AccessFromALan : public Access {
 protected:
  static constexpr const char* kDesk = "127.0.0.1";
  void wireApp(App& a) override {
    access::sides(a).thisMachine = [](std::string_view address) { return address == kDesk; };
  }
  // The network's n-th address.
  static std::string lan(int n) { return "127.0.0." + std::to_string(2 + n); }
};

TEST_F(Access, RightsMatrix) {
  int64_t admin = addUser("مدیر", "admin", "1111");
  int64_t op = addUser("اپراتور", "operator", "2222");
  std::string adminTok = tokenOf(admin, "1111"), opTok = tokenOf(op, "2222");
  struct Case {
    bool logins;
    const char* who;
    int ordinary, adminOnly;
  };
  const Case kCases[] = {
      {false, "nobody", 200, 200}, {false, "operator", 200, 403}, {false, "admin", 200, 200},
      {true, "nobody", 401, 401},  {true, "operator", 200, 403},  {true, "admin", 200, 200},
  };
  for (const auto& c : kCases) {
    requireLogins(c.logins);
    httplib::Headers h;
    if (std::string(c.who) == "operator") h = cookie(opTok);
    if (std::string(c.who) == "admin") h = cookie(adminTok);
    std::string name = std::string(c.logins ? "on " : "off ") + c.who;
    EXPECT_EQ(status("GET", "/api/state", h), c.ordinary) << name;
    EXPECT_EQ(status("GET", "/api/users", h), c.adminOnly) << name;
    EXPECT_EQ(status("GET", "/api/ping", h), 200) << name;
  }
  auto r = client().Get("/api/state");
  EXPECT_EQ(body(r), (json{{"error", "لطفاً وارد حساب کاربری شوید"}}));
}

TEST_F(Access, CookieHidesTheHeader) {
  int64_t admin = addUser("مدیر", "admin", "1111");
  std::string tok = tokenOf(admin, "1111");
  requireLogins(true);
  struct Case {
    httplib::Headers h;
    int status;
    const char* name;
  };
  const Case kCases[] = {
      {{{"Cookie", "a=b; vt_token=" + tok + "; c=d"}}, 200, "cookie among others"},
      {{{"Authorization", "Bearer " + tok}}, 200, "bearer header"},
      {{{"Authorization", tok}}, 200, "header without the prefix is the token"},
      {{{"Authorization", "bearer " + tok}}, 401, "other capitals are not stripped"},
      {{{"Cookie", "vt_token=unknown"}, {"Authorization", "Bearer " + tok}}, 401, "unknown cookie hides the header"},
      {{{"Cookie", "vt_token="}, {"Authorization", "Bearer " + tok}}, 200, "an empty cookie does not"},
  };
  for (const auto& c : kCases) EXPECT_EQ(status("GET", "/api/state", c.h), c.status) << c.name;
  // The login screen reads the cookie only.
  requireLogins(false);
  auto me = client().Get("/api/auth/me", {{"Authorization", "Bearer " + tok}});
  EXPECT_TRUE(body(me)["user"].is_null());
  auto me2 = client().Get("/api/auth/me", cookie(tok));
  EXPECT_EQ(body(me2)["user"]["name"], "مدیر");
  EXPECT_EQ(body(me2)["users"], json::array());
}

TEST_F(Access, LoginAnswersAndCookie) {
  int64_t admin = addUser("مدیر", "admin", "1111");
  int64_t nopin = addUser("بی‌رمز", "operator", "");
  int64_t gone = addUser("رفته", "operator", "3333", false);
  auto r = login(admin, " 1111 ");
  ASSERT_EQ(r->status, 200) << r->body;
  EXPECT_EQ(body(r)["user"],
            (json{{"id", admin}, {"name", "مدیر"}, {"role", "admin"}, {"active", true}, {"has_pin", true}}));
  std::string cookieText = r->get_header_value("Set-Cookie");
  EXPECT_TRUE(std::regex_match(cookieText,
                               std::regex("vt_token=[0-9a-f]{48}; Path=/; Max-Age=2592000; HttpOnly; SameSite=Lax")))
      << cookieText;
  EXPECT_EQ(app->db->queryOne("SELECT user,action,details FROM logs WHERE action='login'")->s(2), "ورود به سیستم");

  struct Case {
    int64_t id;
    const char* pin;
    bool logins;
    int status;
    const char* error;
  };
  const Case kCases[] = {
      {admin, "9999", false, 400, access::msg::kWrongPIN},     {nopin, "anything", false, 200, nullptr},
      {nopin, "", true, 400, access::msg::kNoPINSet},          {gone, "3333", false, 400, access::msg::kUserNotFound},
      {12345, "1111", false, 400, access::msg::kUserNotFound},
  };
  for (const auto& c : kCases) {
    requireLogins(c.logins);
    auto res = login(c.id, c.pin);
    EXPECT_EQ(res->status, c.status) << c.id << " " << c.pin;
    if (c.error) {
      EXPECT_EQ(body(res)["error"], c.error) << c.id;
    }
  }
  requireLogins(false);
  EXPECT_EQ(client().Post("/api/auth/login", "{\"user_id\":1.5}", "application/json")->status, 400);
  EXPECT_EQ(client().Post("/api/auth/login", {{"X-Vyra-Environment", "demo"}}, "{}", "application/json")->status, 409);
}

TEST_F(Access, FiveWrongPinsBlockFor300SecondsAcrossARestart) {
  int64_t admin = addUser("مدیر", "admin", "1111");
  for (int i = 0; i < 4; ++i) EXPECT_EQ(login(admin, "0000")->status, 400);
  EXPECT_EQ(login(admin, "1111")->status, 200) << "four wrong, then the right one";
  EXPECT_EQ(getMeta(*app->db, "pin_fail_" + std::to_string(admin)), "0");

  for (int i = 0; i < 5; ++i) EXPECT_EQ(login(admin, "0000")->status, 400);
  auto blocked = login(admin, "1111");
  EXPECT_EQ(blocked->status, 403);
  EXPECT_EQ(body(blocked)["error"], access::msg::kBlocked);
  EXPECT_EQ(login(admin, "0000")->status, 403);
  EXPECT_EQ(getMeta(*app->db, "pin_fail_" + std::to_string(admin)), "0") << "refused attempts are not counted";

  // The block is kept in the database, so a restart does not lift it.
  int64_t now = clockMs.load();
  stopServer();
  startServer();
  clockMs = now + 299'000;
  EXPECT_EQ(login(admin, "1111")->status, 403);
  clockMs = now + 301'000;
  EXPECT_EQ(login(admin, "1111")->status, 200);
}

// Logins the server sees come from this host's own address on its network,
// as it sees a phone on the café's Wi-Fi with -lan: their wrong PINs block
// the network for five minutes, as they blocked everybody before, and the
// front desk logs in meanwhile; the front desk's own wrong PINs block it alone.
TEST_F(Access, WrongPINsFromTheNetworkLeaveTheFrontDeskOpen) {
  std::string net = testing::networkAddress();
  if (net.empty()) GTEST_SKIP() << "this host has no IPv4 address but loopback to reach the server from";
  int64_t admin = addUser("مدیر", "admin", "1111");
  for (int i = 0; i < access::kMaxWrongPINs; ++i) EXPECT_EQ(loginFrom(net, admin, "0000"), 400) << i;
  EXPECT_EQ(loginFrom(net, admin, "1111"), 403) << "the network is blocked";
  EXPECT_EQ(login(admin, "1111")->status, 200) << "the front desk is not";
  clockMs += 299'000;
  EXPECT_EQ(loginFrom(net, admin, "1111"), 403) << "for five minutes";
  clockMs += 2'000;
  EXPECT_EQ(loginFrom(net, admin, "1111"), 200) << "and no longer";

  for (int i = 0; i < access::kMaxWrongPINs; ++i) EXPECT_EQ(login(admin, "0000")->status, 400) << i;
  EXPECT_EQ(login(admin, "1111")->status, 403) << "the front desk is blocked";
  EXPECT_EQ(loginFrom(net, admin, "1111"), 200) << "the network is not";
}

// Each side counts its own wrong PINs for a user, from however many addresses
// they come, and the block of one never holds the other. Every case is a run
// of attempts on a fresh user: from the desk (127.0.0.1) or from the
// network's n-th address, an attempt made several times from the network
// coming each time from the next address.
TEST_F(AccessFromALan, EachSideCountsItsOwnWrongPINs) {
  constexpr int kAtDesk = -1;
  struct Try {
    int from;  // kAtDesk, or the network's address
    const char* pin;
    int status;
    int times = 1;
  };
  struct Case {
    const char* name;
    std::vector<Try> tries;
  };
  const Case kCases[] = {
      {"the fifth wrong PIN from the network blocks every address of it, the right PIN too",
       {{0, "0000", 400, 5}, {5, "1111", 403}, {0, "1111", 403}, {6, "0000", 403}}},
      {"four wrong from the network, then the right one: the count starts again",
       {{0, "0000", 400, 4}, {4, "1111", 200}, {5, "0000", 400, 4}, {9, "1111", 200}}},
      {"the network's block leaves the front desk open, and the desk's login lifts nothing of it",
       {{0, "0000", 400, 5}, {kAtDesk, "1111", 200}, {kAtDesk, "0000", 400}, {kAtDesk, "1111", 200}, {7, "1111", 403}}},
      {"the front desk's wrong PINs block the desk alone",
       {{kAtDesk, "0000", 400, 5}, {kAtDesk, "1111", 403}, {0, "1111", 200}}},
      {"wrong PINs on both sides add up on neither",
       {{kAtDesk, "0000", 400, 4}, {0, "0000", 400, 4}, {kAtDesk, "1111", 200}, {4, "1111", 200}}},
  };
  int n = 0;
  for (const auto& c : kCases) {
    int64_t user = addUser("کاربر " + std::to_string(++n), "operator", "1111");
    int step = 0;
    for (const Try& t : c.tries) {
      ++step;
      for (int i = 0; i < t.times; ++i) {
        int status = t.from == kAtDesk ? login(user, t.pin)->status : loginFrom(lan(t.from + i), user, t.pin);
        EXPECT_EQ(status, t.status) << c.name << ", attempt " << step << "." << i + 1;
      }
    }
  }
}

// Wrong PINs sent together from twelve addresses of the network block the
// network after five, as today, and the front desk logs in at once.
TEST_F(AccessFromALan, WrongPINsSentTogetherFromTheNetworkLeaveTheFrontDeskOpen) {
  int64_t admin = addUser("مدیر", "admin", "1111");
  std::vector<int> statuses(12);
  std::vector<std::thread> clients;
  for (size_t i = 0; i < statuses.size(); ++i)
    clients.emplace_back([&, i] { statuses[i] = loginFrom(lan(static_cast<int>(i)), admin, "0000"); });
  for (auto& t : clients) t.join();
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 400), 5);
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 403), 7);
  EXPECT_EQ(loginFrom(lan(12), admin, "1111"), 403);
  EXPECT_EQ(login(admin, "1111")->status, 200);

  // The network's block is kept in the database too.
  int64_t now = clockMs.load();
  stopServer();
  startServer();
  clockMs = now + 299'000;
  EXPECT_EQ(loginFrom(lan(13), admin, "1111"), 403);
  clockMs = now + 301'000;
  EXPECT_EQ(loginFrom(lan(13), admin, "1111"), 200);
}

// The PIN is derived before the write mutex, so logins run side by side; the
// block still counts every wrong PIN once and refuses the rest, the right PIN
// among them.
TEST_F(Access, WrongPINsSentTogetherAreCountedOnceEachAndStillBlock) {
  int64_t admin = addUser("مدیر", "admin", "1111");
  std::vector<int> statuses(12);
  std::vector<std::thread> clients;
  for (size_t i = 0; i < statuses.size(); ++i)
    clients.emplace_back([&, i] {
      auto r = login(admin, "0000");
      statuses[i] = r ? r->status : 0;
    });
  for (auto& t : clients) t.join();
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 400), 5);
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 403), 7);
  EXPECT_EQ(login(admin, "1111")->status, 403);
}

TEST_F(Access, LockAndLogout) {
  int64_t admin = addUser("مدیر", "admin", "1111");
  EXPECT_EQ(status("POST", "/api/auth/lock"), 400) << "logins are off";
  std::string a = tokenOf(admin, "1111"), b = tokenOf(admin, "1111");
  requireLogins(true);
  EXPECT_EQ(status("GET", "/api/state", cookie(a)), 200);
  EXPECT_EQ(status("GET", "/api/state", cookie(b)), 200);

  auto out = client().Post("/api/auth/logout", cookie(a), "", "application/json");
  EXPECT_EQ(out->status, 200);
  EXPECT_EQ(out->get_header_value("Set-Cookie"), "vt_token=; Path=/; Max-Age=0; HttpOnly; SameSite=Lax");
  EXPECT_EQ(status("GET", "/api/state", cookie(a)), 401);
  EXPECT_EQ(status("GET", "/api/state", cookie(b)), 200) << "logout ends that token only";

  std::string c = tokenOf(admin, "1111");
  EXPECT_EQ(status("POST", "/api/auth/lock", cookie(b)), 200);
  EXPECT_EQ(status("GET", "/api/state", cookie(b)), 401);
  EXPECT_EQ(status("GET", "/api/state", cookie(c)), 401);
  EXPECT_EQ(app->db->queryOne("SELECT user,details FROM logs WHERE action='lock'")->s(1),
            "قفل همهٔ نشست‌های برنامه");
}

TEST_F(Access, ALegacyPinLogsInAndIsStoredInTheCurrentForm) {
  int64_t admin = addUser("مدیر", "admin", "");
  app->db->exec("UPDATE users SET pin_hash=? WHERE id=?", access::hashPIN(*app->db, "4321"), admin);
  EXPECT_EQ(login(admin, "1234")->status, 400);
  EXPECT_EQ(login(admin, "4321")->status, 200);
  std::string stored = app->db->queryOne("SELECT pin_hash FROM users WHERE id=?", admin)->s(0);
  EXPECT_EQ(stored.rfind("pbkdf2-v1$", 0), 0u) << stored;
  EXPECT_EQ(login(admin, "4321")->status, 200) << "the new form holds the same PIN";
}

TEST_F(Access, UserEditor) {
  auto post = [&](const json& b) { return client().Post("/api/users", b.dump(), "application/json"); };
  std::string longName(61, 'x');
  auto r = post({{"name", "  " + longName + "  "}, {"role", "Admin"}, {"pin", " 1234 "}});
  ASSERT_EQ(r->status, 200) << r->body;
  json u = body(r)["user"];
  EXPECT_EQ(u["name"], std::string(60, 'x'));
  EXPECT_EQ(u["role"], "operator");
  EXPECT_EQ(u["active"], true);
  EXPECT_EQ(u["has_pin"], true);
  EXPECT_EQ(login(u["id"], "1234")->status, 200) << "the PIN is stored trimmed";
  std::string persian = "ژاله";
  for (int i = 0; i < 60; ++i) persian += "ب";
  EXPECT_EQ(body(post({{"name", persian}}))["user"]["name"].get<std::string>().size(), 60u * 2) << "cut by code points";

  struct Case {
    json in;
    const char* error;
  };
  const Case kCases[] = {
      {{{"name", "   "}}, access::msg::kNameRequired},
      {{{"name", "a"}, {"pin", "123"}}, access::msg::kBadPIN},
      {{{"name", "a"}, {"pin", "123456789"}}, access::msg::kBadPIN},
      {{{"name", "a"}, {"pin", "12a4"}}, access::msg::kBadPIN},
      {{{"name", "a"}, {"pin", "۱۲۳۴"}}, access::msg::kBadPIN},
  };
  for (const auto& c : kCases) {
    auto res = post(c.in);
    EXPECT_EQ(res->status, 400) << c.in.dump();
    EXPECT_EQ(body(res)["error"], c.error) << c.in.dump();
  }
  json list = body(client().Get("/api/users"))["items"];
  EXPECT_EQ(list.size(), 2u);
  for (const auto& x : list) EXPECT_FALSE(x.contains("pin_hash"));
  EXPECT_EQ(client().Put("/api/users/999", json{{"name", "x"}}.dump(), "application/json")->status, 404);
  EXPECT_EQ(client().Delete("/api/users/999")->status, 404);
}

TEST_F(Access, APinChangeLogsEverybodyOut) {
  int64_t admin = addUser("مدیر", "admin", "1111");
  std::string tok = tokenOf(admin, "1111");
  requireLogins(true);
  std::string path = "/api/users/" + std::to_string(admin);
  auto keep = client().Put(path, cookie(tok), json{{"name", "مدیر"}, {"role", "admin"}}.dump(), "application/json");
  ASSERT_EQ(keep->status, 200) << keep->body;
  EXPECT_EQ(status("GET", "/api/state", cookie(tok)), 200) << "no PIN sent: logins stay";
  auto change = client().Put(path, cookie(tok), json{{"name", "مدیر"}, {"role", "admin"}, {"pin", "5555"}}.dump(),
                             "application/json");
  ASSERT_EQ(change->status, 200);
  EXPECT_EQ(status("GET", "/api/state", cookie(tok)), 401);
  EXPECT_EQ(login(admin, "5555")->status, 200);
}

TEST_F(Access, AdministratorRules) {
  int64_t a = addUser("الف", "admin", "1111");
  int64_t b = addUser("ب", "admin", "");
  int64_t op = addUser("پ", "operator", "3333");
  auto put = [&](int64_t id, const json& in) {
    return client().Put(("/api/users/" + std::to_string(id)).c_str(), in.dump(), "application/json");
  };
  auto del = [&](int64_t id) { return client().Delete(("/api/users/" + std::to_string(id)).c_str()); };

  // Logins off: demotion and deactivation are free.
  EXPECT_EQ(put(a, {{"name", "الف"}, {"role", "operator"}})->status, 200);
  EXPECT_EQ(put(a, {{"name", "الف"}, {"role", "admin"}, {"active", false}})->status, 200);
  EXPECT_EQ(put(a, {{"name", "الف"}, {"role", "admin"}})->status, 200);

  // Logins on: the only administrator with a PIN stays one.
  requireLogins(true);
  std::string tok = tokenOf(a, "1111");
  auto authPut = [&](int64_t id, const json& in) {
    return client().Put(("/api/users/" + std::to_string(id)).c_str(), cookie(tok), in.dump(), "application/json");
  };
  auto refused = authPut(a, {{"name", "الف"}, {"role", "operator"}});
  EXPECT_EQ(refused->status, 400);
  EXPECT_EQ(body(refused)["error"], access::msg::kKeepAdminWithPIN);
  EXPECT_EQ(authPut(a, {{"name", "الف"}, {"role", "admin"}, {"active", false}})->status, 400);
  // Deleting it would leave only b, who cannot log in.
  auto noPinLeft = client().Delete(("/api/users/" + std::to_string(a)).c_str(), cookie(tok));
  EXPECT_EQ(noPinLeft->status, 400);
  EXPECT_EQ(body(noPinLeft)["error"], access::msg::kKeepAdminWithPIN);
  // With b given a PIN, a may go (b's PIN change logged everybody out).
  ASSERT_EQ(authPut(b, {{"name", "ب"}, {"role", "admin"}, {"pin", "2222"}})->status, 200);
  tok = tokenOf(b, "2222");
  EXPECT_EQ(authPut(a, {{"name", "الف"}, {"role", "operator"}})->status, 200);

  // Logins off again: the last active administrator can never be deleted.
  requireLogins(false);
  EXPECT_EQ(del(op)->status, 200);
  auto last = del(b);
  EXPECT_EQ(last->status, 400);
  EXPECT_EQ(body(last)["error"], access::msg::kLastAdmin);
  EXPECT_EQ(app->db->queryOne("SELECT deleted,active FROM users WHERE id=?", op)->i(0), 1);
  json list = body(client().Get("/api/users"))["items"];
  EXPECT_EQ(list.size(), 2u) << "deleted users are not listed";
}

TEST_F(Access, AFailedDeletionIsAnError) {
  addUser("الف", "admin", "1111");
  int64_t op = addUser("پ", "operator", "");
  app->db->exec("CREATE TRIGGER no_update BEFORE UPDATE ON users BEGIN SELECT RAISE(ABORT, 'disk is full'); END");
  auto r = client().Delete(("/api/users/" + std::to_string(op)).c_str());
  EXPECT_EQ(r->status, 500);
  EXPECT_EQ(body(r)["error"], "خطای سرور: disk is full");
  EXPECT_TRUE(app->db->query("SELECT 1 FROM logs WHERE action='user'").empty()) << "no log row for a failed change";
}

TEST_F(Access, TurningLoginsOnEndsTokensHandedOutWithoutAPin) {
  addUser("مدیر", "admin", "1111");
  int64_t nopin = addUser("بی‌رمز", "operator", "");
  std::string tok = tokenOf(nopin, "whatever");
  auto on = client().Put("/api/settings", json{{"security", {{"require_login", true}}}}.dump(), "application/json");
  ASSERT_EQ(on->status, 200) << on->body;
  EXPECT_EQ(status("GET", "/api/state", cookie(tok)), 401);
  EXPECT_EQ(tokens(), 0u);
}

TEST_F(Access, LoginScreenInformation) {
  int64_t op = addUser("پ", "operator", "3333");
  int64_t admin = addUser("الف", "admin", "1111");
  addUser("بی‌رمز", "admin", "");
  addUser("غیرفعال", "admin", "4444", false);
  json off = body(client().Get("/api/auth/me"));
  EXPECT_EQ(off, (json{{"required", false},
                       {"user", nullptr},
                       {"users", json::array()},
                       {"recovery", false},
                       {"shop", defaultSettings()["general"]["shop_name"]}}));
  requireLogins(true);
  // The shop's name as stored now, to a browser that may not read the settings.
  writeSettingsGroup(*app->db, "general", json{{"shop_name", "بیلیارد نو"}});
  json on = body(client().Get("/api/auth/me"));
  EXPECT_EQ(on["required"], true);
  EXPECT_EQ(on["shop"], "بیلیارد نو");
  EXPECT_EQ(body(client().Get("/api/bootstrap", cookie(tokenOf(op, "3333"))))["auth"]["shop"], "بیلیارد نو");
  EXPECT_EQ(on["users"], (json::array({{{"id", admin}, {"name", "الف"}, {"role", "admin"}},
                                       {{"id", op}, {"name", "پ"}, {"role", "operator"}}})));
  EXPECT_EQ(body(client().Get("/api/bootstrap", cookie(tokenOf(op, "3333"))))["auth"]["user"]["id"], op);
  // Deactivating a user ends that user's tokens at once.
  std::string tok = tokenOf(op, "3333");
  app->db->exec("UPDATE users SET active=0 WHERE id=?", op);
  EXPECT_EQ(status("GET", "/api/state", cookie(tok)), 401);
}

}  // namespace
}  // namespace vt
