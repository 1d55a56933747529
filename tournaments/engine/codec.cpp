// The document's one codec, over the records' declarations in engine.h. The
// records are declared there member by member, so the JSON stays exactly the
// document's whatever the C++ types do.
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

}  // namespace vt::tournaments::engine
