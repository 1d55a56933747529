#include "core/config.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "core/sync.h"
#include "testing/tempdir.h"

namespace vt {
namespace {

using testing::readText;
using testing::TempDir;
using testing::writeText;

TEST(Config, ParseTable) {
  struct Case {
    const char* text;
    int port;
    bool lan;
    bool open;
  };
  const Case kCases[] = {
      {"", 7777, false, true},
      {"not json", 7777, false, true},
      {"{\"port\": 8000,}", 7777, false, true},
      {"[8000]", 7777, false, true},
      {"null", 7777, false, true},
      {"{\"port\": 8000, \"lan\": true, \"open_browser\": false}", 8000, true, false},
      {"{\"lan\": true}", 7777, true, true},
      {"{\"port\": \"8000\", \"lan\": true, \"open_browser\": false}", 7777, true, false},
      {"{\"port\": 8000.5}", 7777, false, true},
      {"{\"port\": 8000.0}", 7777, false, true},
      {"{\"port\": 0}", 7777, false, true},
      {"{\"port\": -1}", 7777, false, true},
      {"{\"port\": 65535}", 65535, false, true},
      {"{\"port\": 70000}", 7777, false, true},
      {"{\"port\": 18446744073709551617}", 7777, false, true},
      {"{\"port\": null, \"lan\": null}", 7777, false, true},
      {"{\"lan\": 1, \"open_browser\": \"no\"}", 7777, false, true},
      {"{\"PORT\": 8100, \"Lan\": true, \"OPEN_BROWSER\": false}", 8100, true, false},
      {"{\"PORT\": 8100, \"port\": 8200}", 8200, false, true},
      {"{\"extra\": {\"x\": 1}, \"port\": 9000}", 9000, false, true},
  };
  for (const auto& c : kCases) {
    Config got = parseConfig(c.text);
    EXPECT_EQ(got.port, c.port) << c.text;
    EXPECT_EQ(got.lan, c.lan) << c.text;
    EXPECT_EQ(got.open_browser, c.open) << c.text;
  }
}

TEST(Config, MissingFileIsWrittenWithTheDefaultText) {
  TempDir d;
  Config c = loadConfig(d.path());
  EXPECT_EQ(c.port, 7777);
  EXPECT_FALSE(c.lan);
  EXPECT_TRUE(c.open_browser);
  EXPECT_EQ(readText(d / "config.json"), "{\n  \"port\": 7777,\n  \"lan\": false,\n  \"open_browser\": true\n}");
  struct stat st;
  ASSERT_EQ(::stat((d / "config.json").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600) << "it may come to hold the account token";
}

// A file an older version wrote readable by every local account is closed
// to them; its bytes stay as they are.
TEST(Config, AFileOthersCanReadIsClosedToThem) {
  TempDir d;
  const std::string text = "{\"account_token\": \"secret\"}";
  writeText(d / "config.json", text);
  ASSERT_EQ(::chmod((d / "config.json").c_str(), 0644), 0);
  EXPECT_EQ(loadConfig(d.path()).account_token, "secret");
  struct stat st;
  ASSERT_EQ(::stat((d / "config.json").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600);
  EXPECT_EQ(readText(d / "config.json"), text);
}

TEST(Config, InvalidFileGivesDefaultsAndStaysUnchanged) {
  TempDir d;
  writeText(d / "config.json", "{port: 1}");
  Config c = loadConfig(d.path());
  EXPECT_EQ(c.port, 7777);
  EXPECT_EQ(readText(d / "config.json"), "{port: 1}");
}

TEST(DataDir, OptionIsTakenUnchanged) {
  EXPECT_EQ(resolveDataDir("rel/x"), "rel/x");
  EXPECT_EQ(resolveDataDir("/nonexistent/ro"), "/nonexistent/ro");
}

TEST(DataDir, WritableFolders) {
  TempDir d;
  EXPECT_TRUE(writable(d / "a/b/c"));
  struct stat st;
  EXPECT_EQ(::stat((d / "a/b/c").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700) << "a data folder we make is the shop's account's alone";
  EXPECT_NE(::stat((d / "a/b/c/.write-test").c_str(), &st), 0) << "probe file left behind";
  // Tests run as root, so a folder is made unwritable by a file in its place.
  writeText(d / "file", "x");
  EXPECT_FALSE(writable(d / "file"));
  EXPECT_FALSE(writable(d / "file/sub"));
}

TEST(DataDir, FallsBackToTheUserConfigFolderWhenBesideTheExeIsBlocked) {
  // The test executable's folder is the build tree; put a file where "data" would go.
  std::string beside = exeDir() + "/data";
  struct stat st;
  bool existed = ::stat(beside.c_str(), &st) == 0;
  if (existed) GTEST_SKIP() << beside << " exists";
  writeText(beside, "blocks the folder");
  TempDir home;
  setenv("XDG_CONFIG_HOME", home.path().c_str(), 1);
  std::string got = resolveDataDir("");
  EXPECT_EQ(got, home / "Vyratolme");
  // With the user's folder blocked as well, the relative "data" is left.
  writeText(home / "blocked", "a file where the configuration folder would be");
  setenv("XDG_CONFIG_HOME", (home / "blocked").c_str(), 1);
  EXPECT_EQ(resolveDataDir(""), "data");
  unsetenv("XDG_CONFIG_HOME");
  ::unlink(beside.c_str());
  // Without the block, the folder beside the executable wins and is created.
  EXPECT_EQ(resolveDataDir(""), beside);
  EXPECT_EQ(::stat(beside.c_str(), &st), 0);
  ::rmdir(beside.c_str());
}

// A tiny server that answers /api/ping with the given body; with delayMs,
// only after that long or once it is being stopped, whichever comes first.
struct PingServer {
  explicit PingServer(std::string body, int delayMs = 0) {
    svr.Get("/api/ping", [this, body, delayMs](const httplib::Request&, httplib::Response& res) {
      if (delayMs) stopping.waitFor(std::chrono::milliseconds(delayMs));
      res.set_content(body, "application/json");
    });
    port = svr.bind_to_any_port("127.0.0.1");
    t = std::thread([this] { svr.listen_after_bind(); });
    while (!svr.is_running()) std::this_thread::yield();
  }
  ~PingServer() {
    stopping.fire();
    svr.stop();
    t.join();
  }
  Event stopping;
  httplib::Server svr;
  int port = 0;
  std::thread t;
};

TEST(SingleInstance, RecognisesOnlyOurIdentity) {
  struct Case {
    const char* body;
    bool ours;
  };
  const Case kCases[] = {
      {"{\"app\":\"vyra-tolme\",\"version\":\"9.9.9\"}", true},
      {"{\"app\":\"vyra-tolme\"}", true},
      {"{\"app\":\"Vyra-Tolme\"}", false},
      {"{\"app\":1}", false},
      {"[\"vyra-tolme\"]", false},
      {"<html>hello</html>", false},
      {"", false},
  };
  for (const auto& c : kCases) {
    PingServer s(c.body);
    EXPECT_EQ(isOurServer(s.port), c.ours) << c.body;
  }
  EXPECT_FALSE(isOurServer(70000));
  EXPECT_FALSE(isOurServer(0));
}

TEST(SingleInstance, SilentPeerIsNotOursWithinTheLimit) {
  // Its answer, ours, comes only after the test: a probe that waited for it
  // would say it is ours.
  PingServer s("{\"app\":\"vyra-tolme\"}", 60000);
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_FALSE(isOurServer(s.port, std::chrono::milliseconds(300)));
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(3000));
}

// An HTTP server on a port of the caller's choosing, answering the ping with body.
struct PingServerAt {
  PingServerAt(int port, std::string body) {
    svr.Get("/api/ping",
            [body](const httplib::Request&, httplib::Response& res) { res.set_content(body, "application/json"); });
    bound = svr.bind_to_port("127.0.0.1", port);
    if (bound) t = std::thread([this] { svr.listen_after_bind(); });
    while (bound && !svr.is_running()) std::this_thread::yield();
  }
  ~PingServerAt() {
    svr.stop();
    if (t.joinable()) t.join();
  }
  httplib::Server svr;
  bool bound = false;
  std::thread t;
};

// The ports as a start may meet them: one takes the connection into its queue
// and never answers, one is another program's web server, one is ours. Each is
// told apart within the limit.
TEST(SingleInstance, TellsEveryKindOfPortApart) {
  int first = testing::freePortRun();
  int silent = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(silent, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(first + 3));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(silent, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(silent);
    GTEST_SKIP() << "the port was taken meanwhile";
  }
  ASSERT_EQ(::listen(silent, 4), 0);
  {
    PingServerAt other(first + 6, "<html></html>");
    PingServerAt ours(first + 11, "{\"app\":\"vyra-tolme\"}");
    if (!other.bound || !ours.bound) {
      ::close(silent);
      GTEST_SKIP() << "a port was taken meanwhile";
    }
    // Where ours must be found, the limit is only a ceiling: a sanitizer build on
    // a loaded machine can take most of a second to open a client and answer.
    const auto ceiling = std::chrono::milliseconds(4000);
    EXPECT_FALSE(isOurServer(first + 3, std::chrono::milliseconds(300)));
    EXPECT_FALSE(isOurServer(first + 6, std::chrono::milliseconds(500)));
    EXPECT_TRUE(isOurServer(first + 11, ceiling));
  }
  // Ours gone: the silent port is not taken for it.
  ::close(silent);
  EXPECT_FALSE(isOurServer(first + 3, std::chrono::milliseconds(300)));
}

}  // namespace
}  // namespace vt
