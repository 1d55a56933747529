#pragma once
// What the benchmarks share of talking to the server they started.
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace vt::bench {

using Clock = std::chrono::steady_clock;

inline double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// A request with a body goes out as header and body in two writes; without
// no-delay the body waits for the server's delayed acknowledgement (40 ms on
// Linux), which a browser never meets and which would hide the server's time.
// A read timeout of 0 keeps the library's own.
inline void keepAlive(httplib::Client& c, time_t readSeconds = 0) {
  c.set_keep_alive(true);
  c.set_tcp_nodelay(true);
  if (readSeconds > 0) c.set_read_timeout(readSeconds, 0);
}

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

// The count, the median, the 99th percentile and the largest of a sample.
struct Stats {
  size_t n = 0;
  double p50 = 0, p99 = 0, max = 0;
};

inline Stats stats(std::vector<double> v) {
  Stats s;
  std::sort(v.begin(), v.end());
  s.n = v.size();
  if (!v.empty()) {
    s.p50 = v[v.size() / 2];
    s.p99 = v[std::min(v.size() - 1, v.size() * 99 / 100)];
    s.max = v.back();
  }
  return s;
}

}  // namespace vt::bench
