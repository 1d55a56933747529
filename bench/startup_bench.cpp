// Launch-to-first-answered-ping time of the built executable on an empty data
// folder, beside its floor measured in the same run: the launch of a process
// that creates the workspace database with the schema and ends
// (bench_startup_floor). The two are launched in turn, so that both meet the
// same load. Not a test: run build/bench/bench_startup [runs].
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

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

// The program's launch to its first answered ping; negative when none came.
double launchToPing() {
  vt::testing::TempDir d;
  int port = vt::testing::freePort();
  auto t0 = Clock::now();
  vt::testing::Process p(benchProgram(), {"-no-browser", "-data", d.path(), "-port", std::to_string(port)},
                         {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}});
  double ms = -1;
  while (true) {
    httplib::Client c("127.0.0.1", port);
    c.set_connection_timeout(0, 100000);
    if (auto r = c.Get("/api/ping"); r && r->status == 200) {
      ms = msSince(t0);
      break;
    }
    if (Clock::now() - t0 > std::chrono::seconds(10)) break;
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  p.signal(SIGTERM);
  p.wait(std::chrono::seconds(10));
  return ms;
}

// The floor's launch to its end; negative when it failed.
double floorRun() {
  vt::testing::TempDir d;
  auto t0 = Clock::now();
  vt::testing::Process p(VT_FLOOR_PATH, {d.path()});
  auto code = p.wait(std::chrono::seconds(10));
  double ms = msSince(t0);
  return code == 0 ? ms : -1;
}

void report(const char* what, std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  std::printf("%s over %zu runs: min %.1f ms, median %.1f ms, max %.1f ms\n", what, ms.size(), ms.front(),
              ms[ms.size() / 2], ms.back());
}

}  // namespace

int main(int argc, char** argv) {
  int runs = argc > 1 ? std::atoi(argv[1]) : 20;
  if (runs < 1) runs = 1;
  std::vector<double> program, floor;
  for (int i = 0; i < runs; ++i) {
    double f = floorRun();
    double p = launchToPing();
    if (f < 0) {
      std::fprintf(stderr, "the floor's run failed\n");
      return 1;
    }
    if (p < 0) {
      std::fprintf(stderr, "no answer within 10 s\n");
      return 1;
    }
    floor.push_back(f);
    program.push_back(p);
  }
  std::printf("program: %s\n", benchProgram().c_str());
  report("launch to first ping", program);
  report("floor: exec + SQLite create with the schema", floor);
}
