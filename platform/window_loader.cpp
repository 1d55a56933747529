// Finds the window module beside the executable. Without it (a build without
// the toolkit, or a missing file) no window can be had and every call says so.
#include <dlfcn.h>

#include <filesystem>
#include <mutex>

#include "platform/platform.h"
#include "platform/window_module.h"

namespace vt::platform {
namespace {

struct Loaded {
  const WindowModule* module = nullptr;
  bool fileFound = false;  // the module's file is there, whether or not it loaded
};

const Loaded& loaded() {
  static Loaded l;
  static std::once_flag once;
  std::call_once(once, [] {
    auto exe = executablePath();
    if (!exe) return;
    std::error_code ec;
    auto dir = std::filesystem::canonical(*exe, ec).parent_path();
    if (ec) dir = std::filesystem::path(*exe).parent_path();
    auto file = dir / kWindowModuleFile;
    l.fileFound = std::filesystem::exists(file, ec);
    // With the file there, a failure is a library it links that cannot be
    // had: WebKitGTK or one of its own.
    void* h = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) return;
    auto entry = reinterpret_cast<const WindowModule* (*)()>(::dlsym(h, kWindowModuleEntry));
    if (entry) l.module = entry();
  });
  return l;
}

const WindowModule* module() { return loaded().module; }

}  // namespace

UIStart initUIThread() {
  if (!module()) return loaded().fileFound ? UIStart::NoWebView : UIStart::NoModule;
  return module()->initUIThread() ? UIStart::Ready : UIStart::NoDisplay;
}

void endUIThread() {
  if (module()) module()->endUIThread();
}

std::unique_ptr<WindowHost> newWindowHost() {
  if (!module()) return nullptr;
  return std::unique_ptr<WindowHost>(module()->newHost());
}

std::string runtimeVersion() {
  std::string v;
  if (module()) module()->runtimeVersion(&v);
  return v;
}

std::optional<int> messageBox(const std::string& text, const std::string& caption, unsigned flags) {
  int button = 0;
  if (module() && module()->messageBox(text, caption, flags, &button)) return button;
  return std::nullopt;
}

Rect workArea() { return module() ? module()->workArea() : Rect{}; }

bool raiseWindow(const std::string& title) { return module() && module()->raiseWindow(title); }

}  // namespace vt::platform
