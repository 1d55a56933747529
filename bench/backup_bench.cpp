// What a checkout waits while the big shop is backed up: one client runs
// whole checkouts (a play started, an item added, its quote read and the bill
// paid) without a pause, and in turns the shop is left alone, backed up by
// hand (POST /api/backups) and its cash day closed with the close's
// automatic backup; each checkout is counted with the phase it overlapped,
// so the checkouts beside a backup stand beside the same checkouts without
// one, in the same run. Also the close's answer, and how long each copy took
// (by hand: its answer; the close's: until its file lists). Not a test:
// build/bench/bench_backup [history-bills] [rounds] [cache-folder]
// The shop has a history of 1,000,000 bills by default (bench/history.h,
// about 600 MB, about 45 s to write on an idle machine); a cache folder
// keeps it there (<cache-folder>/<bills>) for later runs, and every server
// runs on a fresh copy of it, so an older build (VT_BENCH_EXE) and this one
// see the same file.
#include <httplib.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench/bench_http.h"
#include "bench/checkout_load.h"
#include "bench/history.h"
#include "bench/program.h"
#include "testing/process.h"
#include "testing/tempdir.h"
#include "testing/work_folder.h"

namespace {

using vt::bench::buildFloor;
using vt::bench::Checkout;
using vt::bench::checkouts;
using vt::bench::Floor;
using vt::bench::Stats;
using vt::bench::stats;

using nlohmann::json;
namespace fs = std::filesystem;
using vt::bench::Clock;
using vt::bench::ms;
using vt::bench::send;

enum Phase { kQuiet, kByHand, kClose, kPhases };
const char* const kPhaseNames[kPhases] = {"no backup", "backup by hand running", "close's backup running"};

// The phases as they ran: [from, to) of each.
struct Span {
  Phase phase;
  Clock::time_point from, to;
};

std::vector<std::string> listed(httplib::Client& c, const std::string& kind) {
  std::vector<std::string> out;
  auto r = c.Get("/api/backups");
  if (!r || r->status != 200) return out;
  json list = json::parse(r->body);
  for (const auto& item : list["items"]) {
    std::string name = item["name"];
    if (name.ends_with("-" + kind + ".db")) out.push_back(name);
  }
  return out;
}

std::string seededShop(const std::string& cache, int64_t bills) {
  std::string folder = cache + "/" + std::to_string(bills);
  fs::create_directories(folder);
  std::string dbPath = vt::testing::prepareWorkFolder(folder);
  vt::bench::HistorySize size;
  size.bills = bills;
  auto s = Clock::now();
  vt::bench::seedHistory(dbPath, size);
  std::fprintf(stderr, "shop of %lld bills ready in %.1f s (%.0f MB)\n", static_cast<long long>(bills),
               ms(Clock::now() - s) / 1000, static_cast<double>(fs::file_size(dbPath)) / 1e6);
  return folder;
}

}  // namespace

int main(int argc, char** argv) {
  int64_t bills = argc > 1 ? std::max(1LL, std::atoll(argv[1])) : 1'000'000;
  int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  vt::testing::TempDir temp;
  std::string cache = argc > 3 ? argv[3] : temp.path();
  fs::create_directories(cache);
  std::string seeded = seededShop(cache, bills);

  vt::testing::TempDir data;
  fs::copy(seeded, data.path(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  int port = vt::testing::freePort();
  vt::testing::Process server(benchProgram(), {"-no-browser", "-data", data.path(), "-port", std::to_string(port)},
                              {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}});
  httplib::Client admin("127.0.0.1", port);
  vt::bench::keepAlive(admin, 120);
  auto until = Clock::now() + std::chrono::seconds(120);
  while (!admin.Get("/api/ping") && Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // The day's backup at start-up runs behind the serving: wait until it lists
  // and clear it away, so that no copy but the measured ones runs.
  until = Clock::now() + std::chrono::seconds(300);
  while (listed(admin, "auto").empty() && Clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  for (const std::string& name : listed(admin, "auto")) admin.Delete("/api/backups/" + name);
  Floor floor;
  {
    httplib::Client c("127.0.0.1", port);
    vt::bench::keepAlive(c, 120);
    floor = buildFloor(c);
  }

  std::atomic<bool> stop{false};
  std::vector<Checkout> done;
  int failed = 0;
  std::thread client([&] { checkouts(port, floor, stop, done, failed); });

  std::vector<Span> spans;
  std::vector<std::string> copies;  // the copies, deleted at the end
  std::vector<double> byHandMs, closeAnswerMs, closeCopyMs;
  auto quiet = [&] {
    auto from = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(3));
    spans.push_back({kQuiet, from, Clock::now()});
  };
  for (int round = 0; round < rounds; ++round) {
    quiet();
    auto from = Clock::now();
    json made = send(admin, "POST", "/api/backups", json::object());
    auto to = Clock::now();
    spans.push_back({kByHand, from, to});
    byHandMs.push_back(ms(to - from));
    copies.push_back(made["item"]["name"]);

    quiet();
    size_t autosBefore = listed(admin, "auto").size();
    from = Clock::now();
    send(admin, "POST", "/api/workday/close", json::object());
    auto answered = Clock::now();
    closeAnswerMs.push_back(ms(answered - from));
    // The close's copy ends when its file lists (at once when the answer
    // waited for it).
    std::vector<std::string> autos;
    until = Clock::now() + std::chrono::seconds(300);
    while ((autos = listed(admin, "auto")).size() <= autosBefore && Clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    to = Clock::now();
    spans.push_back({kClose, from, to});
    closeCopyMs.push_back(ms(to - from));
    // Deleted once the checkouts are over: freeing a copy's blocks is a cost
    // of its own, not the backup's.
    for (const std::string& name : autos)
      if (std::find(copies.begin(), copies.end(), name) == copies.end()) copies.push_back(name);
  }
  quiet();
  stop = true;
  client.join();
  for (const std::string& name : copies) admin.Delete("/api/backups/" + name);
  server.signal(SIGTERM);
  server.wait(std::chrono::seconds(30));

  // A checkout counts beside a backup when it overlapped the backup's phase,
  // and with no backup only when it ran wholly inside a quiet one (one that
  // began there and waited for the next backup counts beside that one).
  std::vector<double> whole[kPhases], checkout[kPhases];
  for (const Checkout& k : done)
    for (const Span& s : spans)
      if (s.phase == kQuiet ? k.start >= s.from && k.end <= s.to : k.start < s.to && k.end > s.from) {
        whole[s.phase].push_back(ms(k.end - k.start));
        checkout[s.phase].push_back(k.checkoutMs);
        if (ms(k.end - k.start) > 100)
          std::fprintf(stderr, "a checkout of %.0f ms, %.0f ms into a phase of %.0f ms (%s)\n", ms(k.end - k.start),
                       ms(k.start - s.from), ms(s.to - s.from), kPhaseNames[s.phase]);
      }

  std::printf("%s, a shop of %lld bills, %d rounds, %d checkouts failed\n", benchProgram().c_str(),
              static_cast<long long>(bills), rounds, failed);
  std::printf("%-28s %8s %10s %10s %10s %10s %10s %10s\n", "checkouts beside", "n", "whole p50", "p99", "max",
              "POST p50", "p99", "max");
  for (int p = 0; p < kPhases; ++p) {
    Stats w = stats(whole[p]), c = stats(checkout[p]);
    std::printf("%-28s %8zu %10.2f %10.2f %10.2f %10.2f %10.2f %10.2f\n", kPhaseNames[p], w.n, w.p50, w.p99, w.max,
                c.p50, c.p99, c.max);
  }
  Stats base = stats(whole[kQuiet]);
  for (int p = kByHand; p < kPhases; ++p) {
    Stats w = stats(whole[p]);
    std::printf("  %s: a whole checkout waits %+.2f ms longer at p99, %+.2f ms at its slowest, than with no backup\n",
                kPhaseNames[p], w.p99 - base.p99, w.max - base.max);
  }
  auto line = [](const char* what, const std::vector<double>& v) {
    Stats s = stats(v);
    std::printf("%-44s median %9.1f ms, slowest %9.1f ms (%zu)\n", what, s.p50, s.max, s.n);
  };
  line("backup by hand, its answer", byHandMs);
  line("the close, its answer", closeAnswerMs);
  line("the close, until its backup lists", closeCopyMs);
  return 0;
}
