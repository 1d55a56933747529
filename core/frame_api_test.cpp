// The request path over HTTP: guard, update gate, router, handler wrapper,
// answers and the action log, against the real server.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <barrier>
#include <thread>

#include "core/actionlog.h"
#include "core/database.h"
#include "core/messages.h"
#include "core/workspace.h"
#include "testing/raw_http.h"
#include "testing/server_fixture.h"

namespace vt {
namespace {

using namespace std::chrono_literals;

// The result must hold an answer, because it is dereferenced unchecked; a body that is not JSON
// throws and fails the test.
json body(const httplib::Result& r) { return json::parse(r->body); }

// Put into app->requiredUpdate, it closes the update gate when minVersion is newer than the
// running program: 9.0.0 gives 426, while 1.3.4 lets requests through.
UpdateRelease requiring(const char* minVersion) {
  UpdateRelease r;
  r.min_version = minVersion;
  r.version = minVersion;
  return r;
}

// A test picks its caller by header and its handler by path. The routes added here each end in one
// particular way, so an unexpected status points at the layer that gave it.
class Frame : public testing::ServerFixture {
 protected:
  void wireApp(App& a) override {
    // Tests name the caller in a header: "admin", "operator", "401" or nothing.
    a.hooks.authenticate = [](App&, const httplib::Request& req) -> std::optional<User> {
      // A missing header reads as an empty string, so sending no header and sending an empty one
      // both mean nobody is logged in; the raw cases below rely on it.
      std::string who = req.get_header_value("X-Test-User");
      if (who == "401") throw ApiError(401, msg::kLoginRequired);
      if (who.empty()) return std::nullopt;
      // Any other name logs in, but only "admin" gets the admin role, so "operator" is a valid
      // login that kAdminOnly must refuse.
      return User{1, who, who == "admin" ? "admin" : "operator", true, true};
    };
  }

  void addRoutes(Router& r) override {
    // Answers with the attached user's name, or an empty one when there is none, so a test can see
    // what the wrapper put in the context.
    auto echoUser = [](Ctx& c) { return json{{"user", c.user ? c.user->name : ""}}; };
    r.handle("GET", "/api/t/read", echoUser);
    r.handle("POST", "/api/t/write", echoUser);
    r.handle("POST", "/api/t/admin", echoUser, kAdminOnly);
    r.handle("POST", "/api/t/open", echoUser, kNoLogin);
    r.handle("POST", "/api/t/nolock", echoUser, kNoLogin | kNoWriteLock);
    // Sits under /api/setup/ so that a write can be shown to pass while setup is still incomplete.
    r.handle("POST", "/api/setup/t", echoUser);
    // A null value and an empty object are different answers: null is sent as {"ok":true}, while
    // the object below goes out as {}.
    r.handle("POST", "/api/t/none", [](Ctx&) { return json(); });
    r.handle("POST", "/api/t/empty", [](Ctx&) { return json::object(); });
    r.handle("POST", "/api/t/boom", [](Ctx&) -> json { throw std::runtime_error("boom"); });
    r.handle("POST", "/api/t/dberr", [](Ctx& c) -> json {
      // The table does not exist, so the statement fails with the engine's own text, which the
      // test then looks for in the answer.
      c.q().exec("INSERT INTO nowhere VALUES(1)");
      return json();
    });
    r.handle("GET", "/api/t/norow", [](Ctx& c) -> json {
      // No row has id -1, so this always throws. The added context must not change the error's
      // kind, or the answer would be 500 instead of 404.
      if (!c.q().queryOne("SELECT id FROM logs WHERE id=-1")) throw NoRowError().wrapped("reading the row");
      return json();
    });
    r.handle("POST", "/api/t/conflict", [](Ctx&) -> json {
      try {
        throw conflict("تداخل");
      } catch (const Error& e) {
        // The context is meant for the log; the client must still get 409 with the first message
        // alone.
        throw e.wrapped("while doing it");
      }
    });
    r.handle("POST", "/api/t/slow", [this](Ctx&) {
      int now = ++inside_;
      maxInside_ = std::max(maxInside_.load(), now);
      // Staying inside for 30 ms gives a second writer time to enter if the lock allowed it;
      // inside_ would then reach 2 and maxInside_ would remember it.
      std::this_thread::sleep_for(30ms);
      --inside_;
      return json();
    });
    r.handle("POST", "/api/t/echo", [](Ctx& c) {
      json j;
      readJSON(c, j);
      return json{{"got", j}};
    });
    // Raw routes on the one frame: a failure of any kind is its answer.
    auto rawRoute = [](RawRoute how, std::function<std::optional<json>(Ctx&, RawFrame&)> fn) {
      // Both how and fn are copied into the handler, since it runs long after rawRoute has
      // returned and its parameters are gone.
      return [how, fn](Ctx& c) { runRaw(c, how, [&](RawFrame& f) { return fn(c, f); }); };
    };
    r.raw("POST", "/api/t/raw/boom", rawRoute({RawLock::Read}, [](Ctx&, RawFrame& f) -> std::optional<json> {
            // Taken before the throw, so that HandlerOutcomes can check that the frame gives the
            // mutex back when a raw handler fails.
            f.takeWriteMutex();
            throw std::out_of_range("index");
          }));
    r.raw("GET", "/api/t/raw/admin",
          rawRoute({RawLock::Read, false, RawRoute::Login::Admin}, [](Ctx&, RawFrame& f) -> std::optional<json> {
            // The user can be null even on this admin route, because it is open while nobody is
            // logged in.
            return json{{"user", f.user() ? f.user()->name : ""}};
          }));
    r.raw("GET", "/api/t/raw/file",
          rawRoute({RawLock::Exclusive, false, RawRoute::Login::Any}, [](Ctx& c, RawFrame&) -> std::optional<json> {
            c.res.set_content("a,b\n", "text/csv; charset=utf-8");
            // No value means the answer is already in c.res: the CSV goes out as it stands,
            // without the line feed that JSON answers end with.
            return std::nullopt;
          }));
    r.raw("GET", "/api/t/raw/conflict",
          rawRoute({RawLock::None}, [](Ctx&, RawFrame&) -> std::optional<json> { throw conflict("تداخل"); }));
    r.handle("GET", "/api/t/big", [this](Ctx&) {
      // 24 MiB is 25,165,824 characters, meant to be far more than the socket buffers take while
      // the client reads nothing, so the server's write has to block.
      json big{{"data", std::string(24 << 20, 'x')}};
      // Set as the last step before returning, so a test that sees it knows that only sending the
      // answer is left.
      bigReturned_ = true;
      return big;
    });
  }

  httplib::Headers headers(std::initializer_list<std::pair<std::string, std::string>> hs = {}) {
    httplib::Headers h;
    for (auto& [k, v] : hs) h.emplace(k, v);
    return h;
  }

  // Handlers change these on the server's threads while the test reads them on its own, hence the
  // atomics.
  std::atomic<int> inside_{0}, maxInside_{0};
  std::atomic<bool> bigReturned_{false};
};

TEST_F(Frame, RoutingAnswers) {
  auto c = client();
  struct Case {
    const char* method;
    const char* path;
    int status;
  };
  // A known path with the wrong method or a trailing slash gets the same 404 as an unknown path;
  // there is no 405, and OPTIONS has no special answer.
  const Case kCases[] = {
      {"DELETE", "/api/ping", 404}, {"PATCH", "/api/settings", 404}, {"GET", "/api/ping/", 404},
      {"POST", "/api/ping", 404},   {"OPTIONS", "/api/ping", 404},   {"GET", "/api/nothing/here", 404},
      {"GET", "/api/ping", 200},
  };
  for (const auto& k : kCases) {
    // Built by hand so that the method can come from the table, PATCH and OPTIONS included.
    httplib::Request req;
    req.method = k.method;
    req.path = k.path;
    auto r = c.send(req);
    ASSERT_TRUE(r) << k.method << " " << k.path;
    EXPECT_EQ(r->status, k.status) << k.method << " " << k.path;
    if (k.status == 404) {
      // Compared byte for byte, with the line feed that ends every JSON answer.
      EXPECT_EQ(r->body, "{\"error\":\"مسیر API یافت نشد\"}\n") << k.path;
    }
    // Searching backwards from position 0 can match only at the start, so this is a prefix test:
    // no cross-origin header may appear on any of these answers.
    for (const auto& [name, v] : r->headers) EXPECT_EQ(name.rfind("Access-Control", 0), std::string::npos) << name;
    EXPECT_EQ(r->get_header_value("Cache-Control"), "no-store") << k.path;
  }
  // HEAD is served by the GET route, with its status but no body.
  auto head = c.Head("/api/ping");
  ASSERT_TRUE(head);
  EXPECT_EQ(head->status, 200);
  EXPECT_EQ(head->body, "");
}

TEST_F(Frame, GuardComesBeforeTheGateAndTheGateLetsItsPathsThrough) {
  app->requiredUpdate = requiring("9.0.0");
  auto c = client();
  struct Case {
    const char* method;
    const char* path;
    int status;
  };
  // Paths below /api/auth/ and /api/update/ pass the gate and reach the router, which answers 404
  // for unknown names. "/api/auth" without the slash is not below it, so it gets 426, as does an
  // unknown path outside them: the gate runs before the router.
  const Case kCases[] = {
      {"GET", "/api/t/read", 426},
      {"GET", "/api/ping", 200},
      {"GET", "/api/auth/unknown", 404},
      {"GET", "/api/update/unknown", 404},
      {"GET", "/api/unknown", 426},
      {"GET", "/api/auth", 426},
      {"POST", "/api/system/shutdown/", 426},
      {"POST", "/api/t/open", 426},
  };
  for (const auto& k : kCases) {
    httplib::Request req;
    req.method = k.method;
    req.path = k.path;
    auto r = c.send(req);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, k.status) << k.path;
    if (k.status == 426) {
      EXPECT_EQ(body(r), (json{{"error", msg::kUpdateRequired}, {"update_required", true}})) << k.path;
    }
  }
  // The required update is still set, so getting 403 rather than 426 shows that the host guard
  // runs first.
  auto refused = c.Get("/api/t/read", headers({{"Host", "shop-pc:7777"}}));
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 403);
  EXPECT_EQ(body(refused)["error"], msg::kHostRefused);
  // The web client's files meet neither test.
  auto page = c.Get("/", headers({{"Host", "shop-pc:7777"}}));
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  // A required release that is not newer than us enforces nothing.
  app->requiredUpdate = requiring("1.3.4");
  EXPECT_EQ(c.Get("/api/t/read")->status, 200);
}

// HTTP/1.1 answers a request with two Host headers 400, whichever comes
// first: the guard reads only one of them.
TEST_F(Frame, TwoHostHeadersAreABadRequest) {
  struct Case {
    const char* name;
    const char* target;
    const char* hosts;
    int status;
  };
  // The third row spells its second header in lower case, since header names ignore case, and the
  // fourth shows that the rule covers the client's files as well as the API.
  const Case kCases[] = {
      {"an allowed host then another", "/api/t/read", "Host: 127.0.0.1\r\nHost: shop-pc:7777\r\n", 400},
      {"another host then an allowed one", "/api/t/read", "Host: shop-pc:7777\r\nHost: 127.0.0.1\r\n", 400},
      {"the same host twice", "/api/ping", "Host: 127.0.0.1\r\nhost: 127.0.0.1\r\n", 400},
      {"a file of the client", "/", "Host: 127.0.0.1\r\nHost: 127.0.0.1\r\n", 400},
      {"one host", "/api/t/read", "Host: 127.0.0.1\r\n", 200},
  };
  for (const auto& k : kCases) {
    // Written out as text so that the Host lines reach the server in exactly this order and
    // spelling. Connection: close has the server end the connection after its answer.
    testing::RawAnswer a = testing::rawExchange(
        port, std::string("GET ") + k.target + " HTTP/1.1\r\n" + k.hosts + "Connection: close\r\n\r\n");
    ASSERT_TRUE(a.answered) << k.name;
    EXPECT_EQ(a.status, k.status) << k.name;
    if (k.status == 400) {
      // Parsing without exceptions turns a body that is not JSON into a discarded value, which
      // fails the comparison instead of throwing out of the loop.
      EXPECT_EQ(json::parse(a.body, nullptr, false), (json{{"error", msg::kTwoHosts}})) << k.name;
    }
  }
}

TEST_F(Frame, WrapperGatesInOrder) {
  auto c = client();
  auto post = [&](const char* path, httplib::Headers h = {}) {
    auto r = c.Post(path, h, "", "application/json");
    return std::make_pair(r->status, body(r));
  };
  // The workspace header before everything but the required update.
  auto [s1, b1] = post("/api/t/write", headers({{"X-Vyra-Environment", "work"}, {"X-Test-User", "401"}}));
  // The caller is "401" as well, so a 409 shows that the workspace is checked before the login.
  EXPECT_EQ(s1, 409);
  EXPECT_EQ(b1, (json{{"error", msg::kWorkspaceChanged}, {"environment_changed", true}}));
  app->requiredUpdate = requiring("9.0.0");
  EXPECT_EQ(post("/api/t/write", headers({{"X-Vyra-Environment", "work"}})).first, 426);
  // Left in place, it would turn the checks that follow into 426.
  app->requiredUpdate.reset();
  EXPECT_EQ(post("/api/t/write", headers({{"X-Vyra-Environment", app->mode}})).first, 200);

  // Authentication and the administrator check.
  EXPECT_EQ(post("/api/t/write", headers({{"X-Test-User", "401"}})).first, 401);
  EXPECT_EQ(post("/api/t/open", headers({{"X-Test-User", "401"}})).first, 200) << "no-login routes skip it";
  EXPECT_EQ(post("/api/t/open", headers({{"X-Test-User", "admin"}})).second["user"], "")
      << "no user is attached on a no-login route";
  auto [s2, b2] = post("/api/t/admin", headers({{"X-Test-User", "operator"}}));
  EXPECT_EQ(s2, 403);
  EXPECT_EQ(b2["error"], msg::kAdminOnly);
  EXPECT_EQ(post("/api/t/admin", headers({{"X-Test-User", "admin"}})).second["user"], "admin");
  EXPECT_EQ(post("/api/t/admin").first, 200) << "with nobody logged in the route is open";

  // An update being installed refuses writes, not reads nor no-write-lock routes.
  app->updatePending = true;
  auto [s3, b3] = post("/api/t/write");
  EXPECT_EQ(s3, 409);
  EXPECT_EQ(b3["error"], msg::kUpdating);
  EXPECT_EQ(c.Get("/api/t/read")->status, 200);
  EXPECT_EQ(post("/api/t/nolock").first, 200);
  app->updatePending = false;
}

// Runs the same routes in the work workspace, where the setup gate applies; in the plain Frame the
// same POST answers 200 without any setup.
class WorkFrame : public Frame {
  void prepareDataDir() override { writeWorkspace(dir.path(), "work"); }
};

TEST_F(WorkFrame, SetupGateRefusesWritesUntilSetupIsComplete) {
  ASSERT_EQ(app->mode, "work");
  auto c = client();
  // This sends two requests, one for the status and one for the body; a refused write changes
  // nothing, so both get the same answer.
  auto [status, b] = std::make_pair(c.Post("/api/t/write")->status, body(c.Post("/api/t/write")));
  EXPECT_EQ(status, 409);
  EXPECT_EQ(b, (json{{"error", msg::kSetupFirst}}));
  EXPECT_EQ(c.Get("/api/t/read")->status, 200);
  EXPECT_EQ(c.Post("/api/setup/t")->status, 200);
  // GET on this same path has just passed, so the method alone makes the difference.
  EXPECT_EQ(c.Head("/api/t/read")->status, 409) << "HEAD counts as a write";
  // Written straight to the database, and the next POST passes without a restart.
  setMeta(*app->db, "setup_complete", "1");
  EXPECT_EQ(c.Post("/api/t/write")->status, 200);
}

TEST_F(Frame, HandlerOutcomes) {
  auto c = client();
  struct Case {
    const char* path;
    int status;
    json want;
  };
  // A plain exception and a database error both give 500 but with different opening words, and the
  // wrapped conflict shows no trace of its context.
  const Case kCases[] = {
      {"/api/t/none", 200, json{{"ok", true}}},
      {"/api/t/empty", 200, json::object()},
      {"/api/t/boom", 500, json{{"error", "خطای داخلی: boom"}}},
      {"/api/t/conflict", 409, json{{"error", "تداخل"}}},
      {"/api/t/dberr", 500, json{{"error", "خطای سرور: no such table: nowhere"}}},
  };
  for (const auto& k : kCases) {
    auto r = c.Post(k.path);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, k.status) << k.path;
    EXPECT_EQ(body(r), k.want) << k.path;
  }
  struct Raw {
    const char* method;
    const char* path;
    std::string user;
    int status;
    std::string body;
  };
  const Raw kRaw[] = {
      {"POST", "/api/t/raw/boom", "", 500, json{{"error", "خطای داخلی: index"}}.dump()},
      {"GET", "/api/t/raw/conflict", "", 409, json{{"error", "تداخل"}}.dump()},
      {"GET", "/api/t/raw/admin", "admin", 200, json{{"user", "admin"}}.dump()},
      {"GET", "/api/t/raw/admin", "", 200, json{{"user", ""}}.dump()},
      {"GET", "/api/t/raw/admin", "operator", 403, json{{"error", msg::kAdminOnly}}.dump()},
      {"GET", "/api/t/raw/admin", "401", 401, json{{"error", msg::kLoginRequired}}.dump()},
      {"GET", "/api/t/raw/file", "operator", 200, "a,b\n"},
      {"GET", "/api/t/raw/file", "401", 401, json{{"error", msg::kLoginRequired}}.dump()},
  };
  for (const auto& k : kRaw) {
    SCOPED_TRACE(std::string(k.path) + " as " + k.user);
    // The method is made a std::string because comparing two C strings with == would compare their
    // addresses.
    auto r = std::string(k.method) == "GET" ? c.Get(k.path, headers({{"X-Test-User", k.user}}))
                                            : c.Post(k.path, headers({{"X-Test-User", k.user}}), "", "text/plain");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, k.status);
    // JSON answers start with a brace and end with a line feed; a 200 body starting with "a" is
    // the CSV, which must arrive unchanged.
    EXPECT_EQ(r->body, k.status == 200 && k.body.starts_with("a") ? k.body : k.body + "\n");
  }
  auto norow = c.Get("/api/t/norow");
  EXPECT_EQ(norow->status, 404);
  EXPECT_EQ(body(norow), (json{{"error", msg::kNotFound}}));
  // After a failure the write mutex is free again.
  EXPECT_TRUE(app->wmu.try_lock());
  // Must be released before the POST below, which needs the same mutex to get its 200.
  app->wmu.unlock();
  EXPECT_EQ(c.Post("/api/t/write")->status, 200);
}

TEST_F(Frame, WritesRunOneAtATime) {
  constexpr int kClients = 6;
  // Holds the threads until all six have their clients, so that the first requests arrive together
  // and have a real chance to overlap.
  std::barrier sync(kClients);
  std::vector<std::thread> ts;
  for (int i = 0; i < kClients; ++i)
    ts.emplace_back([&] {
      auto c = client();
      sync.arrive_and_wait();
      // Six clients with three posts each make 18 runs of at least 30 ms; one at a time, they take
      // 540 ms or more.
      for (int j = 0; j < 3; ++j) EXPECT_EQ(c.Post("/api/t/slow")->status, 200);
    });
  for (auto& t : ts) t.join();
  // Two would mean that writers overlapped, and zero that the handler never ran.
  EXPECT_EQ(maxInside_.load(), 1);
}

TEST_F(Frame, AnAnswerIsWrittenWholeBeforeAWaitingWriterGetsIn) {
  // A raw client that asks for a large answer and does not read it yet: the
  // server blocks writing, still holding the read side of mu.
  int fd = testing::connectTo(port);
  ASSERT_GE(fd, 0);
  // Connection: close makes the end of the answer the end of the stream, which is what stops the
  // read loop below.
  std::string req = "GET /api/t/big HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
  ASSERT_EQ(::write(fd, req.data(), req.size()), static_cast<ssize_t>(req.size()));
  while (!bigReturned_) std::this_thread::sleep_for(1ms);

  // The handler has returned; its answer cannot all be written while we read
  // nothing, so the read side of mu must still be held.
  std::atomic<bool> writerIn{false};
  std::thread writer([&] {
    // An exclusive lock has to wait until every reader has let go, the thread still sending the
    // large answer included.
    std::unique_lock l(app->mu);
    writerIn = true;
  });
  // Long enough for the writer to get in, had the lock been released when the handler returned.
  std::this_thread::sleep_for(300ms);
  EXPECT_FALSE(writerIn.load()) << "the lock went before the answer was written";
  size_t total = 0;
  char buf[1 << 16];
  while (true) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    // Zero is the server closing after its answer and a negative value is a failed read; either
    // ends the count.
    if (n <= 0) break;
    total += static_cast<size_t>(n);
  }
  ::close(fd);
  // Joined only after the answer has been drained: the writer waits for the server, and the server
  // waits for this client to read, so joining earlier would hang.
  writer.join();
  EXPECT_TRUE(writerIn.load());
  // The total also counts the headers and the JSON around the data, so a complete answer is
  // strictly more than 24 MiB.
  EXPECT_GT(total, 24u << 20);
}

TEST_F(Frame, BodiesAreCutAt20MiB) {
  auto c = client();
  // Two 20 MiB bodies under a sanitizer on a loaded machine can take longer
  // than the usual ceilings; what is checked here is the answer, not its speed.
  c.set_read_timeout(180, 0);
  c.set_write_timeout(180, 0);
  // Valid JSON followed by more than 20 MiB of blanks: the cut keeps the value.
  std::string big = "{\"a\":1}" + std::string((20 << 20) + 4096, ' ');
  // The body is 7 + 20,971,520 + 4,096 = 20,975,623 bytes, so the 4,103 bytes over the limit are
  // all blanks.
  auto r = c.Post("/api/t/echo", big, "application/json");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(body(r)["got"], (json{{"a", 1}}));
  // A value longer than the limit is cut inside, so it no longer parses.
  std::string cut = "{\"s\":\"" + std::string((20 << 20) + 10, 'x') + "\"}";
  // With 6 bytes before the text and 2 after it, this body is 18 bytes over the limit; the cut
  // takes the closing quote and brace with it.
  auto r2 = c.Post("/api/t/echo", cut, "application/json");
  ASSERT_TRUE(r2);
  EXPECT_EQ(r2->status, 400);
}

TEST_F(Frame, ActionLogRows) {
  auto c = client();
  // More rows than the default limit of 200, so that the default and "no limit" give different
  // counts.
  for (int i = 1; i <= 250; ++i) logAction(*app->db, clockMs, "", "t", "row " + std::to_string(i));
  struct Case {
    const char* query;
    size_t count;
  };
  // A missing or unreadable limit means 200, a negative one means every row, zero means none, and
  // a fraction is dropped, so 2.7 gives 2.
  const Case kCases[] = {{"", 200},          {"?limit=5", 5},   {"?limit=0", 0},
                         {"?limit=-1", 250}, {"?limit=2.7", 2}, {"?limit=abc", 200}};
  for (const auto& k : kCases) {
    auto r = c.Get((std::string("/api/logs") + k.query).c_str());
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 200);
    json items = body(r)["items"];
    ASSERT_TRUE(items.is_array()) << k.query;
    EXPECT_EQ(items.size(), k.count) << k.query;
    if (!items.empty()) {
      EXPECT_EQ(items[0]["details"], "row 250") << "newest first";
      EXPECT_EQ(items[0]["user"], "");
      EXPECT_EQ(items[0]["at"], clockMs.load());
    }
  }
  // A row written inside a transaction that fails goes with it.
  EXPECT_THROW(app->tx([&](db::Tx& t) {
    // Logged through the transaction, not the database handle, so the row shares its fate when the
    // throw below rolls it back.
    logAction(t, clockMs, "مدیر", "checkout", "x");
    throw ApiError(400, "no");
  }),
               ApiError);
  EXPECT_EQ(app->db->queryInt("SELECT COUNT(*) FROM logs WHERE action='checkout'"), 0);
  // A failed log write fails nothing.
  app->db->exec("DROP TABLE logs");
  // Must return normally although its table is gone; reading the log, by contrast, does report the
  // failure.
  logAction(*app->db, clockMs, "", "t", "lost");
  EXPECT_EQ(c.Get("/api/logs")->status, 500);
}

}  // namespace
}  // namespace vt
