// The period report over a busy shop's year and over one month of it, through
// the built executable, beside a ping in the same run; then where the time of
// the year's report goes, measured in-process on the same database. Not a
// test: build/bench/bench_reports [runs] [data-folder]
// A data folder given is seeded once and kept, for a look at the file
// afterwards or a profile of later runs.
// The year is 100,000 bills (three in four of them plays with one or two
// price lines, most with goods) of 2,000 customers over 365 closed cash days,
// with their payments and a few expenses a day, written into the database
// before the server starts.
#include <httplib.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench/program.h"
#include "backoffice/price_lines.h"
#include "backoffice/reports.h"
#include "core/app.h"
#include "core/database.h"
#include "core/settings.h"
#include "core/util.h"
#include "core/workspace.h"
#include "testing/process.h"
#include "testing/tempdir.h"
#include "testing/work_folder.h"

namespace {

using Clock = std::chrono::steady_clock;
using nlohmann::json;

constexpr int kDays = 365, kBills = 100000, kCustomers = 2000, kStations = 12;
constexpr int64_t kDayMs = 86'400'000, kOpenMs = 14 * 3'600'000;

double msSince(Clock::time_point s) { return std::chrono::duration<double, std::milli>(Clock::now() - s).count(); }

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

json priceLine(const std::string& station, const std::string& plan, int64_t from, int64_t to, int64_t amount) {
  return {{"station_name", station}, {"plan_label", plan}, {"seconds", (to - from) / 1000}, {"normal_seconds", (to - from) / 1000},
          {"special_seconds", 0}, {"price", 60000}, {"special_price", 0}, {"amount", amount}, {"started_at", from},
          {"ended_at", to}};
}

// Gives the instant the year ends at.
int64_t seedYear(const std::string& dbPath) {
  auto db = vt::openWorkspaceDB(dbPath);
  if (int64_t last = db->queryInt("SELECT COALESCE(MAX(created_at),0) FROM bills"); last > 0) {
    db->close();
    return last + 1;
  }
  const int64_t now =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  const int64_t first = now - (kDays + 1) * kDayMs;
  db->tx([&](vt::db::Tx& t) {
    std::vector<int64_t> stations, customers;
    for (int i = 0; i < kStations; ++i)
      stations.push_back(t.exec("INSERT INTO stations(name,kind,tariff_id,sort) VALUES(?,?,0,?)",
                                "ایستگاه " + std::to_string(i + 1), i % 3 ? "ps5" : "billiard", i)
                             .lastInsertId);
    for (int i = 0; i < kCustomers; ++i)
      customers.push_back(t.exec("INSERT INTO customers(phone,name,created_at) VALUES(?,?,?)",
                                 "0912" + std::to_string(1000000 + i), "مشتری " + std::to_string(i + 1), first)
                              .lastInsertId);
    const char* goods[] = {"چای", "قهوه", "کیک", "نوشابه", "چیپس"};
    for (int j = 0; j < kBills; ++j) {
      int d = j * kDays / kBills;
      int64_t opened = first + d * kDayMs;
      int64_t at = opened + 60'000 + static_cast<int64_t>(j % (kBills / kDays)) * (kOpenMs - 120'000) / (kBills / kDays);
      bool play = j % 4 != 3;
      int64_t customer = j % 5 == 4 ? 0 : customers[static_cast<size_t>(j) % customers.size()];
      int64_t station = play ? stations[static_cast<size_t>(j) % stations.size()] : 0;
      std::string stationName = play ? "ایستگاه " + std::to_string(1 + j % kStations) : "";
      int64_t seconds = play ? 3600 + (j % 7) * 900 : 0;
      int64_t game = play ? 60000 + (j % 7) * 15000 : 0;
      int nGoods = j % 3;
      int64_t buffet = nGoods * 20000 + (play ? 0 : 20000);
      json lines = json::array();
      if (play) {
        int64_t start = at - seconds * 1000;
        if (j % 2) {
          int64_t mid = start + seconds * 500;
          lines.push_back(priceLine(stationName, "۱ دسته", start, mid, game / 2));
          lines.push_back(priceLine(stationName, "۲ دسته", mid, at, game - game / 2));
        } else {
          lines.push_back(priceLine(stationName, "۱ دسته", start, at, game));
        }
      }
      int64_t total = game + buffet;
      int64_t bill =
          t.exec("INSERT INTO bills(type,station_id,station_name,customer_id,started_at,ended_at,played_seconds,"
                 "billed_minutes,game_exact,game_amount,buffet_amount,total,paid,status,workday_id,day,created_at,"
                 "lines) VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,'paid',?,?,?,?)",
                 play ? "session" : "direct", station, stationName, customer, play ? at - seconds * 1000 : 0,
                 play ? at : 0, seconds, seconds / 60.0, game, game, buffet, total, total, d + 1, vt::dayKey(at), at,
                 lines.dump())
              .lastInsertId;
      for (int g = 0; g < nGoods + (play ? 0 : 1); ++g)
        t.exec("INSERT INTO items(bill_id,product_id,name,qty,unit_price,unit_cost,created_at) VALUES(?,0,?,1,20000,"
               "8000,?)",
               bill, goods[(j + g) % 5], at);
      t.exec("INSERT INTO payments(kind,bill_id,customer_id,method_id,method_name,method_type,amount,workday_id,day,"
             "created_at) VALUES('bill',?,?,?,?,?,?,?,?,?)",
             bill, customer, j % 2 ? "cash" : "pos1", j % 2 ? "نقدی" : "کارتخوان", j % 2 ? "cash" : "card", total,
             d + 1, vt::dayKey(at), at);
    }
    for (int d = 0; d < kDays; ++d) {
      int64_t opened = first + d * kDayMs;
      t.exec("INSERT INTO workdays(opened_at,closed_at) VALUES(?,?)", opened, opened + kOpenMs);
      for (int e = 0; e < 3; ++e)
        t.exec("INSERT INTO expenses(title,category,amount,workday_id,day,created_at) VALUES('شیر','بوفه',150000,?,?,?)",
               d + 1, vt::dayKey(opened + e * 3'600'000), opened + e * 3'600'000);
    }
  });
  db->close();
  return first + kDays * kDayMs;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  vt::testing::TempDir temp;
  std::string folder = argc > 2 ? argv[2] : temp.path();
  std::string dbPath = vt::testing::prepareWorkFolder(folder);
  auto seedStart = Clock::now();
  int64_t end = seedYear(dbPath);
  std::printf("seeded %d bills over %d days in %.0f ms\n", kBills, kDays, msSince(seedStart));
  const int64_t yearFrom = end - kDays * kDayMs, monthFrom = end - 30 * kDayMs;

  int port = vt::testing::freePort();
  vt::testing::Process server(benchProgram(), {"-no-browser", "-data", folder, "-port", std::to_string(port)},
                              {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}});
  httplib::Client c("127.0.0.1", port);
  c.set_keep_alive(true);
  c.set_read_timeout(60, 0);
  auto until = Clock::now() + std::chrono::seconds(30);
  while (!c.Get("/api/ping") && Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(50));

  auto timeGet = [&](const std::string& path, size_t* bytes) {
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
      auto s = Clock::now();
      auto r = c.Get(path);
      ms.push_back(msSince(s));
      if (!r || r->status != 200) {
        std::fprintf(stderr, "%s failed: %s\n", path.c_str(), r ? r->body.c_str() : "no answer");
        std::exit(1);
      }
      if (bytes) *bytes = r->body.size();
    }
    return median(ms);
  };
  size_t yearBytes = 0, monthBytes = 0;
  double ping = timeGet("/api/ping", nullptr);
  double year = timeGet("/api/reports?from=" + std::to_string(yearFrom) + "&to=" + std::to_string(end), &yearBytes);
  double month = timeGet("/api/reports?from=" + std::to_string(monthFrom) + "&to=" + std::to_string(end), &monthBytes);
  std::printf("median of %d runs over HTTP\n", runs);
  std::printf("  %-26s %9.2f ms\n", "GET /api/ping", ping);
  std::printf("  %-26s %9.2f ms  (%zu bytes)\n", "GET /api/reports, a year", year, yearBytes);
  std::printf("  %-26s %9.2f ms  (%zu bytes)\n", "GET /api/reports, a month", month, monthBytes);
  server.signal(SIGTERM);
  server.wait(std::chrono::seconds(10));

  // Where the year's time goes, on the same file in this process.
  auto db = vt::openWorkspaceDB(dbPath);
  vt::App app;
  app.workspaceDir = folder + "/work";
  vt::backoffice::Range range{yearFrom, end};
  auto part = [&](const char* name, auto&& fn) {
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
      auto s = Clock::now();
      fn();
      ms.push_back(msSince(s));
    }
    std::printf("  %-26s %9.2f ms\n", name, median(ms));
  };
  std::printf("the year in-process, median of %d runs\n", runs);
  vt::Settings settings = vt::loadSettings(*db);
  part("summary", [&] { vt::backoffice::summarize(app, *db, 0, range.from, range.to, settings); });
  // The bills not void, read by a query of their own as the report read them
  // before it folded every table in one pass, for the parts below.
  std::string billColumns = vt::db::columns<vt::backoffice::BillRow>();
  billColumns.replace(billColumns.rfind("lines"), 5, "CASE WHEN type='session' THEN lines ELSE '' END");
  const std::string billQuery = "SELECT " + billColumns +
                                " FROM bills WHERE status!='void' AND created_at>=? AND created_at<=? "
                                "ORDER BY created_at,id";
  std::vector<vt::backoffice::BillRow> rows;
  part("bill rows read", [&] {
    std::vector<vt::backoffice::BillRow> read;
    db->each(billQuery, [&](const vt::db::Row& row) { read.push_back(vt::db::scan<vt::backoffice::BillRow>(row)); },
             range.from, range.to);
    rows = std::move(read);
  });
  part("price lines parsed", [&] {
    size_t n = 0;
    for (const auto& b : rows)
      n += vt::backoffice::storedLines(b.lines).size();
    if (n == 0) std::exit(1);
  });
  part("hours spread", [&] {
    vt::backoffice::HourTable t{};
    for (const auto& b : rows)
      if (b.type == "session") vt::backoffice::spreadOverHours(t, b.created_at - b.played_seconds * 1000, b.created_at);
  });
  part("whole report", [&] { vt::backoffice::buildReport(app, *db, range); });
  part("whole report as written", [&] { vt::backoffice::reportText(vt::backoffice::buildReport(app, *db, range)); });
  db->close();
  return 0;
}
