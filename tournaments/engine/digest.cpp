/*
 * Hashes a byte string in one OpenSSL call, throwing if it fails, and writes raw bytes as
 * lower-case hexadecimal.
 */
#include "tournaments/engine/digest.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace vt::tournaments::engine::detail {

Digest sha256(const std::string& bytes) {
  Digest d{};
  unsigned int len = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), d.data(), &len, EVP_sha256(), nullptr) != 1 || len != d.size())
    throw std::runtime_error("sha256 failed");
  return d;
}

std::string hex(const unsigned char* bytes, size_t n) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  out.reserve(n * 2);
  // High half first: the byte 0x0A becomes "0a", so the text has exactly 2n characters.
  for (size_t i = 0; i < n; ++i) {
    out.push_back(digits[bytes[i] >> 4]);
    out.push_back(digits[bytes[i] & 0xF]);
  }
  return out;
}

}  // namespace vt::tournaments::engine::detail
