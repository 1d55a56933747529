#include "core/http.h"

#include "core/errors.h"
#include "core/log.h"
#include "core/messages.h"

namespace vt {

std::string dumpJSON(const json& value) {
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

void writeJSON(httplib::Response& res, int status, const json& value) {
  res.status = status;
  res.set_header("Cache-Control", "no-store");
  res.set_content(dumpJSON(value) + "\n", kJSONType);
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
  }
  logf("error: {}", e.what());
  writeJSON(res, 500, json{{"error", std::string(msg::kServerError) + e.what()}});
}

}  // namespace vt
