// The document's one codec, over the records' declarations in engine.h. The
// records are declared there member by member, so the JSON stays exactly the
// document's whatever the C++ types do. A stored text is read by the fast
// reader of stored JSON where the text lets its rules be nlohmann's, and
// through the tree everywhere else.
#include <string_view>

#include "platform/bind_fast.h"
#include "tournaments/engine/engine.h"

namespace vt::tournaments::engine {

json cupToJSON(const Cup& c) {
  json j;
  to_json(j, c);
  return j;
}

std::optional<CupErr> cupFromJSON(const json& j, Cup& out) {
  Cup c;
  try {
    strict(j, c, "", kCupStored);
  } catch (const BindError& e) {
    return CupErr{500, std::string("cup document: ") + e.what()};
  }
  out = std::move(c);
  return std::nullopt;
}

namespace {

// Where simdjson's rules are not nlohmann's, or might not be, the text goes
// to the tree: a raw control character (which JSON forbids inside a text and
// no document holds outside one), an escaped surrogate (nlohmann refuses a
// lone one), anything before the opening brace (a byte order mark).
bool plainEnough(std::string_view text) {
  if (text.empty() || text.front() != '{') return false;
  for (unsigned char c : text)
    if (c < 0x20) return false;
  // Also where the "u" follows an escaped back slash: the tree reads those too.
  for (std::string_view surrogate : {"\\ud", "\\uD"})
    if (text.find(surrogate) != std::string_view::npos) return false;
  return true;
}

}  // namespace

bool cupFromTextFast(std::string_view text, Cup& out) {
  if (!plainEnough(text)) return false;
  // The strict reading of a stored document (kCupStored: null refused but
  // for an optional, which it empties), false wherever the tree must judge.
  simdjson::dom::parser parser;
  return bind::fast::readText<bind::fast::Policy::strict>(parser, text, out);
}

}  // namespace vt::tournaments::engine
