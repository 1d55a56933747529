// The pricing engine as the live-state poll uses it: one quote (computeGame and
// then buildQuote) of a 12-hour play in two segments, over two local dates and
// through three special windows, evening and night.
// Not a test: build/bench/bench_pricing [benchmark flags], with TZ unset and once set.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>

#include "core/local_time.h"
#include "floor/pricing.h"

namespace {

using namespace vt::floor;

vt::floor::Instant local(int y, int mo, int d, int h, int mi) {
  tm t{};
  t.tm_year = y - 1900;
  t.tm_mon = mo - 1;
  t.tm_mday = d;
  t.tm_hour = h;
  t.tm_min = mi;
  return std::chrono::system_clock::from_time_t(static_cast<std::time_t>(vt::localInstant(t).value_or(0)));
}

std::vector<Seg> twelveHours() {
  SpecialHours special{true, {{"17:00", "19:00", {}}, {"21:00", "23:30", {}}, {"1:00", "3:00", {}}}};
  Instant start = local(2024, 5, 12, 16, 0), change = local(2024, 5, 12, 22, 15), end = local(2024, 5, 13, 4, 0);
  return {{start, change, "PS5 1", "1 دسته", 120000, 150000, special},
          {change, end, "PS5 2", "2 دسته", 180000, 220000, special}};
}

void quote(benchmark::State& state) {
  const std::vector<Seg> segs = twelveHours();
  BillingRules billing;
  billing.time_step = 5;
  for (auto _ : state) {
    Quote q = buildQuote(35000, 10000, 21000, 5000, 10, computeGame(segs, billing), billing);
    benchmark::DoNotOptimize(q);
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel("quotes");
}
BENCHMARK(quote);

}  // namespace

int main(int argc, char** argv) {
  // The process's own zone, as a shop's machine runs it: TZ unset reads
  // /etc/localtime. Run it once more with TZ=Asia/Tehran, as the tests run, for
  // a zone with a half-hour offset and a past of clock changes.
  const char* tz = std::getenv("TZ");
  benchmark::AddCustomContext("TZ", tz ? tz : "(unset)");
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
