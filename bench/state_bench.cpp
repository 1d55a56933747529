// Load of the live-state poll beside the ping on one server: requests per
// second and p50/p99 latency from several concurrent keep-alive clients.
// Not a test: build/bench/bench_state [clients] [seconds] [data-folder]
// With a data folder (a copy of a shop's data) the poll is measured on its
// stations and live plays; without one, on an empty workspace.
#include <httplib.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "testing/process.h"
#include "testing/tempdir.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Result {
  size_t requests = 0;
  size_t failures = 0;
  double seconds = 0;
  double p50 = 0, p99 = 0;
};

Result load(int port, const char* path, int clients, double seconds) {
  std::vector<std::vector<double>> lat(static_cast<size_t>(clients));
  std::atomic<size_t> failures{0};
  auto until = Clock::now() + std::chrono::duration<double>(seconds);
  auto t0 = Clock::now();
  std::vector<std::thread> ts;
  for (int i = 0; i < clients; ++i)
    ts.emplace_back([&, i] {
      httplib::Client c("127.0.0.1", port);
      c.set_keep_alive(true);
      while (Clock::now() < until) {
        auto s = Clock::now();
        auto r = c.Get(path);
        if (!r || r->status != 200) {
          failures++;
          continue;
        }
        lat[static_cast<size_t>(i)].push_back(std::chrono::duration<double, std::milli>(Clock::now() - s).count());
      }
    });
  for (auto& t : ts) t.join();
  Result out;
  out.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  std::vector<double> all;
  for (auto& l : lat) all.insert(all.end(), l.begin(), l.end());
  std::sort(all.begin(), all.end());
  out.requests = all.size();
  out.failures = failures;
  if (!all.empty()) {
    out.p50 = all[all.size() / 2];
    out.p99 = all[std::min(all.size() - 1, all.size() * 99 / 100)];
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  int clients = argc > 1 ? std::atoi(argv[1]) : 8;
  double seconds = argc > 2 ? std::atof(argv[2]) : 3;
  vt::testing::TempDir tmp;
  std::string data = argc > 3 ? argv[3] : tmp.path();
  int port = vt::testing::freePort();
  vt::testing::Process p(VT_EXE_PATH, {"-no-browser", "-data", data, "-port", std::to_string(port)},
                         {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}});
  if (!p.waitForOutput("Open in your browser", std::chrono::seconds(10))) {
    std::fprintf(stderr, "server did not start\n%s\n", p.err().c_str());
    return 1;
  }
  std::printf("%d clients, %.1f s per path\n", clients, seconds);
  for (const char* path : {"/api/ping", "/api/state"}) {
    Result r = load(port, path, clients, seconds);
    std::printf("%-11s %8.0f req/s   p50 %6.2f ms   p99 %6.2f ms   (%zu requests, %zu failed)\n", path,
                r.requests / r.seconds, r.p50, r.p99, r.requests, r.failures);
  }
  p.signal(SIGTERM);
  p.wait(std::chrono::seconds(10));
}
