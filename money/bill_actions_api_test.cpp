// Later payments and voids over HTTP: what a void gives back to the wallet,
// takes off the debt and returns to stock, and the refusals of both routes.
#include <gtest/gtest.h>

#include <functional>

#include "core/messages.h"
#include "core/util.h"
#include "money/money_fixture.h"
#include "testing/texts.h"

namespace vt {
namespace {

namespace msg = testing::floorText;

// Makes bills through the sale and checkout routes, voids or pays them over HTTP, then compares
// the reply with the tables, the ledger and the customer's balances. SetUp leaves one customer in
// ali, and the table of void cases puts a new one there before it builds a bill, so the builders
// read ali at the moment they run. voidRows lists what voidBill wrote to the ledger in the order
// of its steps, so a case pins the sequence as well as the amounts. Refused requests go through
// expectRefusals together with the money tables they must leave alone.
class BillActions : public testing::MoneyFixture {
 protected:
  // The base SetUp has to come first: customer() works on the app and database it prepares.
  void SetUp() override {
    MoneyFixture::SetUp();
    ali = customer("09120000001", "علی");
  }
  std::string billPath(int64_t id, const std::string& tail) { return "/api/bills/" + std::to_string(id) + tail; }
  // account:amount of the void's ledger rows, in order.
  std::string voidRows(int64_t bill) {
    // Every row ends in a space, the last one too, so expected texts such as "debt:-30 wallet:70 "
    // need it; a void without ledger rows gives an empty string.
    std::string out;
    for (const auto& r :
         app->db->query("SELECT account,amount FROM ledger WHERE ref_type='void' AND ref_id=? ORDER BY id", bill))
      out += r.s(0) + ":" + r.s(1) + " ";
    return out;
  }
  int64_t ali = 0;
};

TEST_F(BillActions, WhatAVoidGivesBackAndTakesBack) {
  struct Case {
    const char* name;
    // Makes the bill to void and what comes before the void; gives the bill.
    std::function<int64_t()> make;
    // An exact match, so a row of amount 0 or a wallet row ahead of the debt row would fail the
    // case.
    std::string rows;  // the void's ledger rows
    int64_t wallet, debt;
  };
  const Case cases[] = {
      {"credit 100, 70 of it settled",
       [this] {
         int64_t b = saleOf(ali, 100, json::array(), 100);
         // Settling 70 leaves a debt of 30. The void takes back min(30, 100) = 30 as debt and
         // returns the other 100 - 30 = 70 to the wallet.
         EXPECT_EQ(post(customerPath(ali, "/settle"), {{"amount", 70}}).status, 200);
         return b;
       },
       "debt:-30 wallet:70 ", 70, 0},
      {"credit 100 within a debt of 250",
       [this] {
         int64_t b = saleOf(ali, 100, json::array(), 100);
         // The second sale lifts the debt to 250, more than the voided credit. Then min(250, 100)
         // = 100 is owed, nothing counts as settled, and no wallet row is written.
         saleOf(ali, 150, json::array(), 150);
         return b;
       },
       "debt:-100 ", 0, 150},
      {"credit 100 settled whole",
       [this] {
         int64_t b = saleOf(ali, 100, json::array(), 100);
         // With the debt at 0 nothing is owed any more, so the debt row is skipped and the whole
         // 100 goes to the wallet.
         EXPECT_EQ(post(customerPath(ali, "/settle"), {{"amount", 100}}).status, 200);
         return b;
       },
       "wallet:100 ", 100, 0},
      {"wallet 40 and cash 60",
       [this] {
         charge(ali, 40);
         // Wallet money alone returns through the ledger; the cash part is marked void in payments
         // and gets no ledger row.
         return saleOf(ali, 100, {pay("wallet", 40), pay("cash", 60)}, 0);
       },
       "wallet:40 ", 40, 0},
      {"a deleted customer's wallet payment",
       [this] {
         charge(ali, 40);
         int64_t b = saleOf(ali, 40, json::array({pay("wallet", 40)}), 0);
         // The deletion comes after the sale, so the void meets a bill whose customer is already
         // deleted. voidBill looks at the customer id and not at deletion, hence the 40 still goes
         // back.
         EXPECT_EQ(del(customerPath(ali, "")).status, 200);
         return b;
       },
       "wallet:40 ", 40, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The index in the table makes the phone differ from case to case: 09120001000, 09120001001
    // and so on. A new customer is needed because the expected wallet and debt are whole balances,
    // not changes.
    ali = customer("0912000" + std::to_string(1000 + (&c - cases)), "مشتری");
    int64_t b = c.make();
    testing::Reply r = post(billPath(b, "/void"), {{"reason", "اشتباه"}});
    ASSERT_EQ(r.status, 200) << r.text;
    EXPECT_EQ(r["bill"]["status"], "void");
    EXPECT_EQ(r["bill"]["due"], 0);
    EXPECT_FALSE(r["bill"].contains("payments"));
    EXPECT_EQ(voidRows(b), c.rows);
    EXPECT_EQ(wallet(ali), c.wallet);
    EXPECT_EQ(debt(ali), c.debt);
    EXPECT_EQ(app->db->queryInt("SELECT COUNT(*) FROM payments WHERE bill_id=? AND void=0", b), 0);
    // A void can write two ledger rows, both on the same day, so one is enough to compare. The
    // open cash day is the one with closed_at 0.
    EXPECT_EQ(app->db->queryInt("SELECT workday_id FROM ledger WHERE ref_type='void' AND ref_id=? LIMIT 1", b),
              app->db->queryInt("SELECT id FROM workdays WHERE closed_at=0"));
  }
}

TEST_F(BillActions, AVoidReturnsGoodsAndKeepsTheBillsFigures) {
  int64_t cola = product({{"name", "نوشابه"}, {"price", 20000}, {"stock", 10}});
  int64_t chips = product({{"name", "چیپس"}, {"price", 30000}, {"stock", 10}});
  // The total is 2 × 20000 + 3 × 30000 + 5000 = 135000, the free text line without a qty counting
  // once. The sale leaves 8 cola and 7 chips in stock.
  json bill = settled(post("/api/sales", {{"items",
                                           {{{"product_id", cola}, {"qty", 2}},
                                            {{"product_id", chips}, {"qty", 3}},
                                            {{"name", "شارژ"}, {"unit_price", 5000}}}},
                                          {"payments", {pay("cash", 135000)}}}));
  int64_t b = bill["id"];
  std::string reason(250, 'x');
  // Two spaces on both sides show that trimming precedes the cut at 200: cutting first would keep
  // the two leading spaces and leave 198 letters after the trim.
  testing::Reply r = post(billPath(b, "/void"), {{"reason", "  " + reason + "  "}});
  ASSERT_EQ(r.status, 200) << r.text;
  EXPECT_EQ(r["bill"]["void_reason"], std::string(200, 'x')) << "trimmed and cut";
  EXPECT_EQ(lastLog("bill_void"),
            "ابطال فاکتور #" + faDigits(std::to_string(b)) + " مبلغ ۱۳۵,۰۰۰ — دلیل:   " + reason + "  ")
      << "the log quotes the reason as sent";
  // voidBill changes the status, the reason and the voiding time of the bill row, so total and
  // paid still tell what was settled.
  EXPECT_EQ(r["bill"]["total"], 135000);
  EXPECT_EQ(r["bill"]["paid"], 135000) << "the figures stay";
  EXPECT_EQ(r["bill"]["items"].size(), 3u);
  EXPECT_EQ(stock(cola), 10);
  EXPECT_EQ(stock(chips), 10);
  EXPECT_EQ(app->db->queryInt("SELECT COUNT(*) FROM stock_moves WHERE reason='void'"), 2)
      << "the free-text item moves nothing";
  // Read from the table because BillRow has no such column. The clock has not moved in this test,
  // so the void carries the fixture's starting time.
  EXPECT_EQ(app->db->queryInt("SELECT voided_at FROM bills WHERE id=?", b), kTen);
  EXPECT_EQ(get("/api/state")["today"]["sales"], 0);
  EXPECT_EQ(get("/api/state")["today"]["received"], 0);
}

TEST_F(BillActions, ALaterPaymentAndTheRefusalsOfBoth) {
  setSetting("payment", {{"allow_unpaid", false}});
  int64_t play = start({{"station_id", s1}})["id"];
  at(11, 0);
  // Left open by hand: the settings refuse an unpaid rest at checkout.
  setSetting("payment", {{"allow_unpaid", true}});
  // One hour costs 60000, so 30000 in cash leaves 30000 open for the payments below.
  int64_t open = settled(checkout(play, {{"payments", {pay("cash", 30000)}}}))["id"];
  setSetting("payment", {{"allow_unpaid", false}});
  testing::Reply r = post(billPath(open, "/pay"), {{"payments", {pay("pos1", 10000)}}, {"end_at", 1}, {"note", "x"}});
  ASSERT_EQ(r.status, 200) << r.text;
  // The status stays open with allow_unpaid off, since that setting binds the checkout and not a
  // later payment. The end_at and note sent along change nothing on the written bill.
  EXPECT_EQ(r["bill"]["status"], "open") << "a later payment may leave a rest";
  EXPECT_EQ(r["bill"]["due"], 20000);
  EXPECT_EQ(r["bill"]["note"], "");
  EXPECT_EQ(lastLog("bill_pay"), "پرداخت مانده فاکتور #" + faDigits(std::to_string(open)));
  r = post(billPath(open, "/pay"), {{"payments", {pay("cash", 20000)}}});
  EXPECT_EQ(r["bill"]["status"], "paid");
  // The checkout's payment and both later ones share the kind "bill" and stand in the order they
  // were made: 30000 + 10000 + 20000 covers the 60000.
  EXPECT_EQ(paymentsOf(open),
            "bill:cash:نقدی:30000 bill:pos1:کارت‌خوان ۱:10000 bill:cash:نقدی:20000 ");

  int64_t gone = customer("09129999999", "رفته");
  setSetting("payment", {{"allow_unpaid", true}});
  // Sold with neither payment nor credit, so 100 stays due. The customer is deleted afterwards,
  // and the bill keeps pointing at them.
  int64_t forGone = saleOf(gone, 100, json::array(), 0);
  ASSERT_EQ(del(customerPath(gone, "")).status, 200);
  int64_t anonymous = saleOf(0, 100, json::array(), 0);
  int64_t voided = saleOf(0, 100, json::array(), 0);
  ASSERT_EQ(post(billPath(voided, "/void")).status, 200);
  // By now the bill in open is fully paid, so even 1 more is above the 0 still due. The alias msg
  // hides vt::msg in this namespace, which is why texts from the core messages are written with
  // the full name.
  expectRefusals(
      {
          {"", "POST", billPath(999, "/pay"), {{"payments", {pay("cash", 1)}}}, 404, vt::msg::kNotFound},
          {"",
           "POST",
           billPath(open, "/pay"),
           {{"payments", {pay("cash", 1)}}},
           400,
           fillIn(msg::kOverpaid, {"۱", "۰"})},
          {"", "POST", billPath(voided, "/pay"), {{"payments", {pay("cash", 1)}}}, 400, msg::kBillVoid},
          {"", "POST", billPath(anonymous, "/pay"), {{"credit", 10}}, 400, msg::kCreditNeedsCustomer},
          // No customer can be named on a written bill: the cashier is told
          // why the credit cannot be had, not asked for a customer.
          {"credit for a deleted customer",
           "POST",
           billPath(forGone, "/pay"),
           {{"payments", {pay("cash", 40)}}, {"credit", 60}},
           400,
           msg::kCreditCustomerDeleted},
          {"", "POST", billPath(999, "/void"), nullptr, 404, msg::kBillNotFound},
          {"", "POST", billPath(voided, "/void"), nullptr, 400, msg::kAlreadyVoid},
          {"",
           "POST",
           billPath(open, "/void"),
           {{"reason", 5}},
           400,
           std::string(vt::msg::kBadBody) + "field \"reason\": expected a string, got number"},
          {"an operator", "POST", billPath(open, "/void"), nullptr, 403, vt::msg::kAdminOnly, loginAs("operator")},
      },
      kMoneyTables);
  // What the text offers instead: the rest left open on the bill.
  r = post(billPath(forGone, "/pay"), {{"payments", {pay("cash", 40)}}});
  ASSERT_EQ(r.status, 200) << r.text;
  // The same 40 that was refused together with a credit of 60 is taken by itself, and 100 - 40 =
  // 60 stays due.
  EXPECT_EQ(r["bill"]["status"], "open");
  EXPECT_EQ(r["bill"]["due"], 60);
}

}  // namespace
}  // namespace vt
