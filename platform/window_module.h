#pragma once
// The window toolkit lives in a module of its own, loaded by name only when a
// window is wanted, so a start without a window never pays for loading it.
#include <string>

#include "platform/window.h"

namespace vt::platform {

inline constexpr const char* kWindowModuleFile = "vyratolme-window.so";
inline constexpr const char* kWindowModuleEntry = "vt_window_module";

struct WindowModule {
  bool (*initUIThread)();
  void (*endUIThread)();
  WindowHost* (*newHost)();
  void (*runtimeVersion)(std::string* out);
  bool (*messageBox)(const std::string& text, const std::string& caption, unsigned flags, int* button);
  Rect (*workArea)();
  bool (*raiseWindow)(const std::string& title);
};

}  // namespace vt::platform
