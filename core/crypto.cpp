/*
 * Converts bytes to and from Base64 and hexadecimal text, checks Ed25519 signatures and computes
 * SHA-256 digests. Both Base64 variants share one decoder and one encoder, differing only in
 * alphabet and fill. Failures surface in different ways: Base64 decoding and hashing throw Error,
 * hex decoding gives nullopt, and signature checking gives false. A hash object carries its state
 * from construction through the updates to a single final digest.
 */
#include "core/crypto.h"

#include <array>

#include "core/errors.h"

namespace vt::crypto {
namespace {

constexpr char kStd[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kURL[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// Maps each byte value to its 6-bit value, or -1 outside the alphabet. "=" is also -1, so a fill
// character in a wrong place is rejected like any other illegal one.
std::array<int, 256> tableOf(const char* alphabet) {
  std::array<int, 256> t{};
  t.fill(-1);
  for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(alphabet[i])] = i;
  return t;
}

[[noreturn]] void illegalAt(size_t at) { throw Error("illegal base64 data at input byte " + std::to_string(at)); }

// Groups of four characters to three bytes; a last group of two or three
// characters gives one or two bytes. padded: every group is whole, with "="
// standing in for the missing characters.
std::string decode(std::string_view text, const std::array<int, 256>& table, bool padded) {
  size_t n = text.size();
  // Reports the start of the incomplete group: 6 characters give position 4.
  if (padded && n % 4 != 0) illegalAt(n - n % 4);
  size_t fill = 0;
  if (padded) {
    while (fill < 2 && fill < n && text[n - 1 - fill] == '=') ++fill;
  } else if (n % 4 == 1) {
    // One character left over carries only 6 bits, too few for a byte.
    illegalAt(n - 1);
  }
  size_t chars = n - fill;
  std::string out;
  out.reserve(chars * 3 / 4);
  uint32_t acc = 0;
  int bits = 0;
  for (size_t i = 0; i < chars; ++i) {
    int v = table[static_cast<unsigned char>(text[i])];
    if (v < 0) illegalAt(i);
    // Bits shifted out at the top were already emitted; at most 6 unread bits stay between rounds.
    // For "TWE=", T=19 and W=22 make 12 bits: the upper 8 give "M" and 4 wait for E.
    acc = (acc << 6) | static_cast<uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((acc >> bits) & 0xff));
    }
  }
  // A fill must complete the last group exactly: "A===" or "AB=" are not Base64.
  if (padded && fill > 0 && (chars % 4) + fill != 4) illegalAt(chars);
  return out;
}

std::string encode(std::string_view bytes, bool url) {
  // The extra byte is for the terminating NUL that EVP_EncodeBlock writes. Four input bytes need 8
  // characters, so 9 are allocated and the resize below drops the NUL.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<size_t>(n));
  if (url) {
    while (!out.empty() && out.back() == '=') out.pop_back();
    for (char& c : out) c = c == '+' ? '-' : c == '/' ? '_' : c;
  }
  return out;
}

}  // namespace

std::string decodeBase64(std::string_view text) {
  // Built on the first call and shared by later ones; initialisation of a local static is
  // thread-safe.
  static const auto table = tableOf(kStd);
  return decode(text, table, true);
}

std::string decodeBase64URL(std::string_view text) {
  static const auto table = tableOf(kURL);
  return decode(text, table, false);
}

std::string encodeBase64(std::string_view bytes) { return encode(bytes, false); }
std::string encodeBase64URL(std::string_view bytes) { return encode(bytes, true); }

std::optional<std::string> decodeHex(std::string_view text) {
  if (text.size() % 2) return std::nullopt;
  auto val = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  out.reserve(text.size() / 2);
  for (size_t i = 0; i < text.size(); i += 2) {
    int hi = val(text[i]), lo = val(text[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    // "4f" gives 4 * 16 + 15 = 79, the letter "O".
    out.push_back(static_cast<char>(hi * 16 + lo));
  }
  return out;
}

std::string hexOf(std::string_view bytes) {
  static const char* d = "0123456789abcdef";
  std::string out(bytes.size() * 2, '0');
  for (size_t i = 0; i < bytes.size(); ++i) {
    // Unsigned first, so that a byte above 127 cannot become a negative index.
    auto b = static_cast<unsigned char>(bytes[i]);
    out[2 * i] = d[b >> 4];
    out[2 * i + 1] = d[b & 15];
  }
  return out;
}

bool verifyEd25519(std::string_view publicKey, std::string_view message, std::string_view signature) {
  if (publicKey.size() != 32 || signature.size() != 64) return false;
  std::unique_ptr<EVP_PKEY, void (*)(EVP_PKEY*)> key(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(publicKey.data()),
                                  publicKey.size()),
      EVP_PKEY_free);
  if (!key) return false;
  std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  // Ed25519 hashes inside the signature scheme: no digest is named.
  if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1) return false;
  // The result is 1 only for a match; a mismatch and an OpenSSL error both become false.
  return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                          reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
}

SHA256::SHA256() : ctx_(EVP_MD_CTX_new(), EVP_MD_CTX_free) {
  if (!ctx_ || EVP_DigestInit_ex(ctx_.get(), EVP_sha256(), nullptr) != 1) throw Error("sha256: cannot start");
}

void SHA256::update(const void* data, size_t n) {
  if (EVP_DigestUpdate(ctx_.get(), data, n) != 1) throw Error("sha256: update failed");
}

// Finalising ends the context, so no update or second digest may follow.
std::string SHA256::digest() {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (EVP_DigestFinal_ex(ctx_.get(), md, &len) != 1) throw Error("sha256: final failed");
  return std::string(reinterpret_cast<char*>(md), len);
}

}  // namespace vt::crypto
