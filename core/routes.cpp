#include "core/routes.h"

#include <nlohmann/json.hpp>

#include "core/version.h"

namespace vt {
namespace {

constexpr const char* kJSONType = "application/json; charset=utf-8";

const char* const kPlaceholderPage =
    "<!doctype html><html lang=\"fa\" dir=\"rtl\"><head><meta charset=\"utf-8\">"
    "<title>Quorvante</title></head><body><p>Quorvante</p></body></html>\n";

void answerJSON(httplib::Response& res, int status, const nlohmann::json& v) {
  res.status = status;
  res.set_header("Cache-Control", "no-store");
  res.set_content(v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n",
                  kJSONType);
}

void handle(const httplib::Request& req, httplib::Response& res) {
  const std::string& p = req.path;
  if (p == "/api/ping" && (req.method == "GET" || req.method == "HEAD")) {
    answerJSON(res, 200, {{"app", kAppName}, {"version", kVersion}});
  } else if (p.rfind("/api/", 0) == 0) {
    answerJSON(res, 404, {{"error", "مسیر API یافت نشد"}});
  } else {
    res.set_content(kPlaceholderPage, "text/html; charset=utf-8");
  }
}

}  // namespace

void mountRoutes(App&, httplib::Server& svr) {
  svr.Get(".*", handle);
  svr.Post(".*", handle);
  svr.Put(".*", handle);
  svr.Delete(".*", handle);
  svr.Patch(".*", handle);
  svr.Options(".*", handle);
}

}  // namespace vt
