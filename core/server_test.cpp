#include "core/server.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "core/static_files.h"
#include "core/sync.h"
#include "testing/raw_http.h"
#include "testing/server_fixture.h"
#include "testing/tempdir.h"

namespace vt {
namespace {

using namespace std::chrono_literals;

class Serving : public testing::ServerFixture {};

TEST_F(Serving, PingAndPlaceholder) {
  auto c = client();
  auto r = c.Get("/api/ping");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->body, "{\"app\":\"vyra-tolme\",\"version\":\"1.3.4\"}\n");
  EXPECT_EQ(r->get_header_value("Content-Type"), "application/json; charset=utf-8");
  auto page = c.Get("/stations/3");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_NE(page->body.find("<html"), std::string::npos);
}

TEST_F(Serving, ShutdownHookServesFor400msThenStops) {
  app->shutdown();
  auto c = client();
  auto r = c.Get("/api/ping");
  ASSERT_TRUE(r) << "a request right after the hook is still served";
  app->shutdown();  // a second call within the window stops the server once
  for (auto until = std::chrono::steady_clock::now() + 60s;
       http->running() && std::chrono::steady_clock::now() < until;)
    std::this_thread::sleep_for(10ms);
  EXPECT_FALSE(http->running());
  std::this_thread::sleep_for(500ms);  // let the second stop task finish too
}

TEST(Binding, BusyPortMovesToTheNextAndNeverShares) {
  HttpServer a, b;
  int first = testing::freePort();
  ASSERT_EQ(a.bindFirstFree("127.0.0.1", first), first);
  // With SO_REUSEPORT the second would share the port with the first.
  int second = b.bindFirstFree("127.0.0.1", first);
  EXPECT_GT(second, first);
  EXPECT_LT(second, first + 20);
}

TEST(Binding, PortsAbove65535FailInsteadOfWrapping) {
  HttpServer s;
  try {
    s.bindFirstFree("127.0.0.1", 70000);
    FAIL() << "bound a port above 65535";
  } catch (const std::exception& e) {
    EXPECT_EQ(std::string(e.what()), "listen tcp 127.0.0.1:70019: invalid port");
  }
  // The range ends at 65535: the ports up to it are still tried.
  HttpServer t;
  int got = 0;
  try {
    got = t.bindFirstFree("127.0.0.1", 65530);
  } catch (const std::exception&) {
  }
  EXPECT_TRUE(got == 0 || (got >= 65530 && got <= 65535)) << got;
}

TEST(Stopping, WaitsForARunningRequestUpToTheLimit) {
  HttpServer s;
  std::atomic<bool> started{false}, finished{false};
  s.raw().Get("/slow", [&](const httplib::Request& req, httplib::Response& res) {
    started = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(req.get_param_value("ms"))));
    res.set_content("done", "text/plain");
    finished = true;
  });
  int port = s.bindFirstFree("127.0.0.1", testing::freePort());
  std::thread serve([&] { s.serve(); });
  while (!s.running()) std::this_thread::yield();

  httplib::Client c("127.0.0.1", port);
  std::string body;
  std::thread req([&] {
    if (auto r = c.Get("/slow?ms=300")) body = r->body;
  });
  while (!started) std::this_thread::yield();
  // Far longer than the request takes: the stop returns as soon as it ends.
  s.stop(60s);
  EXPECT_TRUE(finished.load()) << "stop returned before the running request ended";
  req.join();
  EXPECT_EQ(body, "done");
  serve.join();
  httplib::Client late("127.0.0.1", port);
  EXPECT_FALSE(late.Get("/slow?ms=0")) << "a stopped server still accepts";
}

TEST(Stopping, GivesUpAfterTheLimit) {
  HttpServer s;
  std::atomic<bool> started{false}, finished{false};
  // The request runs until the stop has returned (or, should the stop wait
  // for it, a minute), however slow the machine.
  Event stopped;
  s.raw().Get("/slow", [&](const httplib::Request&, httplib::Response& res) {
    started = true;
    stopped.waitFor(60s);
    res.set_content("done", "text/plain");
    finished = true;
  });
  int port = s.bindFirstFree("127.0.0.1", testing::freePort());
  std::thread serve([&] { s.serve(); });
  while (!s.running()) std::this_thread::yield();
  httplib::Client c("127.0.0.1", port);
  std::thread req([&] { c.Get("/slow"); });
  while (!started) std::this_thread::yield();
  s.stop(100ms);
  EXPECT_FALSE(finished.load()) << "stop waited past its limit";
  stopped.fire();
  serve.join();
  req.join();
}

// A file answer sent from disk while the server stops: the library asks for
// more of a file only while it accepts, so without care a download is cut
// the moment the stop begins.
class StoppingAFile : public ::testing::Test {
 protected:
  void SetUp() override {
    bytes.resize(12 << 20);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>('a' + i * 7 % 26);
    testing::writeText(dir / "big.db", bytes);
    s.raw().Get("/file", [this](const httplib::Request& req, httplib::Response& res) {
      answerDiskFile(req, res, dir / "big.db", "application/octet-stream");
    });
    port = s.bindFirstFree("127.0.0.1", testing::freePort());
    serve = std::thread([this] { s.serve(); });
    while (!s.running()) std::this_thread::yield();
    // A small receive buffer, so the server is still writing when the stop comes.
    fd = testing::connectTo(port, 64 * 1024);
    ASSERT_GE(fd, 0);
    std::string req = "GET /file HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    ASSERT_EQ(::send(fd, req.data(), req.size(), MSG_NOSIGNAL), static_cast<ssize_t>(req.size()));
  }
  void TearDown() override {
    if (fd >= 0) ::close(fd);
    if (serve.joinable()) serve.join();
  }
  // Reads until at least n bytes came, the peer closed, or nothing came for limit.
  void readUpTo(size_t n, std::chrono::milliseconds limit) {
    char buf[1 << 16];
    while (got.size() < n) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(limit.count())) <= 0) return;
      ssize_t k = ::recv(fd, buf, sizeof buf, 0);
      if (k <= 0) return;
      got.append(buf, static_cast<size_t>(k));
    }
  }
  std::string body() const {
    auto end = got.find("\r\n\r\n");
    return end == std::string::npos ? "" : got.substr(end + 4);
  }

  testing::TempDir dir;
  std::string bytes;
  HttpServer s;
  int port = 0;
  std::thread serve;
  int fd = -1;
  std::string got;
};

TEST_F(StoppingAFile, ADownloadGoesOnThroughTheStopsWait) {
  readUpTo(1 << 20, 30s);
  ASSERT_GE(got.size(), 1u << 20);
  // Far longer than the rest of the file takes: the stop returns once it is sent.
  std::thread stopper([&] { s.stop(60s); });
  // The stop has begun once nothing new is accepted.
  for (auto until = std::chrono::steady_clock::now() + 60s; s.running() && std::chrono::steady_clock::now() < until;)
    std::this_thread::sleep_for(1ms);
  EXPECT_FALSE(s.running()) << "the stop began";
  readUpTo(std::string::npos, 30s);
  stopper.join();
  EXPECT_EQ(body().size(), bytes.size());
  EXPECT_TRUE(body() == bytes) << "the file arrived cut or changed";
}

TEST_F(StoppingAFile, AReaderThatStallsIsCutWhenTheWaitRunsOut) {
  readUpTo(1 << 20, 30s);
  ASSERT_GE(got.size(), 1u << 20);
  // Nobody reads on: the server's writes block until the wait runs out.
  s.stop(300ms);
  std::atomic<bool> drained{false};
  std::thread waiter([&] {
    s.waitConnections();
    drained = true;
  });
  readUpTo(std::string::npos, 10s);
  waiter.join();
  EXPECT_TRUE(drained.load());
  EXPECT_LT(body().size(), bytes.size()) << "a file still being sent after the wait is cut";
}

// A server on every interface, as the program listens with -lan: a ping, and
// a route whose body is never sent, so a connection that asks for it is held
// past its head.
struct EveryInterface {
  explicit EveryInterface(const ConnectionLimits& l) {
    s.limits() = l;
    s.raw().set_read_timeout(600, 0);
    s.raw().Get("/api/ping",
                [](const httplib::Request&, httplib::Response& res) { res.set_content("{}", "application/json"); });
    s.raw().Post("/hold",
                 [](const httplib::Request&, httplib::Response& res) { res.set_content("held", "text/plain"); });
    port = s.bindFirstFree("0.0.0.0", testing::freePort());
    serve = std::thread([this] { s.serve(); });
    while (!s.running()) std::this_thread::yield();
  }
  ~EveryInterface() {
    s.stop(0ms);
    serve.join();
  }
  HttpServer s;
  int port = 0;
  std::thread serve;
};

TEST(AddressShares, ANetworkAddressHoldsItsShareAndThisMachineIsStillAnswered) {
  // Coming from this machine's own network address, the connections reach
  // the server as a phone's on the shop's network would.
  const std::string from = testing::networkAddress();
  if (from.empty()) GTEST_SKIP() << "this machine has no network address to come from";
  const std::string held = "POST /hold HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\n";
  const std::string begun = "GET /api/p";
  const ConnectionLimits defaults;
  // Where a case is about the live connections, the heads are not capped: a
  // burst of connections all stopped in their heads at once does not stand
  // in its way.
  ConnectionLimits oneAddress;
  oneAddress.addressHeads = 1000;
  ConnectionLimits network;
  network.liveConnections = 48;
  network.loopbackReserve = 16;
  network.addressConnections = 1000;
  network.addressHeads = 1000;
  struct Case {
    const char* name;
    ConnectionLimits limits;
    std::string data;  // sent on each connection
    int share;         // how many of them the server keeps
  };
  const Case kCases[] = {
      {"its live connections", oneAddress, held, defaults.addressConnections},
      {"its unfinished heads", defaults, begun, defaults.addressHeads},
      {"the network's share", network, held, network.liveConnections - network.loopbackReserve},
  };
  constexpr int kHeld = 60;
  constexpr int kPolls = 20;
  const std::string poll = "GET /api/ping HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    ConnectionLimits l = c.limits;
    l.headerDeadline = std::chrono::minutes(10);  // unfinished for the whole test
    EveryInterface server(l);
    testing::Sockets hog;  // closed before the server, which waits for them
    ASSERT_EQ(testing::holdConnections(from, from, server.port, kHeld, c.data, hog), kHeld);
    ASSERT_EQ(testing::waitClosedCount(hog.fds, kHeld - c.share, 60000), kHeld - c.share)
        << "one network address holds more than its share";
    int answered = 0;
    for (int i = 0; i < kPolls; ++i) answered += testing::rawExchange(server.port, poll, 60000).status == 200;
    EXPECT_EQ(answered, kPolls) << "polls from this machine while a network address holds its share";
    EXPECT_EQ(testing::closedCount(hog.fds), kHeld - c.share) << "and it still holds all of it";
  }
}

TEST(Stopping, StopBeforeServeEndsServeAtOnce) {
  HttpServer s;
  s.bindFirstFree("127.0.0.1", testing::freePort());
  s.stop(0ms);
  // Served on a thread of its own, so a serve that does not return fails here
  // instead of hanging the suite.
  std::atomic<bool> returned{false};
  bool ok = false;
  std::thread t([&] {
    ok = s.serve();
    returned = true;
  });
  for (auto until = std::chrono::steady_clock::now() + 60s; !returned && std::chrono::steady_clock::now() < until;)
    std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(returned.load()) << "serve ran after a stop";
  if (!returned) s.stop(0ms);
  t.join();
  EXPECT_TRUE(ok) << "a stop is not a failure";
}

}  // namespace
}  // namespace vt
