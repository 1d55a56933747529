// What a careless client or a hostile local process may send, against the
// running server: bodies that are not what they claim, requests without a
// length, Range on an answer, bursts of connections.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

#include "core/messages.h"
#include "core/settings.h"
#include "testing/api.h"
#include "testing/raw_http.h"

namespace vt {
namespace {

class Limits : public testing::ApiFixture {
 protected:
  // One request as bytes: the method, the path, extra header lines and a body
  // sent with its length (noLength: without any).
  std::string request(const std::string& method, const std::string& path, const std::string& headers,
                      const std::string& body, bool noLength = false) {
    std::string r = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" + headers;
    if (!noLength) r += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    return r + "\r\n" + body;
  }
};

// "0,0,...,0": a valid list of n numbers.
std::string manyZeros(int n) {
  std::string out;
  out.reserve(static_cast<size_t>(n) * 2);
  for (int i = 0; i < n; ++i) out += i ? ",0" : "0";
  return out;
}

std::string nested(int levels) {
  return "{\"billing\":{\"x\":" + std::string(levels, '[') + std::string(levels, ']') + "}}";
}

TEST_F(Limits, BadBodiesAreRefusedWithTheBadBodyAnswer) {
  struct Case {
    const char* name;
    std::string headers;
    std::string body;
    int status;
    const char* error;  // the start of the answer's error
    std::string whole;  // the whole error where no reader describes it; empty where one does
  };
  const std::string multipart = "--b\r\nContent-Disposition: form-data; name=\"pin\"\r\n\r\n1234\r\n--b--\r\n";
  const std::string gzip("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03\x03\x00\x00\x00\x00\x00\x00\x00\x00\x00", 20);
  const Case kCases[] = {
      {"1e400", "Content-Type: application/json\r\n", R"({"billing":{"free_minutes":1e400}})", 400, msg::kBadBody, ""},
      {"-1e400", "Content-Type: application/json\r\n", R"({"user_id":-1e400})", 400, msg::kBadBody, ""},
      {"multipart", "Content-Type: multipart/form-data; boundary=b\r\n", multipart, 400, msg::kBadBody,
       std::string(msg::kBadBody) + "فرم پذیرفته نمی‌شود؛ داده باید JSON باشد"},
      {"nested 300 levels", "Content-Type: application/json\r\n", nested(300), 400, msg::kBadBody, ""},
      {"nested 9990 levels", "Content-Type: application/json\r\n", nested(9990), 400, msg::kBadBody, ""},
      {"too many values", "Content-Type: application/json\r\n", "{\"billing\":{\"x\":[" + manyZeros(250000) + "]}}",
       400, msg::kBadBody, ""},
      {"compressed", "Content-Type: application/json\r\nContent-Encoding: gzip\r\n", gzip, 415, msg::kBadBody,
       "داده ارسالی نامعتبر است: داده فشرده پذیرفته نمی‌شود"},
  };
  requireLogins(false);
  for (const char* path : {"/api/settings", "/api/auth/login"}) {
    const char* method = std::string(path) == "/api/settings" ? "PUT" : "POST";
    for (const auto& c : kCases) {
      SCOPED_TRACE(std::string(path) + " " + c.name);
      std::string before = snapshot({"settings", "logs", "meta"});
      testing::RawAnswer a = testing::rawExchange(port, request(method, path, c.headers, c.body));
      ASSERT_TRUE(a.answered);
      EXPECT_EQ(a.status, c.status) << a.body.substr(0, 300);
      json b = json::parse(a.body, nullptr, false);
      ASSERT_TRUE(b.is_object()) << a.body.substr(0, 300);
      EXPECT_EQ(b["error"].get<std::string>().rfind(c.error, 0), 0u) << b.dump();
      if (!c.whole.empty()) {
        EXPECT_EQ(b["error"], c.whole) << "Persian whole";
      }
      EXPECT_EQ(snapshot({"settings", "logs", "meta"}), before) << "a refused body changes nothing";
    }
  }
}

TEST_F(Limits, ARequestWithoutALengthHasAnEmptyBody) {
  // Read as a body it would keep the connection waiting for 20 s; the answer
  // must come at once (the exchange gives up after 5 s).
  testing::RawAnswer put = testing::rawExchange(port, request("PUT", "/api/settings", "", "", true));
  ASSERT_TRUE(put.answered);
  EXPECT_EQ(put.status, 200);
  testing::RawAnswer login = testing::rawExchange(port, request("POST", "/api/auth/login", "", "", true));
  ASSERT_TRUE(login.answered);
  EXPECT_EQ(login.status, 400);
  EXPECT_EQ(json::parse(login.body)["error"], "کاربر یافت نشد");
}

TEST_F(Limits, AMalformedBodyIsNotEchoedBack) {
  std::string broken = "{\"s\":\"" + std::string(21 << 20, 'a');  // never closed, longer than the cut
  // 21 MiB through a sanitizer build on a busy machine can take most of a
  // minute; the limit only guards against an answer that never comes.
  testing::RawAnswer a = testing::rawExchange(port, request("PUT", "/api/settings", "", broken), 240000);
  ASSERT_TRUE(a.answered);
  EXPECT_EQ(a.status, 400);
  EXPECT_LT(a.body.size(), 600u) << "the description is cut";
  EXPECT_EQ(json::parse(a.body)["error"].get<std::string>().rfind(msg::kBadBody, 0), 0u);
}

TEST_F(Limits, APIAnswersAreWholeWithOneContentType) {
  for (const char* method : {"GET", "PUT"}) {
    const char* path = std::string(method) == "GET" ? "/api/ping" : "/api/settings";
    std::string body = std::string(method) == "PUT" ? R"({"billing":{"free_minutes":3}})" : "";
    testing::RawAnswer a = testing::rawExchange(
        port,
        request(method, path,
                "Range: bytes=0-5\r\n" + std::string(body.empty() ? "" : "Content-Type: application/json\r\n"), body));
    ASSERT_TRUE(a.answered) << method;
    EXPECT_EQ(a.status, 200) << method;
    EXPECT_EQ(a.countHeader("Content-Type"), 1) << a.head;
    EXPECT_EQ(a.countHeader("Content-Range"), 0) << a.head;
    EXPECT_TRUE(json::parse(a.body, nullptr, false).is_object()) << a.body;
  }
  EXPECT_EQ(loadSettings(*app->db).billing.free_minutes, 3);
}

TEST_F(Limits, UnknownMethodsGetTheRoutersAnswer) {
  for (const char* method : {"TRACE", "FOO", "PROPFIND"}) {
    testing::RawAnswer a = testing::rawExchange(
        port, std::string(method) + " /api/ping HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    ASSERT_TRUE(a.answered) << method;
    EXPECT_EQ(a.status, 404) << method;
    EXPECT_EQ(a.body, "{\"error\":\"مسیر API یافت نشد\"}\n") << method;
  }
  testing::RawAnswer page =
      testing::rawExchange(port, "FOO / HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(page.status, 400) << "outside /api/ the library's answer stands";
}

TEST_F(Limits, TheLoginTrimsEveryWhiteSpace) {
  int64_t admin = addUser("مدیر", "admin", "5679");
  for (const char* pin : {"5679\n", "\t5679\r\n", " 5679 "}) {
    testing::Reply r = post("/api/auth/login", json{{"user_id", admin}, {"pin", pin}});
    EXPECT_EQ(r.status, 200) << json(pin).dump() << " " << r.text;
  }
}

// Whether the server has closed fd (a read sees the end) within ms.
bool closedWithin(int fd, int ms) {
  pollfd p{fd, POLLIN, 0};
  if (::poll(&p, 1, ms) <= 0) return false;
  char b[256];
  while (true) {
    ssize_t n = ::recv(fd, b, sizeof b, MSG_DONTWAIT);
    if (n == 0) return true;
    if (n < 0) return errno != EAGAIN;
  }
}

TEST_F(Limits, TheHeaderBlockHasOneDeadline) {
  // Single reads that each come well within the read time-out: the block as
  // a whole must still be in within its deadline (one second here).
  http->limits().headerDeadline = std::chrono::milliseconds(1000);
  int fd = testing::connectTo(port);
  ASSERT_GE(fd, 0);
  std::string head = "GET /api/ping HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ";
  ASSERT_GT(::send(fd, head.data(), head.size(), MSG_NOSIGNAL), 0);
  // Dripped for far longer than the deadline, so that a slow machine still
  // sees the close; a connection kept past the deadline is kept past this too.
  bool closed = false;
  for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
       !closed && std::chrono::steady_clock::now() < until;) {
    if (::send(fd, "a", 1, MSG_NOSIGNAL) != 1) break;
    closed = closedWithin(fd, 100);
  }
  EXPECT_TRUE(closed) << "a drip of header bytes keeps the connection past its deadline";
  ::close(fd);
  EXPECT_EQ(get("/api/ping").status, 200) << "and the server goes on";
}

TEST_F(Limits, TheHeaderBlockIsCapped) {
  struct Case {
    const char* name;
    std::string headers;
  };
  std::string lines, big;
  for (int i = 0; i < 150; ++i) lines += "X-H" + std::to_string(i) + ": 1\r\n";
  for (int i = 0; i < 20; ++i) big += "X-Big" + std::to_string(i) + ": " + std::string(4000, 'b') + "\r\n";
  const Case kCases[] = {{"150 lines", lines}, {"80 KiB", big}};
  for (const auto& c : kCases) {
    testing::RawAnswer a =
        testing::rawExchange(port, "GET /api/ping HTTP/1.1\r\nHost: 127.0.0.1\r\n" + c.headers + "\r\n");
    ASSERT_TRUE(a.answered) << c.name;
    EXPECT_EQ(a.status, 431) << c.name;
  }
  std::string fine;
  for (int i = 0; i < 40; ++i) fine += "X-Ok" + std::to_string(i) + ": " + std::string(200, 'o') + "\r\n";
  testing::RawAnswer ok = testing::rawExchange(port, "GET /api/ping HTTP/1.1\r\nHost: 127.0.0.1\r\n" + fine + "\r\n");
  EXPECT_EQ(ok.status, 200) << "forty ordinary headers pass";
}

// Whether a ping asked on fd is answered with 200 within limitMs; the
// connection stays open.
bool pingAnswered(int fd, int limitMs) {
  if (!testing::sendAll(fd, "GET /api/ping HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")) return false;
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  std::string got;
  char b[4096];
  while (true) {
    auto end = got.find("\r\n\r\n");
    if (end != std::string::npos) {
      testing::RawAnswer a;
      a.head = got.substr(0, end + 2);
      std::string length = a.header("Content-Length");
      if (!length.empty() && got.size() >= end + 4 + std::stoull(length)) return got.rfind("HTTP/1.1 200", 0) == 0;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
    pollfd p{fd, POLLIN, 0};
    if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0) return false;
    ssize_t n = ::recv(fd, b, sizeof b, 0);
    if (n <= 0) return false;
    got.append(b, static_cast<size_t>(n));
  }
}

// Whether the server closed fd within limitMs without sending a byte.
bool closedUnanswered(int fd, int limitMs) {
  pollfd p{fd, POLLIN, 0};
  if (::poll(&p, 1, limitMs) <= 0) return false;
  char b[256];
  ssize_t n = ::recv(fd, b, sizeof b, 0);
  return n == 0 || (n < 0 && errno == ECONNRESET);
}

TEST_F(Limits, LiveConnectionsAreCapped) {
  http->limits().liveConnections = 5;
  // Five connections the server has counted: a connection is counted before
  // its first request is read, so each has had a ping answered. One refused
  // while the connection of an earlier request was still counted is made
  // again. Each then begins a request it never ends: idle, it would be closed
  // after the keep-alive's 5 s, begun it is kept for the header block's 20 s.
  std::vector<int> live;
  for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
       live.size() < 5 && std::chrono::steady_clock::now() < until;) {
    int fd = testing::connectTo(port);
    if (fd < 0) continue;
    if (pingAnswered(fd, 60000) && testing::sendAll(fd, "GET /api/ping HTTP/1.1\r\n")) live.push_back(fd);
    else ::close(fd);
  }
  ASSERT_EQ(live.size(), 5u) << "five connections served";
  // The sixth is closed without an answer to its ping, where a connection
  // the server took would have one.
  int extra = testing::connectTo(port);
  ASSERT_GE(extra, 0);
  testing::sendAll(extra, "GET /api/ping HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
  EXPECT_TRUE(closedUnanswered(extra, 60000)) << "a sixth connection must be closed at once, unanswered";
  ::close(extra);
  for (int fd : live) ::close(fd);
  bool served = false;
  for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
       !served && std::chrono::steady_clock::now() < until;) {
    served = get("/api/ping").status == 200;
    if (!served) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(served) << "once they are gone the server answers again";
}

TEST_F(Limits, PollsAreAnsweredWhileAnAddressOfThisMachineHoldsItsUnfinishedHeads) {
  // Few enough live connections that the holder below would take them all if
  // nothing kept one address to its share, and heads that stay unfinished for
  // the whole test however slow the machine.
  http->limits().liveConnections = 40;
  http->limits().headerDeadline = std::chrono::minutes(10);
  http->raw().set_read_timeout(600, 0);
  const int share = http->limits().addressHeads;
  constexpr int kHeld = 60;
  constexpr int kPolls = 20;
  const std::string poll = "GET /api/ping HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
  // Another loopback address, and the window's own: the window's polls come
  // from 127.0.0.1, and so may a local process that hogs the server.
  for (std::string holder : {"127.0.0.2", "127.0.0.1"}) {
    SCOPED_TRACE("held from " + holder);
    // Ten bytes of a head on each, as a client that never finishes one. Once
    // the address holds its share, each new head closes the oldest. One at a
    // time, each close seen before the next: the closed connections are not
    // all still on their way out when the polls come.
    testing::Sockets held;
    for (int i = 0; i < kHeld; ++i) {
      ASSERT_EQ(testing::holdConnections(holder, "127.0.0.1", port, 1, "GET /api/p", held), 1);
      int closed = std::max(0, i + 1 - share);
      ASSERT_EQ(testing::waitClosedCount(held.fds, closed, 60000), closed)
          << "one address holds more unfinished heads than its share";
    }
    int answered = 0;
    for (int i = 0; i < kPolls; ++i) answered += testing::rawExchange(port, poll, 60000).status == 200;
    EXPECT_EQ(answered, kPolls) << "polls from the window while another client holds its unfinished heads";
    // A poll's head comes whole, so it never counts against the address's
    // unfinished heads: even from the holder's own address it closes none.
    EXPECT_EQ(testing::closedCount(held.fds), kHeld - share) << "the holder kept its whole share";
  }
}

TEST(Backlog, ABurstOfConnectionsIsQueuedNotDropped) {
  // Bound but not accepting yet, so every connection waits in the queue: with
  // the library's backlog of 5 most would not complete.
  HttpServer s;
  int port = s.bindFirstFree("127.0.0.1", testing::freePort());
  constexpr int kConnections = 100;
  std::vector<int> fds;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  for (int i = 0; i < kConnections; ++i) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    fds.push_back(fd);
  }
  int established = 0;
  for (int fd : fds) {
    pollfd p{fd, POLLOUT, 0};
    int err = 0;
    socklen_t len = sizeof err;
    if (::poll(&p, 1, 200) == 1 && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0) ++established;
    ::close(fd);
  }
  EXPECT_EQ(established, kConnections);
}

}  // namespace
}  // namespace vt
