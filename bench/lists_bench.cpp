// What a shop with years behind it waits for on the pages it opens most: the
// bootstrap (read again after every sale), the product list, the customer
// list and its searches, the bill list's first page, a later page and a
// search, each beside a ping in the same run, on an empty shop, on the same
// catalogue and customers without a history, and on shops with a history
// (bench/history.h). Not a test:
// build/bench/bench_lists [runs] [history-bills,...] [cache-folder]
// The sizes default to 100000 (a year of a busy shop); 1000000 is ten years,
// about 45 s to write. A cache folder keeps each written shop there
// (<cache-folder>/<bills>) for later runs; every server runs on a fresh copy
// of it, so an older build (VT_BENCH_EXE) and this one see the same file.
#include <httplib.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "bench/bare_file.h"
#include "bench/history.h"
#include "bench/program.h"
#include "core/workspace.h"
#include "testing/process.h"
#include "testing/tempdir.h"
#include "testing/work_folder.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

double msSince(Clock::time_point s) { return std::chrono::duration<double, std::milli>(Clock::now() - s).count(); }

struct Figure {
  double median = 0, low = 0, high = 0;
  size_t bytes = 0;
};

Figure figure(std::vector<double> v, size_t bytes) {
  std::sort(v.begin(), v.end());
  Figure f;
  if (!v.empty()) {
    f.median = v[v.size() / 2];
    f.low = v.front();
    f.high = v.back();
  }
  f.bytes = bytes;
  return f;
}

struct Route {
  std::string name, path;
};

// The routes as the client asks them; the year is the last 365 days before
// the shop's last bill, and page 20 of it at the bill list's 200 a page.
std::vector<Route> routes(int64_t end) {
  const std::string year = "from=" + std::to_string(end - 365 * 86'400'000LL) + "&to=" + std::to_string(end);
  // The whole history as the client asks it: a range of days from before the
  // first bill (eleven years) to the last.
  const std::string all = "from=" + std::to_string(end - 11 * 365 * 86'400'000LL) + "&to=" + std::to_string(end);
  return {
      {"GET /api/ping", "/api/ping"},
      {"GET /api/bootstrap", "/api/bootstrap"},
      {"GET /api/products", "/api/products"},
      {"customers (the page)", "/api/customers?limit=300"},
      {"customers, search (page)", "/api/customers?q=%D9%85%D8%B4%D8%AA%D8%B1%DB%8C%2012&limit=300"},
      {"customers, search (floor)", "/api/customers?q=0912100&limit=8"},
      {"bills, all, first page", "/api/bills?status=&q=&limit=200&offset=0"},
      {"bills, all days, page 1", "/api/bills?" + all + "&status=&q=&limit=200&offset=0"},
      {"bills, all days, page 20", "/api/bills?" + all + "&status=&q=&limit=200&offset=3800"},
      {"bills, a year, first page", "/api/bills?" + year + "&status=&q=&limit=200&offset=0"},
      {"bills, a year, page 20", "/api/bills?" + year + "&status=&q=&limit=200&offset=3800"},
      {"bills, a year, open ones", "/api/bills?" + year + "&status=open&q=&limit=200&offset=0"},
      {"bills, a year, search",
       "/api/bills?" + year + "&status=&q=%D9%85%D8%B4%D8%AA%D8%B1%DB%8C%2012&limit=200&offset=0"},
  };
}

struct Shop {
  std::string label;
  double startMs = 0;  // launch to the first answered ping
  std::vector<Figure> figures;
};

bool measure(const std::string& seeded, int64_t end, int runs, Shop& out) {
  vt::testing::TempDir tmp;
  fs::copy(seeded, tmp.path(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  if (!vt::bench::bareFile(vt::workspacePath(tmp.path(), "work") + "/vyratolme.db")) return false;
  int port = vt::testing::freePort();
  auto launched = Clock::now();
  vt::testing::Process server(benchProgram(), {"-no-browser", "-data", tmp.path(), "-port", std::to_string(port)},
                              {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}});
  httplib::Client c("127.0.0.1", port);
  c.set_keep_alive(true);
  c.set_read_timeout(120, 0);
  auto until = Clock::now() + std::chrono::seconds(120);
  bool up = false;
  while (!(up = static_cast<bool>(c.Get("/api/ping"))) && Clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  if (!up) {
    std::fprintf(stderr, "server did not start\n%s\n", server.err().c_str());
    return false;
  }
  out.startMs = msSince(launched);
  auto list = routes(end);
  std::vector<std::vector<double>> ms(list.size());
  std::vector<size_t> bytes(list.size());
  // The routes take turns, so that a slow moment of the machine falls on all
  // of them alike; the first turn warms the file's pages and is not counted.
  for (int turn = 0; turn <= runs; ++turn)
    for (size_t i = 0; i < list.size(); ++i) {
      auto s = Clock::now();
      auto r = c.Get(list[i].path);
      double took = msSince(s);
      if (!r || r->status != 200) {
        std::fprintf(stderr, "%s failed: %s\n", list[i].path.c_str(), r ? r->body.substr(0, 300).c_str() : "no answer");
        return false;
      }
      bytes[i] = r->body.size();
      if (turn > 0) ms[i].push_back(took);
    }
  for (size_t i = 0; i < list.size(); ++i) out.figures.push_back(figure(ms[i], bytes[i]));
  server.signal(SIGTERM);
  server.wait(std::chrono::seconds(20));
  return true;
}

std::string seededShop(const std::string& cache, const std::string& name, int64_t bills, bool catalogue, int64_t& end) {
  std::string folder = cache + "/" + name;
  fs::create_directories(folder);
  std::string dbPath = vt::testing::prepareWorkFolder(folder);
  if (!catalogue) {
    end = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
              .count();
    return folder;
  }
  vt::bench::HistorySize size;
  size.bills = bills;
  size.openBills = bills > 0 ? size.openBills : 0;
  auto s = Clock::now();
  vt::bench::History h = vt::bench::seedHistory(dbPath, size);
  end = bills > 0
            ? h.end
            : std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
                  .count();
  std::fprintf(stderr, "%s: ready in %.1f s\n", name.c_str(), msSince(s) / 1000);
  return folder;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  std::vector<int64_t> sizes;
  for (const char* p = argc > 2 ? argv[2] : "100000"; *p;) {
    char* next = nullptr;
    if (long long n = std::strtoll(p, &next, 10); n > 0) sizes.push_back(n);
    if (next == p) break;
    p = *next == ',' ? next + 1 : next;
  }
  vt::testing::TempDir temp;
  std::string cache = argc > 3 ? argv[3] : temp.path();
  fs::create_directories(cache);

  std::vector<Shop> shops;
  auto run = [&](const std::string& label, const std::string& name, int64_t bills, bool catalogue) {
    int64_t end = 0;
    std::string folder = seededShop(cache, name, bills, catalogue, end);
    Shop s;
    s.label = label;
    if (!measure(folder, end, runs, s)) std::exit(1);
    shops.push_back(std::move(s));
  };
  run("empty shop", "empty", 0, false);
  run("no history", "catalogue", 0, true);
  for (int64_t n : sizes) run(std::to_string(n) + " bills", std::to_string(n), n, true);

  std::printf("%s, median of %d turns (fastest-slowest) in ms; the first turn not counted\n", benchProgram().c_str(),
              runs);
  std::printf("%-28s", "");
  for (const Shop& s : shops) std::printf(" %26s", s.label.c_str());
  std::printf("\n%-28s", "start to first ping");
  for (const Shop& s : shops) std::printf(" %26.0f", s.startMs);
  std::printf("\n");
  auto list = routes(0);
  for (size_t i = 0; i < list.size(); ++i) {
    std::printf("%-28s", list[i].name.c_str());
    for (const Shop& s : shops) {
      const Figure& f = s.figures[i];
      char buf[64];
      std::snprintf(buf, sizeof buf, "%.2f (%.2f-%.2f)", f.median, f.low, f.high);
      std::printf(" %26s", buf);
    }
    std::printf("\n");
  }
  std::printf("%-28s", "bytes of the answer");
  std::printf("\n");
  for (size_t i = 1; i < list.size(); ++i) {
    std::printf("  %-26s", list[i].name.c_str());
    for (const Shop& s : shops) std::printf(" %26zu", s.figures[i].bytes);
    std::printf("\n");
  }
  for (size_t base : {size_t{0}, size_t{1}}) {
    std::printf("ratio to the %s\n", base == 0 ? "empty shop" : "shop without history");
    for (size_t i = 1; i < list.size(); ++i) {
      std::printf("  %-26s", list[i].name.c_str());
      for (const Shop& s : shops) {
        double b = shops[base].figures[i].median;
        std::printf(" %25.1fx", b > 0 ? s.figures[i].median / b : 0);
      }
      std::printf("\n");
    }
  }
  return 0;
}
