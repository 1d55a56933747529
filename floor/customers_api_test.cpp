// Customers over HTTP on a shop's work workspace: one live customer per
// phone, the list's search and sorts, the lookup, and what bills add up to.
#include <gtest/gtest.h>

#include <type_traits>

#include "floor/customers.h"
#include "floor/messages.h"
#include "testing/api.h"

namespace vt {
namespace {

namespace msg = floor::msg;

// A play's customer is found or made inside the play's transaction.
template <class Db>
constexpr bool kResolves =
    std::is_invocable_v<decltype(&floor::resolveCustomer), App&, Db&, int64_t, const std::string&, const std::string&>;
// The lookup may fill in a name or insert a customer, so a caller that holds a plain Q or a DB has
// to open a transaction first. Breaking this stops the build rather than a test run.
static_assert(kResolves<db::Tx> && !kResolves<db::Q> && !kResolves<db::DB>);

// Two shortcuts over HTTP: one creates a customer and gives its id, the other reduces a list
// answer to its ids in the order sent, so that a search or a sort can be compared with a plain
// vector.
class Customers : public testing::WorkApiFixture {
 protected:
  int64_t customer(const json& body) { return testing::created(post("/api/customers", body), "customer"); }
  // The query is appended as it stands and must bring its own "?"; an empty one asks for the list
  // with its defaults.
  std::vector<int64_t> ids(const std::string& query) {
    std::vector<int64_t> out;
    for (const auto& c : get("/api/customers" + query)["items"]) out.push_back(c["id"]);
    return out;
  }
};

// Follows one number through its life: stored, refused to others while its owner is live, free
// again after the deletion. The steps depend on this order, since the refusals need the first
// customer alive and the last create needs it gone.
TEST_F(Customers, OneLiveCustomerPerPhone) {
  // The spaces, the dashes and the +98 go and a leading 0 comes in, which gives 09121234567. A
  // discount of 100 is the top of the range and still passes.
  testing::Reply r =
      post("/api/customers", {{"phone", "+98 912-123-4567"}, {"name", "  علی  "}, {"discount_percent", 100}});
  ASSERT_EQ(r.status, 200) << r.text;
  int64_t ali = r["customer"]["id"];
  EXPECT_EQ(r["customer"]["phone"], "09121234567");
  EXPECT_EQ(r["customer"]["name"], "علی");
  EXPECT_EQ(r["customer"]["visits"], 0);
  int64_t other = customer({{"name", "بی‌نام"}});
  customer({{"name", "بی‌نام"}});  // two with one name and no phone

  // The same number arrives in Persian digits and without its leading 0, and both spellings meet
  // the stored one. For the unknown id 999 a taken phone answers 409 and not 404, so the phone is
  // checked before the customer is looked for.
  expectRefusals(
      {
          {"", "POST", "/api/customers", {{"phone", "۰۹۱۲۱۲۳۴۵۶۷"}}, 409, msg::kPhoneTaken},
          {"", "POST", "/api/customers", {{"phone", " "}, {"name", "  "}}, 400, msg::kCustomerNeedsPhoneOrName},
          {"", "POST", "/api/customers", {{"name", "\u3000"}}, 400, msg::kCustomerNeedsPhoneOrName},
          {"", "POST", "/api/customers", {{"name", "x"}, {"discount_percent", 100.5}}, 400, msg::kBadDiscount},
          {"", "POST", "/api/customers", {{"name", "x"}, {"discount_percent", -1}}, 400, msg::kBadDiscount},
          {"",
           "PUT",
           "/api/customers/" + std::to_string(other),
           {{"phone", "9121234567"}},
           409,
           msg::kPhoneTakenByAnother},
          {"", "PUT", "/api/customers/999", {{"phone", "9121234567"}}, 409, msg::kPhoneTakenByAnother},
          {"", "PUT", "/api/customers/999", {{"name", "x"}}, 404, msg::kCustomerNotFound},
          {"", "DELETE", "/api/customers/999", nullptr, 404, msg::kCustomerNotFound},
      },
      {"customers", "logs"});
  // A PUT writes all four fields: the note left out is cleared.
  ASSERT_EQ(put("/api/customers/" + std::to_string(ali), {{"phone", "09121234567"}, {"name", "علی"}, {"note", "قدیمی"}})
                .status,
            200);
  // The phone sent is the customer's own, which does not count as taken.
  testing::Reply edited = put("/api/customers/" + std::to_string(ali), {{"phone", "09121234567"}, {"name", "علی"}});
  EXPECT_EQ(edited["customer"]["note"], "");
  EXPECT_EQ(edited["customer"]["discount_percent"], 0);

  ASSERT_EQ(del("/api/customers/" + std::to_string(ali)).status, 200);
  // The log keeps the name and the phone as text, so the row can still be read once the customer
  // is gone from the lists.
  EXPECT_EQ(app->db->queryOne("SELECT details FROM logs WHERE action='customer'")->s(0), "حذف مشتری علی 09121234567");
  EXPECT_EQ(post("/api/customers", {{"phone", "09121234567"}}).status, 200) << "a deleted customer's phone is free";
  // %2B is an encoded plus sign; a bare one in a query string can be read as a space. The empty
  // name shows that the new customer was found and not the deleted one with the same phone.
  EXPECT_EQ(get("/api/customers/lookup?phone=%2B989121234567")["customer"]["name"], "");
  // Two live customers have no phone at this point, and a text that holds no number must not be
  // matched with them.
  EXPECT_TRUE(get("/api/customers/lookup?phone=abc")["customer"].is_null());
}

// Each hold is lifted before the next one is set, so a refusal can come from the new one alone.
TEST_F(Customers, DeletionIsHeldBackByBalancesAndPlays) {
  int64_t a = customer({{"name", "a"}});
  app->db->exec("UPDATE customers SET wallet=5 WHERE id=?", a);
  EXPECT_EQ(del("/api/customers/" + std::to_string(a))["error"], msg::kCustomerHasBalance);
  // A debt below zero holds the customer too: the check is for a figure other than 0, not for a
  // positive one.
  app->db->exec("UPDATE customers SET wallet=0,debt=-1 WHERE id=?", a);
  EXPECT_EQ(del("/api/customers/" + std::to_string(a))["error"], msg::kCustomerHasBalance);
  app->db->exec("UPDATE customers SET debt=0 WHERE id=?", a);
  app->db->exec("INSERT INTO sessions(station_id,customer_id,status,started_at,created_at) VALUES(1,?,'active',1,1)",
                a);
  EXPECT_EQ(del("/api/customers/" + std::to_string(a))["error"], msg::kCustomerInPlay);
  app->db->exec("UPDATE sessions SET status='closed'");
  // With the play closed nothing holds the customer any more, so the operator's 403 is about the
  // role alone; the admin's 200 on the same customer confirms it.
  requireLogins(true);
  EXPECT_EQ(del("/api/customers/" + std::to_string(a), loginAs("operator")).status, 403);
  EXPECT_EQ(del("/api/customers/" + std::to_string(a), loginAs("admin")).status, 200);
}

// The bills give zed 3000 spent and a last visit at 20, and amy 500 and 40, with one visit each;
// bob has no bill at all. The orders expected below follow from these figures, the balances and
// the names.
TEST_F(Customers, AggregatesSearchAndSorts) {
  int64_t zed = customer({{"phone", "09120000001"}, {"name", "zed"}, {"note", "VIP"}});
  int64_t amy = customer({{"phone", "09350000002"}, {"name", "Amy"}});
  int64_t bob = customer({{"name", "bob"}});
  // Two bills of zed on one day, one void, one of amy; debt and wallet set directly.
  app->db->exec(
      "INSERT INTO bills(type,status,total,customer_id,day,created_at) VALUES"
      "('direct','paid',1000,?1,20260101,10),('direct','paid',2000,?1,20260101,20),('direct','void',9000,?1,20260102,30),"
      "('direct','open',500,?2,20260103,40)",
      zed, amy);
  app->db->exec("UPDATE customers SET debt=700 WHERE id=?", bob);
  app->db->exec("UPDATE customers SET wallet=300 WHERE id=?", amy);
  json z = get("/api/customers?q=zed")["items"][0];
  EXPECT_EQ(z["visits"], 1) << "two bills on one day are one visit";
  EXPECT_EQ(z["total_spent"], 3000) << "a void bill is not spending";
  // The void bill at 30 is later, but it is left out here as well.
  EXPECT_EQ(z["last_visit"], 20);

  struct Case {
    std::string query;
    std::vector<int64_t> want;
  };
  // zed and amy tie at one visit, and zed comes first although amy's bill is later. The searches
  // show that q reaches the note without regard to case, matches part of a phone, and accepts
  // Persian digits for a number stored in Latin ones.
  const Case kCases[] = {
      {"?sort=visits&limit=2", {zed, amy}},
      {"?sort=spent", {zed, amy, bob}},
      {"?sort=debt&limit=1", {bob}},
      {"?sort=wallet&limit=1", {amy}},
      {"?sort=name", {amy, bob, zed}},
      {"?q=vip", {zed}},
      {"?q=0935", {amy}},
      {"?q=۰۹۱۲", {zed}},
      {"?q=nobody", {}},
  };
  for (const auto& c : kCases) EXPECT_EQ(ids(c.query), c.want) << c.query;
  // "recent": the last visit, or the creation time for a customer without bills.
  app->db->exec("UPDATE customers SET created_at=5 WHERE id=?", bob);
  // The times compared are 40 for amy, 20 for zed and the creation time 5 for bob. A sort name
  // that is not known is not refused but falls back to this order.
  EXPECT_EQ(ids("?sort=unknown"), (std::vector<int64_t>{amy, zed, bob}));
  EXPECT_EQ(ids("?sort=recent"), ids(""));
}

// Goes through the steps of resolveCustomer in turn: a given id decides alone, then the phone, and
// last a new customer is made.
TEST_F(Customers, ResolvingTheCustomerOfAPlay) {
  db::Q& q = *app->db;
  // Each call has a transaction of its own that is over when it returns, so the reads through q
  // see what it wrote.
  auto resolve = [&](int64_t id, const std::string& phone, const std::string& name) {
    return app->db->tx([&](db::Tx& t) { return floor::resolveCustomer(*app, t, id, phone, name); });
  };
  int64_t known = customer({{"phone", "09121111111"}});
  EXPECT_EQ(resolve(known, "", ""), known);
  // A try block instead of EXPECT_THROW lets the status and the message be read. The phone sent
  // along belongs to a known customer, yet it does not make up for the wrong id.
  try {
    resolve(999, "09121111111", "");
    ADD_FAILURE() << "an unknown id was taken";
  } catch (const ApiError& e) {
    EXPECT_EQ(e.status(), 400);
    EXPECT_EQ(e.message(), msg::kCustomerNotFound);
  }
  // Spaces alone count as empty, so this is a play without a customer and not a new nameless one.
  EXPECT_EQ(resolve(0, "  ", " "), 0);
  EXPECT_EQ(resolve(0, "+98 912 111 1111", "رضا"), known);
  EXPECT_EQ(floor::getCustomer(q, known)->name, "رضا") << "an empty name is filled";
  EXPECT_EQ(resolve(0, "09121111111", "دیگر"), known);
  EXPECT_EQ(floor::getCustomer(q, known)->name, "رضا") << "a name already set stays";
  int64_t fresh = resolve(0, "", "تازه");
  EXPECT_NE(resolve(0, "", "تازه"), fresh) << "a name alone is never looked up";
  // The whole object is compared, so a field added to or dropped from customerLite fails here.
  EXPECT_EQ(floor::customerLite(q, known), (json{{"id", known},
                                                 {"name", "رضا"},
                                                 {"phone", "09121111111"},
                                                 {"visits", 0},
                                                 {"wallet", 0},
                                                 {"debt", 0},
                                                 {"discount_percent", 0}}));
  // 0 is what resolveCustomer gives for a play without a customer, so it can be passed on without
  // a check.
  EXPECT_TRUE(floor::customerLite(q, 0).is_null());
  EXPECT_TRUE(floor::customerLite(q, 999).is_null());
}

}  // namespace
}  // namespace vt
