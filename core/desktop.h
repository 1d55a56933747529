#pragma once
// The desktop window onto the client: opened once the server answers, watched
// by a background ping, closed when the server has stopped. Only a view: the
// server never depends on it.
#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "core/sync.h"
#include "platform/window.h"

namespace vt {

inline constexpr const char* kWindowTitle = "Quorvante — کوروانت";
inline constexpr const char* kInitScript =
    "window.addEventListener('DOMContentLoaded',()=>{document.documentElement.style.background='#090b15'});";

namespace desktopmsg {
inline constexpr const char* kNotReady = "سرویس داخلی برنامه آماده نشد. برنامه را ببندید و دوباره اجرا کنید.";
#ifdef _WIN32
// A window of Windows, whose parts these texts name: COM, the user's profile
// and the WebView2 runtime.
inline constexpr const char* kInitFailed = "راه‌اندازی پنجرهٔ ویندوز ناموفق بود";
inline constexpr const char* kNoUserFolder = "پوشهٔ کاربر ویندوز در دسترس نیست";
inline constexpr const char* kCreateFailed = "پنجرهٔ برنامه ایجاد نشد؛ WebView2 را تعمیر کنید";
inline constexpr const char* kRuntimeMissing =
    "WebView2 هنوز آماده نیست؛ ویندوز را دوباره راه‌اندازی کنید";
#else
// A window of a Linux desktop: a display of X or Wayland, a WebKitGTK view
// in a module beside the executable, the user's folder from HOME. Each text
// names what is missing and, where the user can, what to do.
inline constexpr const char* kNoDisplay = "پنجرهٔ برنامه باز نشد؛ نمایشگری در دسترس نیست";
inline constexpr const char* kNoWebView =
    "پنجرهٔ برنامه باز نشد؛ کتابخانهٔ WebKitGTK نصب نیست. بستهٔ libwebkit2gtk-4.1-0 را نصب کنید";
inline constexpr const char* kNoWindowModule =
    "این نسخهٔ برنامه بدون پنجره ساخته شده است؛ نشانی برنامه را در مرورگر باز کنید";
inline constexpr const char* kNoUserFolder = "پوشهٔ تنظیمات کاربر پیدا نشد؛ متغیر HOME تعیین نشده است";
inline constexpr const char* kCreateFailed = "پنجرهٔ برنامه ایجاد نشد؛ بستهٔ libwebkit2gtk-4.1-0 را دوباره نصب کنید";
#endif
}  // namespace desktopmsg

// Shows the window onto url and returns when it has closed, at once after
// raising an open one, or after showing a failure.
void openBrowser(const std::string& url);

// Outer size and minimum size from the primary screen's work area.
struct WindowSize {
  int width = 0, height = 0, minWidth = 0, minHeight = 0;
};
WindowSize windowSize(const platform::Rect& workArea);

// One ping of url + "api/ping": nullopt for a transport failure, else the
// status and body of whatever answered.
struct PingAnswer {
  int status = 0;
  std::string body;
};
using Pinger = std::function<std::optional<PingAnswer>(const std::string& url)>;

// The real pinger: one request limited to one second in all.
Pinger httpPinger();

// Time as the waits see it, so tests can run them without sleeping.
struct WaitClock {
  std::function<std::chrono::steady_clock::time_point()> now;
  std::function<void(std::chrono::milliseconds)> sleep;
};
WaitClock realClock();

// True as soon as the server at url answers its ping with our identity; false
// ("local service timeout") once limit has passed.
bool waitLocalReady(const std::string& url, std::chrono::milliseconds limit, const Pinger& ping,
                    const WaitClock& clock);

// The watcher: a ping per tick until three transport failures in a row (true)
// or until waitTick reports the stop signal (false). waitTick waits one tick
// and gives true when the stop signal fired instead.
bool watchServer(const std::string& url, const Pinger& ping, const std::function<bool()>& waitTick);

// A message box with the window title as caption; where none can be shown, the
// text goes to the log and standard output and the box counts as answered
// with its first button (OK; No for a question).
int desktopMessage(const std::string& text, unsigned flags);

// Nothing when the web-view runtime is there; else the message for the user.
std::optional<std::string> ensureWebViewRuntime();

// The message for a thread that could not be made the window's; nothing when
// it was.
std::optional<std::string> uiStartFailure(platform::UIStart start);

}  // namespace vt
