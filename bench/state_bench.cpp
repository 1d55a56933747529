// Load of the live-state poll beside the ping on one server: requests per
// second and p50/p99 latency from several concurrent keep-alive clients.
// Not a test: build/bench/bench_state [clients] [seconds] [data-folder]
// With a data folder (a copy of a shop's data) the poll is measured on its
// stations and live plays; without one, first on an empty work workspace and
// then on a shop of 50 stations with 30 plays built through the API (some
// paused, some with a customer and items), then with 100 stations and 80 plays.
//
// build/bench/bench_state day [rounds]: the state right after a write on an
// open day of 100, 1,000, 4,000 and 8,000 bills (each a direct sale with its
// cash payment, written into the file while the server is stopped): each
// round a sale, then the state, timed, and a sale, then the ping beside it,
// on one keep-alive connection.
#include <httplib.h>
#include <signal.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench/program.h"
#include "bench/bare_file.h"
#include "bench/bench_http.h"
#include "core/app.h"
#include "core/database.h"
#include "core/files.h"
#include "core/schema.h"
#include "core/workspace.h"
#include "testing/process.h"
#include "testing/work_folder.h"
#include "testing/tempdir.h"

namespace {

using vt::bench::Clock;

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
    int64_t st = send(c, "POST", "/api/stations",
                      {{"name", "ایستگاه " + std::to_string(i)}, {"tariff_id", tariff["id"]}})["station"]["id"];
    if (i > plays) continue;
    json body = {{"station_id", st}, {"plan_id", i % 2 ? "a" : "b"}};
    if (i % 3 == 0) body["phone"] = "0912000" + std::to_string(1000 + i);
    int64_t play = send(c, "POST", "/api/sessions", body)["session"]["id"];
    std::string p = "/api/sessions/" + std::to_string(play);
    send(c, "POST", p + "/items",
         {{"items", {{{"product_id", cola}, {"qty", 2}}, {{"name", "شارژ"}, {"unit_price", 5000}}}}});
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

double msSince(Clock::time_point t) { return vt::bench::ms(Clock::now() - t); }

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(static_cast<double>(v.size()) * p))];
}

bool sql(sqlite3* db, const std::string& text) {
  char* err = nullptr;
  if (sqlite3_exec(db, text.c_str(), nullptr, nullptr, &err) == SQLITE_OK) return true;
  std::fprintf(stderr, "%s\n", err ? err : "sqlite error");
  sqlite3_free(err);
  return false;
}

// Grows the open day to `bills` direct sales, each paid in cash; the running
// figures are dropped, so that a program that keeps them makes them anew from
// the rows when it opens the file, as it does for a file from before them.
bool growDay(const std::string& dbPath, int bills) {
  sqlite3* db = nullptr;
  if (sqlite3_open(dbPath.c_str(), &db) != SQLITE_OK) return false;
  std::string drop = "DROP TABLE IF EXISTS workday_figures;";
  for (std::string_view name : vt::core::kSchemaCode) drop += "DROP TRIGGER IF EXISTS " + std::string(name) + ";";
  const std::string n = std::to_string(bills);
  bool ok =
      sql(db, "BEGIN IMMEDIATE") && sql(db, drop) &&
      sql(db, "INSERT INTO workdays(opened_at) SELECT 1 WHERE NOT EXISTS (SELECT 1 FROM workdays WHERE closed_at=0)") &&
      sql(db, "CREATE TEMP TABLE day AS SELECT id FROM workdays WHERE closed_at=0") &&
      sql(db, "WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM k WHERE i<" + n +
                  "-(SELECT COUNT(*) FROM bills WHERE workday_id=(SELECT id FROM day))) "
                  "INSERT INTO bills(type,station_name,buffet_amount,total,paid,status,workday_id,day,created_at,"
                  "user) SELECT 'direct','فروش بوفه',20000,20000,20000,'paid',(SELECT id FROM day),20250101,"
                  "1735700000000+i,'bench' FROM k") &&
      sql(db,
          "INSERT INTO payments(kind,bill_id,method_id,method_name,method_type,amount,workday_id,day,"
          "created_at,user) SELECT 'bill',id,'cash','نقدی','cash',total,workday_id,day,created_at,'bench' "
          "FROM bills b WHERE NOT EXISTS (SELECT 1 FROM payments p WHERE p.bill_id=b.id)") &&
      sql(db, "COMMIT");
  sqlite3_close(db);
  return ok;
}

int dayBench(int rounds) {
  vt::testing::TempDir tmp;
  std::string dbPath = vt::testing::prepareWorkFolder(tmp.path());
  std::printf("the state right after a sale, %d rounds a day, beside the ping right after a sale\n", rounds);
  for (int bills : {100, 1000, 4000, 8000}) {
    if (!growDay(dbPath, bills) || !vt::bench::bareFile(dbPath)) return 1;
    int port = vt::testing::freePort();
    vt::testing::Process p(benchProgram(), {"-no-browser", "-data", tmp.path(), "-port", std::to_string(port)},
                           {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}});
    if (!p.waitForOutput("Open in your browser", std::chrono::seconds(20))) {
      std::fprintf(stderr, "server did not start\n%s\n", p.err().c_str());
      return 1;
    }
    httplib::Client c("127.0.0.1", port);
    c.set_keep_alive(true);
    const std::string sale =
        R"({"items":[{"name":"خدمت","unit_price":1000}],"payments":[{"method_id":"cash","amount":1000}]})";
    std::vector<double> state, ping;
    size_t failed = 0;
    for (int i = 0; i < rounds + 20; ++i) {
      for (bool isState : {true, false}) {
        auto w = c.Post("/api/sales", sale, "application/json");
        if (!w || w->status != 200) ++failed;
        auto s = Clock::now();
        auto r = c.Get(isState ? "/api/state" : "/api/ping");
        double ms = msSince(s);
        if (!r || r->status != 200) ++failed;
        else if (i >= 20) (isState ? state : ping).push_back(ms);  // the first rounds warm up
      }
    }
    std::printf(
        "day of %5d bills: GET /api/state p50 %6.3f ms  p90 %6.3f ms   GET /api/ping p50 %6.3f ms  p90 %6.3f ms"
        "   (%zu failed)\n",
        bills, percentile(state, 0.5), percentile(state, 0.9), percentile(ping, 0.5), percentile(ping, 0.9), failed);
    p.signal(SIGTERM);
    p.wait(std::chrono::seconds(10));
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "day") return dayBench(argc > 2 ? std::atoi(argv[2]) : 300);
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
