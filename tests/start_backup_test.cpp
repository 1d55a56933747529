// The automatic backups as the built executable makes them: the day's at
// start-up once a day, counted by the names in the folder, a copy that fails
// partway leaving nothing behind while the start goes on, and the close's
// behind its answer, whose failure is logged.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>

#include <ctime>
#include <filesystem>
#include <regex>
#include <thread>

#include "core/db.h"
#include "core/workspace.h"
#include "testing/process.h"
#include "testing/tempdir.h"
#include "testing/work_folder.h"

namespace vt {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::map<std::string, std::string> kNoDisplay = {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}};

// What a start or a stop may take at most: a ceiling for a slow, loaded
// machine, never a time a test sits through.
constexpr auto kLimit = 60s;

// Waits, up to the limit, until the program answers its ping on port: the
// stop then comes to a server that serves, as a user's does.
void waitForServing(int port) {
  httplib::Client c("127.0.0.1", port);
  auto until = std::chrono::steady_clock::now() + kLimit;
  while (!c.Get("/api/ping") && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(20ms);
}

std::string localDate(time_t t) {
  struct tm tm {};
  localtime_r(&t, &tm);
  char buf[16];
  std::strftime(buf, sizeof buf, "%Y%m%d", &tm);
  return buf;
}

// Starts the program on the folder, waits for its banner and stops it; gives
// what it printed. With fileBlocks it runs under that file-size limit, in
// the shell's 512-byte blocks.
std::string startAndStop(const std::string& data, int fileBlocks = 0) {
  std::vector<std::string> args = {"-no-browser", "-data", data, "-port", std::to_string(testing::freePortRun())};
  std::string program = VT_EXE_PATH;
  if (fileBlocks > 0) {
    args.insert(args.begin(), {"-c", "ulimit -f " + std::to_string(fileBlocks) + " && exec \"$0\" \"$@\"", program});
    program = "/bin/sh";
  }
  testing::Process p(program, args, kNoDisplay);
  std::optional<int> port = testing::waitForPort(p, kLimit);
  EXPECT_TRUE(port) << p.out() << p.err();
  if (port) waitForServing(*port);
  p.signal(SIGTERM);
  EXPECT_EQ(p.wait(kLimit), std::optional<int>(0)) << p.out() << p.err();
  return p.out() + p.err();
}

std::vector<std::string> backups(const std::string& data) {
  std::vector<std::string> out;
  fs::path folder = workspacePath(data, "work") + "/backups";
  if (!fs::exists(folder)) return out;
  for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

TEST(StartBackup, OneAutomaticBackupADayCountedByTheNamesInTheFolder) {
  std::string today = localDate(std::time(nullptr));
  std::string yesterday = localDate(std::time(nullptr) - 86400);
  struct Case {
    std::string name;
    std::string placed;  // a file already in the folder, or ""
    bool makesOne;
    std::string bytes = "x";
  };
  const Case kCases[] = {
      {"an empty folder", "", true},
      {"today's automatic one", "vyratolme-" + today + "-010203.000000000-auto.db", false},
      // An empty file is no backup, whatever its name says.
      {"today's automatic one, empty", "vyratolme-" + today + "-010203.000000000-auto.db", true, ""},
      {"only today's manual one", "vyratolme-" + today + "-010203.000000000-manual.db", true},
      {"yesterday's automatic one", "vyratolme-" + yesterday + "-235959.000000000-auto.db", true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    testing::TempDir data;
    testing::prepareWorkFolder(data.path());
    if (!c.placed.empty()) {
      fs::create_directories(workspacePath(data.path(), "work") + "/backups");
      testing::writeText(workspacePath(data.path(), "work") + "/backups/" + c.placed, c.bytes);
    }
    startAndStop(data.path());
    std::vector<std::string> after = backups(data.path());
    size_t made = after.size() - (c.placed.empty() ? 0 : 1);
    ASSERT_EQ(made, c.makesOne ? 1u : 0u) << ::testing::PrintToString(after);
    if (!c.makesOne) continue;
    std::regex own("vyratolme-" + today + R"(-\d{6}\.\d{9}-auto\.db)");
    auto it = std::find_if(after.begin(), after.end(),
                           [&](const std::string& n) { return n != c.placed && std::regex_match(n, own); });
    ASSERT_NE(it, after.end()) << ::testing::PrintToString(after);
    // A copy of the shop's database, whole and on its own.
    auto copy = db::DB::open(workspacePath(data.path(), "work") + "/backups/" + *it);
    EXPECT_EQ(copy->queryInt("SELECT COUNT(*) FROM meta WHERE key='setup_complete' AND value='1'"), 1);
    copy->close();

    if (c.placed.empty()) {
      startAndStop(data.path());
      EXPECT_EQ(backups(data.path()).size(), 1u) << "a second start the same day makes none";
    }
  }
}

// What a crash during a copy leaves, in either folder, is swept at the next
// start; a file of another kind is not touched.
TEST(StartBackup, UnfinishedCopiesAreSweptBeforeTheDaysBackup) {
  testing::TempDir data;
  std::string path = testing::prepareWorkFolder(data.path());
  std::string extra = data / "second";
  {
    auto h = db::DB::open(path);
    h->exec("INSERT INTO settings(key,value) VALUES('backup',?) ON CONFLICT(key) DO UPDATE SET value=excluded.value",
            "{\"extra_dir\":\"" + extra + "\"}");
    h->close();
  }
  std::string folder = workspacePath(data.path(), "work") + "/backups";
  fs::create_directories(folder);
  fs::create_directories(extra);
  const char* kStale[] = {"vyratolme-20260101-010203.000000000-manual.db.part",
                          "vyratolme-20260101-010203.000000000-manual.db.part-journal"};
  const char* kKept[] = {"notes.part", "vyratolme-20260101-010203.000000000-manual.db", "plan.db.part.txt"};
  for (const std::string& dir : {folder, extra}) {
    for (const char* name : kStale) testing::writeText(dir + "/" + name, std::string(4096, 'p'));
    for (const char* name : kKept) testing::writeText(dir + "/" + name, "k");
  }
  startAndStop(data.path());
  for (const std::string& dir : {folder, extra}) {
    SCOPED_TRACE(dir);
    for (const char* name : kStale) EXPECT_FALSE(fs::exists(dir + "/" + name)) << name;
    for (const char* name : kKept) EXPECT_TRUE(fs::exists(dir + "/" + name)) << name;
  }
  std::vector<std::string> after = backups(data.path());
  EXPECT_EQ(std::count_if(after.begin(), after.end(), [](const std::string& n) { return n.ends_with("-auto.db"); }), 1)
      << ::testing::PrintToString(after);
}

TEST(StartBackup, ACopyCutOffByTheFileSizeLimitLeavesNothingAndTheStartGoesOn) {
  testing::TempDir data;
  std::string path = testing::prepareWorkFolder(data.path());
  {
    // Four MiB of rows the copy must write, far past the half MiB it may; the
    // start-up writes only pages near the file's beginning.
    auto h = db::DB::open(path);
    for (int i = 0; i < 16; ++i)
      h->exec("INSERT INTO logs(at,action,details) VALUES(0,'filler',hex(randomblob(131072)))");
    h->exec("PRAGMA wal_checkpoint(TRUNCATE)");
    h->close();
  }
  std::string said = startAndStop(data.path(), 1024);
  EXPECT_NE(said.find("auto backup failed: "), std::string::npos) << said;
  EXPECT_EQ(backups(data.path()), std::vector<std::string>{}) << "neither a backup nor its partial file";
}

// The close's backup is copied behind its answer: a copy that fails there is
// logged as the start-up's is, and the close stands.
TEST(StartBackup, AClosesBackupThatFailsBehindItsAnswerIsLogged) {
  testing::TempDir data;
  std::string path = testing::prepareWorkFolder(data.path());
  {
    auto h = db::DB::open(path);
    h->exec("INSERT INTO settings(key,value) VALUES('backup',?) ON CONFLICT(key) DO UPDATE SET value=excluded.value",
            "{\"auto_on_start\":false}");
    h->close();
  }
  // A file where the backups folder belongs: no copy can be written there.
  testing::writeText(workspacePath(data.path(), "work") + "/backups", "not a folder");
  testing::Process p(
      VT_EXE_PATH, {"-no-browser", "-data", data.path(), "-port", std::to_string(testing::freePortRun())}, kNoDisplay);
  std::optional<int> port = testing::waitForPort(p, kLimit);
  ASSERT_TRUE(port) << p.out() << p.err();
  waitForServing(*port);
  httplib::Client c("127.0.0.1", *port);
  auto closed = c.Post("/api/workday/close", "{}", "application/json");
  ASSERT_TRUE(closed);
  EXPECT_EQ(closed->status, 200) << closed->body;
  // The stop waits for the copy behind the answer.
  p.signal(SIGTERM);
  EXPECT_EQ(p.wait(kLimit), std::optional<int>(0)) << p.out() << p.err();
  std::string said = p.out() + p.err();
  EXPECT_NE(said.find("auto backup failed: "), std::string::npos) << said;
  auto h = db::DB::open(path);
  EXPECT_EQ(h->queryInt("SELECT COUNT(*) FROM workdays WHERE closed_at>0"), 1);
  h->close();
}

}  // namespace
}  // namespace vt
