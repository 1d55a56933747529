// The desktop window on a real X server (Xvfb): the built executable opens a
// window of the size rule's size showing the client's page, closes it once
// the server has stopped, and only then ends.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <thread>

#include "testing/process.h"
#include "testing/tempdir.h"

namespace vt {
namespace {

using namespace std::chrono_literals;
using testing::Process;

// An X server of the test's own on a display number nobody uses.
struct Xvfb {
  Xvfb() {
    for (int n = 90 + getpid() % 300; n < 900; ++n) {
      struct stat st;
      if (::stat(("/tmp/.X11-unix/X" + std::to_string(n)).c_str(), &st) == 0 ||
          ::stat(("/tmp/.X" + std::to_string(n) + "-lock").c_str(), &st) == 0)
        continue;
      display = ":" + std::to_string(n);
      server = std::make_unique<Process>(
          "/usr/bin/Xvfb", std::vector<std::string>{display, "-screen", "0", "1920x1080x24", "-nolisten", "tcp"});
      for (auto until = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < until;) {
        if (::stat(("/tmp/.X11-unix/X" + std::to_string(n)).c_str(), &st) == 0) return;
        if (server->wait(50ms)) break;  // it failed: try the next number
      }
      server.reset();
    }
    display.clear();
  }
  ~Xvfb() {
    if (server) server->signal(SIGTERM), server->wait(5s);
  }
  std::string display;
  std::unique_ptr<Process> server;
};

// What a command prints, run through the shell with DISPLAY set.
std::string capture(const std::string& display, const std::string& cmd) {
  std::string full = "DISPLAY=" + display + " " + cmd + " 2>/dev/null";
  std::string out;
  if (FILE* p = ::popen(full.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    ::pclose(p);
  }
  return out;
}

TEST(DesktopWindowOnX, OpensShowsThePageAndClosesAfterTheServer) {
#ifndef VT_HAVE_WINDOW
  GTEST_SKIP() << "built without the window module";
#endif
  for (const char* tool : {"/usr/bin/Xvfb", "/usr/bin/import", "/usr/bin/xwininfo", "/usr/bin/convert"})
    ASSERT_EQ(::access(tool, X_OK), 0) << tool << " is missing: the set-up command installs it";
  Xvfb x;
  ASSERT_FALSE(x.display.empty()) << "no X server could be started";

  testing::TempDir data, home;
  // From a free run of ports, so that no other test's server among the
  // twenty it may try draws it into a hand-over.
  Process p(VT_EXE_PATH, {"-data", data.path(), "-port", std::to_string(testing::freePortRun())},
            {{"DISPLAY", x.display}, {"WAYLAND_DISPLAY", ""}, {"XDG_CONFIG_HOME", home.path()}});
  ASSERT_TRUE(testing::waitForPort(p, 60s)) << p.out() << p.err();
  ASSERT_TRUE(p.waitForOutput("desktop: message pump running", 60s)) << p.out() << p.err();

  // The screen's work area is the whole 1920x1080 screen (no panels): 1280x820.
  std::smatch m;
  std::string tree;
  std::regex geometry("\"Quorvante — کوروانت\".*\\)\\s+(\\d+)x(\\d+)\\+(-?\\d+)\\+(-?\\d+)");
  for (int i = 0; i < 100 && !std::regex_search(tree, m, geometry); ++i) {
    std::this_thread::sleep_for(100ms);
    tree = capture(x.display, "xwininfo -root -tree");
  }
  ASSERT_TRUE(std::regex_search(tree, m, geometry)) << tree;
  int w = std::stoi(m[1]), h = std::stoi(m[2]), left = std::stoi(m[3]), top = std::stoi(m[4]);
  EXPECT_EQ(w, 1280);
  EXPECT_EQ(h, 820);
  EXPECT_EQ(left, (1920 - 1280) / 2) << "centred";
  EXPECT_EQ(top, (1080 - 820) / 2) << "centred";
  EXPECT_TRUE(std::filesystem::is_directory(home / "Quorvante/WebView2")) << "the view's data folder";

  // The page paints its dark background; the screen around the window stays black.
  std::string shot = data / "shot.png";
  std::string inside, outside;
  for (int i = 0; i < 50; ++i) {
    std::this_thread::sleep_for(200ms);
    capture(x.display, "import -window root " + shot);
    inside = capture(x.display, "convert " + shot + " -format '%[hex:p{" + std::to_string(left + 40) + "," +
                                    std::to_string(top + 40) + "}]' info:");
    outside = capture(x.display, "convert " + shot + " -format '%[hex:p{5,5}]' info:");
    if (inside.rfind("07050F", 0) == 0) break;
  }
  EXPECT_EQ(inside.substr(0, 6), "07050F") << "the client's page background";
  EXPECT_EQ(outside.substr(0, 6), "000000");

  // The server stops at once on SIGTERM; the window follows after three failed
  // pings two seconds apart, and only then does the process end.
  auto stopped = std::chrono::steady_clock::now();
  p.signal(SIGTERM);
  auto code = p.wait(20s);
  auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - stopped);
  ASSERT_TRUE(code.has_value()) << p.out();
  EXPECT_EQ(*code, 0);
  std::string out = p.out();
  auto closed = out.find("desktop: window closed");
  auto bye = out.find("QUORVANTE stopped. Bye!");
  ASSERT_NE(closed, std::string::npos) << out;
  ASSERT_NE(bye, std::string::npos) << out;
  EXPECT_LT(closed, bye) << "the database closes only after the window";
  EXPECT_LT(took, 12s) << "the watcher closes the window within about seven seconds";
  std::printf("window closed and process ended %lld ms after SIGTERM\n", static_cast<long long>(took.count()));
}

// The executable in a folder of its own, with the window module beside it as
// given (empty: none), so the start finds that module or none.
struct ExeCopy {
  explicit ExeCopy(const std::string& module) {
    namespace fs = std::filesystem;
    exe = dir / "vyratolme";
    fs::copy_file(VT_EXE_PATH, exe);
    if (!module.empty()) testing::writeText(dir / "vyratolme-window.so", module);
  }
  testing::TempDir dir;
  std::string exe;
};

// Where no window can be had, the start says what this system lacks, in its
// own terms (nothing of Windows or WebView2), and serves on.
TEST(DesktopWindowOnLinux, WithoutAWindowTheStartSaysWhatIsMissing) {
  std::string module;
#ifdef VT_HAVE_WINDOW
  module = testing::readText((std::filesystem::path(VT_EXE_PATH).parent_path() / "vyratolme-window.so").string());
  // The module as built, but needing a WebKitGTK that is not installed.
  std::string missing = module;
  const std::string kLibrary = std::string("libwebkit2gtk-4.1.so.0") + '\0';
  size_t named = 0;
  for (size_t at = missing.find(kLibrary); at != std::string::npos; at = missing.find(kLibrary, at))
    missing[at + kLibrary.size() - 2] = '9', ++named;
  ASSERT_GT(named, 0u) << "the module names the library it needs";
#endif
  struct Case {
    const char* name;
    bool needsModule;
    std::function<std::unique_ptr<ExeCopy>()> place;  // null: the executable as built
    const char* text;
  };
  const Case kCases[] = {
      {"no display", true, nullptr, "پنجرهٔ برنامه باز نشد؛ نمایشگری در دسترس نیست"},
#ifdef VT_HAVE_WINDOW
      {"the web view's library missing", true, [&] { return std::make_unique<ExeCopy>(missing); },
       "پنجرهٔ برنامه باز نشد؛ کتابخانهٔ WebKitGTK نصب نیست. بستهٔ libwebkit2gtk-4.1-0 را نصب کنید"},
#endif
      {"a build without the window", false, [] { return std::make_unique<ExeCopy>(""); },
       "این نسخهٔ برنامه بدون پنجره ساخته شده است؛ نشانی برنامه را در مرورگر باز کنید"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
#ifndef VT_HAVE_WINDOW
    if (c.needsModule) continue;
#endif
    auto copy = c.place ? c.place() : nullptr;
    testing::TempDir data;
    Process p(copy ? copy->exe : std::string(VT_EXE_PATH),
              {"-data", data.path(), "-port", std::to_string(testing::freePortRun())},
              {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}});
    ASSERT_TRUE(testing::waitForPort(p, 60s)) << p.out() << p.err();
    EXPECT_TRUE(p.waitForOutput(c.text, 60s)) << p.out();
    for (const char* foreign : {"ویندوز", "WebView2"})
      EXPECT_EQ(p.out().find(foreign), std::string::npos) << foreign << " in: " << p.out();
    p.signal(SIGTERM);
    EXPECT_EQ(p.wait(60s), std::optional<int>(0)) << "it served on: " << p.out();
  }
}

}  // namespace
}  // namespace vt
