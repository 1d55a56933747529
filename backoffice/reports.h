#pragma once
// The reports of a time range, worked out on request from the bills, items,
// payments and expenses written in it: the money summary, a row per calendar
// day, takings per station, product and price plan, a week-by-hour table of
// play time, and the best customers.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "backoffice/summary.h"
#include "core/api.h"
#include "floor/pricing.h"

namespace vt::backoffice {

// Two instants in Unix ms, both included.
struct Range {
  int64_t from = 0;
  int64_t to = 0;
};

// The query's range: a `from` below 1 is local midnight of today, a `to` below
// 1 or below `from` is now (the App's clock).
Range rangeOf(const Ctx& c);

// A bill of the range, placed there by its created_at, as the report reads
// it.
struct BillRow {
  int64_t id = 0;
  int64_t station_id = 0;
  int64_t customer_id = 0;
  int64_t created_at = 0;
  int64_t played_seconds = 0;
  int64_t game_amount = 0;
  int64_t buffet_amount = 0;
  int64_t service_amount = 0;
  int64_t total = 0;
  std::string type;
  std::string station_name;
  std::string lines;  // the stored price lines
};
VT_ROW(BillRow, id, station_id, customer_id, created_at, played_seconds, game_amount, buffet_amount, service_amount,
       total, type, station_name, lines)

struct DayRow {
  std::string date;  // yyyy-mm-dd, local
  int64_t sales = 0;
  int64_t game = 0;
  int64_t buffet = 0;
  int64_t service = 0;
  int64_t received = 0;
  int64_t expenses = 0;
  int64_t sessions = 0;
};
VT_RECORD(DayRow, date, sales, game, buffet, service, received, expenses, sessions)

struct StationAgg {
  int64_t station_id = 0;
  std::string name;
  std::string kind;
  int64_t sessions = 0;
  int64_t seconds = 0;
  int64_t revenue = 0;
};
VT_RECORD(StationAgg, station_id, name, kind, sessions, seconds, revenue)

struct ProdAgg {
  int64_t product_id = 0;
  std::string name;
  std::string icon;
  std::string kind;
  int64_t qty = 0;
  int64_t revenue = 0;
  int64_t profit = 0;
};
VT_RECORD(ProdAgg, product_id, name, icon, kind, qty, revenue, profit)
VT_ROW(ProdAgg, product_id, name, icon, kind, qty, revenue, profit)

struct CustAgg {
  int64_t id = 0;
  std::string name;
  std::string phone;
  int64_t visits = 0;
  int64_t spent = 0;
};
VT_RECORD(CustAgg, id, name, phone, visits, spent)

struct PlanAgg {
  std::string label;
  int64_t seconds = 0;
  int64_t amount = 0;
};
VT_RECORD(PlanAgg, label, seconds, amount)

// Seconds of play by local weekday (0 is Sunday) and hour.
using HourTable = std::array<std::array<int64_t, 24>, 7>;

struct Report {
  Summary summary;
  std::vector<DayRow> daily;
  std::vector<StationAgg> stations;
  std::vector<ProdAgg> products;
  HourTable hourly{};
  std::vector<CustAgg> customers;
  std::vector<PlanAgg> plans;
  int64_t from = 0;
  int64_t to = 0;
};
VT_RECORD(Report, summary, daily, stations, products, hourly, customers, plans, from, to)

// The report of the range on one snapshot, every bill, payment and expense of
// it read once. Throws when the summary or the bills cannot be read; every
// other part is best effort.
Report buildReport(App& app, db::Q& q, Range r);

// Adds the play time from `from` to `to` (Unix ms) to the table, piece by
// piece of local hours, each piece's whole seconds in the cell of its start.
void spreadOverHours(HourTable& table, int64_t from, int64_t to);

// The report's answer, written straight to its text.
std::string reportText(const Report& r);

json getReports(Ctx& c);

}  // namespace vt::backoffice
