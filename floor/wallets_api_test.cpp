// Wallets and debts over HTTP: the charge with its gift, withdrawals and
// settlements with their payment and ledger rows, the debt list, and every
// refusal leaving every row as it was.
#include <gtest/gtest.h>

#include <limits>

#include "core/messages.h"
#include "core/util.h"
#include "floor/messages.h"
#include "money/money_fixture.h"

namespace vt {
namespace {

namespace msg = floor::msg;

using testing::kMax;

// Fixture for the wallet and debt routes. Each test starts with two customers, ali and sara, on
// top of what MoneyFixture sets up, and checks a request through its reply, the payment row, the
// ledger rows and the action log.
class Wallets : public testing::MoneyFixture {
 protected:
  // The base set-up has to run first, since creating the customers already goes through what it
  // prepares.
  void SetUp() override {
    MoneyFixture::SetUp();
    ali = customer("09120000001", "علی");
    sara = customer("09120000002", "سارا");
  }
  // The route is the tail of the customer's path and brings its own leading slash, as in
  // "/settle".
  testing::Reply money(int64_t id, const char* route, const json& body) { return post(customerPath(id, route), body); }
  // A debt made the way a shop makes one: a play put on credit.
  void owe(int64_t id, int64_t station, int64_t amount) {
    // An hour of play is billed at 60000 here, so the amount must stay within that: owe(ali, s1,
    // 50000) pays 10000 in cash and leaves 50000 as debt. Each call also moves the shared clock an
    // hour on, which later timestamps depend on.
    int64_t play = start({{"station_id", station}, {"customer_id", id}})["id"];
    clockMs += 60 * kMinute;
    json bill = settled(checkout(play, {{"payments", {pay("cash", 60000 - amount)}}, {"credit", amount}}));
    // A failed ASSERT here leaves only this helper, not the test that called it.
    ASSERT_EQ(bill["status"], "credit");
  }
  std::string id(int64_t v) { return std::to_string(v); }
  // The newest payment, so it must be read straight after the request under test. An unchanged
  // value shows that no payment row was added.
  int64_t lastPayment() { return app->db->queryInt("SELECT MAX(id) FROM payments"); }
  int64_t ali = 0, sara = 0;
};

TEST_F(Wallets, AChargeWithAGiftAndAGiftAlone) {
  // The note is sent with spaces on both sides and expected back trimmed. The gift raises the
  // wallet to 120000 while the payment row holds only the 100000 actually paid.
  testing::Reply r =
      money(ali, "/wallet", {{"amount", 100000}, {"bonus", 20000}, {"method_id", "pos1"}, {"note", "  پیش پرداخت  "}});
  ASSERT_EQ(r.status, 200) << r.text;
  EXPECT_EQ(r["customer"]["wallet"], 120000);
  int64_t p = lastPayment();
  auto row = app->db->queryOne("SELECT kind,bill_id,customer_id,method_id,amount,note FROM payments WHERE id=?", p);
  // The 0 is the bill id: a charge belongs to no bill.
  EXPECT_EQ(row->s(0) + " " + row->s(1) + " " + row->s(2) + " " + row->s(3) + " " + row->s(4) + " " + row->s(5),
            "wallet_charge 0 " + id(ali) + " pos1 100000 پیش پرداخت");
  EXPECT_EQ(lastLog("wallet"), "شارژ کیف پول مشتری #" + faDigits(id(ali)) + " مبلغ ۱۰۰,۰۰۰ + هدیه ۲۰,۰۰۰");

  ASSERT_EQ(money(ali, "/wallet", {{"bonus", 5000}}).status, 200);
  EXPECT_EQ(lastPayment(), p) << "a gift alone takes no money";
  // The paid part and its gift are separate ledger rows that share the payment's id. The later
  // gift has no payment to point at, so its reference is 0.
  EXPECT_EQ(ledgerOf(ali),
            "wallet:100000:wallet_charge:" + id(p) + ":شارژ کیف پول (کارت‌خوان ۱)\n" +
                "wallet:20000:wallet_bonus:" + id(p) + ":هدیه شارژ\n" + "wallet:5000:wallet_bonus:0:هدیه شارژ\n");
  // 100000 + 20000 + 5000.
  EXPECT_EQ(wallet(ali), 125000);
  EXPECT_EQ(get("/api/state")["today"]["received"], 100000) << "gifts are no takings";
}

TEST_F(Wallets, AWithdrawalOfTheWholeWalletAndOneUnitMore) {
  charge(ali, 70000);
  // Taken after the charge, so the comparison below covers the refused withdrawal alone.
  std::string before = snapshot(kMoneyTables);
  testing::Reply r = money(ali, "/wallet-withdraw", {{"amount", 70001}});
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(r["error"], msg::kWalletShort);
  EXPECT_EQ(snapshot(kMoneyTables), before);

  r = money(ali, "/wallet-withdraw", {{"amount", 70000}, {"method_id", "c2c"}});
  ASSERT_EQ(r.status, 200) << r.text;
  EXPECT_EQ(r["customer"]["wallet"], 0);
  int64_t p = lastPayment();
  // The direction is carried by the kind in payments, but by the sign in the ledger, where the
  // same withdrawal is -70000.
  EXPECT_EQ(app->db->queryOne("SELECT kind||' '||amount FROM payments WHERE id=?", p)->s(0), "wallet_withdraw 70000")
      << "stored positive";
  EXPECT_EQ(lastLog("wallet"), "برداشت از کیف پول مشتری #" + faDigits(id(ali)) + " مبلغ ۷۰,۰۰۰");
  EXPECT_NE(ledgerOf(ali).find("wallet:-70000:wallet_withdraw:" + id(p) + ":استرداد وجه کیف پول (کارت به کارت)\n"),
            std::string::npos);
}

TEST_F(Wallets, SettlementsInCashAndFromTheWalletAndTheDebtList) {
  owe(ali, s1, 50000);
  // Read before the next owe, which moves the clock another hour; this is the moment of ali's
  // credit.
  int64_t credited = clockMs;
  owe(sara, s2, 10000);
  charge(ali, 40000);
  // allow_wallet only decides what a bill may be paid with.
  setSetting("payment", {{"allow_wallet", false}});

  // A later time than both credits, so a settlement wrongly taken for the last credit would show
  // in last_credit_at.
  at(13, 0);
  testing::Reply r = money(ali, "/settle", {{"amount", 30000}});
  ASSERT_EQ(r.status, 200) << r.text;
  EXPECT_EQ(r["customer"]["debt"], 20000);
  int64_t cash = lastPayment();
  EXPECT_EQ(lastLog("debt"), "تسویه بدهی مشتری #" + faDigits(id(ali)) + " مبلغ ۳۰,۰۰۰ (نقدی)");
  // Takes 15000 from both sides: the wallet goes from 40000 to 25000 and the debt from 20000 to
  // 5000.
  r = money(ali, "/settle", {{"amount", 15000}, {"method_id", "wallet"}, {"note", "باقی"}});
  ASSERT_EQ(r.status, 200) << r.text;
  EXPECT_EQ(r["customer"]["wallet"], 25000);
  int64_t fromWallet = lastPayment();
  EXPECT_EQ(
      app->db->queryOne("SELECT kind||' '||method_id||' '||amount||' '||note FROM payments WHERE id=?", fromWallet)
          ->s(0),
      "debt_settle wallet 15000 باقی");
  std::string ledger = ledgerOf(ali);
  // A cash settlement writes one ledger row, one from the wallet writes two, the wallet's and the
  // debt's, tied together by the same payment id. The search string also fixes their order.
  EXPECT_NE(ledger.find("debt:-30000:debt_settle:" + id(cash) + ":تسویه بدهی (نقدی)\n" +
                        "wallet:-15000:debt_settle:" + id(fromWallet) + ":تسویه بدهی از کیف پول\n" +
                        "debt:-15000:debt_settle:" + id(fromWallet) + ":تسویه بدهی (کیف پول)\n"),
            std::string::npos)
      << ledger;
  EXPECT_EQ(get("/api/state")["today"]["received"], 10000 + 50000 + 40000 + 30000)
      << "the bills' cash, the charge and the cash settlement; the wallet settlement moves no money";

  json debts = get("/api/debts").body();
  // ali's remaining 5000 and sara's 10000.
  EXPECT_EQ(debts["total"], 15000);
  EXPECT_EQ(debts["count"], 2);
  ASSERT_EQ(debts["items"].size(), 2u);
  EXPECT_EQ(debts["items"][0]["id"], sara) << "largest debt first";
  EXPECT_EQ(debts["items"][1]["id"], ali);
  EXPECT_EQ(debts["items"][1]["last_credit_at"], credited) << "the credit, not the settlement";

  ASSERT_EQ(money(sara, "/settle", {{"amount", 10000}}).status, 200);
  debts = get("/api/debts").body();
  EXPECT_EQ(debts["count"], 1) << "a debt back at 0 leaves the list";
  int64_t carol = customer("09120000003", "کارول");
  // A negative debt is written by hand, with a ledger row of the same amount so that the column
  // and the ledger still agree. That row names no kind, so it does not count as a credit.
  app->db->exec("UPDATE customers SET debt=-5 WHERE id=?", carol);
  app->db->exec(
      "INSERT INTO ledger(customer_id,account,amount,created_at,workday_id) VALUES(?,'debt',-5,?,"
      "(SELECT id FROM workdays WHERE closed_at=0))",
      carol, kTen);
  debts = get("/api/debts").body();
  ASSERT_EQ(debts["items"].size(), 2u) << "a debt below 0 is listed";
  EXPECT_FALSE(debts["items"][1].contains("last_credit_at")) << "none without a credit";
  EXPECT_EQ(debts["total"], 5000 - 5);
}

TEST_F(Wallets, EveryRefusalLeavesEveryRowAsItWas) {
  // These two balances, 20000 in the wallet and 30000 of debt, set the limits the rows below step
  // over by one: 20001 and 30001.
  charge(ali, 20000);
  owe(ali, s1, 30000);
  int64_t gone = customer("09120000009", "رفته");
  // A deleted customer must answer 404 just like the id 999 that was never used.
  ASSERT_EQ(del(customerPath(gone, "")).status, 200);
  std::string w = customerPath(ali, "/wallet"), out = customerPath(ali, "/wallet-withdraw"),
              settle = customerPath(ali, "/settle");
  // The smallest amount above the accepted range.
  const int64_t past = kMaxExactNumber + 1;
  // Each row gives a label, the request, and the expected status and error; the tables named at
  // the end must stay unchanged. In the row "above the wallet", 30000 equals the debt and so
  // passes that limit, leaving the 20000 in the wallet as the reason for refusal.
  expectRefusals(
      {
          {"", "POST", w, {{"amount", 0}, {"bonus", 0}}, 400, msg::kChargeAmountRequired},
          {"", "POST", w, {{"amount", -5}, {"bonus", 10}}, 400, msg::kBadAmount},
          {"", "POST", w, {{"amount", 10}, {"bonus", -1}}, 400, msg::kBadAmount},
          {"", "POST", w, {{"amount", past}}, 400, msg::kBadAmount},
          {"", "POST", w, {{"amount", 10}, {"bonus", past}}, 400, msg::kBadAmount},
          {"", "POST", w, {{"amount", 10}, {"method_id", "wallet"}}, 400, msg::kWalletNotHere},
          {"a gift alone still names a method",
           "POST",
           w,
           {{"bonus", 10}, {"method_id", "nope"}},
           400,
           msg::kBadMethod},
          {"",
           "POST",
           w,
           {{"amount", "10"}},
           400,
           std::string(vt::msg::kBadBody) + "field \"amount\": expected an integer, got string"},
          {"", "POST", customerPath(999, "/wallet"), {{"amount", 10}}, 404, msg::kCustomerNotFound},
          {"", "POST", customerPath(gone, "/wallet"), {{"amount", 10}}, 404, msg::kCustomerNotFound},
          {"", "POST", out, {{"amount", 0}}, 400, msg::kAmountRequired},
          {"", "POST", out, {{"amount", past}}, 400, msg::kAmountRequired},
          {"", "POST", out, {{"amount", 10}, {"method_id", "wallet"}}, 400, msg::kWalletNotHere},
          {"", "POST", out, {{"amount", 20001}}, 400, msg::kWalletShort},
          {"", "POST", customerPath(gone, "/wallet-withdraw"), {{"amount", 10}}, 404, msg::kCustomerNotFound},
          {"", "POST", settle, {{"amount", -1}}, 400, msg::kSettleAmountRequired},
          {"", "POST", settle, {{"amount", past}}, 400, msg::kSettleAmountRequired},
          {"", "POST", settle, {{"amount", 10}, {"method_id", "nope"}}, 400, msg::kBadMethod},
          {"", "POST", settle, {{"amount", 30001}}, 400, msg::kSettleAboveDebt},
          {"above the wallet", "POST", settle, {{"amount", 30000}, {"method_id", "wallet"}}, 400, msg::kWalletShort},
          {"", "POST", customerPath(sara, "/settle"), {{"amount", 10}}, 400, msg::kNoDebt},
          {"", "POST", customerPath(gone, "/settle"), {{"amount", 10}}, 404, msg::kCustomerNotFound},
      },
      kMoneyTables);
}

TEST_F(Wallets, NoBalanceIsCarriedPastTheRange) {
  // Balances a shop could only reach by many large charges, made by hand: up
  // to just below the exact numbers the client shows, and one past them that
  // an older version let through.
  auto balance = [&](int64_t id, const char* account, int64_t amount) {
    // A column name cannot be bound as a parameter, so it is joined into the SQL; only the
    // literals below reach it. The ledger row carries the full balance, which matches the column
    // only for an account that had no rows before.
    app->db->exec(std::string("UPDATE customers SET ") + account + "=? WHERE id=?", amount, id);
    app->db->exec(
        "INSERT INTO ledger(customer_id,account,amount,created_at,workday_id) VALUES(?,?,?,?,"
        "(SELECT id FROM workdays WHERE closed_at=0))",
        id, account, amount, kTen);
  };
  for (const char* account : {"wallet", "debt"}) balance(sara, account, kMaxExactNumber - 10);
  balance(ali, "wallet", kMax - 10);
  // Started before the clock moves, so there is played time to bill when the checkout row asks for
  // credit.
  int64_t play = start({{"station_id", s1}, {"customer_id", sara}})["id"];
  at(11, 0);
  // Every balance of sara's has room for exactly 10 more. The charge of 11 exceeds it alone, while
  // the second row does so only as a sum, 1 + 10, so the gift has to be counted with the amount.
  expectRefusals(
      {
          {"a charge", "POST", customerPath(sara, "/wallet"), {{"amount", 11}}, 400, msg::kBadAmount},
          {"a gift", "POST", customerPath(sara, "/wallet"), {{"amount", 1}, {"bonus", 10}}, 400, msg::kBadAmount},
          {"a credit", "POST", sessionPath(play, "/checkout"), {{"credit", 11}}, 400, msg::kBadCredit},
          {"a charge of a wallet past them",
           "POST",
           customerPath(ali, "/wallet"),
           {{"amount", 1}},
           400,
           msg::kBadAmount},
      },
      kMoneyTables);
  ASSERT_EQ(money(sara, "/wallet", {{"amount", 10}}).status, 200) << "up to the bound";
  EXPECT_EQ(wallet(sara), kMaxExactNumber);
  // Still the debt set by hand: the refused credit of 11 added nothing.
  EXPECT_EQ(get("/api/debts")["total"], kMaxExactNumber - 10);
  ASSERT_EQ(money(ali, "/wallet-withdraw", {{"amount", 10}}).status, 200) << "a wallet past them may come back";
  // The balance is still beyond the bound after the withdrawal, so it is the direction of the
  // change that is accepted here, not the resulting value.
  EXPECT_EQ(wallet(ali), kMax - 20);
}

}  // namespace
}  // namespace vt
