#pragma once
// PINs as stored: the current salted key-derivation form, and the older
// digest form the first-run setup writes, accepted until the next good login.
#include <string>
#include <string_view>

#include "core/db.h"

namespace vt::access {

inline constexpr const char* kPINMarker = "pbkdf2-v1$";
inline constexpr int kPINIterations = 600000;

// "pbkdf2-v1$" + hex(16-byte salt) + "$" + hex(32-byte key); "" for "".
// Throws Error when the random source fails, so no PIN is stored then.
std::string securePIN(std::string_view pin);

// Whether pin matches a stored form (current or legacy), compared in
// constant time. q reads the installation salt of the legacy form.
bool verifyPIN(db::Q& q, std::string_view pin, std::string_view stored);

// The legacy form: hex SHA-256 of pinSalt + ":" + pin; "" for "".
std::string hashPIN(db::Q& q, std::string_view pin);

// The installation salt, made and stored when absent.
std::string pinSalt(db::Q& q);

// 4 to 8 ASCII digits.
bool validPIN(std::string_view pin);

// Lowercase hex of n random bytes; throws Error when the random source fails.
std::string randomHex(size_t n);

// Tests only: a lower iteration count, so suites of logins run fast. Nothing in
// the program calls it; it is not reachable from a setting or the environment.
void setPINIterationsForTests(int iterations);

}  // namespace vt::access
