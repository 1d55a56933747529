#include "core/https.h"

// Called through the pointers below: the header's checking macros would
// stand in for the functions' names.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>
#include <dlfcn.h>

#include <memory>
#include <string>
#include <type_traits>

#include "core/errors.h"
#include "core/version.h"

namespace vt::https {
namespace {

// libcurl, opened at the first outgoing request rather than linked into the
// program: with the TLS, Kerberos, LDAP and SSH libraries it brings, it was
// most of the dynamic loader's work at every start, for requests that a
// shop without a configured channel never makes and that the others make
// from background tasks. The soname is the one the build links against.
struct Curl {
  decltype(&::curl_global_init) global_init;
  decltype(&::curl_easy_init) easy_init;
  decltype(&::curl_easy_cleanup) easy_cleanup;
  decltype(&::curl_easy_setopt) easy_setopt;
  decltype(&::curl_easy_getinfo) easy_getinfo;
  decltype(&::curl_easy_perform) easy_perform;
  decltype(&::curl_easy_strerror) easy_strerror;
  decltype(&::curl_slist_append) slist_append;
  decltype(&::curl_slist_free_all) slist_free_all;
  decltype(&::curl_url) url;
  decltype(&::curl_url_cleanup) url_cleanup;
  decltype(&::curl_url_set) url_set;
  decltype(&::curl_url_get) url_get;
  decltype(&::curl_free) free;
};

constexpr const char* kCurlLibrary = "libcurl.so.4";

// Loaded once and kept for the process's life; a library that cannot be
// loaded fails every exchange with the loader's reason, as an unreachable
// service does.
const Curl& curl() {
  static std::string failure;
  static const Curl* loaded = []() -> const Curl* {
    void* lib = ::dlopen(kCurlLibrary, RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
      const char* why = ::dlerror();
      failure = why ? why : kCurlLibrary;
      return nullptr;
    }
    auto* c = new Curl;
    bool whole = true;
    auto take = [&](auto& fn, const char* name) {
      fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(::dlsym(lib, name));
      if (!fn) {
        whole = false;
        failure = std::string(kCurlLibrary) + " has no " + name;
      }
    };
    take(c->global_init, "curl_global_init");
    take(c->easy_init, "curl_easy_init");
    take(c->easy_cleanup, "curl_easy_cleanup");
    take(c->easy_setopt, "curl_easy_setopt");
    take(c->easy_getinfo, "curl_easy_getinfo");
    take(c->easy_perform, "curl_easy_perform");
    take(c->easy_strerror, "curl_easy_strerror");
    take(c->slist_append, "curl_slist_append");
    take(c->slist_free_all, "curl_slist_free_all");
    take(c->url, "curl_url");
    take(c->url_cleanup, "curl_url_cleanup");
    take(c->url_set, "curl_url_set");
    take(c->url_get, "curl_url_get");
    take(c->free, "curl_free");
    if (!whole) {
      delete c;
      return nullptr;
    }
    c->global_init(CURL_GLOBAL_DEFAULT);
    return c;
  }();
  if (!loaded) throw Error("https: cannot load " + failure);
  return *loaded;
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
  curl().easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &status);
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
  if (curl().url_get(u, part, &text, 0) != CURLUE_OK || !text) return "";
  std::string out = text;
  curl().free(text);
  return out;
}

}  // namespace

Answer exchange(const Request& request) {
  const Curl& c = curl();
  std::unique_ptr<CURL, void (*)(CURL*)> handle(c.easy_init(), c.easy_cleanup);
  if (!handle) throw Error("https: cannot start a transfer");
  CURL* h = handle.get();
  Transfer transfer{&request, h};
  char errors[CURL_ERROR_SIZE] = {0};
  std::unique_ptr<curl_slist, void (*)(curl_slist*)> headers(nullptr, c.slist_free_all);

  c.easy_setopt(h, CURLOPT_URL, request.url.c_str());
  c.easy_setopt(h, CURLOPT_ERRORBUFFER, errors);
  // Time-outs must not raise signals in a threaded server.
  c.easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  // The caller's own rule decides about every redirect.
  c.easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  c.easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
  c.easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));
  c.easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.timeout.count()));
  // A proxy of the environment never stands between us and this machine.
  c.easy_setopt(h, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
  c.easy_setopt(h, CURLOPT_USERAGENT, (std::string(kAppName) + "/" + kVersion).c_str());
  c.easy_setopt(h, CURLOPT_WRITEFUNCTION, onBody);
  c.easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
  curl_blob ca{};
  if (!request.trustedCA.empty()) {
    ca.data = const_cast<char*>(request.trustedCA.data());
    ca.len = request.trustedCA.size();
    ca.flags = CURL_BLOB_NOCOPY;
    c.easy_setopt(h, CURLOPT_CAINFO_BLOB, &ca);
  }
  if (request.method == "POST") {
    c.easy_setopt(h, CURLOPT_POST, 1L);
    c.easy_setopt(h, CURLOPT_POSTFIELDS, request.body.data());
    c.easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    if (!request.contentType.empty())
      headers.reset(c.slist_append(nullptr, ("Content-Type: " + request.contentType).c_str()));
    // No "Expect: 100-continue" wait before a small body.
    headers.reset(c.slist_append(headers.release(), "Expect:"));
    c.easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  } else if (request.method != "GET") {
    throw Error("https: unsupported method " + request.method);
  }

  CURLcode rc = c.easy_perform(h);
  if (rc != CURLE_OK && !(rc == CURLE_WRITE_ERROR && transfer.stopped))
    throw Error(errors[0] ? std::string(errors) : std::string(c.easy_strerror(rc)));
  Answer out;
  c.easy_getinfo(h, CURLINFO_RESPONSE_CODE, &out.status);
  char* redirect = nullptr;
  if (isRedirect(out.status) && c.easy_getinfo(h, CURLINFO_REDIRECT_URL, &redirect) == CURLE_OK && redirect)
    out.redirect = redirect;
  return out;
}

std::optional<URL> parseURL(const std::string& text) {
  // No URL at all, as a build without a channel has: the parser would refuse
  // it too, and the library need not be loaded for that.
  if (text.empty()) return std::nullopt;
  const Curl& c = curl();
  std::unique_ptr<CURLU, void (*)(CURLU*)> u(c.url(), c.url_cleanup);
  // Only absolute URLs, of any scheme: the rules compare the scheme themselves.
  if (!u || c.url_set(u.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) return std::nullopt;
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
  if (!url || url->scheme != "https" || url->host.empty() || text != "https://" + url->authority()) return std::nullopt;
  return url;
}

}  // namespace vt::https
