#pragma once
// SHA-256 for the engine's draws and identities.
#include <array>
#include <string>

namespace vt::tournaments::engine::detail {

using Digest = std::array<unsigned char, 32>;

Digest sha256(const std::string& bytes);
std::string hex(const unsigned char* bytes, size_t n);
inline std::string hex(const Digest& d) { return hex(d.data(), d.size()); }

}  // namespace vt::tournaments::engine::detail
