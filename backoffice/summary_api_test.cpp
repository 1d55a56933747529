// The money summary of one full cash day worked out by hand: the method lines
// in their order, the wallet apart from the till, gifts, withdrawals,
// expenses, a void; the same span as a range; and the live state agreeing.
#include <gtest/gtest.h>

#include "backoffice/summary.h"
#include "backoffice/workday.h"
#include "core/settings.h"
#include "money/money_fixture.h"

namespace vt {
namespace {

// Adds to the money fixture a way to write expenses straight into the table and a builder for
// expected method lines, so a test lists just the figures that are not 0.
class Summary : public testing::MoneyFixture {
 protected:
  // Goes past the API so that a row can carry a method the settings do not have, or be deleted
  // from the start. The subselect finds the day by closed_at=0, so a cash day has to be open
  // before the call.
  void expense(const std::string& method, const std::string& name, const std::string& type, int64_t amount,
               bool deleted) {
    app->db->exec(
        "INSERT INTO expenses(title,amount,method_id,method_name,method_type,workday_id,created_at,deleted) "
        "VALUES('هزینه',?,?,?,?,(SELECT id FROM workdays WHERE closed_at=0),?,?)",
        amount, method, name, type, clockMs.load(), deleted ? 1 : 0);
  }
  json line(const char* id, const char* name, const char* type, json figures) {
    json l = {{"id", id},           {"name", name},     {"type", type},         {"bill", 0},    {"tournament", 0},
              {"wallet_charge", 0}, {"debt_settle", 0}, {"wallet_withdraw", 0}, {"expenses", 0}};
    // The given figures go in before the sums below are taken. For the cash line of the full day
    // that gives total_in 60000+100000+10000=170000 and net 170000-5000-3000=162000.
    for (auto it = figures.begin(); it != figures.end(); ++it) l[it.key()] = it.value();
    int64_t in = l["bill"].get<int64_t>() + l["tournament"].get<int64_t>() + l["wallet_charge"].get<int64_t>() +
                 l["debt_settle"].get<int64_t>();
    l["total_in"] = in;
    l["net"] = in - l["wallet_withdraw"].get<int64_t>() - l["expenses"].get<int64_t>();
    return l;
  }
};

TEST_F(Summary, OneFullDayByHand) {
  json methods = json::parse(R"([
      {"id":"cash","name":"نقدی","type":"cash","enabled":true},
      {"id":"pos1","name":"کارت‌خوان ۱","type":"card","enabled":true},
      {"id":"pos2","name":"کارت‌خوان ۲","type":"card","enabled":false},
      {"id":"c2c","name":"کارت به کارت","type":"transfer","enabled":true},
      {"id":"old","name":"قدیمی","type":"card","enabled":true}])");
  setSetting("payment", {{"methods", methods}});
  int64_t ali = customer("09120000001", "علی");
  // The wallet is credited with 110000, but the cash line gains just the 100000 paid; the bonus is
  // reported apart as wallet_bonus.
  ASSERT_EQ(post(customerPath(ali, "/wallet"), {{"amount", 100000}, {"bonus", 10000}}).status, 200);
  saleOf(ali, 50000, {pay("pos2", 20000), pay("wallet", 30000)}, 0);  // a disabled method that was used
  // json::array keeps a list of one payment a list; braces around a single json value may copy
  // that value instead.
  saleOf(0, 40000, json::array({pay("old", 40000)}), 0);              // a method removed below
  saleOf(ali, 60000, json::array(), 60000);
  // Paid out of the wallet, so this 20000 counts in debt_settled and in wallet_used
  // (30000+20000=50000), but in no method line and not in received_total.
  ASSERT_EQ(post(customerPath(ali, "/settle"), {{"amount", 20000}, {"method_id", "wallet"}}).status, 200);
  ASSERT_EQ(post(customerPath(ali, "/settle"), {{"amount", 10000}}).status, 200);
  ASSERT_EQ(post(customerPath(ali, "/wallet-withdraw"), {{"amount", 5000}}).status, 200);
  // Once void, this 25000 is out of the sales and out of the cash line, and is seen in void_count
  // and void_total alone.
  int64_t voided = saleOf(0, 25000, json::array({pay("cash", 25000)}), 0);
  ASSERT_EQ(post("/api/bills/" + std::to_string(voided) + "/void", {{"reason", "x"}}).status, 200);
  int64_t play = start({{"station_id", s1}})["id"];
  at(11, 0);
  settled(checkout(play, {{"payments", json::array({pay("cash", 60000)})}}));
  expense("cash", "نقدی", "cash", 3000, false);
  expense("petty", "تنخواه", "cash", 7000, false);  // a method met only in expenses
  expense("cash", "نقدی", "cash", 900000, true);    // deleted: counts nowhere
  // Index 4 is "old". The line expected for it below still has its name and type, which the
  // settings can no longer supply.
  methods.erase(4);
  setSetting("payment", {{"methods", methods}});

  db::Q& q = *app->db;
  backoffice::Workday day = backoffice::currentWorkday(*app, q);
  json s = backoffice::summarize(*app, q, day.id, 0, 0, loadSettings(q));
  // received_total is 170000 in cash, 40000 by "old" and 20000 by "pos2", 230000 together.
  // cash_out takes in "petty" too, since its type is cash: 5000+3000+7000=15000, which leaves
  // 170000-15000=155000 expected. Enabled methods keep a line of zeros when unused; disabled and
  // removed ones are listed because they were used.
  json want = {
      {"bills_count", 4},
      {"sessions_count", 1},
      {"direct_count", 3},
      {"played_seconds", 3600},
      {"game_exact", 60000},
      {"rounding", 0},
      {"game_amount", 60000},
      {"buffet_amount", 0},
      {"service_amount", 150000},
      {"discount", 0},
      {"round_adjust", 0},
      {"sales_total", 210000},
      {"tournament_income", 0},
      {"buffet_cost", 0},
      {"buffet_profit", 0},
      {"credit_new", 60000},
      {"open_due", 0},
      {"wallet_used", 50000},
      {"wallet_charged", 100000},
      {"wallet_bonus", 10000},
      {"wallet_withdrawn", 5000},
      {"debt_settled", 30000},
      {"expenses", 10000},
      {"received_total", 230000},
      {"opening_cash", 0},
      {"cash_in", 170000},
      {"cash_out", 15000},
      {"expected_cash", 155000},
      {"void_count", 1},
      {"void_total", 25000},
      {"customers_count", 1},
      {"new_customers", 1},
      {"from", day.opened_at},
      {"to", clockMs.load()},
      {"methods",
       {line("cash", "نقدی", "cash",
             {{"bill", 60000},
              {"debt_settle", 10000},
              {"wallet_charge", 100000},
              {"wallet_withdraw", 5000},
              {"expenses", 3000}}),
        line("pos1", "کارت‌خوان ۱", "card", json::object()),
        line("c2c", "کارت به کارت", "transfer", json::object()), line("old", "قدیمی", "card", {{"bill", 40000}}),
        line("pos2", "کارت‌خوان ۲", "card", {{"bill", 20000}}),
        line("petty", "تنخواه", "cash", {{"expenses", 7000}})}},
  };
  EXPECT_EQ(s, want) << s.dump(1);

  // Day id 0 makes the two times choose the rows. The whole answer must match, from and to
  // included.
  json range = backoffice::summarize(*app, q, 0, day.opened_at, clockMs.load(), loadSettings(q));
  EXPECT_EQ(range, s) << "the same span as a range";

  // The live state takes its figures from its own statements and not through summarize, so this
  // holds the two ways of counting together.
  json today = get("/api/state")["today"];
  EXPECT_EQ(today["sales"], s["sales_total"]);
  EXPECT_EQ(today["received"], s["received_total"]);
}

TEST_F(Summary, NothingToSum) {
  setSetting("payment", {{"methods", json::array()}});
  db::Q& q = *app->db;
  // With no methods and a span from 0 to 0, the lines must still be an empty array and not null.
  json s = backoffice::summarize(*app, q, 0, 0, 0, loadSettings(q));
  EXPECT_TRUE(s["methods"].is_array());
  EXPECT_TRUE(s["methods"].empty());
  EXPECT_EQ(s["bills_count"], 0);
}

}  // namespace
}  // namespace vt
