// Tournament commands through the built executable: a 128-entry double
// elimination drawn and half played (every match started on a station,
// submitted and confirmed), so the document carries about a thousand audit
// rows, then a match paused and resumed over and over. Each pause or resume
// reads, decodes, applies, encodes and stores the whole document; beside it,
// a ping of the same server in the same run. Then the server is restarted on
// the same data a few times, and the first two commands after each start
// timed: the first must read the stored text with nothing in memory. Not a test:
// build/bench/bench_tournament_command [commands] [restarts]
#include <httplib.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench/program.h"
#include "bench/bench_http.h"
#include "testing/process.h"
#include "testing/raw_http.h"
#include "testing/tempdir.h"
#include "testing/work_folder.h"

namespace {

using nlohmann::json;
using vt::bench::Clock;
using vt::bench::send;

double msSince(Clock::time_point s) { return vt::bench::ms(Clock::now() - s); }

void report(const char* what, std::vector<double> v) {
  std::sort(v.begin(), v.end());
  auto at = [&](size_t pct) { return v[std::min(v.size() - 1, v.size() * pct / 100)]; };
  std::printf("%-22s p50 %7.2f ms   p90 %7.2f ms   p99 %7.2f ms   max %7.2f ms   (%zu)\n", what, at(50), at(90), at(99),
              v.back(), v.size());
}

int request = 0;
std::string nextID() { return "bench-request-" + std::to_string(++request); }

// One command; its answer's document.
json command(httplib::Client& c, int64_t cup, json cmd, int64_t& version) {
  cmd["version"] = version;
  cmd["request_id"] = nextID();
  json cupDoc = send(c, "POST", "/api/tournaments/" + std::to_string(cup) + "/command", cmd)["cup"];
  version = cupDoc["version"].get<int64_t>();
  return cupDoc;
}

}  // namespace

// The program on the data folder, answering on a free port.
std::unique_ptr<vt::testing::Process> startProgram(const std::string& data, int& port) {
  port = vt::testing::freePort();
  auto p = std::make_unique<vt::testing::Process>(
      benchProgram(), std::vector<std::string>{"-no-browser", "-data", data, "-port", std::to_string(port)},
      std::map<std::string, std::string>{{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}});
  if (!p->waitForOutput("Open in your browser", std::chrono::seconds(30))) {
    std::fprintf(stderr, "server did not start\n%s\n", p->err().c_str());
    return nullptr;
  }
  return p;
}

int main(int argc, char** argv) {
  int runs = argc > 1 ? std::atoi(argv[1]) : 400;
  if (runs < 10) runs = 400;
  int restarts = argc > 2 ? std::atoi(argv[2]) : 5;
  if (restarts < 1) restarts = 5;
  vt::testing::TempDir tmp;
  vt::testing::prepareWorkFolder(tmp.path());
  int port = 0;
  auto p = startProgram(tmp.path(), port);
  if (!p) return 1;
  httplib::Client c("127.0.0.1", port);
  c.set_keep_alive(true);
  c.set_tcp_nodelay(true);

  json tariff = send(c, "POST", "/api/tariffs",
                     json::parse(R"({"name":"عادی","plans":[{"id":"a","label":"۱ دسته","price":60000}]})"))["tariff"];
  int64_t station =
      send(c, "POST", "/api/stations", {{"name", "ایستگاه جام"}, {"tariff_id", tariff["id"]}})["station"]["id"];
  json rules = {{"format", "double"}, {"capacity", 128},  {"team_size", 1},   {"minutes", 20},
                {"win_points", 3},    {"draw_points", 1}, {"rest_minutes", 0}};
  json created = send(c, "POST", "/api/tournaments",
                      {{"name", "جام سنجش"}, {"game", "FC"}, {"rules", rules}, {"request_id", nextID()}})["cup"];
  int64_t cup = created["id"];
  int64_t version = created["version"];
  json entries = json::array();
  for (int i = 1; i <= 128; ++i)
    entries.push_back(
        {{"name", "بازیکن " + std::to_string(i)}, {"phone", "0912" + std::to_string(1000000 + i)}, {"present", true}});
  command(c, cup, {{"action", "entries"}, {"entries", entries}}, version);
  command(c, cup, {{"action", "draw"}}, version);
  json doc = command(c, cup, {{"action", "start"}}, version);

  // Half the matches: each started, submitted with side a ahead, confirmed.
  size_t played = 0, total = doc["matches"].size();
  while (played < total / 2) {
    std::string id;
    for (const auto& m : doc["matches"])
      if (m["state"] == "ready") {
        id = m["id"];
        break;
      }
    if (id.empty()) break;
    command(c, cup, {{"action", "match_start"}, {"match_id", id}, {"station_id", station}}, version);
    command(c, cup, {{"action", "submit"}, {"match_id", id}, {"result", {{"a", 2}, {"b", 1}}}}, version);
    doc = command(c, cup, {{"action", "confirm"}, {"match_id", id}}, version);
    ++played;
  }
  std::string held;
  for (const auto& m : doc["matches"])
    if (m["state"] == "ready") {
      held = m["id"];
      break;
    }
  doc = command(c, cup, {{"action", "match_start"}, {"match_id", held}, {"station_id", station}}, version);

  // Timed as the server answers: the body is read whole but not parsed, as
  // the version is known to rise by one with each command.
  std::vector<double> commands, pings;
  std::string path = "/api/tournaments/" + std::to_string(cup) + "/command";
  size_t answerBytes = 0;
  for (int i = 0; i < runs; ++i) {
    json cmd = {
        {"action", i % 2 ? "resume" : "pause"}, {"match_id", held}, {"version", version}, {"request_id", nextID()}};
    std::string body = cmd.dump();
    auto s = Clock::now();
    auto r = c.Post(path, body, "application/json");
    commands.push_back(msSince(s));
    if (!r || r->status != 200) {
      std::fprintf(stderr, "command failed: %s\n", r ? r->body.c_str() : "no answer");
      return 1;
    }
    answerBytes = r->body.size();
    ++version;
    s = Clock::now();
    auto ping = c.Get("/api/ping");
    if (!ping || ping->status != 200) {
      std::fprintf(stderr, "ping failed\n");
      return 1;
    }
    pings.push_back(msSince(s));
  }
  doc = json::parse(c.Get("/api/tournaments/" + std::to_string(cup))->body)["cup"];
  std::printf("document: %zu matches (%zu played), %zu audit rows, %zu bytes; answer %zu bytes\n",
              doc["matches"].size(), played, doc["audit"].size(), doc.dump().size(), answerBytes);
  report("pause / resume", commands);
  report("ping (baseline)", pings);

  std::vector<double> firsts, seconds;
  int commandsSent = runs;
  for (int i = 0; i < restarts; ++i) {
    p->signal(SIGTERM);
    p->wait(std::chrono::seconds(10));
    p = startProgram(tmp.path(), port);
    if (!p) return 1;
    httplib::Client fresh("127.0.0.1", port);
    fresh.set_keep_alive(true);
    fresh.set_tcp_nodelay(true);
    if (!fresh.Get("/api/ping")) return 1;
    // The first command reads the stored text; the second finds it kept.
    for (auto* times : {&firsts, &seconds}) {
      json cmd = {{"action", commandsSent % 2 ? "resume" : "pause"},
                  {"match_id", held},
                  {"version", version},
                  {"request_id", nextID()}};
      auto s = Clock::now();
      auto r = fresh.Post(path, cmd.dump(), "application/json");
      times->push_back(msSince(s));
      if (!r || r->status != 200) {
        std::fprintf(stderr, "command failed: %s\n", r ? r->body.c_str() : "no answer");
        return 1;
      }
      ++version;
      ++commandsSent;
    }
  }
  report("first after a start", firsts);
  report("second after a start", seconds);
  p->signal(SIGTERM);
  p->wait(std::chrono::seconds(10));
  return 0;
}
