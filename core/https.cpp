#include "core/https.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

#include "core/errors.h"
#include "core/version.h"

namespace vt::https {
namespace {

void initOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Transfer {
  const Request* request = nullptr;
  CURL* curl = nullptr;
  bool stopped = false;  // the sink had enough
};

bool isRedirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

size_t onBody(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t n = size * count;
  long status = 0;
  curl_easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &status);
  // A redirect's own body is nobody's answer.
  if (!t->request->sink || isRedirect(status)) return n;
  if (!t->request->sink(std::string_view(data, n))) {
    t->stopped = true;
    return 0;  // ends the transfer with a write error, which is ours
  }
  return n;
}

std::string partText(CURLU* u, CURLUPart part) {
  char* text = nullptr;
  if (curl_url_get(u, part, &text, 0) != CURLUE_OK || !text) return "";
  std::string out = text;
  curl_free(text);
  return out;
}

}  // namespace

Answer exchange(const Request& request) {
  initOnce();
  std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) throw Error("https: cannot start a transfer");
  CURL* h = curl.get();
  Transfer transfer{&request, h};
  char errors[CURL_ERROR_SIZE] = {0};
  std::unique_ptr<curl_slist, void (*)(curl_slist*)> headers(nullptr, curl_slist_free_all);

  curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errors);
  // Time-outs must not raise signals in a threaded server.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  // The caller's own rule decides about every redirect.
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.timeout.count()));
  // A proxy of the environment never stands between us and this machine.
  curl_easy_setopt(h, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
  curl_easy_setopt(h, CURLOPT_USERAGENT, (std::string(kAppName) + "/" + kVersion).c_str());
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
  curl_blob ca{};
  if (!request.trustedCA.empty()) {
    ca.data = const_cast<char*>(request.trustedCA.data());
    ca.len = request.trustedCA.size();
    ca.flags = CURL_BLOB_NOCOPY;
    curl_easy_setopt(h, CURLOPT_CAINFO_BLOB, &ca);
  }
  if (request.method == "POST") {
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.data());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    if (!request.contentType.empty())
      headers.reset(curl_slist_append(nullptr, ("Content-Type: " + request.contentType).c_str()));
    // No "Expect: 100-continue" wait before a small body.
    headers.reset(curl_slist_append(headers.release(), "Expect:"));
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  } else if (request.method != "GET") {
    throw Error("https: unsupported method " + request.method);
  }

  CURLcode rc = curl_easy_perform(h);
  if (rc != CURLE_OK && !(rc == CURLE_WRITE_ERROR && transfer.stopped))
    throw Error(errors[0] ? std::string(errors) : std::string(curl_easy_strerror(rc)));
  Answer out;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &out.status);
  char* redirect = nullptr;
  if (isRedirect(out.status) && curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &redirect) == CURLE_OK && redirect)
    out.redirect = redirect;
  return out;
}

std::optional<URL> parseURL(const std::string& text) {
  std::unique_ptr<CURLU, void (*)(CURLU*)> u(curl_url(), curl_url_cleanup);
  // Only absolute URLs, of any scheme: the rules compare the scheme themselves.
  if (!u || curl_url_set(u.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
    return std::nullopt;
  URL out;
  out.scheme = partText(u.get(), CURLUPART_SCHEME);
  out.host = partText(u.get(), CURLUPART_HOST);
  out.port = partText(u.get(), CURLUPART_PORT);
  return out;
}

std::optional<URL> parseOrigin(const std::string& text) {
  std::optional<URL> url = parseURL(text);
  // The parser is liberal ("https:///x" has the host "x"): the text must be
  // exactly what its parts give back.
  if (!url || url->scheme != "https" || url->host.empty() || text != "https://" + url->authority())
    return std::nullopt;
  return url;
}

}  // namespace vt::https
