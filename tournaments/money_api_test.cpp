// A tournament's money over HTTP: entry fees up to each entry's fee, refunds
// up to what it paid, prizes only once the tournament is over, each booked in
// the shop's books, the tournament's own money table and its document on the
// open cash day, which then balances; and a failed write anywhere on the way
// leaving no row at all.
#include <gtest/gtest.h>

#include "backoffice/messages.h"
#include "core/messages.h"
#include "core/util.h"
#include "floor/messages.h"
#include "tournaments/fixture.h"

namespace vt {
namespace {

namespace text = testing::cuptext;
using testing::Reply;

class CupMoney : public testing::CupFixture {
 protected:
  // A final of two: e1 owes 500, e2 nothing.
  int64_t final2(const std::string& name = "جام پاییز") {
    int64_t cup = newCup(rules("knockout", 2), name);
    enter(cup, json::array({entry("e1", "آرش", 1, {{"fee", 500}}), entry("e2", "بابک", 2)}));
    return cup;
  }
  std::string title(int64_t cup, const std::string& name) {
    return std::string(text::kCupPrefix) + faDigits(std::to_string(cup)) + text::kDash + name;
  }
  // kind|bill|customer|method id|name|type|amount|note|cash day|time|user of the newest payment.
  std::string lastPayment() {
    auto r = app->db->queryOne(
        "SELECT kind,bill_id,customer_id,method_id,method_name,method_type,amount,note,workday_id,created_at,user "
        "FROM payments ORDER BY id DESC LIMIT 1");
    std::string out;
    for (size_t i = 0; r && i < 11; ++i) out += (i ? "|" : "") + r->s(i);
    return out;
  }
  // title|category|amount|method id|name|type|note|cash day|time|user of an expense.
  std::string expense(int64_t id) {
    auto r = app->db->queryOne(
        "SELECT title,category,amount,method_id,method_name,method_type,note,workday_id,created_at,user FROM expenses "
        "WHERE id=?",
        id);
    std::string out;
    for (size_t i = 0; r && i < 10; ++i) out += (i ? "|" : "") + r->s(i);
    return out;
  }
  // cup|entry|kind|amount|method|time|cash day|expense of the money row a request wrote.
  std::string moneyRow(const std::string& request) {
    auto r = app->db->queryOne(
        "SELECT cup_id,entry_id,kind,amount,method_id,created_at,workday_id,expense_id FROM tournament_money "
        "WHERE request_id=?",
        request);
    std::string out;
    for (size_t i = 0; r && i < 8; ++i) out += (i ? "|" : "") + r->s(i);
    return out;
  }
  int64_t expenseOf(const std::string& request) {
    return app->db->queryInt("SELECT expense_id FROM tournament_money WHERE request_id=?", request);
  }
  // Sends a payment that must pass; gives its request id.
  std::string pay(int64_t cup, const json& body) {
    json sent = filled(cup, body);
    Reply r = sendAsIs(cup, sent);
    EXPECT_EQ(r.status, 200) << sent.dump() << ": " << r.text;
    return sent["request_id"];
  }
  std::string when() const { return std::to_string(clockMs.load()); }
};

TEST_F(CupMoney, FeesAndRefundsInTheBooksAndTheDocument) {
  int64_t cup = final2();
  int64_t day = openDay();
  std::string fee = pay(cup, money("entry", "e1", 200, "cash", "  ورودی نقدی  "));
  std::string note = title(cup, "جام پاییز") + text::kDash + "ورودی نقدی";
  EXPECT_EQ(lastPayment(),
            "tournament|0|0|cash|نقدی|cash|200|" + note + "|" + std::to_string(day) + "|" + when() + "|");
  EXPECT_EQ(moneyRow(fee), std::to_string(cup) + "|e1|entry|200|cash|" + when() + "|" + std::to_string(day) + "|0");
  json c = doc(cup);
  ASSERT_EQ(c["payments"].size(), 1u);
  EXPECT_EQ(c["payments"][0], (json{{"id", fee},
                                    {"entry_id", "e1"},
                                    {"kind", "entry"},
                                    {"amount", 200},
                                    {"method", "نقدی"},
                                    {"note", "ورودی نقدی"},
                                    {"at", clockMs.load()},
                                    {"workday_id", day}}));
  EXPECT_EQ(c["audit"].back()["action"], "payment");
  EXPECT_EQ(c["audit"].back()["detail"], "ورودی نقدی");

  clockMs += kMinute;
  pay(cup, money("entry", "e1", 300, "pos1"));
  EXPECT_EQ(lastPayment().substr(0, lastPayment().find("|300|")), "tournament|0|0|pos1|کارت‌خوان ۱|card");

  // The fee is paid in full: 500 of 500. Each refusal below changes nothing.
  struct Case {
    const char* name;
    json body;
    int status;
    std::string error;
  };
  const Case cases[] = {
      {"one beyond the fee", money("entry", "e1", 1), 400, text::kBeyondFee},
      {"a fee of nothing", money("entry", "e2", 1), 400, text::kBeyondFee},
      {"more back than paid", money("refund", "e1", 501), 400, text::kBeyondPaid},
      {"back what was never paid", money("refund", "e2", 1), 400, text::kBeyondPaid},
      {"a prize while taking entries", money("prize", "e1", 1000), 409, text::kPrizeAfterFinish},
      {"no amount", money("entry", "e2", 0), 400, text::kBadAmount},
      {"a negative amount", money("refund", "e1", -5), 400, text::kBadAmount},
      {"above a billion", money("prize", "", 1'000'000'001), 400, text::kBadAmount},
      {"the amount before the kind", money("gift", "e1", 0), 400, text::kBadAmount},
      {"an unknown kind", money("gift", "e1", 5), 400, text::kBadKind},
      {"no kind", money("", "e1", 5), 400, text::kBadKind},
      {"a fee for nobody", money("entry", "e9", 5), 400, text::kNoEntry},
      {"a refund for nobody", money("refund", "", 5), 400, text::kNoEntry},
      {"the fee before the reason", money("entry", "e1", 1, "cash", "ab"), 400, text::kBeyondFee},
      {"a short reason", money("refund", "e1", 5, "cash", "ab"), 400, text::kReasonRequired},
      {"the wallet", money("refund", "e1", 5, "wallet"), 400, floor::msg::kWalletNotHere},
      {"an unknown method", money("refund", "e1", 5, "nope"), 400, floor::msg::kBadMethod},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    refuse(cup, k.body, k.status, k.error);
  }

  clockMs += kMinute;
  std::string back = pay(cup, money("refund", "e1", 300, "cash", "انصراف از مسابقه"));
  int64_t refund = expenseOf(back);
  ASSERT_GT(refund, 0);
  EXPECT_EQ(expense(refund), title(cup, "جام پاییز") + "|" + text::kCategoryPrefix + "refund|300|cash|نقدی|cash|" +
                                 title(cup, "جام پاییز") + text::kDash + "انصراف از مسابقه|" + std::to_string(day) +
                                 "|" + when() + "|");
  EXPECT_EQ(moneyRow(back), std::to_string(cup) + "|e1|refund|300|cash|" + when() + "|" + std::to_string(day) + "|" +
                                std::to_string(refund));
  EXPECT_EQ(count("payments"), 2) << "a refund is an expense, not a payment";

  // 200 paid again of the 300 given back, then 100 through the default method.
  pay(cup, money("entry", "e1", 200, "pos1"));
  std::string plain = pay(cup, money("entry", "e1", 100, ""));
  EXPECT_EQ(doc(cup)["payments"].back()["method"], "نقدی");
  EXPECT_EQ(moneyRow(plain).find("|entry|100|cash|"), std::to_string(cup).size() + 3) << "the default method";
  refuse(cup, money("entry", "e1", 1), 400, text::kBeyondFee);

  // Nor may an entry with money leave the list.
  refuse(cup, {{"action", "entries"}, {"entries", json::array({entry("e2", "بابک", 2)})}}, 409, text::kEntryHasMoney);
  // A cancelled tournament still gives money back.
  run(cup, {{"action", "cancel"}, {"reason", "نرسیدن بازیکن"}});
  std::string late = pay(cup, money("refund", "e1", 500, "pos1", "لغو جام"));
  EXPECT_EQ(expense(expenseOf(late)).find(std::string("|") + text::kCategoryPrefix + "refund|500|pos1|"),
            title(cup, "جام پاییز").size());

  // Fees in: cash 200 + 100, card 300 + 200 = 800; out: cash 300, card 500.
  json s = get("/api/workday")["summary"];
  EXPECT_EQ(s["tournament_income"], 800);
  EXPECT_EQ(s["expenses"], 800);
  EXPECT_EQ(s["received_total"], 800);
  EXPECT_EQ(s["cash_in"], 300);
  EXPECT_EQ(s["cash_out"], 300);
  EXPECT_EQ(s["expected_cash"], 0);
  for (const json& m : s["methods"]) {
    if (m["id"] == "cash") {
      EXPECT_EQ(m["tournament"], 300);
      EXPECT_EQ(m["expenses"], 300);
      EXPECT_EQ(m["net"], 0);
    }
    if (m["id"] == "pos1") {
      EXPECT_EQ(m["tournament"], 500);
      EXPECT_EQ(m["net"], 0);
    }
  }

  // The refund's expense stays: the cash day must keep adding up.
  Reply r = del("/api/expenses/" + std::to_string(refund));
  EXPECT_EQ(r.status, 409) << r.text;
  EXPECT_EQ(r["error"], backoffice::msg::kCupExpense);
}

TEST_F(CupMoney, APrizeOnlyOnceTheTournamentIsOver) {
  int64_t cup = final2("فینال");
  begin(cup);
  refuse(cup, money("prize", "e1", 1000), 409, text::kPrizeAfterFinish);
  run(cup, {{"action", "match_start"}, {"match_id", "M0001"}, {"station_id", s1}});
  refuse(cup, money("prize", "e1", 1000), 409, text::kPrizeAfterFinish);
  run(cup, {{"action", "submit"}, {"match_id", "M0001"}, {"result", score(2, 0)}});
  refuse(cup, money("prize", "e1", 1000), 409, text::kPrizeAfterFinish);
  json c = run(cup, {{"action", "confirm"}, {"match_id", "M0001"}});
  ASSERT_EQ(c["state"], "finished");

  // A prize needs no entry, nor one of this tournament.
  std::string first = pay(cup, money("prize", "", 1000, "cash", "جایزهٔ قهرمان"));
  std::string second = pay(cup, money("prize", "someone", 400, "pos1", "جایزهٔ تماشاگر"));
  run(cup, {{"action", "close"}});
  // A long reason: whole in the document, cut to 500 letters in the books.
  std::string reason;
  for (int i = 0; i < 600; ++i) reason += "گ";
  std::string third = pay(cup, money("prize", "e1", 250, "cash", " " + reason + " "));
  EXPECT_EQ(doc(cup)["payments"].back()["note"], reason);
  EXPECT_EQ(doc(cup)["audit"].back()["detail"], reason.substr(0, 1000));
  EXPECT_EQ(expense(expenseOf(third)).find(title(cup, "فینال") + text::kDash + reason.substr(0, 1000) + "|"),
            title(cup, "فینال").size() + std::string("|").size() + std::string(text::kCategoryPrefix).size() +
                std::string("prize|250|cash|نقدی|cash|").size());
  EXPECT_EQ(expense(expenseOf(first)), title(cup, "فینال") + "|" + text::kCategoryPrefix +
                                           "prize|1000|cash|نقدی|cash|" + title(cup, "فینال") + text::kDash +
                                           "جایزهٔ قهرمان|" + std::to_string(openDay()) + "|" + when() + "|");
  EXPECT_EQ(moneyRow(second).substr(0, moneyRow(second).find("|pos1|")), std::to_string(cup) + "|someone|prize|400");
  EXPECT_GT(expenseOf(third), 0);
  EXPECT_EQ(count("payments"), 0) << "prizes are paid out, never taken in";
  EXPECT_EQ(doc(cup)["payments"].size(), 3u);
  // A prize is no paid fee that could be given back.
  refuse(cup, money("refund", "e1", 1), 400, text::kBeyondPaid);

  json s = get("/api/workday")["summary"];
  EXPECT_EQ(s["expenses"], 1650);
  EXPECT_EQ(s["tournament_income"], 0);
  EXPECT_EQ(s["expected_cash"], -1250) << "1,000 and 250 from the drawer";
}

TEST_F(CupMoney, AFailedWriteLeavesNoRow) {
  int64_t cup = final2();
  pay(cup, money("entry", "e1", 100));
  // Each write of a payment fails in its turn: the shop's row, the money row,
  // the document's store and the receipt.
  struct Case {
    const char* trigger;
    json body;
  };
  const Case cases[] = {
      {"BEFORE INSERT ON payments", money("entry", "e1", 100)},
      {"BEFORE INSERT ON expenses", money("refund", "e1", 50)},
      {"BEFORE INSERT ON tournament_money", money("entry", "e1", 100)},
      {"BEFORE UPDATE ON tournaments", money("refund", "e1", 50)},
      {"BEFORE INSERT ON tournament_commands", money("entry", "e1", 100)},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.trigger);
    app->db->exec(std::string("CREATE TRIGGER refuse_write ") + k.trigger +
                  " BEGIN SELECT RAISE(ABORT,'refused by test'); END");
    json sent = filled(cup, k.body);
    std::string before = snapshot(kCupTables);
    Reply r = sendAsIs(cup, sent);
    EXPECT_EQ(r.status, 500) << r.text;
    EXPECT_EQ(r["error"].get<std::string>().rfind(vt::msg::kServerError, 0), 0u) << r.text;
    EXPECT_EQ(snapshot(kCupTables), before) << "no row of the payment remains";
    app->db->exec("DROP TRIGGER refuse_write");
    r = sendAsIs(cup, sent);
    EXPECT_EQ(r.status, 200) << "the same request is new again: " << r.text;
  }
  // Each ran once when it was let through: 100 + 3 × 100 − 2 × 50 = 300 paid.
  json c = doc(cup);
  EXPECT_EQ(c["payments"].size(), 6u);
  EXPECT_EQ(count("tournament_money"), 6);
  EXPECT_EQ(app->db->queryInt("SELECT SUM(amount) FROM payments WHERE kind='tournament'") -
                app->db->queryInt("SELECT SUM(amount) FROM expenses"),
            300);
}

}  // namespace
}  // namespace vt
