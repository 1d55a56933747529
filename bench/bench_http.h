#pragma once
// What the benchmarks share of talking to the server they started.
#include <httplib.h>

#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>

namespace vt::bench {

// One write the benchmark relies on; its failure ends the run, since every
// figure after it would measure something else.
inline nlohmann::json send(httplib::Client& c, const char* method, const std::string& path,
                           const nlohmann::json& body) {
  auto r = std::string(method) == "PUT" ? c.Put(path, body.dump(), "application/json")
                                        : c.Post(path, body.dump(), "application/json");
  if (!r || r->status != 200) {
    std::fprintf(stderr, "%s %s failed: %s\n", method, path.c_str(), r ? r->body.c_str() : "no answer");
    std::exit(1);
  }
  return nlohmann::json::parse(r->body);
}

}  // namespace vt::bench
