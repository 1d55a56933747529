#pragma once
// SHA-256 for the engine's draws and identities.
#include <array>
#include <string>

namespace vt::cup::detail {

using Digest = std::array<unsigned char, 32>;

Digest sha256(const std::string& bytes);
std::string hex(const Digest& d);

}  // namespace vt::cup::detail
