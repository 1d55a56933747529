// Load of the live-state poll beside the ping on one server: requests per
// second and p50/p99 latency from several concurrent keep-alive clients.
// Not a test: build/bench/bench_state [clients] [seconds] [data-folder]
// With a data folder (a copy of a shop's data) the poll is measured on its
// stations and live plays; without one, first on an empty work workspace and
// then on a shop of 50 stations with 30 plays built through the API (some
// paused, some with a customer and items), then with 100 stations and 80 plays.
#include <httplib.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench/program.h"
#include "bench/bench_http.h"
#include "core/app.h"
#include "core/database.h"
#include "core/files.h"
#include "core/workspace.h"
#include "testing/process.h"
#include "testing/work_folder.h"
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

void measure(int port, int clients, double seconds) {
  for (const char* path : {"/api/ping", "/api/state"}) {
    Result r = load(port, path, clients, seconds);
    std::printf("%-11s %8.0f req/s   p50 %6.2f ms   p99 %6.2f ms   (%zu requests, %zu failed)\n", path,
                r.requests / r.seconds, r.p50, r.p99, r.requests, r.failures);
  }
}

using nlohmann::json;

using vt::bench::send;

// Stations from..to on one tariff, a play on each up to `plays` (some paused,
// some with a customer, each with items).
void addStations(httplib::Client& c, const json& tariff, int64_t cola, int from, int to, int plays) {
  for (int i = from; i <= to; ++i) {
    int64_t st = send(c, "POST", "/api/stations", {{"name", "ایستگاه " + std::to_string(i)}, {"tariff_id", tariff["id"]}})
                     ["station"]["id"];
    if (i > plays) continue;
    json body = {{"station_id", st}, {"plan_id", i % 2 ? "a" : "b"}};
    if (i % 3 == 0) body["phone"] = "0912000" + std::to_string(1000 + i);
    int64_t play = send(c, "POST", "/api/sessions", body)["session"]["id"];
    std::string p = "/api/sessions/" + std::to_string(play);
    send(c, "POST", p + "/items", {{"items", {{{"product_id", cola}, {"qty", 2}}, {{"name", "شارژ"}, {"unit_price", 5000}}}}});
    if (i % 5 == 0) send(c, "POST", p + "/pause", nullptr);
    if (i % 10 == 0) send(c, "POST", p + "/resume", nullptr);
  }
}

struct Shop {
  json tariff;
  int64_t cola = 0;
};

Shop buildShop(int port) {
  httplib::Client c("127.0.0.1", port);
  Shop s;
  s.tariff = send(c, "POST", "/api/tariffs", json::parse(R"({"name":"عادی","plans":[
      {"id":"a","label":"۱ دسته","price":60000},{"id":"b","label":"۲ دسته","price":90000}],
      "special":{"enabled":true,"label":"شب","windows":[{"from":"22:00","to":"2:00"}]}})"))["tariff"];
  s.cola = send(c, "POST", "/api/products", {{"name", "نوشابه"}, {"price", 20000}, {"stock", 1000}})["product"]["id"];
  addStations(c, s.tariff, s.cola, 1, 50, 30);
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  int clients = argc > 1 ? std::atoi(argv[1]) : 8;
  double seconds = argc > 2 ? std::atof(argv[2]) : 3;
  vt::testing::TempDir tmp;
  std::string data = argc > 3 ? argv[3] : tmp.path();
  if (argc <= 3) vt::testing::prepareWorkFolder(data);
  int port = vt::testing::freePort();
  vt::testing::Process p(benchProgram(), {"-no-browser", "-data", data, "-port", std::to_string(port)},
                         {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}});
  if (!p.waitForOutput("Open in your browser", std::chrono::seconds(10))) {
    std::fprintf(stderr, "server did not start\n%s\n", p.err().c_str());
    return 1;
  }
  std::printf("%d clients, %.1f s per path\n", clients, seconds);
  measure(port, clients, seconds);
  if (argc <= 3) {
    Shop shop = buildShop(port);
    httplib::Client c("127.0.0.1", port);
    auto r = c.Get("/api/state");
    std::printf("50 stations, 30 plays (a state of %zu bytes):\n", r ? r->body.size() : 0);
    measure(port, clients, seconds);
    // Fifty stations more, fifty of them playing: 100 stations, 80 plays.
    addStations(c, shop.tariff, shop.cola, 51, 100, 100);
    r = c.Get("/api/state");
    std::printf("100 stations, 80 plays (a state of %zu bytes):\n", r ? r->body.size() : 0);
    measure(port, clients, seconds);
  }
  p.signal(SIGTERM);
  p.wait(std::chrono::seconds(10));
}
