// Launch-to-first-answered-ping time of the built executable on an empty data
// folder. Not a test: run build/bench/bench_startup [runs].
#include <httplib.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "bench/program.h"
#include "testing/process.h"
#include "testing/tempdir.h"

int main(int argc, char** argv) {
  int runs = argc > 1 ? std::atoi(argv[1]) : 20;
  std::vector<double> ms;
  for (int i = 0; i < runs; ++i) {
    vt::testing::TempDir d;
    int port = vt::testing::freePort();
    auto t0 = std::chrono::steady_clock::now();
    vt::testing::Process p(benchProgram(), {"-no-browser", "-data", d.path(), "-port", std::to_string(port)},
                           {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}});
    while (true) {
      httplib::Client c("127.0.0.1", port);
      c.set_connection_timeout(0, 100000);
      if (auto r = c.Get("/api/ping"); r && r->status == 200) break;
      if (std::chrono::steady_clock::now() - t0 > std::chrono::seconds(10)) {
        std::fprintf(stderr, "no answer within 10 s\n");
        return 1;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    p.signal(SIGTERM);
    p.wait(std::chrono::seconds(10));
  }
  std::sort(ms.begin(), ms.end());
  std::printf("launch to first ping over %d runs: min %.1f ms, median %.1f ms, max %.1f ms\n", runs,
              ms.front(), ms[ms.size() / 2], ms.back());
}
