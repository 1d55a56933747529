#pragma once

namespace vt {
// The identity a second start and the desktop window look for in the ping answer.
inline constexpr const char* kAppName = "vyra-tolme";
inline constexpr const char* kVersion = "1.3.4";
}  // namespace vt
