// Black-box tests: the built executable as a user starts it.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>
#include <regex>

#include "testing/raw_http.h"
#include "testing/process.h"
#include "testing/tempdir.h"

namespace vt {
namespace {

using namespace std::chrono_literals;
using testing::Process;
using testing::TempDir;

const std::map<std::string, std::string> kNoDisplay = {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}};

std::unique_ptr<Process> start(const std::vector<std::string>& args) {
  return std::make_unique<Process>(VT_EXE_PATH, args, kNoDisplay);
}

// What a start, a stop or a hand-over may take at most: a ceiling for a slow,
// loaded machine, never a time a test sits through.
constexpr auto kLimit = 60s;

bool pingOK(int port) {
  httplib::Client c("127.0.0.1", port);
  auto r = c.Get("/api/ping");
  return r && r->status == 200 && r->body.find("\"app\":\"vyra-tolme\"") != std::string::npos;
}

// Holds a port the way another program would. SO_REUSEADDR as a server
// sets it, and as the look for a free run of ports does: without it a
// connection of an earlier test left in TIME_WAIT on the port refuses the
// bind that the look let through.
struct PortHog {
  explicit PortHog(int port) {
    fd = ::socket(AF_INET, SOCK_STREAM, 0);
    int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    ok = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(fd, 4) == 0;
    err = ok ? 0 : errno;
  }
  ~PortHog() { ::close(fd); }
  int fd;
  bool ok;
  int err;
};

TEST(Executable, ServesHandsOverAndStopsOnSigterm) {
  TempDir d;
  auto first = start({"-no-browser", "-data", d.path(), "-port", std::to_string(testing::freePortRun())});
  std::optional<int> port = testing::waitForPort(*first, kLimit);
  ASSERT_TRUE(port) << first->out() << first->err();
  EXPECT_TRUE(pingOK(*port));
  EXPECT_TRUE(std::filesystem::is_regular_file(d / "demo/vyratolme.db"))
      << "a new data folder starts on the demo database";
  EXPECT_NE(first->out().find("  >> Data folder:           " + d.path() + "\n"), std::string::npos);

  // A second start on the folder, even with its own options, finds the first
  // and leaves.
  Process second(VT_EXE_PATH, {"--data=" + d.path(), "--port=" + std::to_string(testing::freePortRun())}, kNoDisplay);
  auto code = second.wait(kLimit);
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, 0);
  // Without a display the window cannot be had: the opening says so and gives up.
  EXPECT_EQ(second.out().rfind("QUORVANTE is already running. Opening the browser...\n", 0), 0u) << second.out();
  EXPECT_NE(second.out().find("پنجرهٔ برنامه باز نشد؛ نمایشگری در دسترس نیست"), std::string::npos) << second.out();
  EXPECT_TRUE(pingOK(*port)) << "the hand-over must not disturb the running server";

  first->signal(SIGTERM);
  code = first->wait(kLimit);
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, 0);
  std::string out = first->out();
  ASSERT_GE(out.size(), 24u);
  EXPECT_EQ(out.substr(out.size() - 24), "QUORVANTE stopped. Bye!\n");

  // The process log: "yyyy/mm/dd hh:mm:ss text" lines, appended to server.log.
  std::string log = testing::readText(d / "server.log");
  std::regex line(R"(^\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} .*$)");
  std::istringstream in(log);
  for (std::string l; std::getline(in, l);) EXPECT_TRUE(std::regex_match(l, line)) << l;
  EXPECT_EQ(testing::readText(d / "config.json"),
            "{\n  \"port\": 7777,\n  \"lan\": false,\n  \"open_browser\": true\n}");
}

// A port taken between the look for a free one and the start: the program
// binds the next, and the port the tests learn from its banner is the one it
// serves on and holds itself to be on.
TEST(Executable, BusyPortMovesOnAndASecondStartStillFindsIt) {
  TempDir d;
  // A test beside this one may take the port between the look and the bind.
  int port = 0;
  std::unique_ptr<PortHog> hog;
  for (int i = 0; i < 20 && !(hog && hog->ok); ++i) {
    if (i > 0) std::this_thread::sleep_for(50ms);
    port = testing::freePortRun();
    hog = std::make_unique<PortHog>(port);
  }
  ASSERT_TRUE(hog->ok) << std::strerror(hog->err);
  auto first = start({"-no-browser", "-data", d.path(), "-port", std::to_string(port)});
  std::optional<int> learned = testing::waitForPort(*first, kLimit);
  ASSERT_TRUE(learned) << first->out() << first->err();
  EXPECT_EQ(*learned, port + 1) << "the held port is passed over for the next";
  EXPECT_TRUE(pingOK(*learned));
  httplib::Client c("127.0.0.1", *learned);
  auto system = c.Get("/api/system");
  ASSERT_TRUE(system);
  EXPECT_EQ(system->status, 200);
  EXPECT_EQ(nlohmann::json::parse(system->body, nullptr, false)["port"], *learned) << system->body;

  auto second = start({"-no-browser", "-data", d.path(), "-port", std::to_string(port)});
  auto code = second->wait(kLimit);
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, 0);
  EXPECT_NE(second->out().find("QUORVANTE is already running."), std::string::npos);

  first->signal(SIGINT);
  code = first->wait(kLimit);
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, 0);
}

// Every file and folder under dir with its size, one line each.
std::string listing(const std::filesystem::path& dir) {
  std::vector<std::string> lines;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
    lines.push_back(std::filesystem::relative(e.path(), dir).string() + " " +
                    (e.is_regular_file() ? std::to_string(e.file_size()) : std::string("dir")));
  std::sort(lines.begin(), lines.end());
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  return out;
}

// One server per data folder. A start that finds the folder's lock held and
// nothing answering leaves with exit code 1 and the folder's name, having
// written nothing there; the lock of a killed server is free again.
TEST(Executable, AHeldDataFolderIsLeftUntouchedAndAKilledServersLockIsFree) {
  TempDir d;
  int port = testing::freePortRun();
  {
    // Held as a server that hangs would hold it.
    int fd = ::open((d / "vyratolme.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    std::string before = listing(d.path());
    auto second = start({"-no-browser", "-data", d.path(), "-port", std::to_string(port)});
    auto code = second->wait(kLimit);
    ::close(fd);
    ASSERT_TRUE(code.has_value()) << "it went on serving: " << second->out();
    EXPECT_EQ(*code, 1);
    EXPECT_NE(second->out().find("ERROR: another QUORVANTE holds the data folder " + d.path() + " and does not answer"),
              std::string::npos)
        << second->out();
    EXPECT_EQ(listing(d.path()), before) << "nothing opened, swept or written";
  }

  auto first = start({"-no-browser", "-data", d.path(), "-port", std::to_string(port)});
  std::optional<int> bound = testing::waitForPort(*first, kLimit);
  ASSERT_TRUE(bound) << first->out() << first->err();
  first->signal(SIGKILL);
  ASSERT_TRUE(first->wait(kLimit).has_value());
  auto again = start({"-no-browser", "-data", d.path(), "-port", std::to_string(*bound)});
  ASSERT_TRUE(testing::waitForPort(*again, kLimit)) << again->out() << again->err();
  again->signal(SIGTERM);
  EXPECT_EQ(again->wait(kLimit), std::optional<int>(0));
}

// The folder's server is found on the port it bound, whatever port a second
// start on the folder is given; a start on another folder never takes a
// server of ours on its ports for its own, and serves its folder itself.
TEST(Executable, ASecondStartFindsItsFoldersServerAndNoOther) {
  TempDir d;
  // The first binds the top of a free run, so that the run's bottom is
  // nineteen below it and free.
  int run = testing::freePortRun();
  auto first = start({"-no-browser", "-data", d.path(), "-port", std::to_string(run + 19)});
  std::optional<int> port = testing::waitForPort(*first, kLimit);
  ASSERT_TRUE(port) << first->out() << first->err();
  EXPECT_EQ(testing::readText(d / "vyratolme.lock"), std::to_string(*port) + "\n") << "the port a second start asks";

  {
    SCOPED_TRACE("the same folder, given ports where nothing of ours answers");
    auto second = start({"-data", d.path(), "-port", std::to_string(testing::freePortRun())});
    auto code = second->wait(kLimit);
    ASSERT_TRUE(code.has_value()) << second->out();
    EXPECT_EQ(*code, 0) << second->out();
    EXPECT_EQ(second->out().rfind("QUORVANTE is already running. Opening the browser...\n", 0), 0u) << second->out();
    // The window it opens found our ping at the address it handed over to.
    EXPECT_NE(second->err().find("desktop: local HTTP ready"), std::string::npos) << second->err();
  }

  struct Case {
    const char* name;
    int port;
  };
  const Case kCases[] = {{"the first's own port", *port}, {"nineteen below it", *port - 19}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string("another folder, given ") + c.name);
    TempDir other;
    auto p = start({"-no-browser", "-data", other.path(), "-port", std::to_string(c.port)});
    std::optional<int> bound = testing::waitForPort(*p, kLimit);
    ASSERT_TRUE(bound) << "it left the folder without a server: " << p->out() << p->err();
    EXPECT_NE(*bound, *port);
    httplib::Client cli("127.0.0.1", *bound);
    auto system = cli.Get("/api/system");
    ASSERT_TRUE(system);
    std::string served = nlohmann::json::parse(system->body, nullptr, false).value("data_dir", "");
    EXPECT_EQ(served.rfind(other.path() + "/", 0), 0u) << system->body;
    p->signal(SIGTERM);
    EXPECT_EQ(p->wait(kLimit), std::optional<int>(0));
  }
  EXPECT_TRUE(pingOK(*port));
  first->signal(SIGTERM);
  EXPECT_EQ(first->wait(kLimit), std::optional<int>(0));
}

// A folder whose holder has bound no port yet (it is still starting) is not
// handed to a server of ours that answers on the port a second start is
// given: that server holds another folder.
TEST(Executable, AStartingHolderIsNotMistakenForAnotherFoldersServer) {
  TempDir elsewhere, d;
  auto server = start({"-no-browser", "-data", elsewhere.path(), "-port", std::to_string(testing::freePortRun())});
  std::optional<int> port = testing::waitForPort(*server, kLimit);
  ASSERT_TRUE(port) << server->out() << server->err();

  // Held as a server in its start holds it: locked, nothing noted.
  int fd = ::open((d / "vyratolme.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  std::string before = listing(d.path());
  auto second = start({"-no-browser", "-data", d.path(), "-port", std::to_string(*port)});
  auto code = second->wait(kLimit);
  ::close(fd);
  ASSERT_TRUE(code.has_value()) << "it went on serving: " << second->out();
  EXPECT_EQ(*code, 1) << second->out();
  EXPECT_FALSE(testing::handedOver(second->out())) << second->out();
  EXPECT_NE(second->out().find("ERROR: another QUORVANTE holds the data folder " + d.path() + " and does not answer"),
            std::string::npos)
      << second->out();
  EXPECT_EQ(listing(d.path()), before);
  server->signal(SIGTERM);
  EXPECT_EQ(server->wait(kLimit), std::optional<int>(0));
}

// A restore's upload in progress holds neither the ping nor the folder: a
// second start finds the server, hands over and leaves the upload alone.
TEST(Executable, ASecondStartDuringARestoreHandsOver) {
  TempDir d;
  auto first = start({"-no-browser", "-data", d.path(), "-port", std::to_string(testing::freePortRun())});
  std::optional<int> port = testing::waitForPort(*first, kLimit);
  ASSERT_TRUE(port) << first->out() << first->err();
  ASSERT_TRUE(pingOK(*port));

  const size_t kSent = 100000;
  std::string part =
      "--b7\r\nContent-Disposition: form-data; name=\"file\"; filename=\"shop.db\"\r\n\r\n" + std::string(kSent, 'x');
  std::string head =
      "POST /api/backups/restore HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: multipart/form-data; "
      "boundary=b7\r\nContent-Length: " +
      std::to_string(part.size() + 1000000) + "\r\n\r\n";
  int fd = testing::connectTo(*port);
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(testing::sendAll(fd, head + part));  // and then it stalls
  // The upload holds all that was sent but the last bytes, which could begin
  // the closing boundary and stay with the form's reader until more comes.
  auto upload = d / "demo/restore-upload.tmp";
  const size_t kHeldBack = std::string("\r\n--b7").size();
  auto uploaded = [&] {
    std::error_code none;
    auto size = std::filesystem::file_size(upload, none);
    return none ? 0 : size;
  };
  // The start's own backup runs behind the first answers; on a slow run it is
  // still being copied here, and would be named whole during the handover.
  auto backedUp = [&] {
    bool whole = false;
    std::error_code none;
    for (const auto& e : std::filesystem::directory_iterator(d / "demo/backups", none)) {
      if (e.path().extension() == ".part") return false;
      whole = whole || e.path().filename().string().ends_with("-auto.db");
    }
    return whole;
  };
  auto until = std::chrono::steady_clock::now() + kLimit;
  while ((uploaded() < kSent - kHeldBack || !backedUp()) && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(10ms);
  ASSERT_GE(uploaded(), kSent - kHeldBack) << "the upload has taken what was sent";
  ASSERT_TRUE(backedUp()) << "the start's backup is done";
  std::string before = listing(d.path());

  auto second = start({"-no-browser", "-data", d.path(), "-port", std::to_string(*port)});
  auto code = second->wait(kLimit);
  ASSERT_TRUE(code.has_value()) << "a second server on the same folder: " << second->out();
  EXPECT_EQ(*code, 0);
  EXPECT_EQ(second->out().rfind("QUORVANTE is already running. Opening the browser...\n", 0), 0u) << second->out();
  EXPECT_EQ(listing(d.path()), before) << "the upload and the folder as they were";
  ::close(fd);
  EXPECT_TRUE(pingOK(*port));
  first->signal(SIGTERM);
  EXPECT_EQ(first->wait(kLimit), std::optional<int>(0));
}

TEST(Executable, ShutdownThroughTheAPIEndsWithExitZero) {
  TempDir d;
  auto p = start({"-no-browser", "-data", d.path(), "-port", std::to_string(testing::freePortRun())});
  std::optional<int> bound = testing::waitForPort(*p, kLimit);
  ASSERT_TRUE(bound) << p->out() << p->err();
  int port = *bound;
  httplib::Client c("127.0.0.1", port);
  auto r = c.Post("/api/system/shutdown");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->body, "{\"ok\":true}\n");
  EXPECT_TRUE(pingOK(port)) << "requests within the 400 ms are still served";
  auto code = p->wait(kLimit);
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, 0);
  EXPECT_NE(p->out().find("QUORVANTE stopped. Bye!\n"), std::string::npos);
  EXPECT_FALSE(pingOK(port));
}

// A data folder whose action log answers GET /api/logs?limit=-1 with about
// 27 MB, which takes the handler a while to read and write.
void fillLogs(const std::string& dataDir) {
  auto p = start({"-no-browser", "-data", dataDir, "-port", std::to_string(testing::freePortRun())});
  std::optional<int> bound = testing::waitForPort(*p, kLimit);
  ASSERT_TRUE(bound) << p->out() << p->err();
  int port = *bound;
  // Signals are taken over only after the banner: the first answer shows they are.
  ASSERT_TRUE(pingOK(port));
  p->signal(SIGTERM);
  ASSERT_EQ(p->wait(kLimit), std::optional<int>(0)) << p->out() << p->err();
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((dataDir + "/demo/vyratolme.db").c_str(), &db), SQLITE_OK);
  const char* sql =
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<60000) "
      "INSERT INTO logs(at,user,action,details) SELECT i,'u','t',printf('%.400c', 'x') FROM n";
  ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);
}

// The send and receive queues of one end of a connection on 127.0.0.1, as the
// system's table of connections shows them; nullopt when it is not there.
struct Queues {
  unsigned long unacked = 0, unread = 0;
};
std::optional<Queues> queuesOf(int localPort, int remotePort) {
  std::ifstream table("/proc/net/tcp");
  std::string line;
  std::getline(table, line);  // the headings
  while (std::getline(table, line)) {
    // "sl: local_address rem_address st tx_queue:rx_queue ...", each address
    // ADDR:PORT in hex; 01 is an established connection.
    unsigned local = 0, remote = 0, state = 0;
    Queues q;
    if (std::sscanf(line.c_str(), " %*d: %*x:%x %*x:%x %x %lx:%lx", &local, &remote, &state, &q.unacked, &q.unread) !=
        5)
      continue;
    if (state == 1 && static_cast<int>(local) == localPort && static_cast<int>(remote) == remotePort) return q;
  }
  return std::nullopt;
}

// Whether the server has read all that was sent on fd: its system acknowledged
// every byte, and then its end of the connection holds none unread.
bool serverHasRead(int fd) {
  sockaddr_in mine{}, peer{};
  socklen_t a = sizeof mine, b = sizeof peer;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&mine), &a) != 0 ||
      ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &b) != 0)
    return false;
  int ours = ntohs(mine.sin_port), theirs = ntohs(peer.sin_port);
  auto sent = queuesOf(ours, theirs);
  if (!sent || sent->unacked > 0) return false;
  auto received = queuesOf(theirs, ours);
  return received && received->unread == 0;
}

TEST(Executable, AnAnswerInFlightAtAStopArrivesWhole) {
  for (const char* how : {"SIGTERM", "shutdown route"}) {
    SCOPED_TRACE(how);
    TempDir d;
    fillLogs(d.path());
    auto p = start({"-no-browser", "-data", d.path(), "-port", std::to_string(testing::freePortRun())});
    std::optional<int> bound = testing::waitForPort(*p, kLimit);
    ASSERT_TRUE(bound) << p->out() << p->err();
    int port = *bound;
    ASSERT_TRUE(pingOK(port));

    // The answer is asked for while the stop is under way: right before the
    // signal, which comes once the server has taken the request, or 200 ms
    // into the shutdown route's 400 ms.
    if (std::string(how) == "shutdown route") {
      httplib::Client c("127.0.0.1", port);
      auto r = c.Post("/api/system/shutdown");
      ASSERT_TRUE(r);
      EXPECT_EQ(r->status, 200);
      std::this_thread::sleep_for(200ms);
    }
    int fd = testing::connectTo(port);
    ASSERT_GE(fd, 0);
    std::string req = "GET /api/logs?limit=-1 HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    ASSERT_EQ(::write(fd, req.data(), req.size()), static_cast<ssize_t>(req.size()));
    if (std::string(how) == "SIGTERM") {
      // Taken, the request has the handler read 60,000 rows: the stop comes while it does.
      auto until = std::chrono::steady_clock::now() + kLimit;
      while (!serverHasRead(fd) && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(1ms);
      ASSERT_TRUE(serverHasRead(fd)) << "the server took the request";
      p->signal(SIGTERM);
    }
    std::string data;
    char buf[1 << 16];
    while (true) {
      ssize_t n = ::read(fd, buf, sizeof buf);
      if (n <= 0) break;
      data.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    auto end = data.find("\r\n\r\n");
    ASSERT_NE(end, std::string::npos) << "no answer";
    std::smatch m;
    std::string head = data.substr(0, end);
    ASSERT_TRUE(std::regex_search(head, m, std::regex("Content-Length: (\\d+)"))) << head;
    size_t want = std::stoull(m[1]);
    EXPECT_GT(want, 16u << 20);
    EXPECT_EQ(data.size() - end - 4, want) << "the answer must arrive whole";
    EXPECT_EQ(p->wait(kLimit), std::optional<int>(0)) << p->out() << p->err();
  }
}

TEST(Executable, OpensTheChosenWorkspace) {
  TempDir d;
  testing::writeText(d / "workspace.json", "{\"mode\":\"work\"}");
  auto p = start({"-no-browser", "-data", d.path(), "-port", std::to_string(testing::freePortRun())});
  std::optional<int> bound = testing::waitForPort(*p, kLimit);
  ASSERT_TRUE(bound) << p->out() << p->err();
  int port = *bound;
  EXPECT_TRUE(pingOK(port));
  EXPECT_TRUE(std::filesystem::is_regular_file(d / "work/vyratolme.db"));
  EXPECT_FALSE(std::filesystem::exists(d / "demo"));
  p->signal(SIGTERM);
  EXPECT_EQ(p->wait(kLimit), std::optional<int>(0));
}

// The data folder holds the account token, PIN hashes, phones and the books:
// what the program makes of it is its account's alone, and a folder the user
// made keeps its mode while our files in it are ours alone.
TEST(Executable, TheDataFolderItMakesIsItsAccountsAlone) {
  namespace fs = std::filesystem;
  auto mode = [](const fs::path& p) { return static_cast<int>(fs::status(p).permissions() & fs::perms::all); };
  TempDir d;
  fs::create_directories(d / "mine");
  fs::permissions(d / "mine", static_cast<fs::perms>(0755));
  for (const fs::path data : {d / "new/data", d / "mine"}) {
    auto p = start({"-no-browser", "-data", data.string(), "-port", std::to_string(testing::freePortRun())});
    ASSERT_TRUE(testing::waitForPort(*p, kLimit)) << p->out() << p->err();
    p->signal(SIGTERM);
    EXPECT_EQ(p->wait(kLimit), std::optional<int>(0));
    EXPECT_EQ(mode(data), data == d / "mine" ? 0755 : 0700) << data;
    for (const char* file : {"config.json", "server.log"}) EXPECT_EQ(mode(data / file), 0600) << data / file;
  }
  EXPECT_EQ(mode(d / "new"), 0700) << "its parent, made with it";
}

TEST(Executable, AnUnusableWorkspaceChoiceIsFatalAndKept) {
  TempDir d;
  testing::writeText(d / "workspace.json", "{\"mode\":\"Work\"}");
  auto p = start({"-no-browser", "-data", d.path(), "-port", std::to_string(testing::freePortRun())});
  auto code = p->wait(kLimit);
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, 1);
  EXPECT_NE(p->out().find("FATAL: cannot open database: محیط ناشناخته"), std::string::npos) << p->out();
  EXPECT_EQ(testing::readText(d / "workspace.json"), "{\"mode\":\"Work\"}");
}

TEST(Executable, PortAbove65535IsFatal) {
  TempDir d;
  auto p = start({"-no-browser", "-data", d.path(), "-port", "70000"});
  auto code = p->wait(kLimit);
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, 1);
  std::string out = p->out();
  EXPECT_NE(out.find("FATAL: no free port found: listen tcp 127.0.0.1:70019: invalid port"), std::string::npos) << out;
  EXPECT_NE(out.find("\n  ERROR: no free port found: "), std::string::npos) << out;
  EXPECT_NE(out.find("  Press Enter to exit...\n"), std::string::npos) << out;
  EXPECT_NE(testing::readText(d / "server.log").find("FATAL: no free port found"), std::string::npos);
}

TEST(Executable, CommandLineExitCodes) {
  struct Case {
    std::vector<std::string> args;
    int code;
    const char* inStderr;
  };
  const Case kCases[] = {
      {{"-h"}, 0, "-no-browser"},
      {{"--help"}, 0, "listen on all network interfaces"},
      {{"-bogus"}, 2, "flag provided but not defined: -bogus"},
      {{"-port", "x"}, 2, "Usage of"},
      {{"-lan=maybe"}, 2, "-lan"},
  };
  for (const auto& c : kCases) {
    Process p(VT_EXE_PATH, c.args, kNoDisplay);
    auto code = p.wait(kLimit);
    ASSERT_TRUE(code.has_value()) << c.args[0];
    EXPECT_EQ(*code, c.code) << c.args[0];
    EXPECT_NE(p.err().find(c.inStderr), std::string::npos) << c.args[0] << ": " << p.err();
    EXPECT_EQ(p.out(), "") << c.args[0];
  }
}

}  // namespace
}  // namespace vt
