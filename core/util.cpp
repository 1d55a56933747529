#include "core/util.h"

#include "core/local_time.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>

namespace vt {
namespace {

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

bool isDigit(char ch) { return ch >= '0' && ch <= '9'; }

// Magnitude of a digit run, saturating: false once it exceeds limit, so an
// arbitrarily long run never overflows. limit is kMax, or |kMin| for a minus.
bool accumulate(std::string_view digits, uint64_t limit, uint64_t& out) {
  uint64_t v = 0;
  for (char ch : digits) {
    auto d = static_cast<uint64_t>(ch - '0');
    if (v > (limit - d) / 10) return false;
    v = v * 10 + d;
  }
  out = v;
  return true;
}

uint64_t limitFor(bool neg) { return neg ? static_cast<uint64_t>(kMax) + 1 : static_cast<uint64_t>(kMax); }

int64_t apply(bool neg, uint64_t mag) {
  // Two's-complement negation through uint64_t reaches kMin without overflow.
  return neg ? static_cast<int64_t>(0 - mag) : static_cast<int64_t>(mag);
}

struct IntForm {
  bool ok = false;        // text is sign? digit+ and nothing else
  bool in_range = false;  // and its value fits in int64_t
  bool neg = false;
  int64_t value = 0;
};

IntForm readInt(std::string_view text) {
  IntForm r;
  std::string_view digits = text;
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
    r.neg = digits[0] == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty()) return r;
  for (char ch : digits)
    if (!isDigit(ch)) return r;
  r.ok = true;
  uint64_t mag = 0;
  if (accumulate(digits, limitFor(r.neg), mag)) {
    r.in_range = true;
    r.value = apply(r.neg, mag);
  } else {
    r.value = r.neg ? kMin : kMax;
  }
  return r;
}

// Exact truncation of sign? (d+ (. d*)? | . d+) ([eE] sign? d+)? by digit
// shifting instead of strtod: no rounding through a double (so
// 12345678901234567.9 gives ...567), no locale's decimal point, and no
// "inf", "nan" or hex forms slipping in. False when the text is not that form.
bool readDecimal(std::string_view s, int64_t& out) {
  size_t i = 0;
  bool neg = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
  size_t int_begin = i;
  while (i < s.size() && isDigit(s[i])) ++i;
  std::string_view int_part = s.substr(int_begin, i - int_begin);
  std::string_view frac_part;
  if (i < s.size() && s[i] == '.') {
    size_t frac_begin = ++i;
    while (i < s.size() && isDigit(s[i])) ++i;
    frac_part = s.substr(frac_begin, i - frac_begin);
  }
  if (int_part.empty() && frac_part.empty()) return false;
  // Clamped far beyond any exponent that can still matter (19 digits), so the
  // shift below stays a plain int64_t whatever the text holds.
  constexpr int64_t kExpClamp = int64_t{1} << 40;
  int64_t exp = 0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    bool exp_neg = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) exp_neg = s[i++] == '-';
    size_t exp_begin = i;
    while (i < s.size() && isDigit(s[i])) {
      if (exp < kExpClamp) exp = exp * 10 + (s[i] - '0');
      ++i;
    }
    if (i == exp_begin) return false;
    if (exp_neg) exp = -exp;
  }
  if (i != s.size()) return false;

  // value = mantissa digits * 10^shift; keep the digits left of the point.
  std::string mantissa;
  mantissa.reserve(int_part.size() + frac_part.size());
  mantissa.append(int_part).append(frac_part);
  size_t lead = mantissa.find_first_not_of('0');
  if (lead == std::string::npos) {
    out = 0;
    return true;
  }
  std::string_view digits = std::string_view(mantissa).substr(lead);
  int64_t shift = exp - static_cast<int64_t>(frac_part.size());
  uint64_t limit = limitFor(neg);
  uint64_t mag = 0;
  if (shift < 0) {
    auto drop = static_cast<uint64_t>(-shift);
    if (drop >= digits.size()) {
      out = 0;
      return true;
    }
    digits.remove_suffix(static_cast<size_t>(drop));
    if (!accumulate(digits, limit, mag)) {
      out = neg ? kMin : kMax;
      return true;
    }
  } else {
    bool fits = accumulate(digits, limit, mag);
    for (int64_t k = 0; fits && k < shift; ++k) {
      if (mag > limit / 10) fits = false;
      else mag *= 10;
    }
    if (!fits) {
      out = neg ? kMin : kMax;
      return true;
    }
  }
  out = apply(neg, mag);
  return true;
}

// Strict decoding (well-formed sequences only): the length of the UTF-8
// sequence at s[i], or 0 when the byte there starts none (overlong, surrogate,
// beyond U+10FFFF, cut short), so a broken sequence never swallows the bytes
// after its lead. cp receives the code point.
size_t decodeUtf8(std::string_view s, size_t i, char32_t& cp) {
  auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c0 = b(i);
  if (c0 < 0x80) {
    cp = c0;
    return 1;
  }
  size_t len = 0;
  unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  if (c0 >= 0xC2 && c0 <= 0xDF) {
    len = 2;
  } else if (c0 >= 0xE0 && c0 <= 0xEF) {
    len = 3;
    if (c0 == 0xE0) lo = 0xA0;
    if (c0 == 0xED) hi = 0x9F;
  } else if (c0 >= 0xF0 && c0 <= 0xF4) {
    len = 4;
    if (c0 == 0xF0) lo = 0x90;
    if (c0 == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  if (i + len > s.size()) return 0;
  if (b(i + 1) < lo || b(i + 1) > hi) return 0;
  for (size_t k = 2; k < len; ++k)
    if (b(i + k) < 0x80 || b(i + k) > 0xBF) return 0;
  char32_t v = c0 & (0x7F >> len);
  for (size_t k = 1; k < len; ++k) v = (v << 6) | (b(i + k) & 0x3F);
  cp = v;
  return len;
}

}  // namespace

int64_t parsePathID(std::string_view text) {
  IntForm r = readInt(text);
  return r.ok ? r.value : 0;
}

// Our rule at the edges: a number beyond the signed 64-bit range, however far
// (1e400, thirty digits), gives the nearer bound, as parsePathID does, so a
// huge limit still means "as many as possible"; only plain decimal forms
// count as numbers, so "inf", "nan", hex floats, blanks around the value and
// anything else give def, as any other text a client got wrong does.
int64_t parseQInt(std::string_view text, int64_t def) {
  if (text.empty()) return def;
  IntForm r = readInt(text);
  if (r.ok && r.in_range) return r.value;
  int64_t v = 0;
  return readDecimal(text, v) ? v : def;
}

namespace {

// Unicode's White_Space property. U+200C, the zero-width non-joiner inside
// Persian words, is not in it and stays.
bool isWhiteSpace(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

}  // namespace

std::string trimSpace(std::string_view s) {
  size_t from = std::string_view::npos, to = 0;
  for (size_t i = 0; i < s.size();) {
    char32_t cp = 0;
    size_t len = decodeUtf8(s, i, cp);
    // A stray byte is no white space: it stays, as the text gave it.
    bool space = len != 0 && isWhiteSpace(cp);
    if (len == 0) len = 1;
    if (!space) {
      if (from == std::string_view::npos) from = i;
      to = i + len;
    }
    i += len;
  }
  if (from == std::string_view::npos) return "";
  return std::string(s.substr(from, to - from));
}

std::string cutCodePoints(std::string_view s, size_t n) {
  size_t i = 0, count = 0;
  while (i < s.size() && count < n) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    i += len;
    ++count;
  }
  return std::string(s.substr(0, std::min(i, s.size())));
}

int64_t dayKey(int64_t ms) {
  std::tm tm{};
  if (!localPartsMs(ms, tm)) return 0;
  return (static_cast<int64_t>(tm.tm_year) + 1900) * 10000 + (tm.tm_mon + 1) * 100 + tm.tm_mday;
}

std::string clockText(int64_t ms) {
  std::tm tm{};
  if (!localPartsMs(ms, tm)) return "00:00";
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02d:%02d", tm.tm_hour, tm.tm_min);
  return buf;
}

std::string withoutZWNJ(std::string_view text) {
  static constexpr std::string_view kZWNJ = "\u200c";
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    if (text.substr(i, kZWNJ.size()) == kZWNJ) {
      i += kZWNJ.size();
      continue;
    }
    out += text[i++];
  }
  return out;
}

std::string faDigits(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 2);
  for (char ch : text) {
    if (ch >= '0' && ch <= '9') {
      // U+06F0 + d: 0xDB 0xB0+d in UTF-8.
      out += static_cast<char>(0xDB);
      out += static_cast<char>(0xB0 + (ch - '0'));
    } else {
      out += ch;
    }
  }
  return out;
}

std::string faNumber(int64_t n) {
  // Through unsigned, so the most negative value has a magnitude too.
  uint64_t magnitude = n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
  std::string digits = std::to_string(magnitude);
  std::string grouped;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  return faDigits((n < 0 ? "-" : "") + grouped);
}

std::string fillIn(std::string_view pattern, std::initializer_list<std::string> args) {
  std::string out;
  auto next = args.begin();
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '%' && i + 1 < pattern.size() && (pattern[i + 1] == 's' || pattern[i + 1] == 'd') &&
        next != args.end()) {
      out += *next++;
      ++i;
      continue;
    }
    out += pattern[i];
  }
  return out;
}

std::string normPhone(std::string_view text) {
  std::string kept;
  kept.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    char32_t cp = 0;
    size_t len = decodeUtf8(text, i, cp);
    if (len == 0) {  // a stray byte is skipped alone, so what follows still counts
      ++i;
      continue;
    }
    i += len;
    if ((cp >= U'0' && cp <= U'9') || cp == U'+') kept += static_cast<char>(cp);
    else if (cp >= 0x06F0 && cp <= 0x06F9) kept += static_cast<char>('0' + (cp - 0x06F0));
    else if (cp >= 0x0660 && cp <= 0x0669) kept += static_cast<char>('0' + (cp - 0x0660));
  }
  std::string_view k = kept;
  if (k.starts_with("+98")) return "0" + std::string(k.substr(3));
  if (k.starts_with("0098")) return "0" + std::string(k.substr(4));
  if (k.size() == 10 && k[0] == '9') return "0" + kept;
  return kept;
}

bool isLoopbackAddress(std::string_view address) {
  std::string text(address);
  unsigned char b[16];
  if (::inet_pton(AF_INET, text.c_str(), b) == 1) return b[0] == 127;
  if (::inet_pton(AF_INET6, text.c_str(), b) != 1) return false;
  static const unsigned char kLoopback6[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  if (std::memcmp(b, kLoopback6, 16) == 0) return true;
  static const unsigned char kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  return std::memcmp(b, kMapped, 12) == 0 && b[12] == 127;
}

}  // namespace vt
