#include "core/api.h"

#include "core/util.h"

namespace vt {

int64_t pathID(const Ctx& c, const std::string& name) {
  auto it = c.params.find(name);
  return it == c.params.end() ? 0 : parsePathID(it->second);
}

int64_t qInt(const Ctx& c, const std::string& name, int64_t def) {
  if (!c.req.has_param(name)) return def;
  return parseQInt(c.req.get_param_value(name), def);
}

int jsonNestingDepth(const std::string& s) {
  int depth = 0, deepest = 0;
  bool inString = false;
  for (size_t i = 0; i < s.size(); ++i) {
    char ch = s[i];
    if (inString) {
      if (ch == '\\') ++i;
      else if (ch == '"') inString = false;
      continue;
    }
    if (ch == '"') inString = true;
    else if (ch == '[' || ch == '{') deepest = std::max(deepest, ++depth);
    else if (ch == ']' || ch == '}') --depth;
  }
  return deepest;
}

std::optional<json> parseStored(const std::string& text) {
  if (jsonNestingDepth(text) > kMaxJSONDepth) return std::nullopt;
  try {
    json j = json::parse(text, nullptr, false);
    if (j.is_discarded()) return std::nullopt;
    return j;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

json parseBody(const Ctx& c) {
  if (c.body.readFailed) throw ApiError(400, msg::kReadFailed);
  const std::string& text = c.body.text;
  if (text.find_first_not_of(" \t\r\n") == std::string::npos) return nullptr;
  if (jsonNestingDepth(text) > kMaxJSONDepth)
    throw ApiError(400, std::string(msg::kBadBody) + "nesting deeper than " +
                            std::to_string(kMaxJSONDepth) + " levels");
  try {
    return json::parse(text);
  } catch (const json::parse_error& e) {
    // nlohmann prefixes its own tag; the user sees the description.
    std::string what = e.what();
    if (auto p = what.find("] "); what.rfind("[json.exception", 0) == 0 && p != std::string::npos)
      what = what.substr(p + 2);
    throw ApiError(400, std::string(msg::kBadBody) + what);
  }
}

}  // namespace vt
