#include "core/http.h"

#include "core/errors.h"
#include "core/json_writer.h"
#include "core/log.h"
#include "core/messages.h"

namespace vt {

namespace {

// Whole numbers that arrive as floating point (settings hold every number as
// one) go out as integers: 2, not 2.0.
bool hasWholeFloat(const json& v) {
  switch (v.type()) {
    case json::value_t::number_float:
      return jw::wholeFloat(v.get<double>());
    case json::value_t::array:
    case json::value_t::object:
      for (const auto& e : v)
        if (hasWholeFloat(e)) return true;
      return false;
    default:
      return false;
  }
}

void wholeToInteger(json& v) {
  if (v.is_number_float()) {
    double d = v.get<double>();
    if (jw::wholeFloat(d)) v = static_cast<int64_t>(d);
  } else if (v.is_structured()) {
    for (auto& e : v) wholeToInteger(e);
  }
}

std::string compact(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

}  // namespace

std::string dumpJSON(const json& value) {
  if (hasWholeFloat(value)) {
    json copy = value;
    wholeToInteger(copy);
    return compact(copy);
  }
  return compact(value);
}

namespace {

// The bytes of the parts written as text already, near the top of an answer
// where the large ones sit: reserved at once, a board of tens of kilobytes is
// not copied again as the text grows, nor for its last line feed.
size_t writtenBytes(const json& v, int depth = 0) {
  if (v.is_binary()) return v.get_binary().size();
  size_t n = 0;
  if (depth < 2 && v.is_structured())
    for (const auto& member : v) n += writtenBytes(member, depth + 1);
  return n;
}

}  // namespace

void writeJSON(httplib::Response& res, int status, const json& value) {
  // The streaming writer gives dumpJSON's bytes (its test shows it) without a
  // copy of the tree for its whole numbers, and writes the parts of a large
  // answer that were written as text already (jw::rawLeaf) as they are.
  std::string text;
  text.reserve(4096 + writtenBytes(value));
  jw::Writer w(text);
  w.value(value);
  text += '\n';
  res.status = status;
  res.set_header("Cache-Control", "no-store");
  // What set_content does, without copying the body once more.
  res.body = std::move(text);
  res.headers.erase("Content-Type");
  res.set_header("Content-Type", kJSONType);
}

void writeErr(httplib::Response& res, const std::exception& e) {
  if (auto* ours = dynamic_cast<const Error*>(&e)) {
    if (ours->kind() == Error::Kind::Api) {
      // A wrapped API error keeps its own message: the context is for the log.
      writeJSON(res, ours->status(), json{{"error", ours->message()}});
      return;
    }
    if (ours->kind() == Error::Kind::NoRow) {
      writeJSON(res, 404, json{{"error", msg::kNotFound}});
      return;
    }
    // The store's refusal says what to do about it, in place of the engine's
    // or the system's English: 507, the store lacking what the write needs.
    if (const char* text = ours->store() == Store::Full         ? msg::kDiskFull
                           : ours->store() == Store::ReadOnly   ? msg::kReadOnlyData
                           : ours->store() == Store::OpenedFull ? msg::kOpenedFull
                                                                : nullptr) {
      logf("error: {}", e.what());
      writeJSON(res, 507, json{{"error", text}});
      return;
    }
  }
  logf("error: {}", e.what());
  writeJSON(res, 500, json{{"error", std::string(msg::kServerError) + e.what()}});
}

}  // namespace vt
