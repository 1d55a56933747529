#include "backoffice/reports.h"

#include <algorithm>

#include "backoffice/report_parts.h"
#include "core/json_writer.h"
#include "core/settings.h"

namespace vt::backoffice {
namespace {

constexpr size_t kBestCustomers = 30;

template <class Row, class Figure>
std::vector<Row> byDescending(std::vector<Row> rows, Figure Row::*figure) {
  std::stable_sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) { return a.*figure > b.*figure; });
  return rows;
}

// Names are read for the listed customers only: the order needs none.
std::vector<CustAgg> bestCustomers(db::Q& s, std::vector<CustAgg> customers) {
  std::vector<CustAgg> best = byDescending(std::move(customers), &CustAgg::spent);
  if (best.size() > kBestCustomers) best.resize(kBestCustomers);
  for (CustAgg& c : best) {
    tryFigure([&] {
      if (auto r = s.queryOne("SELECT name,phone FROM customers WHERE id=?", c.id)) {
        c.name = r->s(0);
        c.phone = r->s(1);
      }
    });
  }
  return best;
}

}  // namespace

Range rangeOf(const Ctx& c) {
  int64_t now = nowMs(c.app);
  Range r{qInt(c, "from", 0), qInt(c, "to", 0)};
  if (r.from < 1) r.from = midnightAfter(now, 0).value_or(now);
  if (r.to < 1 || r.to < r.from) r.to = now;
  // No later than the last days of year 9999 in any zone: beyond them an
  // instant has no date the day keys, the calendar or the client can hold.
  constexpr int64_t kLastInstant = 253402128000000;  // 9999-12-30 00:00 UTC
  r.from = std::min(r.from, kLastInstant);
  r.to = std::min(r.to, kLastInstant);
  return r;
}

Report buildReport(App& app, db::Q& q, Range range) {
  return db::snapshot(q, [&](db::Q& s) {
    Report rep;
    rep.from = range.from;
    rep.to = range.to;
    Settings settings = loadSettings(s);
    Fold fold = foldRange(s, range);
    rep.summary = summarize(app, s, 0, range.from, range.to, settings, fold.known);
    rep.daily = std::move(fold.daily);
    rep.stations = byDescending(std::move(fold.stations), &StationAgg::revenue);
    rep.plans = byDescending(std::move(fold.plans), &PlanAgg::amount);
    rep.hourly = fold.hourly;
    rep.customers = bestCustomers(s, std::move(fold.customers));
    tryFigure([&] { rep.products = productsOf(s, range, std::move(fold.sold)); });
    return rep;
  });
}

std::string reportText(const Report& r) { return jw::text(r); }

json getReports(Ctx& c) { return jw::rawLeaf(reportText(buildReport(c.app, c.q(), rangeOf(c)))); }

}  // namespace vt::backoffice
