// Finds the window module beside the executable. Without it (a build without
// the toolkit, or a missing file) no window can be had and every call says so.
#include <dlfcn.h>

#include <filesystem>
#include <mutex>

#include "platform/platform.h"
#include "platform/window_module.h"

namespace vt::platform {
namespace {

const WindowModule* module() {
  static const WindowModule* m = nullptr;
  static std::once_flag once;
  std::call_once(once, [] {
    auto exe = executablePath();
    if (!exe) return;
    std::error_code ec;
    auto dir = std::filesystem::canonical(*exe, ec).parent_path();
    if (ec) dir = std::filesystem::path(*exe).parent_path();
    void* h = ::dlopen((dir / kWindowModuleFile).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) return;
    auto entry = reinterpret_cast<const WindowModule* (*)()>(::dlsym(h, kWindowModuleEntry));
    if (entry) m = entry();
  });
  return m;
}

}  // namespace

bool initUIThread() { return module() && module()->initUIThread(); }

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
