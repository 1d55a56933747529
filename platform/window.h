#pragma once
// The desktop window's host: a top-level window whose client area is a web view.
// One implementation per toolkit; where none can be had, a host that opens no
// window (newWindowHost gives null and the UI calls report failure).
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vt::platform {

struct WindowOptions {
  std::string title;
  int width = 0;
  int height = 0;
  bool centered = true;
  std::string icon;         // image bytes (SVG or PNG); empty for the toolkit's own
  std::string userDataDir;  // the view's persistent browsing data
  bool debug = false;       // developer tools and the default context menu
  bool autoFocus = false;   // focus the view when the window is activated
};

class WindowHost {
 public:
  virtual ~WindowHost() = default;
  // Makes and shows the window; false when the window or its view cannot be made.
  virtual bool create(const WindowOptions& o) = 0;
  virtual void setMinSize(int width, int height) = 0;
  // A script run at the start of every document, before the page's own.
  virtual void addInitScript(const std::string& js) = 0;
  virtual void navigate(const std::string& url) = 0;
  // Runs the window's loop on the calling thread until the window is closed or
  // terminate is called.
  virtual void run() = 0;
  // Hands work to the window's thread; safe from any thread.
  virtual void dispatch(std::function<void()> work) = 0;
  // Ends run(); called on the window's thread.
  virtual void terminate() = 0;
  virtual void destroy() = 0;
};

// Whether the calling thread could be made the window's thread, and what is
// missing when it could not, for a message that names it.
enum class UIStart {
  Ready,
  NoDisplay,  // no window system could be reached (on Linux: no X or Wayland display)
  NoWebView,  // the window module is there but cannot be loaded: a library it needs is missing
  NoModule,   // no window module beside the executable: a build without a toolkit
};

// Prepares the calling thread to be the window's thread.
UIStart initUIThread();
void endUIThread();

// The host, or null when this build has none.
std::unique_ptr<WindowHost> newWindowHost();

// The installed web-view runtime's version; empty when there is none.
std::string runtimeVersion();

// Message-box flags (the values the program uses everywhere).
inline constexpr unsigned kMsgError = 16;     // OK, error icon
inline constexpr unsigned kMsgQuestion = 36;  // Yes and No, question icon
inline constexpr unsigned kMsgInfo = 64;      // OK, information icon
inline constexpr int kButtonOK = 1;
inline constexpr int kButtonYes = 6;
inline constexpr int kButtonNo = 7;

// A modal message box with no owner; the id of the button that closed it, or
// nullopt when no window system can show one.
std::optional<int> messageBox(const std::string& text, const std::string& caption, unsigned flags);

struct Rect {
  int left = 0, top = 0, right = 0, bottom = 0;
};
// The primary screen's work area; all zero when it cannot be read.
Rect workArea();

// Finds an open top-level window by its exact title, restores it and brings it
// to the front; false when there is none (or the window system cannot tell).
bool raiseWindow(const std::string& title);

}  // namespace vt::platform
