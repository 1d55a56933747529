#pragma once
// The parts the report of a range is built from, each in a file of its own:
// the fold of the range's bills, payments and expenses, each row read once
// (report_fold.cpp), and the products of its bills (report_products.cpp).
// For the reports alone.
#include <cstdint>
#include <optional>
#include <vector>

#include "backoffice/reports.h"
#include "core/log.h"

namespace vt::backoffice {

// Best effort: a failing figure leaves its fields as they are, and is false.
template <class F>
bool tryFigure(F&& f) {
  return bestEffort("a figure of the report", f);
}

// TOTAL() adds as floating point. While the magnitudes of everything added
// stay within 2^53, every partial sum is exact in any order, so the integer
// sum is what the query gives; past that, or for a value stored as anything
// but an integer, the fold leaves the figure to the query itself.
class ExactSum {
 public:
  bool add(std::optional<int64_t> v) { return v && add(*v); }
  bool add(int64_t v) {
    uint64_t mag = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
    if (mag > kExact - magnitude_) return false;
    magnitude_ += mag;
    sum_ += v;
    return true;
  }
  int64_t value() const { return sum_; }

 private:
  static constexpr uint64_t kExact = uint64_t{1} << 53;
  uint64_t magnitude_ = 0;
  int64_t sum_ = 0;
};

// Local midnight of the date `days` days after the local date of ms; the zone
// places a midnight the clocks skipped.
std::optional<int64_t> midnightAfter(int64_t ms, int days);

// What one read of the range's bills, payments and expenses gives, each part
// in the order its rows were first met.
struct Fold {
  std::vector<DayRow> daily;         // every date of the range, by date
  std::vector<StationAgg> stations;  // the listed stations, then those only bills name
  std::vector<PlanAgg> plans;
  HourTable hourly{};
  std::vector<CustAgg> customers;  // without their names
  KnownSums known;                 // what the summary need not read again
  std::vector<int64_t> sold;       // the bills not void
};

// Throws when the bills cannot be read; every other part is best effort.
Fold foldRange(db::Q& s, Range r);

// The goods of the given bills of the range (sold, not void) added up by
// product, a product of none by its name, ordered by revenue: as the
// products' query gives them, and from it where the fold cannot add them up
// as it would.
std::vector<ProdAgg> productsOf(db::Q& s, Range r, std::vector<int64_t> sold);

}  // namespace vt::backoffice
