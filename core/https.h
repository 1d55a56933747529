#pragma once
// Requests to the maker's online services over HTTPS (libcurl): one exchange
// at a time, never following a redirect itself (the caller decides, by its own
// rule, whether to go on), within a total time limit, with the answer's body
// handed over as it comes so the caller can cap it.
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vt::https {

struct Request {
  std::string method = "GET";  // GET, or POST with body
  std::string url;
  std::string body;
  std::string contentType;
  std::chrono::milliseconds timeout{10000};  // connecting, sending and reading, together
  std::string trustedCA;                     // PEM certificates in place of the system's; empty for those
  // Receives the answer's body piece by piece. Returning false ends the
  // transfer there, which is not a failure: the caller has what it wanted.
  std::function<bool(std::string_view)> sink;
};

struct Answer {
  long status = 0;
  // For a redirect (301, 302, 303, 307, 308 with a Location), where it
  // points, made absolute; empty otherwise. A redirect's body is not handed on.
  std::string redirect;
};

// One exchange. Throws Error with the transport's own text when no answer
// came (refused, a certificate that does not verify, the time-out).
Answer exchange(const Request& request);

// The parts of an absolute URL that a redirect rule compares; port is empty
// when the URL gives none.
struct URL {
  std::string scheme;
  std::string host;
  std::string port;
  // The host as the URL writes it, with ":port" when one is given.
  std::string authority() const { return port.empty() ? host : host + ":" + port; }
};
std::optional<URL> parseURL(const std::string& text);

// An origin as the build names a service: "https://" and a host, with a port
// or without, and nothing else; nullopt for any other text.
std::optional<URL> parseOrigin(const std::string& text);

}  // namespace vt::https
