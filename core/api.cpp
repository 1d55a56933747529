#include "core/api.h"

#include <semaphore>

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

JSONShape jsonShape(const std::string& s) {
  JSONShape out;
  int depth = 0;
  bool inString = false;
  // Every value but the first follows a comma or an opening bracket, so their
  // count bounds the values (an object's key and its value count as one).
  out.values = 1;
  for (size_t i = 0; i < s.size(); ++i) {
    char ch = s[i];
    if (inString) {
      if (ch == '\\') ++i;
      else if (ch == '"') inString = false;
      continue;
    }
    if (ch == '"') {
      inString = true;
    } else if (ch == '[' || ch == '{') {
      out.depth = std::max(out.depth, ++depth);
      ++out.values;
    } else if (ch == ']' || ch == '}') {
      --depth;
    } else if (ch == ',') {
      ++out.values;
    }
  }
  return out;
}

std::optional<json> parseStored(const std::string& text) {
  JSONShape shape = jsonShape(text);
  if (shape.depth > kMaxJSONDepth || shape.values > kMaxJSONValues) return std::nullopt;
  try {
    json j = json::parse(text, nullptr, false);
    if (j.is_discarded()) return std::nullopt;
    return j;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

namespace {

// A large body is parsed only while fewer than kLargeAtOnce others are: the
// parsed form of 20 MiB can take hundreds of megabytes, and nothing else
// bounds how many arrive at once.
constexpr size_t kLargeBody = 1 << 20;
constexpr int kLargeAtOnce = 2;
std::counting_semaphore<kLargeAtOnce> largeParses(kLargeAtOnce);

// The reader's description for the user: without nlohmann's tag, and cut, so a
// malformed body is never echoed back at length.
std::string describe(const json::exception& e) {
  std::string what = e.what();
  if (auto p = what.find("] "); what.rfind("[json.exception", 0) == 0 && p != std::string::npos)
    what = what.substr(p + 2);
  constexpr size_t kMax = 200;
  if (what.size() > kMax) {
    size_t cut = kMax;
    while (cut > 0 && (static_cast<unsigned char>(what[cut]) & 0xC0) == 0x80) --cut;  // not inside a sequence
    what = what.substr(0, cut) + "…";
  }
  return what;
}

}  // namespace

json parseBody(const Ctx& c) {
  if (c.body.readFailed) throw ApiError(400, msg::kReadFailed);
  if (!c.body.notJSON.empty()) throw ApiError(400, std::string(msg::kBadBody) + c.body.notJSON);
  const std::string& text = c.body.text;
  if (text.find_first_not_of(" \t\r\n") == std::string::npos) return nullptr;
  JSONShape shape = jsonShape(text);
  if (shape.depth > kMaxJSONDepth)
    throw ApiError(400,
                   std::string(msg::kBadBody) + "nesting deeper than " + std::to_string(kMaxJSONDepth) + " levels");
  if (shape.values > kMaxJSONValues)
    throw ApiError(400, std::string(msg::kBadBody) + "more than " + std::to_string(kMaxJSONValues) + " values");
  bool large = text.size() > kLargeBody;
  if (large) largeParses.acquire();
  struct Release {
    bool held;
    ~Release() {
      if (held) largeParses.release();
    }
  } release{large};
  try {
    return json::parse(text);
  } catch (const json::exception& e) {
    // A parse error, and also a number beyond the double range (out_of_range).
    throw ApiError(400, std::string(msg::kBadBody) + describe(e));
  }
}

}  // namespace vt
