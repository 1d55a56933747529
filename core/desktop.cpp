/*
 * Shows a web view onto the local server and keeps it until the user closes it or the server stops
 * answering. openBrowser takes the steps in order on the calling thread: wait for the ping, claim
 * the thread for the UI, raise an existing window or build one, then pump messages. A second
 * thread runs watchServer meanwhile and shares the stop event and the window host with it. Pings,
 * clock and ticks are passed in as functions, so the two wait loops touch no network or timer
 * themselves.
 */
#include "core/desktop.h"

#include <httplib.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <thread>

#include "core/log.h"
#include "core/static_files.h"
#include "core/version.h"
#include "platform/platform.h"

namespace vt {

using namespace std::chrono_literals;

// The margin of 32 comes off first, then the cap, then the floor of 240, so the floor wins:
// 300x250 gives 268x240, and 200x100 gives 240x240, larger than the area.
WindowSize windowSize(const platform::Rect& a) {
  int w = a.right - a.left;
  int h = a.bottom - a.top;
  WindowSize s;
  if (w <= 0 || h <= 0) {
    s.width = 960;
    s.height = 640;
  } else {
    s.width = std::max(std::min(w - 32, 1280), 240);
    s.height = std::max(std::min(h - 32, 820), 240);
  }
  // A minimum never exceeds the size itself: a width of 268 has a minimum of 268, not 480.
  s.minWidth = std::min(s.width, 480);
  s.minHeight = std::min(s.height, 360);
  return s;
}

Pinger httpPinger() {
  return [](const std::string& url) -> std::optional<PingAnswer> {
    httplib::Client c(url.substr(0, url.size() - (url.back() == '/' ? 1 : 0)));
    c.set_connection_timeout(1, 0);
    c.set_read_timeout(1, 0);
    c.set_write_timeout(1, 0);
    auto r = c.Get("/api/ping");
    if (!r) return std::nullopt;
    return PingAnswer{r->status, r->body};
  };
}

WaitClock realClock() {
  return {[] { return std::chrono::steady_clock::now(); },
          [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); }};
}

bool waitLocalReady(const std::string& url, std::chrono::milliseconds limit, const Pinger& ping,
                    const WaitClock& clock) {
  auto deadline = clock.now() + limit;
  while (clock.now() < deadline) {
    if (auto a = ping(url)) {
      // With exceptions off, a body that is not JSON parses to a discarded value, which is no
      // object, so it counts as not ready yet.
      auto j = nlohmann::json::parse(a->body, nullptr, false);
      if (j.is_object()) {
        auto app = j.find("app");
        if (app != j.end() && app->is_string() && app->get<std::string>() == kAppName) return true;
      }
    }
    clock.sleep(100ms);
  }
  return false;
}

bool watchServer(const std::string& url, const Pinger& ping, const std::function<bool()>& waitTick) {
  int failures = 0;
  while (true) {
    // The tick comes before the ping, so a stop during the wait ends the loop without another
    // request.
    if (waitTick()) return false;
    // Any answer, whatever its status, means the server is alive.
    failures = ping(url) ? 0 : failures + 1;
    if (failures >= 3) return true;
  }
}

int desktopMessage(const std::string& text, unsigned flags) {
  if (auto id = platform::messageBox(text, kWindowTitle, flags)) return *id;
  logLine(text);
  printOut(text + "\n");
  return flags == platform::kMsgQuestion ? platform::kButtonNo : platform::kButtonOK;
}

std::optional<std::string> ensureWebViewRuntime() {
  if (!platform::runtimeVersion().empty()) return std::nullopt;
#ifdef _WIN32
  return std::string(desktopmsg::kRuntimeMissing);
#else
  // The runtime is the web-view library the window module links; there is
  // nothing to install from here, only to check.
  return std::string(desktopmsg::kNoWebView);
#endif
}

std::optional<std::string> uiStartFailure(platform::UIStart start) {
  using platform::UIStart;
  if (start == UIStart::Ready) return std::nullopt;
#ifdef _WIN32
  return std::string(desktopmsg::kInitFailed);
#else
  switch (start) {
    case UIStart::NoDisplay:
      return std::string(desktopmsg::kNoDisplay);
    case UIStart::NoWebView:
      return std::string(desktopmsg::kNoWebView);
    default:
      return std::string(desktopmsg::kNoWindowModule);
  }
#endif
}

namespace {

// The program's icon is the client's own, built into the executable.
std::string_view builtInFile(std::string_view path) {
  size_t n = 0;
  const EmbeddedFile* files = embeddedFiles(&n);
  for (size_t i = 0; i < n; ++i)
    if (files[i].path == path) return files[i].data;
  return {};
}

}  // namespace

void openBrowser(const std::string& url) {
  logf("desktop {}: starting on UI thread", kVersion);
  if (!waitLocalReady(url, 10s, httpPinger(), realClock())) {
    logLine("desktop: local server unavailable");
    desktopMessage(desktopmsg::kNotReady, platform::kMsgError);
    return;
  }
  logLine("desktop: local HTTP ready");
  if (auto err = uiStartFailure(platform::initUIThread())) {
    desktopMessage(*err, platform::kMsgError);
    return;
  }
  // Made only once the UI thread has started, so that every later return ends it. Being declared
  // before host and destroy, it runs after both.
  struct EndUI {
    ~EndUI() { platform::endUIThread(); }
  } endUI;
  if (platform::raiseWindow(kWindowTitle)) return;
  if (auto err = ensureWebViewRuntime()) {
    desktopMessage(*err, platform::kMsgError);
    return;
  }
  auto cfg = platform::userConfigDir();
  if (!cfg) {
    desktopMessage(desktopmsg::kNoUserFolder, platform::kMsgError);
    return;
  }
  WindowSize size = windowSize(platform::workArea());
  logf("desktop: creating WebView2 {}x{}", size.width, size.height);
  auto host = platform::newWindowHost();
  platform::WindowOptions o;
  o.title = kWindowTitle;
  o.width = size.width;
  o.height = size.height;
  o.userDataDir = *cfg + "/Quorvante/WebView2";
  o.icon = std::string(builtInFile("favicon.svg"));
  if (!host || !host->create(o)) {
    desktopMessage(desktopmsg::kCreateFailed, platform::kMsgError);
    return;
  }
  struct Destroy {
    platform::WindowHost& h;
    ~Destroy() { h.destroy(); }
  } destroy{*host};
  logLine("desktop: WebView2 created");
  host->setMinSize(size.minWidth, size.minHeight);
  host->addInitScript(kInitScript);
  host->navigate(url);
  logLine("desktop: navigation requested");

  Event stop;
  std::thread watcher([&] {
    // This runs on the watcher's thread, so terminate is handed over through dispatch instead of
    // being called here.
    if (watchServer(url, httpPinger(), [&] { return stop.waitFor(2s); })) host->dispatch([&] { host->terminate(); });
  });
  logLine("desktop: message pump running");
  host->run();
  // The pump ends by the user or by the watcher. Firing stop cuts the two-second wait short;
  // without it the join would last as long as the server answered. The join comes before destroy
  // runs, so a late dispatch still has its host.
  stop.fire();
  watcher.join();
  logLine("desktop: window closed");
}

}  // namespace vt
