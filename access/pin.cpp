/*
 * Turns PINs into their stored forms and checks typed PINs against them. securePIN makes the
 * current form from a fresh salt and a slow derivation; hashPIN makes the older one from a single
 * salt kept in the meta table. verifyPIN tells the two apart by the shape of the stored text and
 * recomputes the matching one. The iteration count is shared by the whole process and must be the
 * same when a PIN is stored and when it is checked.
 */
#include "access/pin.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <atomic>
#include <vector>

#include "core/database.h"
#include "core/errors.h"

namespace vt::access {
namespace {

std::atomic<int> gIterations{kPINIterations};

// High half first: byte 167 gives 10 and 7, hence "a7".
std::string hex(const unsigned char* p, size_t n) {
  static const char* d = "0123456789abcdef";
  std::string out(n * 2, '0');
  for (size_t i = 0; i < n; ++i) {
    out[2 * i] = d[p[i] >> 4];
    out[2 * i + 1] = d[p[i] & 15];
  }
  return out;
}

// Takes capitals too, though hex writes none. On false, out may hold the bytes read before the bad
// digit.
bool unhex(std::string_view s, std::vector<unsigned char>& out) {
  if (s.size() % 2) return false;
  auto val = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  out.clear();
  for (size_t i = 0; i < s.size(); i += 2) {
    int hi = val(s[i]), lo = val(s[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out.push_back(static_cast<unsigned char>(hi * 16 + lo));
  }
  return true;
}

// Every byte pair is looked at: the time does not tell where they differ.
bool sameBytes(const unsigned char* a, const unsigned char* b, size_t n) {
  unsigned char diff = 0;
  for (size_t i = 0; i < n; ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

void derive(std::string_view pin, const unsigned char* salt, size_t saltLen, unsigned char out[32]) {
  if (PKCS5_PBKDF2_HMAC(pin.data(), static_cast<int>(pin.size()), salt, static_cast<int>(saltLen), gIterations.load(),
                        EVP_sha256(), 32, out) != 1)
    throw Error("pin key derivation failed");
}

}  // namespace

void setPINIterationsForTests(int iterations) { gIterations = iterations; }

// n counts bytes, so the text is twice as long: 16 gives 32 characters.
std::string randomHex(size_t n) {
  std::vector<unsigned char> b(n);
  if (RAND_bytes(b.data(), static_cast<int>(n)) != 1) throw Error("random source failed");
  return hex(b.data(), n);
}

bool validPIN(std::string_view pin) {
  // Sizes are bytes: four Persian digits take 8 and pass here, then fail the ASCII check below.
  if (pin.size() < 4 || pin.size() > 8) return false;
  for (char c : pin)
    if (c < '0' || c > '9') return false;
  return true;
}

std::string securePIN(std::string_view pin) {
  if (pin.empty()) return "";
  unsigned char salt[16];
  if (RAND_bytes(salt, sizeof salt) != 1) throw Error("random source failed");
  unsigned char key[32];
  derive(pin, salt, sizeof salt, key);
  return std::string(kPINMarker) + hex(salt, sizeof salt) + "$" + hex(key, sizeof key);
}

// Writes on first use, so even a check of a legacy PIN may store a salt. Replacing the salt would
// invalidate every legacy digest.
std::string pinSalt(db::Q& q) {
  std::string s = getMeta(q, "pin_salt");
  if (!s.empty()) return s;
  s = randomHex(16);
  setMeta(q, "pin_salt", s);
  return s;
}

std::string hashPIN(db::Q& q, std::string_view pin) {
  if (pin.empty()) return "";
  std::string text = pinSalt(q) + ":" + std::string(pin);
  unsigned char md[32];
  unsigned int len = 0;
  if (EVP_Digest(text.data(), text.size(), md, &len, EVP_sha256(), nullptr) != 1 || len != 32)
    throw Error("digest failed");
  return hex(md, 32);
}

bool verifyPIN(db::Q& q, std::string_view pin, std::string_view stored) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (true) {
    size_t d = stored.find('$', start);
    // A trailing '$' yields one more, empty piece, so such a text has four and is not taken for
    // the current form.
    parts.push_back(stored.substr(start, d == std::string_view::npos ? std::string_view::npos : d - start));
    if (d == std::string_view::npos) break;
    start = d + 1;
  }
  if (parts.size() == 3 && parts[0] == "pbkdf2-v1") {
    std::vector<unsigned char> salt, key;
    // Sizes are checked before the comparison, which reads 32 bytes of key without looking at its
    // length.
    if (!unhex(parts[1], salt) || !unhex(parts[2], key) || salt.size() != 16 || key.size() != 32) return false;
    unsigned char got[32];
    derive(pin, salt.data(), salt.size(), got);
    return sameBytes(got, key.data(), 32);
  }
  // Whatever lacks the current shape ends up here. A digest has 64 characters, so a damaged
  // current form of another length fails on size alone.
  std::string legacy = hashPIN(q, pin);
  if (legacy.size() != stored.size()) return false;
  return sameBytes(reinterpret_cast<const unsigned char*>(legacy.data()),
                   reinterpret_cast<const unsigned char*>(stored.data()), legacy.size());
}

}  // namespace vt::access
