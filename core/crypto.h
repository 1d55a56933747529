#pragma once
// The few pieces of cryptography the program checks outside data with: SHA-256,
// Ed25519 signatures, and the Base64 and hexadecimal forms they travel in.
// All of it is OpenSSL's but the decoders, which are strict and say where a
// text goes wrong.
#include <openssl/evp.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vt::crypto {

// Standard Base64 with its trailing "=" fill (RFC 4648 section 4); nothing else,
// white space included, is accepted. Throws Error ("illegal base64 data at input
// byte N") otherwise.
std::string decodeBase64(std::string_view text);
// The URL-safe alphabet without fill (RFC 4648 section 5, unpadded). Throws Error.
std::string decodeBase64URL(std::string_view text);
std::string encodeBase64(std::string_view bytes);
std::string encodeBase64URL(std::string_view bytes);

// Hexadecimal of either letter case; nullopt for an odd length or another character.
std::optional<std::string> decodeHex(std::string_view text);
std::string hexOf(std::string_view bytes);  // lowercase

// Whether signature is a valid Ed25519 signature (pure, no context) of message
// under the 32-byte public key. False for a key or signature of the wrong size.
bool verifyEd25519(std::string_view publicKey, std::string_view message, std::string_view signature);

// SHA-256 over bytes given piece by piece.
class SHA256 {
 public:
  SHA256();
  void update(const void* data, size_t n);
  std::string digest();  // the 32 bytes; ends the hashing

 private:
  std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> ctx_;
};

}  // namespace vt::crypto
