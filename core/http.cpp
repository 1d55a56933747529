#include "core/http.h"

#include "core/errors.h"
#include "core/log.h"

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
      const std::string& msg = ours->message();
      writeJSON(res, ours->status(), json{{"error", msg}});
      return;
    }
    if (ours->kind() == Error::Kind::NoRow) {
      writeJSON(res, 404, json{{"error", kNotFound}});
      return;
    }
  }
  logf("error: {}", e.what());
  writeJSON(res, 500, json{{"error", std::string("خطای سرور: ") + e.what()}});
}

}  // namespace vt
