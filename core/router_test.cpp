/*
 * Tests the origin guard and the route matching in memory, with no server or connection. The
 * guard's tests build a request, pass it to guardRefusal and read the returned text: empty lets
 * the request through, anything else is the refusal. The router's test registers a few overlapping
 * routes, matches paths against them and runs the handler found, whose answer tells which route
 * won.
 */
#include "core/origin_guard.h"
#include "core/router.h"

#include <gtest/gtest.h>

namespace vt {
namespace {

httplib::Request request(const std::string& method, const std::string& host,
                         std::initializer_list<std::pair<const char*, const char*>> headers = {}) {
  httplib::Request r;
  r.method = method;
  r.path = "/api/state";
  // An empty host leaves the header out altogether, so the "" row of Hosts tests a request without
  // one.
  if (!host.empty()) r.headers.emplace("Host", host);
  for (auto& [k, v] : headers) r.headers.emplace(k, v);
  return r;
}

// The requests carry neither Sec-Fetch-Site nor Origin, so the Host alone decides.
TEST(Guard, Hosts) {
  struct Case {
    const char* host;
    bool pass;
  };
  // What passes is localhost in lower case or a complete IP address, with or without a port, and
  // IPv6 with or without brackets. Other spellings fail even where a resolver might take them: a
  // short 127.1, a leading zero as in 01, a zone id, a trailing dot.
  const Case kCases[] = {
      {"localhost:7777", true},
      {"127.0.0.1:7777", true},
      {"[::1]:7777", true},
      {"[::1]", true},
      {"::1", true},
      {"192.168.1.20:7777", true},
      {"localhost", true},
      {"[::ffff:10.0.0.1]:80", true},
      {"LOCALHOST:7777", false},
      {"shop-pc:7777", false},
      {"127.1", false},
      {"127.0.0.01:7777", false},
      {"[fe80::1%eth0]:7777", false},
      {"", false},
      {"256.0.0.1", false},
      {"localhost.:7777", false},
  };
  for (const auto& c : kCases) {
    std::string why = guardRefusal(request("GET", c.host));
    if (c.pass) EXPECT_EQ(why, "") << c.host;
    else EXPECT_EQ(why, msg::kHostRefused) << c.host;
  }
}

// The Host stays at localhost:7777, which passes in Hosts, so a refusal here has to be kCrossSite.
TEST(Guard, FetchSiteAndOrigin) {
  struct Case {
    const char* method;
    const char* site;    // Sec-Fetch-Site, or nullptr
    const char* origin;  // Origin, or nullptr
    bool pass;
  };
  const Case kCases[] = {
      {"GET", "same-origin", "http://localhost:7777", true},
      {"GET", "same-site", nullptr, true},
      {"GET", "none", nullptr, true},
      {"GET", "cross-site", "http://localhost:7777", false},
      {"POST", nullptr, "http://localhost:7777", true},
      {"POST", nullptr, nullptr, true},
      {"GET", nullptr, "null", true},
      {"POST", nullptr, "null", false},  // a sandboxed page of any site sends "null"
      {"DELETE", nullptr, "null", false},
      {"POST", nullptr, "http://127.0.0.1:7777", false},
      {"POST", nullptr, "http://localhost", false},
      {"POST", nullptr, "http://localhost:7778", false},
      {"POST", nullptr, "http://evil.example", false},
      {"POST", nullptr, "localhost:7777", false},
      {"POST", nullptr, "http://user@localhost:7777/path", true},
  };
  for (const auto& c : kCases) {
    httplib::Request r = request(c.method, "localhost:7777");
    if (c.site) r.headers.emplace("Sec-Fetch-Site", c.site);
    if (c.origin) r.headers.emplace("Origin", c.origin);
    std::string why = guardRefusal(r);
    // A header left out prints as "-"; appending a null pointer to a string would be undefined.
    std::string name = std::string(c.method) + " " + (c.site ? c.site : "-") + " " + (c.origin ? c.origin : "-");
    if (c.pass) EXPECT_EQ(why, "") << name;
    else EXPECT_EQ(why, msg::kCrossSite) << name;
  }
}

TEST(Router, Matching) {
  Router r;
  // Each handler answers its own name, so calling the matched one shows which route was chosen.
  auto named = [](const char* n) { return [n](Ctx&) { return json(n); }; };
  // Registered before the literal lookup on purpose: lookup must win by its kind of segment, not
  // by coming first.
  r.handle("GET", "/api/customers/{id}", named("detail"));
  r.handle("GET", "/api/customers/lookup", named("lookup"));
  r.handle("GET", "/api/backups/{name...}", named("download"));
  r.handle("GET", "/api/backups/latest/{part}", named("part"));
  r.raw("POST", "/api/backups/restore", [](Ctx&) {});
  r.handle("PUT", "/api/sessions/{id}/items/{item}", named("item"));
  r.handle("GET", "/api/ping", named("ping"));

  struct Case {
    const char* method;
    const char* path;
    const char* want;  // the route's name, "raw", or nullptr for no match
    const char* params;
  };
  // "/api/backups/" splits into "api", "backups" and an empty segment, enough for the rest
  // wildcard, whose name is then empty; "/api/backups" has only two and matches nothing. For
  // "latest/x" the literal "latest" beats the rest wildcard, but "latest/x/y" is one segment too
  // long for that route and falls to the download.
  const Case kCases[] = {
      {"GET", "/api/customers/lookup", "lookup", ""},
      {"GET", "/api/customers/12", "detail", "id=12;"},
      {"HEAD", "/api/customers/12", "detail", "id=12;"},
      {"GET", "/api/backups/restore", "download", "name=restore;"},
      {"POST", "/api/backups/restore", "raw", ""},
      {"GET", "/api/backups/a/b.db", "download", "name=a/b.db;"},
      {"GET", "/api/backups/", "download", "name=;"},
      {"GET", "/api/backups/latest/x", "part", "part=x;"},
      {"GET", "/api/backups/latest/x/y", "download", "name=latest/x/y;"},
      {"GET", "/api/backups", nullptr, ""},
      {"PUT", "/api/sessions/3/items/9", "item", "id=3;item=9;"},
      {"GET", "/api/ping", "ping", ""},
      {"GET", "/api/ping/", nullptr, ""},
      {"GET", "/api//ping", nullptr, ""},
      {"GET", "/api/ping/x", nullptr, ""},
      {"DELETE", "/api/ping", nullptr, ""},
      {"OPTIONS", "/api/ping", nullptr, ""},
      {"POST", "/api/customers/lookup", nullptr, ""},
      {"GET", "/api/customers", nullptr, ""},
  };
  App app;
  for (const auto& c : kCases) {
    Params params;
    const Router::Route* got = r.match(c.method, c.path, params);
    std::string name = std::string(c.method) + " " + c.path;
    if (!c.want) {
      EXPECT_EQ(got, nullptr) << name;
      continue;
    }
    // Ends the whole test on a null route, because the lines below dereference it.
    ASSERT_NE(got, nullptr) << name;
    // A raw route has no wrapped handler to call, so it is known by its rawHandler being set.
    if (std::string(c.want) == "raw") {
      EXPECT_TRUE(got->rawHandler) << name;
    } else {
      httplib::Request req;
      httplib::Response res;
      Ctx ctx{app, req, res, {}, std::nullopt, {}, nullptr};
      EXPECT_EQ(got->wrapped(ctx), c.want) << name;
    }
    // Joined as name=value; pairs, so a missing, extra or wrong parameter fails the comparison.
    std::string ps;
    for (auto& [k, v] : params) ps += k + "=" + v + ";";
    EXPECT_EQ(ps, c.params) << name;
  }
}

}  // namespace
}  // namespace vt
