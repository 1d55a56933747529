// The URL rules, read through the library that core/https.cpp opens at its
// first use: an empty text is refused without it, the rest by its parser.
#include "core/https.h"

#include <gtest/gtest.h>

namespace vt::https {
namespace {

TEST(Https, OriginsAndURLs) {
  struct Case {
    const char* text;
    bool url;
    const char* scheme;
    const char* host;
    const char* port;
    bool origin;
  };
  const Case kCases[] = {
      {"", false, "", "", "", false},
      {"https://updates.example", true, "https", "updates.example", "", true},
      {"https://updates.example:8443", true, "https", "updates.example", "8443", true},
      {"https://updates.example/", true, "https", "updates.example", "", false},
      {"https://updates.example/updates/latest.json", true, "https", "updates.example", "", false},
      {"http://updates.example", true, "http", "updates.example", "", false},
      {"ftp://files.example", true, "ftp", "files.example", "", false},
      {"https:///x", true, "https", "x", "", false},  // the parser is liberal; the origin rule is not
      {"updates.example", false, "", "", "", false},
      {"/relative/path", false, "", "", "", false},
  };
  for (const auto& c : kCases) {
    auto url = parseURL(c.text);
    ASSERT_EQ(url.has_value(), c.url) << '"' << c.text << '"';
    EXPECT_EQ(parseOrigin(c.text).has_value(), c.origin) << '"' << c.text << '"';
    if (!url) continue;
    EXPECT_EQ(url->scheme, c.scheme) << c.text;
    EXPECT_EQ(url->host, c.host) << c.text;
    EXPECT_EQ(url->port, c.port) << c.text;
  }
}

}  // namespace
}  // namespace vt::https
