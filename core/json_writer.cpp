/*
 * Turns doubles, strings and whole trees into JSON text appended to the caller's buffer. value()
 * switches on a tree node's type and calls itself for the members of arrays and objects, so its
 * recursion is as deep as the tree. Leaves end in methods that first call sep(), which decides on
 * a comma from the last byte of the text alone; no nesting state is kept beside the text.
 */
#include "core/json_writer.h"

#include <cmath>

namespace vt::jw {

// The bound lies just under 2^63 (about 9.223e18), so number() can cast to int64_t without
// overflow. 9.3e18 is whole too but fails here and keeps its floating form; -0.0 passes and is
// written as 0.
bool wholeFloat(double d) { return std::isfinite(d) && std::trunc(d) == d && std::fabs(d) < 9.2e18; }

namespace {

// Strict UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF):
// exactly what nlohmann's decoder accepts and copies as it is.
size_t validPrefix(const unsigned char* p, size_t n, size_t i) {
  // Gives the byte length of the sequence starting at i, or 0 if it is broken.
  unsigned char c = p[i];
  if (c < 0x80) return 1;
  // The bound on n is tested first, so a sequence cut short at the end gives 0 without reading
  // past it.
  auto cont = [&](size_t k, unsigned char lo, unsigned char hi) {
    return i + k < n && p[i + k] >= lo && p[i + k] <= hi;
  };
  if (c >= 0xC2 && c <= 0xDF) return cont(1, 0x80, 0xBF) ? 2 : 0;
  // Second bytes below 0xA0 would be overlong: E0 80 80 spells U+0000 in three bytes.
  if (c == 0xE0) return cont(1, 0xA0, 0xBF) && cont(2, 0x80, 0xBF) ? 3 : 0;
  if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) return cont(1, 0x80, 0xBF) && cont(2, 0x80, 0xBF) ? 3 : 0;
  // ED A0 80 would be U+D800, the first surrogate, hence the cap at 0x9F.
  if (c == 0xED) return cont(1, 0x80, 0x9F) && cont(2, 0x80, 0xBF) ? 3 : 0;
  if (c == 0xF0) return cont(1, 0x90, 0xBF) && cont(2, 0x80, 0xBF) && cont(3, 0x80, 0xBF) ? 4 : 0;
  if (c >= 0xF1 && c <= 0xF3) return cont(1, 0x80, 0xBF) && cont(2, 0x80, 0xBF) && cont(3, 0x80, 0xBF) ? 4 : 0;
  if (c == 0xF4) return cont(1, 0x80, 0x8F) && cont(2, 0x80, 0xBF) && cont(3, 0x80, 0xBF) ? 4 : 0;
  return 0;
}

}  // namespace

void Writer::number(double d) {
  sep();
  if (wholeFloat(d)) {
    // Not integer(), which would call sep() again and put a second comma after the first.
    digits(static_cast<int64_t>(d));
    return;
  }
  if (!std::isfinite(d)) {
    out_ += "null";
    return;
  }
  char buf[64];
  char* end = nlohmann::detail::to_chars(buf, buf + sizeof buf, d);
  out_.append(buf, static_cast<size_t>(end - buf));
}

void Writer::quoted(std::string_view s) {
  auto p = reinterpret_cast<const unsigned char*>(s.data());
  size_t n = s.size();
  size_t start = out_.size();
  out_ += '"';
  size_t run = 0;  // start of the bytes copied as they are
  for (size_t i = 0; i < n;) {
    unsigned char c = p[i];
    if (c >= 0x20 && c < 0x80 && c != '"' && c != '\\') {
      ++i;
      continue;
    }
    if (c >= 0x80) {
      size_t len = validPrefix(p, n, i);
      if (len == 0) {
        // Invalid UTF-8: the string again, whole, through nlohmann's own
        // replacement, byte for byte (rare: only text that came in broken).
        out_.resize(start);
        // The dump brings its own quotes, so nothing is closed here; the comma or colon before
        // start stays.
        out_ += json(std::string(s)).dump(-1, ' ', false, json::error_handler_t::replace);
        return;
      }
      i += len;
      continue;
    }
    // For a"b the quote at 1 flushes a, the escape follows, run becomes 2, and the append after
    // the loop adds b.
    out_.append(s.data() + run, i - run);
    switch (c) {
      case '"':
        out_ += "\\\"";
        break;
      case '\\':
        out_ += "\\\\";
        break;
      case '\b':
        out_ += "\\b";
        break;
      case '\f':
        out_ += "\\f";
        break;
      case '\n':
        out_ += "\\n";
        break;
      case '\r':
        out_ += "\\r";
        break;
      case '\t':
        out_ += "\\t";
        break;
      default: {
        static const char* hex = "0123456789abcdef";
        char esc[6] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15]};
        out_.append(esc, 6);
      }
    }
    ++i;
    run = i;
  }
  out_.append(s.data() + run, n - run);
  out_ += '"';
}

void Writer::value(const json& j) {
  switch (j.type()) {
    case json::value_t::null:
      null();
      return;
    case json::value_t::boolean:
      boolean(j.get<bool>());
      return;
    case json::value_t::number_integer:
      integer(j.get<int64_t>());
      return;
    case json::value_t::number_unsigned:
      unsignedInteger(j.get<uint64_t>());
      return;
    case json::value_t::number_float:
      number(j.get<double>());
      return;
    case json::value_t::string:
      string(j.get_ref<const std::string&>());
      return;
    case json::value_t::array:
      beginArray();
      for (const auto& e : j) value(e);
      endArray();
      return;
    case json::value_t::object:
      beginObject();
      for (auto it = j.begin(); it != j.end(); ++it) {
        key(it.key());
        value(it.value());
      }
      endObject();
      return;
    case json::value_t::binary: {
      const auto& b = j.get_binary();
      raw(std::string_view(reinterpret_cast<const char*>(b.data()), b.size()));
      return;
    }
    case json::value_t::discarded:
      // The tree's dump writes a discarded value as this.
      sep();
      out_ += "<discarded>";
      return;
  }
}

json rawLeaf(std::string_view text) {
  // Copied as bytes, in one move, rather than converted character by character.
  auto p = reinterpret_cast<const std::uint8_t*>(text.data());
  return json::binary(std::vector<std::uint8_t>(p, p + text.size()));
}

}  // namespace vt::jw
