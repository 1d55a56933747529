// The period report over a busy shop's year and over one month of it, through
// the built executable, beside a ping in the same run; then where the time of
// the year's report goes, measured in-process on the same database. Not a
// test: build/bench/bench_reports [runs] [data-folder] [history-bills]
// A data folder given is seeded once and kept, for a look at the file
// afterwards or a profile of later runs.
// The shop's history (bench/history.h) is written into the database before
// the server starts: by default a year of 100,000 bills (three in four of
// them plays with one or two price lines, most with goods of the catalogue's
// products) of 2,000 customers over 365 closed cash days, with their payments
// and a few expenses a day, and an open day of 4,000 bills; 1000000 as the
// third argument writes ten years, whose last year the report reads.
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

#include "bench/history.h"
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

constexpr int kDays = 365;
constexpr int64_t kDayMs = 86'400'000;

double msSince(Clock::time_point s) { return std::chrono::duration<double, std::milli>(Clock::now() - s).count(); }

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  vt::testing::TempDir temp;
  std::string folder = argc > 2 ? argv[2] : temp.path();
  std::string dbPath = vt::testing::prepareWorkFolder(folder);
  vt::bench::HistorySize size;
  if (argc > 3) size.bills = std::max(1LL, std::atoll(argv[3]));
  auto seedStart = Clock::now();
  vt::bench::History history = vt::bench::seedHistory(dbPath, size);
  int64_t end = history.end;
  std::printf("seeded %d closed days and an open one in %.0f ms\n", history.days, msSince(seedStart));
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
    db->each(
        billQuery, [&](const vt::db::Row& row) { read.push_back(vt::db::scan<vt::backoffice::BillRow>(row)); },
        range.from, range.to);
    rows = std::move(read);
  });
  part("price lines parsed", [&] {
    size_t n = 0;
    for (const auto& b : rows) n += vt::backoffice::storedLines(b.lines).size();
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
