#pragma once
// The writer of bills: the settled account of one play or one sale at the
// counter, fixed at the moment of settlement and bound to the open cash day.
#include <cstdint>
#include <string>

#include "core/db.h"

namespace vt {
struct App;
}  // namespace vt

namespace vt::money {

// The one row type of the bills table: every column a reader selects and a
// new bill is written with. The id is the table's to give; paid and credit
// start at 0 and grow with its payments; workday_id, day, created_at, status,
// void_reason and user are the writer's. The voiding time is written by the
// void alone and read by nobody.
struct BillRow {
  int64_t id = 0;
  std::string type;  // "session" or "direct"
  int64_t session_id = 0;
  int64_t station_id = 0;
  std::string station_name;
  int64_t customer_id = 0;
  int64_t started_at = 0;
  int64_t ended_at = 0;
  int64_t played_seconds = 0;
  double billed_minutes = 0;
  int64_t game_exact = 0;
  int64_t game_amount = 0;
  int64_t buffet_amount = 0;
  int64_t service_amount = 0;
  int64_t buffet_cost = 0;
  int64_t discount = 0;
  int64_t round_adjust = 0;
  int64_t rounding = 0;
  int64_t total = 0;
  int64_t paid = 0;
  int64_t credit = 0;
  std::string status;
  std::string note;
  std::string user;
  int64_t created_at = 0;
  int64_t workday_id = 0;
  std::string void_reason;
  std::string lines = "[]";  // the priced segments as JSON text
  int64_t day = 0;
};
VT_ROW(BillRow, id, type, session_id, station_id, station_name, customer_id, started_at, ended_at, played_seconds,
       billed_minutes, game_exact, game_amount, buffet_amount, service_amount, buffet_cost, discount, round_adjust,
       rounding, total, paid, credit, status, note, user, created_at, workday_id, void_reason, lines, day)

// Writes the bill on the open cash day at `now` (open when none is; a day
// that cannot be had throws) with its note cleaned, nothing paid yet, status
// "paid" for a total below 1 and "open" otherwise; gives the new id. A bill
// with a figure that is not an exact number (isExactAmount) is refused with
// ApiError 400 before anything is written.
int64_t insertBill(App& app, db::Tx& t, BillRow b, const std::string& user, int64_t now);

// One bill to void: the reason is stored as given (the caller cleans it).
struct BillVoid {
  int64_t bill_id = 0;
  std::string reason;
  std::string user;
  int64_t at = 0;
};

// Voids the bill inside the caller's transaction: its payments are voided,
// what it took from the wallet goes back there, and of its credit what the
// customer still owes is taken off their debt and what they settled already
// goes to their wallet. A void bill is refused with ApiError 400, a missing
// one with NoRowError. The bill's items and the log row are the caller's.
void voidBill(App& app, db::Tx& t, const BillVoid& v);

}  // namespace vt::money
