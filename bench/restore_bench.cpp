// The restore's swap while the floor is polled: how long POST
// /api/backups/restore of a listed backup takes, and how long the polls of
// GET /api/state wait meanwhile, first with nobody polling and then with
// clients polling every 100 ms, against the built executable on a shop of
// 50 stations with 30 plays and a few thousand customers.
// Not a test: build/bench/bench_restore [runs] [clients] [customers]
#include <httplib.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench/program.h"
#include "bench/bench_http.h"
#include "testing/process.h"
#include "testing/tempdir.h"
#include "testing/work_folder.h"

namespace {

using nlohmann::json;
using vt::bench::Clock;
using vt::bench::ms;
using vt::bench::send;

double at(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(q * static_cast<double>(v.size())))];
}

void buildShop(int port, int customers) {
  httplib::Client c("127.0.0.1", port);
  json tariff = send(c, "POST", "/api/tariffs",
                     json::parse(R"({"name":"عادی","plans":[{"id":"a","label":"۱ دسته","price":60000}]})"))["tariff"];
  for (int i = 1; i <= 50; ++i) {
    int64_t st = send(c, "POST", "/api/stations",
                      {{"name", "ایستگاه " + std::to_string(i)}, {"tariff_id", tariff["id"]}})["station"]["id"];
    if (i <= 30) send(c, "POST", "/api/sessions", {{"station_id", st}, {"plan_id", "a"}});
  }
  // The offset of 1000000 keeps the digits after the prefix at seven, so each customer gets a
  // distinct number of equal length: 09121000000, then 09121000001.
  for (int i = 0; i < customers; ++i)
    send(c, "POST", "/api/customers",
         {{"phone", "0912" + std::to_string(1000000 + i)}, {"name", "مشتری " + std::to_string(i)}});
}

// What the polling threads of one phase share. The mutex guards the latencies while they run;
// report reads them without it, so the threads must be joined first.
struct Polls {
  std::mutex m;
  std::vector<double> latencies;
  std::atomic<int> failures{0};
};

// Clients that each ask for the live state every 100 ms until stop.
std::vector<std::thread> poll(int port, int clients, std::atomic<bool>& stop, Polls& out) {
  std::vector<std::thread> ts;
  for (int i = 0; i < clients; ++i)
    ts.emplace_back([&, port] {
      httplib::Client c("127.0.0.1", port);
      c.set_keep_alive(true);
      while (!stop) {
        auto s = Clock::now();
        auto r = c.Get("/api/state");
        double took = ms(Clock::now() - s);
        // A failed poll is only counted; its time stays out of the percentiles.
        if (!r || r->status != 200) out.failures++;
        else {
          std::lock_guard l(out.m);
          out.latencies.push_back(took);
        }
        // The pace is set from the request's start: a poll that took 30 ms sleeps 70, and one held
        // up for 250 ms is followed at once by a single next poll, with no burst to catch up.
        std::this_thread::sleep_until(s + std::chrono::milliseconds(100));
      }
    });
  return ts;
}

std::vector<double> restores(int port, const std::string& name, int runs) {
  httplib::Client c("127.0.0.1", port);
  c.set_read_timeout(60, 0);
  std::vector<double> out;
  for (int i = 0; i < runs; ++i) {
    auto s = Clock::now();
    auto r = c.Post("/api/backups/restore", json{{"name", name}}.dump(), "application/json");
    if (!r || r->status != 200) {
      std::fprintf(stderr, "restore failed: %s\n", r ? r->body.c_str() : "no answer");
      std::exit(1);
    }
    out.push_back(ms(Clock::now() - s));
    // This pause is outside the timed span and gives clients polling every 100 ms room for two or
    // three polls between swaps.
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
  return out;
}

void report(const char* what, const std::vector<double>& swaps, Polls& polls) {
  std::printf(
      "%-26s restore p50 %7.1f ms  max %7.1f ms | polls %5zu  p50 %6.2f ms  p99 %7.2f ms  max %7.2f ms  failed %d\n",
      what, at(swaps, 0.5), at(swaps, 1.0), polls.latencies.size(), at(polls.latencies, 0.5), at(polls.latencies, 0.99),
      at(polls.latencies, 1.0), polls.failures.load());
}

}  // namespace

int main(int argc, char** argv) {
  int runs = argc > 1 ? std::atoi(argv[1]) : 10;
  int clients = argc > 2 ? std::atoi(argv[2]) : 4;
  int customers = argc > 3 ? std::atoi(argv[3]) : 3000;
  // Declared before the server process, so it is destroyed after it.
  vt::testing::TempDir tmp;
  vt::testing::prepareWorkFolder(tmp.path());
  int port = vt::testing::freePort();
  vt::testing::Process p(benchProgram(), {"-no-browser", "-data", tmp.path(), "-port", std::to_string(port)},
                         {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}});
  if (!p.waitForOutput("Open in your browser", std::chrono::seconds(10))) {
    std::fprintf(stderr, "server did not start\n%s\n", p.err().c_str());
    return 1;
  }
  buildShop(port, customers);
  httplib::Client c("127.0.0.1", port);
  // Taken once the shop is complete, so every restore below swaps in the same full shop.
  json backup = send(c, "POST", "/api/backups", nullptr)["item"];
  std::printf("a shop of 50 stations, 30 plays and %d customers; a backup of %lld bytes; %d restores each\n", customers,
              static_cast<long long>(backup["size"].get<int64_t>()), runs);

  {
    Polls polls;
    std::atomic<bool> stop{false};
    auto ts = poll(port, clients, stop, polls);
    // Five seconds at one poll per 100 ms is at most about 50 polls a client.
    std::this_thread::sleep_for(std::chrono::seconds(5));
    stop = true;
    for (auto& t : ts) t.join();
    report("polls alone", {}, polls);
  }
  {
    // Nobody polls in this phase, so the poll columns print as zeros.
    Polls none;
    report("restores alone", restores(port, backup["name"], runs), none);
  }
  {
    Polls polls;
    std::atomic<bool> stop{false};
    auto ts = poll(port, clients, stop, polls);
    auto swaps = restores(port, backup["name"], runs);
    stop = true;
    for (auto& t : ts) t.join();
    char what[64];
    std::snprintf(what, sizeof what, "restores, %d polling", clients);
    report(what, swaps, polls);
  }
  p.signal(SIGTERM);
  p.wait(std::chrono::seconds(10));
}
