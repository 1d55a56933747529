// What keeping a write's answer under its request id costs. Not a test:
// build/bench/bench_kept_answers [seconds] [checkouts-for-the-file]
// First, on one server, one keep-alive client takes turns for the given
// seconds (5 by default): a play's checkout with a request id, one without,
// and GET /api/ping, so that the three are measured beside each other on the
// same file at the same moment; the play, its item and its quote before each
// checkout go without an id and are not counted. Then two fresh shops take
// the same day of writes (500 checkouts by default, each a play started, two
// items added and the bill paid: 2,000 money writes), one with an id on every
// write and one without, and the two files are weighed once their servers
// have stopped.
#include <httplib.h>
#include <signal.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/bench_http.h"
#include "bench/program.h"
#include "testing/process.h"
#include "testing/tempdir.h"
#include "testing/work_folder.h"

namespace {

using vt::bench::Stats;
using vt::bench::stats;

using nlohmann::json;
using vt::bench::Clock;
using vt::bench::keepAlive;
using vt::bench::send;

// The server on a fresh folder, and the port its banner names.
struct Server {
  vt::testing::TempDir dir;
  std::string dbPath = vt::testing::prepareWorkFolder(dir.path());
  std::optional<vt::testing::Process> p;
  int port = 0;

  bool start() {
    p.emplace(
        benchProgram(),
        std::vector<std::string>{"-no-browser", "-data", dir.path(), "-port", std::to_string(vt::testing::freePort())},
        std::map<std::string, std::string>{{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}});
    std::optional<int> bound = vt::testing::waitForPort(*p, std::chrono::seconds(30));
    if (!bound) {
      std::fprintf(stderr, "server did not start\n%s%s\n", p->out().c_str(), p->err().c_str());
      return false;
    }
    port = *bound;
    return true;
  }
  bool stop() {
    p->signal(SIGTERM);
    return p->wait(std::chrono::seconds(30)).value_or(-1) == 0;
  }
};

struct Shop {
  int64_t station = 0, product = 0;
};

Shop buildShop(httplib::Client& c) {
  send(c, "PUT", "/api/settings", json::parse(R"({"payment":{"methods":[
      {"id":"cash","name":"نقدی","type":"cash","enabled":true},
      {"id":"card","name":"کارت","type":"card","enabled":true}]}})"));
  json tariff = send(c, "POST", "/api/tariffs", json::parse(R"({"name":"عادی","plans":[
      {"id":"a","label":"۱ دسته","price":60000},{"id":"b","label":"۲ دسته","price":90000}]})"))["tariff"];
  Shop s;
  s.product =
      send(c, "POST", "/api/products", {{"name", "نوشابه"}, {"price", 20000}, {"stock", 100'000'000}})["product"]["id"];
  s.station = send(c, "POST", "/api/stations", {{"name", "ایستگاه ۱"}, {"tariff_id", tariff["id"]}})["station"]["id"];
  return s;
}

// One request's answer as JSON; a thrown text when it was no 200.
json post(httplib::Client& c, const std::string& path, const json& body, double* ms = nullptr) {
  auto s = Clock::now();
  auto r = c.Post(path, body.dump(), "application/json");
  if (ms) *ms = vt::bench::ms(Clock::now() - s);
  if (!r) throw std::runtime_error(path + ": no answer");
  if (r->status != 200) throw std::runtime_error(path + ": " + std::to_string(r->status) + " " + r->body);
  return json::parse(r->body);
}

json withID(json body, const std::string& id) {
  if (!id.empty()) body["request_id"] = id;
  return body;
}

// One whole checkout on the shop's station; ids (a prefix, empty for none)
// go on every write when all is set, else on the checkout alone. Gives the
// checkout's time.
double checkout(httplib::Client& c, const Shop& shop, const std::string& ids, bool all) {
  std::string early = all ? ids : "";
  int64_t id = post(c, "/api/sessions", withID({{"station_id", shop.station}}, early.empty() ? "" : early + "-s"))
                   .at("session")
                   .at("id");
  std::string p = "/api/sessions/" + std::to_string(id);
  post(c, p + "/items",
       withID({{"items", json::array({{{"product_id", shop.product}, {"qty", 1}}})}},
              early.empty() ? "" : early + "-a"));
  post(c, p + "/items",
       withID({{"items", json::array({{{"name", "شارژ"}, {"unit_price", 5000}}})}}, early.empty() ? "" : early + "-b"));
  auto q = c.Get(p + "/quote");
  if (!q || q->status != 200) throw std::runtime_error("quote failed");
  int64_t total = json::parse(q->body).at("quote").at("total");
  json pay = {
      {"payments",
       {{{"method_id", "cash"}, {"amount", total / 2}}, {{"method_id", "card"}, {"amount", total - total / 2}}}}};
  double ms = 0;
  json bill = post(c, p + "/checkout", withID(pay, ids.empty() ? "" : ids + "-c"), &ms).at("bill");
  if (bill.at("status") != "paid") throw std::runtime_error("bill left " + bill.at("status").dump());
  return ms;
}

struct Latency {
  Stats withID, without, ping;
};

bool measureLatency(double seconds, Latency& out) {
  Server s;
  if (!s.start()) return false;
  httplib::Client c("127.0.0.1", s.port);
  keepAlive(c);
  Shop shop = buildShop(c);
  std::vector<double> with, without, ping;
  auto until = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  try {
    for (size_t n = 0; Clock::now() < until; ++n) {
      // Turn about, so that neither always runs first after the ping.
      std::string id = "bench-" + std::to_string(n);
      if (n % 2) {
        with.push_back(checkout(c, shop, id, false));
        without.push_back(checkout(c, shop, "", false));
      } else {
        without.push_back(checkout(c, shop, "", false));
        with.push_back(checkout(c, shop, id, false));
      }
      auto t = Clock::now();
      auto r = c.Get("/api/ping");
      if (!r || r->status != 200) throw std::runtime_error("ping failed");
      ping.push_back(vt::bench::ms(Clock::now() - t));
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return false;
  }
  out = {stats(std::move(with)), stats(std::move(without)), stats(std::move(ping))};
  return s.stop();
}

struct FileSize {
  uintmax_t bytes = 0;  // the file and its write-ahead log, once the server stopped
  int64_t kept = 0, keptBytes = 0;
};

uintmax_t sizeOr0(const std::string& path) {
  std::error_code ec;
  uintmax_t n = std::filesystem::file_size(path, ec);
  return ec ? 0 : n;
}

bool measureFile(int checkouts, bool ids, FileSize& out) {
  Server s;
  if (!s.start()) return false;
  {
    httplib::Client c("127.0.0.1", s.port);
    keepAlive(c);
    Shop shop = buildShop(c);
    try {
      for (int n = 0; n < checkouts; ++n) checkout(c, shop, ids ? "kept-day-" + std::to_string(n) : "", true);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s\n", e.what());
      return false;
    }
  }
  if (!s.stop()) return false;
  out.bytes = sizeOr0(s.dbPath) + sizeOr0(s.dbPath + "-wal");
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(s.dbPath.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT COUNT(*), COALESCE(SUM(length(answer)),0) FROM request_answers", -1, &st,
                           nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW) {
      out.kept = sqlite3_column_int64(st, 0);
      out.keptBytes = sqlite3_column_int64(st, 1);
    }
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = argc > 1 ? std::atof(argv[1]) : 5;
  int checkouts = argc > 2 ? std::atoi(argv[2]) : 500;
  if (seconds <= 0 || checkouts < 1) {
    std::fprintf(stderr, "usage: bench_kept_answers [seconds] [checkouts-for-the-file]\n");
    return 2;
  }
  Latency lat;
  if (!measureLatency(seconds, lat)) return 1;
  auto row = [](const char* name, const Stats& s) {
    std::printf("%-34s %7zu  %7.3f / %7.3f\n", name, s.n, s.p50, s.p99);
  };
  std::printf("%-34s %7s  %s\n", "", "n", "p50 / p99 ms");
  row("POST checkout with a request id", lat.withID);
  row("POST checkout without", lat.without);
  row("GET /api/ping", lat.ping);

  FileSize with, without;
  if (!measureFile(checkouts, true, with) || !measureFile(checkouts, false, without)) return 1;
  std::printf("\na day of %d checkouts (%d writes), the file once stopped:\n", checkouts, checkouts * 4);
  std::printf("%-34s %10ju bytes, %lld answers kept (%lld bytes of answer)\n", "with request ids", with.bytes,
              static_cast<long long>(with.kept), static_cast<long long>(with.keptBytes));
  std::printf("%-34s %10ju bytes\n", "without", without.bytes);
  std::printf("%-34s %10jd bytes (%.0f a write)\n", "added by the kept answers",
              static_cast<intmax_t>(with.bytes) - static_cast<intmax_t>(without.bytes),
              (static_cast<double>(with.bytes) - static_cast<double>(without.bytes)) / (checkouts * 4));
  return 0;
}
