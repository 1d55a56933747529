#include "core/origin_guard.h"

#include <arpa/inet.h>

#include <cctype>
#include <optional>

#include "core/messages.h"

namespace vt {
namespace {

// A host without its port: "name:port" and "[addr]:port" split, anything else
// stays whole; then the brackets go.
std::string hostOf(const std::string& hostHeader) {
  std::string h = hostHeader;
  if (!h.empty() && h.front() == '[') {
    auto close = h.find(']');
    if (close != std::string::npos && close + 1 < h.size() && h[close + 1] == ':' &&
        h.find(':', close + 2) == std::string::npos)
      h = h.substr(0, close + 1);
  } else if (auto colon = h.find(':'); colon != std::string::npos && h.find(':', colon + 1) == std::string::npos) {
    h = h.substr(0, colon);
  }
  while (!h.empty() && (h.front() == '[' || h.front() == ']')) h.erase(0, 1);
  while (!h.empty() && (h.back() == '[' || h.back() == ']')) h.pop_back();
  return h;
}

// Dotted-decimal IPv4 without leading zeros, or IPv6 text without a zone.
bool isIPLiteral(const std::string& h) {
  in_addr v4;
  if (h.find(':') == std::string::npos) {
    // inet_pton takes exactly four decimal parts; leading zeros are refused here.
    if (inet_pton(AF_INET, h.c_str(), &v4) != 1) return false;
    size_t start = 0;
    while (start <= h.size()) {
      size_t dot = h.find('.', start);
      std::string part = h.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
      if (part.size() > 1 && part[0] == '0') return false;
      if (dot == std::string::npos) break;
      start = dot + 1;
    }
    return true;
  }
  if (h.find('%') != std::string::npos) return false;
  in6_addr v6;
  return inet_pton(AF_INET6, h.c_str(), &v6) == 1;
}

// The host part ("host[:port]") of an Origin URL, or nullopt when it does not parse.
std::optional<std::string> originHost(const std::string& origin) {
  auto scheme = origin.find("://");
  if (scheme == std::string::npos || scheme == 0) return std::nullopt;
  for (size_t i = 0; i < scheme; ++i) {
    char ch = origin[i];
    bool ok = std::isalpha(static_cast<unsigned char>(ch)) ||
              (i > 0 && (std::isdigit(static_cast<unsigned char>(ch)) || ch == '+' || ch == '-' || ch == '.'));
    if (!ok) return std::nullopt;
  }
  std::string rest = origin.substr(scheme + 3);
  auto end = rest.find_first_of("/?#");
  std::string authority = rest.substr(0, end);
  if (auto at = authority.rfind('@'); at != std::string::npos) authority = authority.substr(at + 1);
  for (unsigned char ch : authority)
    if (ch <= 0x20 || ch == 0x7f) return std::nullopt;
  return authority;
}

}  // namespace

std::string guardRefusal(const httplib::Request& req) {
  const std::string hostHeader = req.get_header_value("Host");
  std::string host = hostOf(hostHeader);
  if (host != "localhost" && !isIPLiteral(host)) return msg::kHostRefused;
  if (req.get_header_value("Sec-Fetch-Site") == "cross-site") return msg::kCrossSite;
  std::string origin = req.get_header_value("Origin");
  if (origin.empty()) return "";
  if (origin == "null") {
    // A sandboxed page on any site sends "null"; our own client always sends its
    // real origin, so only reads may come that way.
    if (req.method == "GET" || req.method == "HEAD") return "";
    return msg::kCrossSite;
  }
  auto oh = originHost(origin);
  if (!oh || *oh != hostHeader) return msg::kCrossSite;
  return "";
}

}  // namespace vt
