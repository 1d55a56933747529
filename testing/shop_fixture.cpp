/*
 * Fills the work workspace with tariffs and stations through the API, then gives tests short ways
 * to sell, charge and look at the result. Changes to money go through requests, while settings,
 * logs, payments and ledger rows are reached straight in the database. The readers flatten rows to
 * text, so a test can compare a whole history with one string.
 */
#include "testing/shop_fixture.h"

#include "floor/board.h"

namespace vt::testing {

void ShopFixture::SetUp() {
  WorkApiFixture::SetUp();
  // Set before the records below are made, so whatever the App stamps on them reads 10:00.
  clockMs = kTen;
  tariffA = shop.tariff(json::parse(R"({"name":"عادی","plans":[
      {"id":"a","label":"۱ دسته","price":60000},{"id":"b","label":"۲ دسته","price":90000}]})"));
  tariffB = shop.tariff(json::parse(R"({"name":"ویژه","plans":[
      {"id":"x","label":"تک","price":30000},{"id":"y","label":"دو","price":45000},
      {"id":"z","label":"سه","price":120000}]})"));
  tariffC = shop.tariff(json::parse(R"({"name":"ساده","plans":[
      {"id":"x","label":"تک","price":24000}]})"));
  s1 = station("PS5 ۱", tariffA);
  s2 = station("PS5 ۲", tariffA);
  s3 = station("VR", tariffB);
  s4 = station("بیلیارد", tariffC);
}

void ShopFixture::standInForTournaments(App& a) {
  // The inner function looks at held itself, not a copy, so a station added to the set later
  // counts as held at the next check.
  floor::seams(a).cupHeld = [this](App&, db::Q&) { return [this](int64_t id) { return held.count(id) > 0; }; };
}

std::string ShopFixture::lastLog(const std::string& action) {
  // Newest goes by id, not by time, so moving the test clock back does not change which row is
  // found. No row gives an empty string.
  auto r = app->db->queryOne("SELECT details FROM logs WHERE action=? ORDER BY id DESC LIMIT 1", action);
  return r ? r->s(0) : "";
}

void ShopFixture::setSetting(const std::string& group, const json& value) {
  // Written past the API and its checks; a second call for the same group replaces the first
  // value.
  app->db->exec("INSERT INTO settings(key,value) VALUES(?,?) ON CONFLICT(key) DO UPDATE SET value=excluded.value",
                group, value.dump());
}

void ShopFixture::charge(int64_t id, int64_t amount) {
  Reply r = post(customerPath(id, "/wallet"), {{"amount", amount}});
  EXPECT_EQ(r.status, 200) << r.text;
}

int64_t ShopFixture::saleOf(int64_t customerID, int64_t price, const json& payments, int64_t credit,
                            const json& extra) {
  // extra is copied first, so the fields set below win over the same keys in it.
  json body = extra;
  body["items"] = {{{"name", "خدمت"}, {"unit_price", price}}};
  body["payments"] = payments;
  body["credit"] = credit;
  // Customer 0 stands for a sale without a customer, and the key is then left out altogether.
  if (customerID) body["customer_id"] = customerID;
  json bill = settled(post("/api/sales", body));
  return bill.is_object() && bill["id"].is_number_integer() ? bill["id"].get<int64_t>() : 0;
}

// The method's name follows its id, and each row ends in a space: a voided payment of kind bill,
// method m1 named Cash, amount 5000 gives "bill:m1:Cash:5000:void ".
std::string ShopFixture::paymentsOf(int64_t bill) {
  std::string out;
  for (const auto& r :
       app->db->query("SELECT kind,method_id,method_name,amount,void FROM payments WHERE bill_id=? ORDER BY id", bill))
    out += r.s(0) + ":" + r.s(1) + ":" + r.s(2) + ":" + r.s(3) + (r.i(4) ? ":void" : "") + " ";
  return out;
}

std::string ShopFixture::ledgerOf(int64_t customerID) {
  std::string out;
  for (const auto& r : app->db->query(
           "SELECT account,amount,ref_type,ref_id,note FROM ledger WHERE customer_id=? ORDER BY id", customerID))
    out += r.s(0) + ":" + r.s(1) + ":" + r.s(2) + ":" + r.s(3) + ":" + r.s(4) + "\n";
  return out;
}

}  // namespace vt::testing
