// What a checkout waits while a PIN recovery waits on a slow account service:
// one client runs whole checkouts (a play started, an item added, its quote
// read and the bill paid) without a pause, and in turns the shop is left
// alone and asked for a recovery code that the service answers only after
// the delay; each checkout is counted with the phase it overlapped, so the
// checkouts beside a waiting recovery stand beside the same checkouts without
// one, in the same run. Not a test:
// build/bench/bench_recovery [service-delay-seconds] [rounds]
// The program is the build's vyratolme_standin (the shipped program with its
// account service pointed at this benchmark's loopback stand-in), or the one
// VT_BENCH_EXE names (an older build of it).
#include <httplib.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench/bench_http.h"
#include "bench/checkout_load.h"
#include "bench/program.h"
#include "testing/process.h"
#include "testing/standins.h"
#include "testing/tempdir.h"
#include "testing/work_folder.h"

namespace {

using vt::bench::buildFloor;
using vt::bench::Checkout;
using vt::bench::checkouts;
using vt::bench::Floor;
using vt::bench::Stats;
using vt::bench::stats;

using nlohmann::json;
using vt::bench::Clock;
using vt::bench::ms;
using vt::bench::send;

enum Phase { kQuiet, kRecovery, kPhases };
const char* const kPhaseNames[kPhases] = {"nothing else", "a recovery waiting"};

struct Span {
  Phase phase;
  Clock::time_point from, to;
};

}  // namespace

int main(int argc, char** argv) {
  double delay = argc > 1 ? std::atof(argv[1]) : 4;
  int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  if (delay <= 0 || delay >= 19) {
    std::fprintf(stderr, "usage: bench_recovery [service-delay-seconds, below the 20 s time-out] [rounds]\n");
    return 2;
  }
  const auto wait = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(delay));

  // The account service: a challenge for every request, after the delay.
  vt::testing::TestTLS tls;
  vt::testing::SigningKey key;
  vt::testing::StandIn service(tls);
  service.handle([wait](const httplib::Request& req, httplib::Response& res) {
    json body = json::parse(req.body, nullptr, false);
    if (!body.is_object() || body.value("action", "") != "request") {
      res.status = 403;
      return;
    }
    std::this_thread::sleep_for(wait);
    res.set_content(json{{"challenge", std::string(64, 'c')}}.dump(), "application/json");
  });

  vt::testing::TempDir data;
  vt::testing::prepareWorkFolder(data.path());
  vt::testing::writeText(data / "config.json", R"({"account_token": "bench-owner"})");
  vt::testing::writeText(data / "stand-in-ca.pem", tls.caPEM());
  int port = vt::testing::freePort();
  vt::testing::Process server(benchProgram(), {"-no-browser", "-data", data.path(), "-port", std::to_string(port)},
                              {{"DISPLAY", ""},
                               {"WAYLAND_DISPLAY", ""},
                               {"VT_STANDIN_ACCOUNT_ORIGIN", service.origin()},
                               {"VT_STANDIN_ACCOUNT_KEY", key.publicHex()},
                               {"VT_STANDIN_CA", data / "stand-in-ca.pem"}});
  httplib::Client admin("127.0.0.1", port);
  vt::bench::keepAlive(admin, 120);
  auto until = Clock::now() + std::chrono::seconds(120);
  while (!admin.Get("/api/ping") && Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  Floor floor = buildFloor(admin);
  // Two users asked for in turn: each request replaces the other's pending
  // one, so every one of them waits on the service.
  int64_t users[2];
  for (int i = 0; i < 2; ++i)
    users[i] = send(admin, "POST", "/api/users",
                    {{"name", "مدیر " + std::to_string(i + 1)}, {"role", "admin"}, {"pin", "1234"}})["user"]["id"];

  std::atomic<bool> stop{false};
  std::vector<Checkout> done;
  int failed = 0;
  std::thread client([&] { checkouts(port, floor, stop, done, failed); });

  std::vector<Span> spans;
  std::vector<double> recoveryMs;
  int refused = 0;
  auto quiet = [&] {
    auto from = Clock::now();
    std::this_thread::sleep_for(wait);
    spans.push_back({kQuiet, from, Clock::now()});
  };
  for (int round = 0; round < rounds; ++round) {
    quiet();
    // Each from an address of its own on this machine, so that no count of
    // requests by address refuses one.
    httplib::Client asker("127.0.0.1", port);
    asker.set_interface("127.0.0." + std::to_string(10 + round % 240));
    asker.set_read_timeout(60, 0);
    auto from = Clock::now();
    auto r = asker.Post("/api/auth/recovery/request", json{{"user_id", users[round % 2]}}.dump(), "application/json");
    auto to = Clock::now();
    spans.push_back({kRecovery, from, to});
    recoveryMs.push_back(ms(to - from));
    if (!r || r->status != 200) {
      if (refused++ < 3) std::fprintf(stderr, "recovery request: %s\n", r ? r->body.c_str() : "no answer");
    }
  }
  quiet();
  stop = true;
  client.join();
  server.signal(SIGTERM);
  server.wait(std::chrono::seconds(30));

  // A checkout counts beside a recovery when it overlapped the recovery's
  // wait, and with nothing else only when it ran wholly inside a quiet phase.
  std::vector<double> whole[kPhases], checkout[kPhases];
  for (const Checkout& k : done)
    for (const Span& s : spans)
      if (s.phase == kQuiet ? k.start >= s.from && k.end <= s.to : k.start < s.to && k.end > s.from) {
        whole[s.phase].push_back(ms(k.end - k.start));
        checkout[s.phase].push_back(k.checkoutMs);
      }

  std::printf("%s, the service answering after %.1f s, %d rounds, %d checkouts failed, %d recoveries refused\n",
              benchProgram().c_str(), delay, rounds, failed, refused);
  std::printf("%-24s %8s %10s %10s %10s %10s %10s %10s\n", "checkouts beside", "n", "whole p50", "p99", "max",
              "POST p50", "p99", "max");
  for (int p = 0; p < kPhases; ++p) {
    Stats w = stats(whole[p]), c = stats(checkout[p]);
    std::printf("%-24s %8zu %10.2f %10.2f %10.2f %10.2f %10.2f %10.2f\n", kPhaseNames[p], w.n, w.p50, w.p99, w.max,
                c.p50, c.p99, c.max);
  }
  Stats base = stats(whole[kQuiet]), beside = stats(whole[kRecovery]);
  std::printf("  a whole checkout waits %+.2f ms longer at p99, %+.2f ms at its slowest, beside a waiting recovery\n",
              beside.p99 - base.p99, beside.max - base.max);
  Stats rec = stats(recoveryMs);
  std::printf("%-44s median %9.1f ms, slowest %9.1f ms (%zu)\n", "the recovery request, its answer", rec.p50, rec.max,
              rec.n);
  return failed + refused > 0 ? 1 : 0;
}
