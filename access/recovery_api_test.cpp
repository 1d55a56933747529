// PIN recovery over HTTP against a loopback stand-in of the account service,
// which signs its proofs with a throw-away key: the request and its "already
// sent", the completion with each refusal of the code, the PIN and the proof,
// the service's failures, the limits on requests and wrong codes for this
// machine and for the network apart, and the shop's writes going on while
// the service is slow.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <condition_variable>
#include <ctime>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

#include "access/auth.h"
#include "access/messages.h"
#include "access/recovery.h"
#include "core/database.h"
#include "core/files.h"
#include "core/local_time.h"
#include "core/messages.h"
#include "testing/api.h"
#include "testing/network.h"
#include "testing/standins.h"

namespace vt {
namespace {

namespace fs = std::filesystem;
namespace msg = access::msg;
using testing::Reply;

// Holds the stand-in's answers to one action until it is opened, so a test
// can act while a request of the shop waits on the service.
class Gate {
 public:
  // Called by the stand-in for each held answer.
  void pass() {
    std::unique_lock l(m_);
    ++arrived_;
    cv_.notify_all();
    cv_.wait(l, [&] { return open_; });
  }
  void open() {
    std::lock_guard l(m_);
    open_ = true;
    cv_.notify_all();
  }
  // Whether n answers are being held, within a minute.
  bool holding(int n) {
    std::unique_lock l(m_);
    return cv_.wait_for(l, std::chrono::seconds(60), [&] { return arrived_ >= n; });
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  int arrived_ = 0;
  bool open_ = false;
};

// A request sent from another thread while the gate holds the service;
// done() tells whether it has been answered. At its end the gate opens, so
// that no request outlives the test, whatever it found.
class Pending {
 public:
  Pending(std::shared_ptr<Gate> gate, std::function<Reply()> send)
      : gate_(std::move(gate)), thread_([this, send] {
          Reply r = send();
          std::lock_guard l(m_);
          reply_ = r;
          done_ = true;
          cv_.notify_all();
        }) {}
  ~Pending() {
    gate_->open();
    if (thread_.joinable()) thread_.join();
  }
  bool done() {
    std::lock_guard l(m_);
    return done_;
  }
  // The answer, waited for up to a minute; status 0 when none came.
  Reply answer() {
    std::unique_lock l(m_);
    cv_.wait_for(l, std::chrono::seconds(60), [&] { return done_; });
    return reply_;
  }

 private:
  std::shared_ptr<Gate> gate_;
  std::mutex m_;
  std::condition_variable cv_;
  bool done_ = false;
  Reply reply_;
  std::thread thread_;
};

class Recovery : public testing::ApiFixture {
 protected:
  testing::TestTLS tls;
  testing::SigningKey key;
  testing::StandIn service{tls};

  // What the stand-in service does; tests change it.
  struct Script {
    std::mutex m;
    std::string code = "123456";
    std::string challenge = std::string(64, 'c');
    // Each request gets a challenge and a code of its own, as the service
    // mails them; otherwise every one gets the two above.
    bool distinct = false;
    int issued = 0;
    std::map<std::string, std::pair<json, std::string>> byChallenge;  // the request and its code
    std::string lastCode;
    json lastRequest;                      // the last "request" action's body
    std::function<void(json&)> editProof;  // changes the signed payload
    std::string proofPrefix = std::string(access::kProofSignPrefix);
    const testing::SigningKey* signer = nullptr;
    int64_t nowSeconds = 0;
    int status = 0;              // when not 0, every answer has this status (a redirect its Location)
    std::shared_ptr<Gate> gate;  // when set, holds the answers to gatedAction
    std::string gatedAction;
  };
  std::shared_ptr<Script> script = std::make_shared<Script>();

  void wireApp(App& a) override {
    a.services.accountOrigin = service.origin();
    a.services.accountKey = key.publicHex();
    a.services.trustedCA = tls.caPEM();
    a.cfg.account_token = "owner-token";
    script->signer = &key;
    answerAsTheService();
  }

  void answerAsTheService() {
    service.handle([s = script](const httplib::Request& req, httplib::Response& res) {
      json body = json::parse(req.body, nullptr, false);
      std::shared_ptr<Gate> gate;
      {
        std::lock_guard l(s->m);
        if (s->gate && body.is_object() && body.value("action", "") == s->gatedAction) gate = s->gate;
      }
      if (gate) gate->pass();
      std::lock_guard l(s->m);
      if (s->status) {
        res.status = s->status;
        if (s->status / 100 == 3) res.set_header("Location", "https://127.0.0.1:1/elsewhere");
        return;
      }
      if (req.path != "/account/" || req.get_param_value("qrv_pin_recovery") != "1" || !body.is_object()) {
        res.status = 404;
        return;
      }
      auto issued = body["challenge"].is_string() ? s->byChallenge.find(body["challenge"]) : s->byChallenge.end();
      if (body["action"] == "request") {
        s->lastRequest = body;
        std::string challenge = s->challenge, code = s->code;
        if (s->distinct) {
          code = std::to_string(100000 + ++s->issued);
          challenge = std::string(58, 'd') + code;
        }
        s->byChallenge[challenge] = {body, code};
        s->lastCode = code;
        res.set_content(json{{"challenge", challenge}, {"extra", 1}}.dump(), "application/json");
      } else if (body["action"] == "verify" && issued != s->byChallenge.end() &&
                 body["code"] == issued->second.second) {
        const json& asked = issued->second.first;
        json payload = {{"purpose", "pin-reset"},         {"machine_id", asked["machine_id"]},
                        {"nonce", asked["nonce"]},        {"user_id", asked["user_id"]},
                        {"expires", s->nowSeconds + 300}, {"environment", asked["environment"]}};
        if (s->editProof) s->editProof(payload);
        res.set_content(json{{"proof", testing::signedProof(*s->signer, payload.dump(), s->proofPrefix)}}.dump(),
                        "application/json");
      } else {
        res.status = 403;
        res.set_content("{\"error\":\"wrong code\"}", "application/json");
      }
    });
  }

  void SetUp() override {
    ApiFixture::SetUp();
    script->nowSeconds = clockMs / 1000;
  }
  void later(int seconds) {
    clockMs += seconds * 1000;
    std::lock_guard l(script->m);
    script->nowSeconds = clockMs / 1000;
  }
  Reply ask(int64_t userID) { return post("/api/auth/recovery/request", {{"user_id", userID}}); }
  Reply complete(const std::string& code, const std::string& pin) {
    return post("/api/auth/recovery/complete", {{"code", code}, {"pin", pin}});
  }
  size_t calls() { return service.received().size(); }
  // Holds the stand-in's answers to action ("request", "verify") behind a new
  // gate; "" holds none.
  std::shared_ptr<Gate> hold(const std::string& action) {
    auto gate = action.empty() ? nullptr : std::make_shared<Gate>();
    std::lock_guard l(script->m);
    script->gate = gate;
    script->gatedAction = action;
    return gate;
  }
  std::string pending() { return getMeta(*app->db, "pin_recovery"); }
  std::string pinHash(int64_t id) { return app->db->query("SELECT pin_hash FROM users WHERE id=?", id).at(0).s(0); }
  void expectRefused(const Reply& r, int status, const std::string& error, const char* what) {
    EXPECT_EQ(r.status, status) << what << ": " << r.text;
    EXPECT_EQ(r["error"], error) << what;
  }
};

TEST_F(Recovery, RequestAlreadySentAndComplete) {
  int64_t admin = addUser("مدیر", "admin", "1234");
  requireLogins(true);
  auto before = cookie(tokenOf(admin, "1234"));
  setMeta(*app->db, "pin_block_" + std::to_string(admin), std::to_string(clockMs / 1000 + 300));
  ASSERT_EQ(post("/api/auth/login", {{"user_id", admin}, {"pin", "1234"}}).status, 403) << "blocked";

  Reply asked = ask(admin);
  ASSERT_EQ(asked.status, 200) << asked.text;
  EXPECT_EQ(asked.text, json({{"message", msg::kRecoveryCodeSent}}).dump() + "\n");
  auto seen = service.received();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].target, "/account/?qrv_pin_recovery=1");
  std::string id = *readFile(dir / "machine-id");
  id.pop_back();
  json sent = json::parse(seen[0].body);
  EXPECT_EQ(seen[0].body, json({{"action", "request"},
                                {"environment", app->mode},
                                {"machine_id", id},
                                {"nonce", sent["nonce"]},
                                {"token", "owner-token"},
                                {"user_id", admin}})
                              .dump())
      << "keys in alphabetical order";
  EXPECT_EQ(sent["nonce"].get<std::string>().size(), 64u);
  json stored = json::parse(pending());
  EXPECT_EQ(stored["user_id"], admin);
  EXPECT_EQ(stored["nonce"], sent["nonce"]);
  EXPECT_EQ(stored["challenge"], std::string(64, 'c'));
  EXPECT_EQ(stored["expires"], clockMs / 1000 + 600);

  later(30);
  Reply again = ask(admin);
  EXPECT_EQ(again.status, 200);
  EXPECT_EQ(again["message"], msg::kRecoveryAlreadySent);
  EXPECT_EQ(calls(), 1u) << "the service is not asked again";

  std::string oldHash = pinHash(admin);
  Reply done = complete("123456", "5678");
  ASSERT_EQ(done.status, 200) << done.text;
  EXPECT_EQ(done.text, "{\"ok\":true}\n");
  EXPECT_EQ(json::parse(service.received().back().body),
            json({{"action", "verify"}, {"challenge", std::string(64, 'c')}, {"code", "123456"}}));
  EXPECT_NE(pinHash(admin), oldHash);
  EXPECT_TRUE(pinHash(admin).starts_with("pbkdf2-v1$")) << "written in the current form";
  EXPECT_EQ(pending(), "");
  EXPECT_EQ(get("/api/customers", before).status, 401) << "every login ended";
  EXPECT_EQ(post("/api/auth/login", {{"user_id", admin}, {"pin", "1234"}}).status, 400) << "the block is lifted";
  EXPECT_EQ(post("/api/auth/login", {{"user_id", admin}, {"pin", "5678"}}).status, 200);
  expectRefused(complete("123456", "5678"), 400, msg::kRecoveryRequestFirst, "a second completion");

  struct stat st {};
  ASSERT_EQ(::stat((dir / "machine-id").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ask(admin);
  EXPECT_EQ(json::parse(service.received().back().body)["machine_id"], id) << "made once";
}

TEST_F(Recovery, TheCodeAndTheNewPINAreCheckedFirst) {
  int64_t admin = addUser("مدیر", "admin", "1234");
  ASSERT_EQ(ask(admin).status, 200);
  struct Case {
    const char* name;
    std::string code;
    std::string pin;
    std::string error;
  };
  const Case kCases[] = {
      {"a PIN of three digits", "123456", "123", msg::kRecoveryBadPIN},
      {"a PIN of nine digits", "123456", "123456789", msg::kRecoveryBadPIN},
      {"a PIN with a leading space", "123456", " 1234", msg::kRecoveryBadPIN},
      {"a PIN in Persian digits", "123456", "۱۲۳۴", msg::kRecoveryBadPIN},
      {"a PIN before a bad code", "12345", "12a4", msg::kRecoveryBadPIN},
      {"a code of five bytes", "12345", "5678", msg::kRecoveryBadCode},
      {"a code of seven bytes", "1234567", "5678", msg::kRecoveryBadCode},
      {"a code of six bytes in three letters", "۱۲۳", "5678", msg::kRecoveryRefused},
      {"a wrong code", "654321", "5678", msg::kRecoveryRefused},
  };
  std::string hash = pinHash(admin);
  for (const auto& c : kCases) {
    expectRefused(complete(c.code, c.pin), 400, c.error, c.name);
    EXPECT_EQ(pinHash(admin), hash) << c.name;
    EXPECT_NE(pending(), "") << c.name << ": the recovery stays for a retry";
  }
  EXPECT_EQ(complete("123456", "5678").status, 200) << "the right code after wrong ones";
}

TEST_F(Recovery, TheProofMustVerifyAndNameThisRecovery) {
  int64_t admin = addUser("مدیر", "admin", "1234");
  int64_t other = addUser("اپراتور", "operator", "4321");
  testing::SigningKey stranger;
  using Edit = std::function<void(Script&)>;
  auto payload = [](std::function<void(json&)> f) { return [f](Script& s) { s.editProof = f; }; };
  struct Case {
    const char* name;
    Edit edit;
    std::string error;  // "" for taken
  };
  const Case kCases[] = {
      {"expired a second ago", payload([](json& p) { p["expires"] = p["expires"].get<int64_t>() - 301; }),
       msg::kRecoveryNotForUs},
      {"expiring now", payload([](json& p) { p["expires"] = p["expires"].get<int64_t>() - 300; }), ""},
      {"expiring in 900 s", payload([](json& p) { p["expires"] = p["expires"].get<int64_t>() + 600; }), ""},
      {"expiring in 901 s", payload([](json& p) { p["expires"] = p["expires"].get<int64_t>() + 601; }),
       msg::kRecoveryNotForUs},
      {"for another machine", payload([](json& p) { p["machine_id"] = std::string(64, 'e'); }), msg::kRecoveryNotForUs},
      {"for another workspace", payload([](json& p) { p["environment"] = "work"; }), msg::kRecoveryNotForUs},
      {"for another user", payload([other](json& p) { p["user_id"] = other; }), msg::kRecoveryNotForUs},
      {"for another nonce", payload([](json& p) { p["nonce"] = std::string(64, '0'); }), msg::kRecoveryNotForUs},
      {"for another purpose", payload([](json& p) { p["purpose"] = "login"; }), msg::kRecoveryNotForUs},
      {"a user id as text", payload([](json& p) { p["user_id"] = std::to_string(p["user_id"].get<int64_t>()); }),
       msg::kRecoveryNotForUs},
      {"without an expiry", payload([](json& p) { p.erase("expires"); }), msg::kRecoveryNotForUs},
      {"signed by another key", [&](Script& s) { s.signer = &stranger; }, msg::kRecoveryBadSignature},
      {"signed without the prefix", [](Script& s) { s.proofPrefix = ""; }, msg::kRecoveryBadSignature},
  };
  for (const auto& c : kCases) {
    later(601);  // past the request limit of the case before
    ASSERT_EQ(ask(admin).status, 200) << c.name;
    std::string hash = pinHash(admin);
    {
      std::lock_guard l(script->m);
      script->editProof = nullptr;
      script->signer = &key;
      script->proofPrefix = std::string(access::kProofSignPrefix);
      c.edit(*script);
    }
    Reply r = complete("123456", "5678");
    if (c.error.empty()) {
      EXPECT_EQ(r.status, 200) << c.name << ": " << r.text;
      EXPECT_NE(pinHash(admin), hash) << c.name;
    } else {
      expectRefused(r, 400, c.error, c.name);
      EXPECT_EQ(pinHash(admin), hash) << c.name;
      // Ended, so the next case asks afresh.
      setMeta(*app->db, "pin_recovery", "");
    }
  }
}

TEST_F(Recovery, ProofsThatAreNotTwoSignedParts) {
  int64_t admin = addUser("مدیر", "admin", "1234");
  struct Case {
    const char* name;
    std::string answer;
    std::string error;
  };
  std::string good = testing::signedProof(key, "{}", access::kProofSignPrefix);
  const Case kCases[] = {
      {"no proof", "{}", msg::kRecoveryBadProof},
      {"a proof that is a number", "{\"proof\":7}", msg::kRecoveryBadProof},
      {"one part", "{\"proof\":\"abc\"}", msg::kRecoveryBadProof},
      {"three parts", json{{"proof", good + ".x"}}.dump(), msg::kRecoveryBadProof},
      {"padded Base64", json{{"proof", good + "=="}}.dump(), msg::kRecoveryBadSignature},
      {"the standard alphabet", "{\"proof\":\"a+b.c/d\"}", msg::kRecoveryBadSignature},
      {"a signed payload that is not JSON",
       json{{"proof", testing::signedProof(key, "not json", access::kProofSignPrefix)}}.dump(), msg::kRecoveryNotForUs},
  };
  for (const auto& c : kCases) {
    later(601);
    ASSERT_EQ(ask(admin).status, 200) << c.name;
    service.handle([answer = c.answer](const httplib::Request&, httplib::Response& res) {
      res.set_content(answer, "application/json");
    });
    expectRefused(complete("123456", "5678"), 400, c.error, c.name);
    setMeta(*app->db, "pin_recovery", "");
    answerAsTheService();
  }
}

TEST_F(Recovery, TheRequestsRefusals) {
  int64_t admin = addUser("مدیر", "admin", "1234");
  int64_t idle = addUser("کنار", "operator", "1234", false);
  app->db->exec("UPDATE users SET deleted=1 WHERE id=?", addUser("رفته", "operator", "1234"));
  auto answer = [&](std::function<void(httplib::Response&)> f) {
    service.handle([f](const httplib::Request&, httplib::Response& res) { f(res); });
  };
  struct Case {
    const char* name;
    std::function<void()> before;
    int64_t user;
    std::string error;
  };
  const Case kCases[] = {
      {"an unknown user", [] {}, 999, msg::kRecoveryBadUser},
      {"an inactive user", [] {}, idle, msg::kRecoveryBadUser},
      {"a deleted user", [] {}, idle + 1, msg::kRecoveryBadUser},
      {"no owner credential", [&] { betweenRequests([&] { app->cfg.account_token = ""; }); }, admin,
       msg::kRecoveryNoOwner},
      {"no service address",
       [&] {
         betweenRequests([&] {
           app->cfg.account_token = "owner-token";
           app->services.accountOrigin = "";
         });
       },
       admin, msg::kRecoveryUnreachable},
      {"a service that does not answer",
       [&] { betweenRequests([&] { app->services.accountOrigin = "https://127.0.0.1:1"; }); }, admin,
       msg::kRecoveryUnreachable},
      {"a status other than 200",
       [&] {
         betweenRequests([&] { app->services.accountOrigin = service.origin(); });
         answer([](httplib::Response& res) { res.status = 500; });
       },
       admin, msg::kRecoveryRefused},
      {"a redirect",
       [&] {
         answer([this](httplib::Response& res) {
           res.status = 302;
           res.set_header("Location", service.origin() + "/elsewhere");
         });
       },
       admin, msg::kRecoveryRefused},
      {"an answer that is not JSON",
       [&] { answer([](httplib::Response& res) { res.set_content("<html>", "text/html"); }); }, admin,
       msg::kRecoveryBadAnswer},
      {"an answer beyond 32768 bytes",
       [&] {
         answer([](httplib::Response& res) {
           res.set_content(json{{"pad", std::string(32768, 'x')}, {"challenge", std::string(64, 'c')}}.dump(),
                           "application/json");
         });
       },
       admin, msg::kRecoveryBadAnswer},
      {"no challenge", [&] { answer([](httplib::Response& res) { res.set_content("{}", "application/json"); }); },
       admin, msg::kRecoveryNoChallenge},
      {"a challenge of 63 characters",
       [&] {
         answer([](httplib::Response& res) {
           res.set_content(json{{"challenge", std::string(63, 'c')}}.dump(), "application/json");
         });
       },
       admin, msg::kRecoveryNoChallenge},
  };
  for (const auto& c : kCases) {
    later(601);
    c.before();
    expectRefused(ask(c.user), 400, c.error, c.name);
    EXPECT_EQ(pending(), "") << c.name;
  }
  for (const auto& r : service.received())
    EXPECT_EQ(r.target.find("elsewhere"), std::string::npos) << "a redirect is the final answer";
}

TEST_F(Recovery, ARequestForAnotherUserReplacesThePendingOne) {
  int64_t a = addUser("مدیر", "admin", "1234");
  int64_t b = addUser("مدیر دوم", "admin", "1234");
  ASSERT_EQ(ask(a).status, 200);
  ASSERT_EQ(ask(b).status, 200);
  EXPECT_EQ(json::parse(pending())["user_id"], b);
  EXPECT_EQ(calls(), 2u);
  // The service's proof names the request it last had: b's.
  std::string hashA = pinHash(a);
  ASSERT_EQ(complete("123456", "5678").status, 200);
  EXPECT_EQ(pinHash(a), hashA);

  // An expired recovery is one nobody can complete, and any user may ask again.
  ASSERT_EQ(ask(a).status, 200);
  later(601);
  expectRefused(complete("123456", "5678"), 400, msg::kRecoveryRequestFirst, "expired");
  EXPECT_EQ(ask(a)["message"], msg::kRecoveryCodeSent);
}

TEST_F(Recovery, RequestsAndWrongCodesAreLimitedAcrossARestart) {
  std::vector<int64_t> users;
  for (int i = 0; i < 11; ++i) users.push_back(addUser("کاربر " + std::to_string(i), "operator", "1234"));
  // Three per user: the same user again needs another's request in between.
  for (int round = 0; round < 3; ++round) {
    ASSERT_EQ(ask(users[0]).status, 200) << round;
    ASSERT_EQ(ask(users[1]).status, 200) << round;
  }
  size_t before = calls();
  expectRefused(ask(users[0]), 429, msg::kRecoveryTooMany, "a fourth request for one user");
  EXPECT_EQ(calls(), before) << "refused before the service is asked";
  // Ten per address: six so far.
  for (int i = 2; i < 6; ++i) ASSERT_EQ(ask(users[i]).status, 200) << i;
  expectRefused(ask(users[6]), 429, msg::kRecoveryTooMany, "an eleventh request from one address");

  stopServer();
  startServer();
  expectRefused(ask(users[7]), 429, msg::kRecoveryTooMany, "after a restart");
  later(601);
  ASSERT_EQ(ask(users[7]).status, 200) << "ten minutes later";

  // Five wrong codes end the recovery.
  for (int i = 1; i < access::kRecoveryWrongCodes; ++i)
    expectRefused(complete("000000", "5678"), 400, msg::kRecoveryRefused, "a wrong code");
  expectRefused(complete("000000", "5678"), 429, msg::kRecoveryTooMany, "the fifth wrong code");
  EXPECT_EQ(pending(), "");
  expectRefused(complete("123456", "5678"), 400, msg::kRecoveryRequestFirst, "the right code, too late");
}

// The account service is called without the write mutex: while a request or
// a completion waits for its answer, the shop's writes go on.
TEST_F(Recovery, TheShopWritesWhileTheServiceIsSlow) {
  int64_t admin = addUser("مدیر", "admin", "1234");
  struct Case {
    const char* name;
    const char* held;  // the service's action held back
  };
  const Case kCases[] = {{"a request", "request"}, {"a completion", "verify"}};
  for (const auto& c : kCases) {
    later(601);  // the last case's recovery has expired
    bool completing = std::string(c.held) == "verify";
    if (completing) ASSERT_EQ(ask(admin).status, 200) << c.name;
    auto gate = hold(c.held);
    Pending waiting(gate, [&] { return completing ? complete("123456", "5678") : ask(admin); });
    ASSERT_TRUE(gate->holding(1)) << c.name << ": the service was never asked";
    Pending sale(gate, [&] {
      return post("/api/sales", {{"items", {{{"name", "خدمت"}, {"unit_price", 7000}}}},
                                 {"payments", {{{"method_id", "cash"}, {"amount", 7000}}}}});
    });
    Reply sold = sale.answer();
    bool stillWaiting = !waiting.done();
    EXPECT_EQ(sold.status, 200) << c.name << ": " << sold.text;
    EXPECT_TRUE(stillWaiting) << c.name << ": the sale was answered only after the service";
    gate->open();
    Reply r = waiting.answer();
    EXPECT_EQ(r.status, 200) << c.name << ": " << r.text;
    hold("");
  }
}

// While a request waits on the service, one for the same user answers as a
// pending recovery does; one for another user waits its turn and then
// replaces it, as a later request for another user always does.
TEST_F(Recovery, RequestsWhileOneWaitsOnTheService) {
  int64_t a = addUser("مدیر", "admin", "1234");
  int64_t b = addUser("مدیر دوم", "admin", "1234");
  auto gate = hold("request");
  Pending first(gate, [&] { return ask(a); });
  ASSERT_TRUE(gate->holding(1));
  Reply again = ask(a);
  EXPECT_EQ(again.status, 200) << again.text;
  EXPECT_EQ(again["message"], msg::kRecoveryAlreadySent);
  EXPECT_EQ(calls(), 1u) << "the service is not asked again";
  Pending other(gate, [&] { return ask(b); });
  gate->open();
  EXPECT_EQ(first.answer()["message"], msg::kRecoveryCodeSent);
  EXPECT_EQ(other.answer()["message"], msg::kRecoveryCodeSent);
  EXPECT_EQ(calls(), 2u);
  EXPECT_EQ(json::parse(pending())["user_id"], b);
  EXPECT_EQ(complete("123456", "5678").status, 200) << "the service's proof names b's request, which is pending";
}

// Codes sent together are checked one at a time, so the service is asked
// for no more of them than the pending recovery allows.
TEST_F(Recovery, WrongCodesSentTogetherReachTheServiceFiveTimes) {
  int64_t admin = addUser("مدیر", "admin", "1234");
  ASSERT_EQ(ask(admin).status, 200);
  std::vector<Reply> replies(12);
  std::vector<std::thread> clients;
  for (auto& r : replies) clients.emplace_back([&] { r = complete("000000", "5678"); });
  for (auto& t : clients) t.join();
  std::map<std::string, int> seen;
  for (const auto& r : replies)
    ++seen[std::to_string(r.status) + " " + (r["error"].is_string() ? r["error"].get<std::string>() : r.text)];
  EXPECT_EQ(seen, (std::map<std::string, int>{{"400 " + std::string(msg::kRecoveryRefused), 4},
                                              {"429 " + std::string(msg::kRecoveryTooMany), 1},
                                              {"400 " + std::string(msg::kRecoveryRequestFirst), 7}}));
  int verified = 0;
  for (const auto& r : service.received()) verified += json::parse(r.body)["action"] == "verify";
  EXPECT_EQ(verified, access::kRecoveryWrongCodes);
}

// Requests the server sees come from this host's own address on its network,
// as it sees a phone on the café's Wi-Fi with -lan: their wrong codes close
// recovery from the network for the day, and the front desk still recovers
// the same user's PIN.
TEST_F(Recovery, WrongCodesFromTheNetworkLeaveTheFrontDeskOpen) {
  std::string lan = testing::networkAddress();
  if (lan.empty()) GTEST_SKIP() << "this host has no IPv4 address but loopback to reach the server from";
  int64_t admin = addUser("مدیر", "admin", "1234");
  auto askFrom = [&] { return testing::postFrom(lan, port, "/api/auth/recovery/request", {{"user_id", admin}}); };
  auto wrongFrom = [&] {
    return testing::postFrom(lan, port, "/api/auth/recovery/complete", {{"code", "000000"}, {"pin", "5678"}});
  };
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(askFrom().status, 200) << round;
    for (int i = 1; i < access::kRecoveryWrongCodes; ++i)
      expectRefused(wrongFrom(), 400, msg::kRecoveryRefused, "a wrong code from the network");
    expectRefused(wrongFrom(), 429, round ? msg::kRecoveryClosedToday : msg::kRecoveryTooMany,
                  "the last wrong code of a recovery");
  }
  expectRefused(askFrom(), 429, msg::kRecoveryClosedToday, "the network's share of the day is spent");
  Reply asked = ask(admin);
  EXPECT_EQ(asked.status, 200) << asked.text;
  EXPECT_EQ(asked["message"], msg::kRecoveryCodeSent);
  Reply done = complete("123456", "5678");
  EXPECT_EQ(done.status, 200) << done.text;
}

// The limits, each case a run of steps from a fresh count: who asks for which
// user or answers with a code, from which address, what the service does, and
// what comes back. The shop's own computer asks from 127.0.0.1; the others are
// addresses an attacker on the network takes one after another. One test host
// cannot be several machines of a LAN, so this App counts the other loopback
// addresses as the network's: its server sees each request come from the
// address its client bound, and only where the line between the sides is
// drawn differs from the program's. A right code is the one the service
// mailed for the last request answered from that address.
class RecoveryLimits : public Recovery {
 protected:
  void wireApp(App& a) override {
    Recovery::wireApp(a);
    access::sides(a).thisMachine = [](std::string_view address) { return address == kShop; };
    std::lock_guard l(script->m);
    script->distinct = true;
  }

  enum class Act { Ask, RightCode, WrongCode, Wait, ToMidnight };
  enum class Service {
    Answers,
    Down,
    Redirects,
    Fails,
    ProofForAnotherMachine,
    ProofForAnotherUser,
    ProofForAnotherWorkspace
  };
  struct Want {
    int status;
    const char* text;  // the message, or the error; "" for {"ok": true}
  };
  struct Step {
    Act act;
    int user = 0;  // the users' index: 0 and 1 are administrators, 2 to 11 operators
    const char* from = nullptr;
    Want want{};
    Service service = Service::Answers;
    int times = 1;  // the same step again; for Ask, each for the next user when users is set
    bool users = false;
    int64_t seconds = 0;  // Wait: this long; ToMidnight: this far from the next local midnight
  };
  static constexpr const char* kShop = "127.0.0.1";
  static constexpr const char* kA1 = "127.0.0.2";
  static constexpr const char* kA2 = "127.0.0.3";
  static constexpr const char* kA3 = "127.0.0.4";
  static constexpr const char* kA4 = "127.0.0.5";
  static constexpr Want kSent{200, msg::kRecoveryCodeSent};
  static constexpr Want kAlready{200, msg::kRecoveryAlreadySent};
  static constexpr Want kDone{200, ""};
  static constexpr Want kTooMany{429, msg::kRecoveryTooMany};
  static constexpr Want kClosed{429, msg::kRecoveryClosedToday};
  static constexpr Want kUnreachable{400, msg::kRecoveryUnreachable};
  static constexpr Want kRefused{400, msg::kRecoveryRefused};
  static constexpr Want kNotForUs{400, msg::kRecoveryNotForUs};
  static constexpr Want kRequestFirst{400, msg::kRecoveryRequestFirst};

  static Step ask(int user, const char* from, Want want, Service service = Service::Answers, int times = 1) {
    return {Act::Ask, user, from, want, service, times};
  }
  // One request for each of count users from first on.
  static Step askEach(int first, int count, const char* from, Want want) {
    return {Act::Ask, first, from, want, Service::Answers, count, true};
  }
  static Step code(const char* from, Want want, Service service = Service::Answers, int times = 1) {
    return {Act::RightCode, 0, from, want, service, times};
  }
  static Step wrong(const char* from, Want want, int times = 1) {
    return {Act::WrongCode, 0, from, want, Service::Answers, times};
  }
  static Step wait(int64_t seconds) { return {Act::Wait, 0, nullptr, {}, Service::Answers, 1, false, seconds}; }
  static Step toMidnight(int64_t seconds) {
    return {Act::ToMidnight, 0, nullptr, {}, Service::Answers, 1, false, seconds};
  }

  // A loopback address of its own: 127.0.0.0/8 is all this machine's.
  Reply postFrom(const char* from, const std::string& path, const json& body) {
    return testing::postFrom(from, port, path, body);
  }

  void serve(Service service) {
    betweenRequests([&] {
      app->services.accountOrigin = service == Service::Down ? "https://127.0.0.1:1" : this->service.origin();
    });
    std::lock_guard l(script->m);
    script->status = service == Service::Redirects ? 302 : service == Service::Fails ? 503 : 0;
    script->editProof = nullptr;
    if (service == Service::ProofForAnotherMachine)
      script->editProof = [](json& p) { p["machine_id"] = std::string(64, 'e'); };
    if (service == Service::ProofForAnotherUser)
      script->editProof = [](json& p) { p["user_id"] = p["user_id"].get<int64_t>() + 1000; };
    if (service == Service::ProofForAnotherWorkspace) script->editProof = [](json& p) { p["environment"] = "work"; };
  }

  void moveTo(int64_t seconds) {
    clockMs = seconds * 1000;
    std::lock_guard l(script->m);
    script->nowSeconds = seconds;
  }

  static int64_t nextLocalMidnight(int64_t seconds) {
    std::tm tm{};
    EXPECT_TRUE(localParts(seconds, tm));
    tm.tm_mday += 1;
    tm.tm_hour = tm.tm_min = tm.tm_sec = 0;
    return localInstant(tm).value();
  }
};

TEST_F(RecoveryLimits, HoldTheAttackerAndLetTheOwnerThrough) {
  std::vector<int64_t> users = {addUser("مدیر", "admin", "1234"), addUser("مدیر دوم", "admin", "1234")};
  for (int i = 2; i < 12; ++i) users.push_back(addUser("اپراتور " + std::to_string(i), "operator", "1234"));
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  const Case kCases[] = {
      {"a request counts only once the service has answered with a challenge",
       {ask(0, kShop, kUnreachable, Service::Down, 3), ask(0, kShop, kRefused, Service::Redirects),
        ask(0, kShop, kRefused, Service::Fails), ask(0, kShop, kSent), ask(1, kShop, kSent), ask(0, kShop, kSent),
        ask(1, kShop, kSent), ask(0, kShop, kSent), ask(1, kShop, kSent), ask(0, kShop, kTooMany)}},
      {"only the service's refusal of a code is a wrong code",
       {ask(0, kShop, kSent), code(kShop, kUnreachable, Service::Down, 2), code(kShop, kRefused, Service::Redirects, 2),
        code(kShop, kRefused, Service::Fails, 2), code(kShop, kNotForUs, Service::ProofForAnotherMachine),
        code(kShop, kNotForUs, Service::ProofForAnotherUser), code(kShop, kNotForUs, Service::ProofForAnotherWorkspace),
        wrong(kShop, kRefused, 4), code(kShop, kDone),
        // Nine wrong codes today, none of the failures above among them.
        ask(0, kShop, kSent), wrong(kShop, kRefused, 4), wrong(kShop, kTooMany), ask(0, kShop, kSent),
        code(kShop, kDone)}},
      {"wrong codes for a user are capped for the day, from every address of the network",
       {ask(0, kA1, kSent), wrong(kA1, kRefused, 4), wrong(kA1, kTooMany), ask(0, kA2, kSent), wrong(kA2, kRefused, 4),
        wrong(kA2, kClosed), ask(0, kA3, kClosed),
        // The front desk's recovery of that user stays open, and so does
        // another user's on the network.
        ask(0, kShop, kSent), code(kShop, kDone), ask(1, kA3, kSent), code(kA3, kDone), toMidnight(-1),
        ask(0, kA4, kClosed), toMidnight(0), ask(0, kA4, kSent), code(kA4, kDone)}},
      {"the front desk's wrong codes are capped for the day on the front desk alone",
       {ask(0, kShop, kSent), wrong(kShop, kRefused, 4), wrong(kShop, kTooMany), ask(0, kShop, kSent),
        wrong(kShop, kRefused, 4), wrong(kShop, kClosed), ask(0, kShop, kClosed), ask(0, kA1, kSent),
        code(kA1, kDone)}},
      {"wrong codes from the network never reach the front desk's recovery",
       {ask(0, kShop, kSent), wrong(kA1, kRequestFirst, 6), wrong(kA2, kRequestFirst, 6), code(kShop, kDone)}},
      {"a recovery asked for on the network neither replaces nor ends the front desk's",
       {ask(0, kShop, kSent), ask(1, kA1, kSent), wrong(kA1, kRefused, 4), wrong(kA1, kTooMany),
        ask(0, kShop, kAlready), ask(0, kA2, kSent), ask(0, kShop, kAlready), code(kShop, kDone)}},
      {"an attacker's requests for a user do not hold the owner's",
       {ask(0, kA1, kSent), ask(1, kA1, kSent), ask(0, kA2, kSent), ask(1, kA2, kSent), ask(0, kA3, kSent),
        ask(1, kA3, kSent), ask(0, kShop, kSent), code(kShop, kDone)}},
      {"on the network, a recovery someone else asked for holds its owner only until it has failed or expired",
       {ask(0, kA1, kSent), ask(1, kA1, kSent), ask(0, kA2, kSent), ask(1, kA2, kSent), ask(0, kA3, kSent),
        wrong(kA3, kRefused, 4), wrong(kA3, kTooMany), ask(0, kA2, kSent),
        // While one is pending, its code is in the owner's mailbox.
        wait(601), ask(0, kA4, kSent), ask(0, kA2, kAlready), wait(600), ask(0, kA2, kSent), code(kA2, kDone)}},
      {"an address's share holds that address only, and counts answered requests only",
       {ask(0, kA1, kUnreachable, Service::Down, 3), askEach(2, 10, kA1, kSent), ask(0, kA1, kTooMany),
        ask(0, kA2, kSent), code(kA2, kDone)}},
  };
  for (const auto& c : kCases) {
    betweenRequests([&] {
      for (const char* key : {"pin_recovery", "pin_recovery_limits", "pin_recovery_net", "pin_recovery_limits_net"})
        setMeta(*app->db, key, "");
    });
    std::map<std::string, std::string> codes;  // the last one mailed for a request from each address
    int n = 0;
    for (const Step& step : c.steps) {
      ++n;
      if (step.act == Act::Wait) {
        later(static_cast<int>(step.seconds));
        continue;
      }
      if (step.act == Act::ToMidnight) {
        moveTo(nextLocalMidnight(clockMs / 1000) + step.seconds);
        continue;
      }
      serve(step.service);
      for (int i = 0; i < step.times; ++i) {
        Reply r;
        if (step.act == Act::Ask) {
          r = postFrom(step.from, "/api/auth/recovery/request",
                       {{"user_id", users.at(step.user + (step.users ? i : 0))}});
          if (r.status == 200 && r["message"] == msg::kRecoveryCodeSent) {
            std::lock_guard l(script->m);
            codes[step.from] = script->lastCode;
          }
        } else {
          r = postFrom(step.from, "/api/auth/recovery/complete",
                       {{"code", step.act == Act::RightCode ? codes[step.from] : "000000"}, {"pin", "5678"}});
        }
        std::string where = std::string(c.name) + ", step " + std::to_string(n) + "." + std::to_string(i + 1);
        EXPECT_EQ(r.status, step.want.status) << where << ": " << r.text;
        if (r.status == 200 && !*step.want.text) {
          EXPECT_EQ(r.text, "{\"ok\":true}\n") << where;
        } else {
          EXPECT_EQ(r[r.status == 200 ? "message" : "error"], step.want.text) << where;
        }
      }
    }
  }
}

}  // namespace
}  // namespace vt
