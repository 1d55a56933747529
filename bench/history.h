#pragma once
// A shop's history written straight into its database before the server
// starts, as the server itself would have left it, for the benchmarks that
// measure what a shop with years behind it feels: a catalogue whose products
// the bills' goods really are (spread over all of it), closed cash days of
// plays and sales with their price lines, payments, debts and a few voids,
// customers whose balances agree with the ledger, and an open day already
// holding thousands of bills. A year of a busy shop is 100,000 bills; ten
// years are a million (about 45 s to write).
#include <cstdint>
#include <string>
#include <vector>

namespace vt::bench {

struct HistorySize {
  int64_t bills = 100'000;   // on closed cash days, 100,000 to the year
  int64_t openBills = 4000;  // on the open day
  int customers = 2000;
  int products = 40;
  int stations = 12;
};

struct History {
  int64_t end = 0;                 // just after the last bill
  int64_t firstDay = 0;            // the first cash day's opening
  int days = 0;                    // closed cash days
  std::vector<int64_t> customers;  // ids
  std::vector<int64_t> products;   // ids
  std::vector<int64_t> stations;   // ids
};

// Writes the history into the database at dbPath (a work folder's, made by
// vt::testing::prepareWorkFolder) unless it holds bills already; either way
// gives what it holds. Bills 0 and openBills 0 write the catalogue, the
// stations and the customers alone: the same shop without a history.
History seedHistory(const std::string& dbPath, const HistorySize& size);

}  // namespace vt::bench
