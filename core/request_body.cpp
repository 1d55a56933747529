#include "core/request_body.h"

#include <algorithm>

#include "core/messages.h"

namespace vt {
namespace {

// Without a length or chunked encoding a request has no body (RFC 9112 6.3):
// reading one would wait for bytes that never come.
bool hasBody(const httplib::Request& req) {
  if (req.has_header("Content-Length")) return true;
  std::string te = req.get_header_value("Transfer-Encoding");
  return te.find("chunked") != std::string::npos;
}

}  // namespace

void readBody(const httplib::Request& req, const httplib::ContentReader& reader, Body& out) {
  if (!hasBody(req)) return;
  if (req.is_multipart_form_data()) {
    // Read through and dropped: a form is not a JSON body.
    bool ok = reader([](const httplib::MultipartFormData&) { return true; }, [](const char*, size_t) { return true; });
    out.readFailed = !ok;
    out.notJSON = msg::kFormNotJSON;
    return;
  }
  std::string& text = out.text;
  // Grown by doubling, a 20 MiB body would take 32 MiB while it waits.
  if (auto len = req.get_header_value<uint64_t>("Content-Length"); len > 0)
    text.reserve(static_cast<size_t>(std::min<uint64_t>(len, kBodyLimit)));
  bool ok = reader([&](const char* data, size_t len) {
    if (text.size() < kBodyLimit) text.append(data, std::min(len, kBodyLimit - text.size()));
    return true;  // keep reading: the rest is dropped, never kept
  });
  out.readFailed = !ok;
}

}  // namespace vt
