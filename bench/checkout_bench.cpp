// Checkouts through the API while the live state is polled: whole checkouts
// per second and their latency, each of their requests apart, and what a
// poller of /api/state sees meanwhile. Not a test:
// build/bench/bench_checkout [clients] [seconds] [polls-per-second] [history-bills]
// The poller asks at a steady pace (10 a second by default: many more tabs
// than a shop opens, each of which polls every few seconds), so that it
// measures the poll beside the checkouts rather than taking their cores.
// One checkout is a play started (every other one for a customer), two items
// added, the quote read and the bill paid half in cash, half by card, all on
// one keep-alive client with its own station. Two shops run one after the
// other, each on a fresh data folder and its own server: an empty one, and
// one with a history (bench/history.h) written into its database before the
// server starts: 100,000 earlier bills by default (a year of a busy shop,
// their goods of the catalogue's products, 2,000 customers) and an open day
// of 4,000 bills; the fourth argument gives the history's size (1000000 for
// ten years).
#include <httplib.h>
#include <signal.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench/program.h"
#include "bench/bare_file.h"
#include "bench/bench_http.h"
#include "bench/history.h"
#include "core/app.h"
#include "core/database.h"
#include "core/files.h"
#include "core/util.h"
#include "core/workspace.h"
#include "testing/process.h"
#include "testing/work_folder.h"
#include "testing/tempdir.h"

namespace {

using vt::bench::Stats;
using vt::bench::stats;

using Clock = std::chrono::steady_clock;
using nlohmann::json;

double msSince(Clock::time_point s) { return std::chrono::duration<double, std::milli>(Clock::now() - s).count(); }

std::string phoneOf(int i) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0912%07d", i);
  return buf;
}

using vt::bench::keepAlive;
using vt::bench::send;

struct Shop {
  std::vector<int64_t> stations, products, customers;
};

// The same set-up in both shops; only where the customers come from differs.
Shop buildShop(int port, int clients, std::vector<int64_t> customers) {
  httplib::Client c("127.0.0.1", port);
  keepAlive(c);
  send(c, "PUT", "/api/settings", json::parse(R"({"payment":{"methods":[
      {"id":"cash","name":"نقدی","type":"cash","enabled":true},
      {"id":"card","name":"کارت","type":"card","enabled":true}]}})"));
  json tariff = send(c, "POST", "/api/tariffs", json::parse(R"({"name":"عادی","plans":[
      {"id":"a","label":"۱ دسته","price":60000},{"id":"b","label":"۲ دسته","price":90000}],
      "special":{"enabled":true,"label":"شب","windows":[{"from":"22:00","to":"2:00"}]}})"))["tariff"];
  Shop s;
  for (auto [name, price] : {std::pair{"نوشابه", 20000}, std::pair{"چیپس", 35000}})
    s.products.push_back(
        send(c, "POST", "/api/products", {{"name", name}, {"price", price}, {"stock", 100'000'000}})["product"]["id"]);
  for (int i = 1; i <= clients; ++i)
    s.stations.push_back(
        send(c, "POST", "/api/stations",
             {{"name", "ایستگاه " + std::to_string(i)}, {"tariff_id", tariff["id"]}})["station"]["id"]);
  if (customers.empty())
    for (int i = 0; i < 20; ++i)
      customers.push_back(
          send(c, "POST", "/api/customers",
               {{"phone", phoneOf(2000000 + i)}, {"name", "مشتری " + std::to_string(i + 1)}})["customer"]["id"]);
  s.customers = std::move(customers);
  return s;
}

enum Step { kStart, kItem1, kItem2, kQuote, kCheckout, kWhole, kSteps };
const char* const kStepNames[kSteps] = {"POST sessions", "POST items (1)", "POST items (2)",
                                        "GET quote",     "POST checkout",  "whole checkout"};

struct Run {
  Stats ping;
  double seconds = 0;
  size_t done = 0, failed = 0;
  Stats steps[kSteps];
  Stats state;
  size_t stateFailed = 0;
  size_t stateBytes = 0;
  double rawTransactions = 0;  // per second, SQLite alone on the same disk
};

std::mutex errMu;
int errShown = 0;

void complain(const std::string& what) {
  std::lock_guard<std::mutex> g(errMu);
  if (errShown++ < 5) std::fprintf(stderr, "checkout failed: %s\n", what.substr(0, 300).c_str());
}

// One request; its answer as JSON, or a thrown text when it was no 200.
json call(httplib::Client& c, const std::string& path, const json* body, double& ms) {
  auto s = Clock::now();
  auto r = body ? c.Post(path, body->dump(), "application/json") : c.Get(path);
  ms = msSince(s);
  if (!r) throw std::runtime_error(path + ": no answer");
  if (r->status != 200) throw std::runtime_error(path + ": " + std::to_string(r->status) + " " + r->body);
  return json::parse(r->body);
}

void checkoutLoop(int port, const Shop& shop, int i, int clients, Clock::time_point until,
                  std::vector<double> (&lat)[kSteps], size_t& failed) {
  httplib::Client c("127.0.0.1", port);
  keepAlive(c);
  for (size_t n = 0; Clock::now() < until; ++n) {
    int64_t id = 0;
    double ms[kSteps] = {};
    auto s = Clock::now();
    try {
      json start = {{"station_id", shop.stations[static_cast<size_t>(i)]}};
      if (n % 2) start["customer_id"] = shop.customers[(static_cast<size_t>(i) + n * clients) % shop.customers.size()];
      id = call(c, "/api/sessions", &start, ms[kStart]).at("session").at("id");
      std::string p = "/api/sessions/" + std::to_string(id);
      json first = {{"items", json::array({{{"product_id", shop.products[0]}, {"qty", 1}}})}};
      json second = n % 2 ? json{{"items", json::array({{{"product_id", shop.products[1]}, {"qty", 1}}})}}
                          : json{{"items", json::array({{{"name", "شارژ"}, {"unit_price", 5000}}})}};
      call(c, p + "/items", &first, ms[kItem1]);
      call(c, p + "/items", &second, ms[kItem2]);
      int64_t total = call(c, p + "/quote", nullptr, ms[kQuote]).at("quote").at("total");
      json pay = {
          {"payments",
           {{{"method_id", "cash"}, {"amount", total / 2}}, {{"method_id", "card"}, {"amount", total - total / 2}}}}};
      json bill = call(c, p + "/checkout", &pay, ms[kCheckout]).at("bill");
      ms[kWhole] = msSince(s);
      if (bill.at("status") != "paid") throw std::runtime_error("bill left " + bill.at("status").dump());
      for (int k = 0; k < kSteps; ++k) lat[k].push_back(ms[k]);
    } catch (const std::exception& e) {
      failed++;
      complain(e.what());
      // A play left open holds the station, and every later start there would fail too.
      if (id > 0)
        c.Post("/api/sessions/" + std::to_string(id) + "/cancel", R"({"reason":"bench"})", "application/json");
    }
  }
}

Run measure(int port, int clients, double seconds, double pollRate, const Shop& shop) {
  Run out;
  std::vector<std::vector<double>> lat[kSteps];
  for (auto& l : lat) l.resize(static_cast<size_t>(clients));
  std::vector<size_t> failed(static_cast<size_t>(clients));
  std::vector<double> state;
  std::atomic<size_t> stateBytes{0};
  auto t0 = Clock::now();
  auto until = t0 + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  std::vector<std::thread> ts;
  for (int i = 0; i < clients; ++i)
    ts.emplace_back([&, i] {
      std::vector<double> mine[kSteps];
      checkoutLoop(port, shop, i, clients, until, mine, failed[static_cast<size_t>(i)]);
      for (int k = 0; k < kSteps; ++k) lat[k][static_cast<size_t>(i)] = std::move(mine[k]);
    });
  ts.emplace_back([&] {
    httplib::Client c("127.0.0.1", port);
    keepAlive(c);
    auto next = Clock::now();
    const auto gap = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1 / pollRate));
    while (Clock::now() < until) {
      std::this_thread::sleep_until(next);
      next += gap;
      auto s = Clock::now();
      auto r = c.Get("/api/state");
      if (!r || r->status != 200) {
        out.stateFailed++;
        continue;
      }
      state.push_back(msSince(s));
      stateBytes = r->body.size();
    }
  });
  for (auto& t : ts) t.join();
  out.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  for (int k = 0; k < kSteps; ++k) {
    std::vector<double> all;
    for (auto& l : lat[k]) all.insert(all.end(), l.begin(), l.end());
    out.steps[k] = stats(std::move(all));
  }
  for (size_t f : failed) out.failed += f;
  out.done = out.steps[kWhole].n;
  out.state = stats(std::move(state));
  out.stateBytes = stateBytes;
  return out;
}

Stats pingAlone(int port, double seconds) {
  httplib::Client c("127.0.0.1", port);
  keepAlive(c);
  std::vector<double> lat;
  auto until = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  while (Clock::now() < until) {
    auto s = Clock::now();
    auto r = c.Get("/api/ping");
    if (r && r->status == 200) lat.push_back(msSince(s));
  }
  return stats(std::move(lat));
}

// SQLite alone in the same folder: transactions of one small insert each,
// with the journal and sync settings the server opens its database with. What
// a write of the server could come near at best on this disk.
double rawTransactionsPerSecond(const std::string& folder, double seconds) {
  sqlite3* db = nullptr;
  std::string path = folder + "/raw.db";
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) {
    sqlite3_close(db);
    return 0;
  }
  sqlite3_exec(db,
               "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL; CREATE TABLE t(id INTEGER PRIMARY KEY, v TEXT)",
               nullptr, nullptr, nullptr);
  sqlite3_stmt* ins = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO t(v) VALUES(?)", -1, &ins, nullptr);
  size_t n = 0;
  auto t0 = Clock::now();
  while (msSince(t0) < seconds * 1000) {
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    sqlite3_bind_text(ins, 1, "a row of a checkout", -1, SQLITE_STATIC);
    sqlite3_step(ins);
    sqlite3_reset(ins);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    ++n;
  }
  double ms = msSince(t0);
  sqlite3_finalize(ins);
  sqlite3_close(db);
  return ms > 0 ? n * 1000.0 / ms : 0;
}

bool runShop(int64_t history, int clients, double seconds, double pollRate, Run& out) {
  vt::testing::TempDir tmp;
  std::string dbPath = vt::testing::prepareWorkFolder(tmp.path());
  std::vector<int64_t> customers;
  if (history > 0) {
    auto s = Clock::now();
    vt::bench::HistorySize size;
    size.bills = history;
    customers = vt::bench::seedHistory(dbPath, size).customers;
    std::fprintf(stderr, "seeded %lld bills and an open day of %lld, %d customers in %.1f s\n",
                 static_cast<long long>(size.bills), static_cast<long long>(size.openBills), size.customers,
                 msSince(s) / 1000);
  }
  if (!vt::bench::bareFile(dbPath)) return false;
  int port = vt::testing::freePort();
  vt::testing::Process p(benchProgram(), {"-no-browser", "-data", tmp.path(), "-port", std::to_string(port)},
                         {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}});
  if (!p.waitForOutput("Open in your browser", std::chrono::seconds(30))) {
    std::fprintf(stderr, "server did not start\n%s\n", p.err().c_str());
    return false;
  }
  Stats ping = pingAlone(port, std::min(seconds, 2.0));
  Shop shop = buildShop(port, clients, std::move(customers));
  out = measure(port, clients, seconds, pollRate, shop);
  out.ping = ping;
  p.signal(SIGTERM);
  p.wait(std::chrono::seconds(10));
  out.rawTransactions = rawTransactionsPerSecond(tmp.path(), std::min(seconds, 2.0));
  return true;
}

std::string pair(const Stats& s) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%7.2f / %7.2f", s.p50, s.p99);
  return buf;
}

std::string num(double v, const char* fmt) {
  char buf[48];
  std::snprintf(buf, sizeof buf, fmt, v);
  return buf;
}

}  // namespace

int main(int argc, char** argv) {
  int clients = argc > 1 ? std::atoi(argv[1]) : 4;
  double seconds = argc > 2 ? std::atof(argv[2]) : 5;
  double pollRate = argc > 3 ? std::atof(argv[3]) : 10;
  long long history = argc > 4 ? std::atoll(argv[4]) : 100'000;
  if (clients < 1 || seconds <= 0 || pollRate <= 0 || history < 1) {
    std::fprintf(stderr, "usage: bench_checkout [clients] [seconds] [polls-per-second] [history-bills]\n");
    return 2;
  }
  const char* tz = std::getenv("TZ");
  std::printf("%d checkout clients + 1 /api/state poller at %.0f a second, %.1f s per shop, TZ=%s\n\n", clients,
              pollRate, seconds, tz ? tz : "(unset)");
  std::fflush(stdout);
  Run runs[2];
  for (int h = 0; h < 2; ++h)
    if (!runShop(h == 1 ? history : 0, clients, seconds, pollRate, runs[h])) return 1;

  auto row = [&](const std::string& name, const std::string& a, const std::string& b) {
    std::printf("%-34s %19s %19s\n", name.c_str(), a.c_str(), b.c_str());
  };
  row("", "empty shop", std::to_string(history) + " bills");
  row("GET /api/ping alone  p50 / p99 ms", pair(runs[0].ping), pair(runs[1].ping));
  row("checkouts per second", num(runs[0].done / runs[0].seconds, "%.1f"), num(runs[1].done / runs[1].seconds, "%.1f"));
  row("writes per second (4 a checkout)", num(runs[0].done * 4 / runs[0].seconds, "%.1f"),
      num(runs[1].done * 4 / runs[1].seconds, "%.1f"));
  row("raw SQLite transactions per second", num(runs[0].rawTransactions, "%.0f"), num(runs[1].rawTransactions, "%.0f"));
  row("checkouts done / failed", std::to_string(runs[0].done) + " / " + std::to_string(runs[0].failed),
      std::to_string(runs[1].done) + " / " + std::to_string(runs[1].failed));
  for (int k = kWhole; k >= 0; --k)
    row(std::string(kStepNames[k]) + "  p50 / p99 ms", pair(runs[0].steps[k]), pair(runs[1].steps[k]));
  row("GET /api/state  req/s", num(runs[0].state.n / runs[0].seconds, "%.0f"),
      num(runs[1].state.n / runs[1].seconds, "%.0f"));
  row("GET /api/state  p50 / p99 ms", pair(runs[0].state), pair(runs[1].state));
  row("GET /api/state  failed", std::to_string(runs[0].stateFailed), std::to_string(runs[1].stateFailed));
  row("GET /api/state  bytes (last one)", std::to_string(runs[0].stateBytes), std::to_string(runs[1].stateBytes));
  return runs[0].failed + runs[1].failed > 0 ? 1 : 0;
}
