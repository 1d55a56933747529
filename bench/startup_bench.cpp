// Launch-to-first-answered-ping time of the built executable on an empty data
// folder, beside its floor measured in the same run: the launch of a process
// that creates the workspace database with the schema and ends
// (bench_startup_floor). The two are launched in turn, so that both meet the
// same load. Beside them, the start of a shop that was started before: an
// empty work shop, and with a history size one with that many bills on
// closed cash days (bench/history.h), each started once before it is
// measured, so that what is timed is the start of every day after the first;
// that first start is shown too, once, for it is where a build meets a file
// another build wrote.
// Not a test: run build/bench/bench_startup [runs] [history-bills] [cache-folder].
// A million bills are ten years of a busy shop, about 45 s to write; a cache
// folder keeps the written shop (<cache-folder>/<bills>) for later runs, and
// each run starts a fresh copy of it, so an older build (VT_BENCH_EXE) and
// this one see the same file.
#include <httplib.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/history.h"
#include "bench/program.h"
#include "testing/process.h"
#include "testing/tempdir.h"
#include "testing/work_folder.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

// The program's launch on the data folder to its first answered ping;
// negative when none came.
double launchToPing(const std::string& data) {
  int port = vt::testing::freePort();
  auto t0 = Clock::now();
  vt::testing::Process p(benchProgram(), {"-no-browser", "-data", data, "-port", std::to_string(port)},
                         {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}});
  double ms = -1;
  while (true) {
    httplib::Client c("127.0.0.1", port);
    c.set_connection_timeout(0, 100000);
    if (auto r = c.Get("/api/ping"); r && r->status == 200) {
      ms = msSince(t0);
      break;
    }
    if (Clock::now() - t0 > std::chrono::seconds(60)) break;
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  p.signal(SIGTERM);
  p.wait(std::chrono::seconds(30));
  return ms;
}

double launchOnNewFolder() {
  vt::testing::TempDir d;
  return launchToPing(d.path());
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

// A work shop with the history written into it (none for bills 0), copied
// from the cache when it was written there before, into data.
void shopInto(const std::string& cache, int64_t bills, const std::string& data) {
  std::string kept = cache + "/" + std::to_string(bills);
  if (!fs::exists(kept + "/work/vyratolme.db")) {
    fs::create_directories(kept);
    std::string dbPath = vt::testing::prepareWorkFolder(kept);
    if (bills > 0) {
      vt::bench::HistorySize size;
      size.bills = bills;
      auto s = Clock::now();
      vt::bench::seedHistory(dbPath, size);
      std::fprintf(stderr, "%lld bills: ready in %.1f s\n", static_cast<long long>(bills), msSince(s) / 1000);
    }
  }
  fs::copy(kept, data, fs::copy_options::recursive);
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
  int64_t bills = argc > 2 ? std::max(0LL, std::atoll(argv[2])) : 0;
  vt::testing::TempDir temp;
  std::string cache = argc > 3 ? argv[3] : temp / "cache";
  fs::create_directories(cache);

  // The shops' first starts, which make what a start after them finds.
  std::string emptyShop = temp / "empty", historyShop = temp / "history";
  shopInto(cache, 0, emptyShop);
  if (bills > 0) shopInto(cache, bills, historyShop);
  double firstOnHistory = 0;
  for (const std::string& data : {emptyShop, historyShop}) {
    if (data == historyShop && bills == 0) continue;
    double ms = launchToPing(data);
    if (ms < 0) {
      std::fprintf(stderr, "the first start on %s did not answer within 60 s\n", data.c_str());
      return 1;
    }
    if (data == historyShop) firstOnHistory = ms;
  }

  std::vector<double> program, floor, empty, history;
  for (int i = 0; i < runs; ++i) {
    double f = floorRun();
    double p = launchOnNewFolder();
    double e = launchToPing(emptyShop);
    double h = bills > 0 ? launchToPing(historyShop) : 0;
    if (f < 0) {
      std::fprintf(stderr, "the floor's run failed\n");
      return 1;
    }
    if (p < 0 || e < 0 || h < 0) {
      std::fprintf(stderr, "no answer within 60 s\n");
      return 1;
    }
    floor.push_back(f);
    program.push_back(p);
    empty.push_back(e);
    history.push_back(h);
  }
  std::printf("program: %s\n", benchProgram().c_str());
  report("launch to first ping", program);
  report("floor: exec + SQLite create with the schema", floor);
  report("a later start of an empty shop", empty);
  if (bills > 0) {
    std::string what = "a later start of a shop with " + std::to_string(bills) + " bills";
    report(what.c_str(), history);
    std::printf("the first start of this program on that shop (once): %.1f ms\n", firstOnHistory);
  }
}
