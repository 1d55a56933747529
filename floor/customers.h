#pragma once
// The shop's known players and buyers: found by a normalised mobile number,
// with a personal discount and two balances; visits and spending are read from
// their bills on every read (by the lists, from the figures kept beside them).
#include <cstdint>
#include <optional>
#include <string>

#include "core/api.h"

namespace vt::floor {

struct Customer {
  int64_t id = 0;
  std::string phone;
  std::string name;
  std::string note;
  double discount_percent = 0;
  int64_t wallet = 0;
  int64_t debt = 0;
  int64_t visits = 0;       // distinct days with a bill that is not void
  int64_t total_spent = 0;  // over the bills that are not void
  int64_t last_visit = 0;   // the latest of those bills, 0 for none
  int64_t created_at = 0;
};
VT_RECORD(Customer, id, phone, name, note, discount_percent, wallet, debt, visits, total_spent, last_visit, created_at)
VT_ROW(Customer, id, phone, name, note, discount_percent, wallet, debt, visits, total_spent, last_visit, created_at)

// The request of create and update.
struct CustomerIn {
  std::string phone;
  std::string name;
  std::string note;
  double discount_percent = 0;
};
VT_RECORD(CustomerIn, phone, name, note, discount_percent)

// Normalises the phone, trims and cuts name and note; refuses (ApiError 400)
// a customer with neither phone nor name and a discount outside 0 to 100.
void norm(CustomerIn& in);

// The customer with that id that is not deleted, with its aggregates, or none.
std::optional<Customer> getCustomer(db::Q& q, int64_t id);

// "SELECT <the Customer columns> FROM <every customer with its aggregates>
// WHERE deleted=0", for a list to add its conditions and order to. It reads
// the figures kept beside every customer (core::schemaFigures), so it is for
// lists; one customer's are read from its own bills.
std::string customerListSelect();

// {id, name, phone, visits, wallet, debt, discount_percent}, or null for an id
// of 0 or below and a missing or deleted customer.
json customerLite(db::Q& q, int64_t id);

// The customer a play is for: by id (400 when it names none), else by the
// normalised phone (filling an empty stored name), else a new customer with
// the phone and name; 0 when both are empty. In the play's transaction.
int64_t resolveCustomer(App& app, db::Tx& t, int64_t id, const std::string& phone, const std::string& name);

json listCustomers(Ctx& c);
json lookupCustomer(Ctx& c);
json createCustomer(Ctx& c);
json updateCustomer(Ctx& c);
json deleteCustomer(Ctx& c);

}  // namespace vt::floor
