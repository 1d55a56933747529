// A ping right after a write on the same keep-alive connection, beside a
// ping on a quiet connection that never writes, in the same run: one client
// runs whole checkouts (a play started, an item added, its quote read and
// the bill paid), each followed at once by GET /api/ping on its own
// connection, and then a ping on the other connection. The checkouts grow
// the write-ahead log past its checkpoint mark every few dozen; whatever
// runs the checkpoint on the connection's thread shows in the first ping.
// Not a test: build/bench/bench_checkpoint [checkouts] [data-folder]
// On an empty work workspace by default; give it a copy of a shop's data
// folder to measure on that shop instead.
#include <httplib.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <numeric>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench/bench_http.h"
#include "bench/program.h"
#include "testing/process.h"
#include "testing/tempdir.h"
#include "testing/work_folder.h"

namespace {

using nlohmann::json;
namespace fs = std::filesystem;
using vt::bench::Clock;
using vt::bench::ms;
using vt::bench::send;

json call(httplib::Client& c, const std::string& path, const json* body) {
  auto r = body ? c.Post(path, body->dump(), "application/json") : c.Get(path);
  if (!r) throw std::runtime_error(path + ": no answer");
  if (r->status != 200) throw std::runtime_error(path + ": " + std::to_string(r->status) + " " + r->body);
  return json::parse(r->body);
}

double ping(httplib::Client& c) {
  auto s = Clock::now();
  auto r = c.Get("/api/ping");
  double took = ms(Clock::now() - s);
  if (!r || r->status != 200) throw std::runtime_error("ping failed");
  return took;
}

struct Stats {
  double p50 = 0, p90 = 0, p99 = 0, max = 0, mean = 0;
};

Stats stats(std::vector<double> v) {
  Stats s;
  if (v.empty()) return s;
  std::sort(v.begin(), v.end());
  auto at = [&](double q) { return v[std::min(v.size() - 1, static_cast<size_t>(q * static_cast<double>(v.size())))]; };
  s.p50 = at(0.5);
  s.p90 = at(0.9);
  s.p99 = at(0.99);
  s.max = v.back();
  s.mean = std::accumulate(v.begin(), v.end(), 0.0) / static_cast<double>(v.size());
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  int n = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3000;
  vt::testing::TempDir data;
  if (argc > 2) fs::copy(argv[2], data.path(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  else vt::testing::prepareWorkFolder(data.path());
  int port = vt::testing::freePort();
  vt::testing::Process server(benchProgram(), {"-no-browser", "-data", data.path(), "-port", std::to_string(port)},
                              {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}});
  httplib::Client writer("127.0.0.1", port), quiet("127.0.0.1", port);
  vt::bench::keepAlive(writer, 60);
  vt::bench::keepAlive(quiet, 60);
  auto until = Clock::now() + std::chrono::seconds(120);
  while (!quiet.Get("/api/ping") && Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(20));

  json tariff = send(writer, "POST", "/api/tariffs",
                     json::parse(R"({"name":"عادی","plans":[{"id":"a","label":"۱ دسته","price":60000}]})"))["tariff"];
  int64_t station =
      send(writer, "POST", "/api/stations", {{"name", "ایستگاه محک"}, {"tariff_id", tariff["id"]}})["station"]["id"];
  int64_t product = send(writer, "POST", "/api/products",
                         {{"name", "نوشابه محک"}, {"price", 20000}, {"stock", 100'000'000}})["product"]["id"];

  std::vector<double> afterWrite, onQuiet, checkout;
  for (int i = 0; i < n; ++i) {
    json start = {{"station_id", station}};
    int64_t id = call(writer, "/api/sessions", &start).at("session").at("id");
    std::string p = "/api/sessions/" + std::to_string(id);
    json item = {{"items", json::array({{{"product_id", product}, {"qty", 1}}})}};
    call(writer, p + "/items", &item);
    int64_t total = call(writer, p + "/quote", nullptr).at("quote").at("total");
    json pay = {{"payments", {{{"method_id", "cash"}, {"amount", total}}}}};
    auto s = Clock::now();
    call(writer, p + "/checkout", &pay);
    checkout.push_back(ms(Clock::now() - s));
    afterWrite.push_back(ping(writer));
    onQuiet.push_back(ping(quiet));
  }
  server.signal(SIGTERM);
  server.wait(std::chrono::seconds(30));

  std::printf("%s, %d checkouts, each followed by a ping on its connection and one on a quiet connection (ms)\n",
              benchProgram().c_str(), n);
  std::printf("%-34s %9s %9s %9s %9s %9s\n", "", "p50", "p90", "p99", "max", "mean");
  auto row = [](const char* what, const Stats& s) {
    std::printf("%-34s %9.3f %9.3f %9.3f %9.3f %9.3f\n", what, s.p50, s.p90, s.p99, s.max, s.mean);
  };
  Stats a = stats(afterWrite), q = stats(onQuiet);
  row("ping right after a write", a);
  row("ping on a quiet connection", q);
  row("POST checkout", stats(checkout));
  auto ratio = [](double x, double y) { return y > 0 ? x / y : 0; };
  std::printf("%-34s %8.1fx %8.1fx %8.1fx %8.1fx %8.1fx\n", "ratio", ratio(a.p50, q.p50), ratio(a.p90, q.p90),
              ratio(a.p99, q.p99), ratio(a.max, q.max), ratio(a.mean, q.mean));
  return 0;
}
