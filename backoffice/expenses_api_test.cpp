// Expenses over HTTP: booking through a method, the list's filters, cap and
// total, deletion, and the refusals that leave every row as it was.
#include <gtest/gtest.h>

#include "backoffice/messages.h"
#include "backoffice/summary.h"
#include "core/messages.h"
#include "core/settings.h"
#include "core/util.h"
#include "floor/messages.h"
#include "testing/api.h"

namespace vt {
namespace {

namespace msg = backoffice::msg;

// Books expenses through the API and checks them in three places: the stored row, the list and the
// day's summary. Rows that the route would not produce, such as old spellings, tournament links
// and a large dated set, are inserted by SQL. Triggers and refusal tables then cover the requests
// that must change nothing.
class Expenses : public testing::WorkApiFixture {
 protected:
  int64_t book(const json& body) {
    testing::Reply r = post("/api/expenses", body);
    EXPECT_EQ(r.status, 200) << r.text;
    // An answer without an id gives 0, so a refused booking is reported as a failed expectation
    // and not as a JSON exception.
    return r["id"].is_number() ? r["id"].get<int64_t>() : 0;
  }
  // Joins seven columns with bars so one comparison covers the row; an empty column shows as two
  // bars together. The id must exist, since the result is used unchecked.
  std::string row(int64_t id) {
    auto r = app->db->queryOne(
        "SELECT title,category,amount,method_id,method_name,method_type,note FROM expenses "
        "WHERE id=?",
        id);
    return r->s(0) + "|" + r->s(1) + "|" + r->s(2) + "|" + r->s(3) + "|" + r->s(4) + "|" + r->s(5) + "|" + r->s(6);
  }
};

TEST_F(Expenses, BookedThroughTheirMethod) {
  EXPECT_EQ(row(book({{"category", "  اجاره "}, {"amount", 500000}})), "اجاره|اجاره|500000|cash|نقدی|cash|")
      << "the category stands in for the title; no method is the default one";
  EXPECT_EQ(row(book({{"title", "تعمیر"}, {"amount", 70000}, {"method_id", "pos2"}, {"note", " دسته "}})),
            "تعمیر||70000|pos2|کارت‌خوان ۲|card|دسته")
      << "a disabled method keeps its name and type";
  EXPECT_EQ(app->db->queryOne("SELECT details FROM logs WHERE action='expense' ORDER BY id DESC LIMIT 1")->s(0),
            "ثبت هزینه «تعمیر» مبلغ ۷۰,۰۰۰");
  db::Q& q = *app->db;
  // Summarizes the open day, on which both bookings above were made.
  auto s = backoffice::summarize(*app, q, app->db->queryInt("SELECT id FROM workdays WHERE closed_at=0"), 0, 0,
                                 loadSettings(q));
  // All methods count here, 500000 + 70000, while the cash figures below leave out the 70000 paid
  // by card.
  EXPECT_EQ(s.expenses, 570000);
  EXPECT_EQ(s.cash_out, 500000) << "only the cash method's expense leaves the drawer";
  // No cash has come in, so the expected drawer is simply the 500000 paid out, below zero.
  EXPECT_EQ(s.expected_cash, -500000);

  // The amounts probe both ends of the range: zero, and one above the largest exact number. The
  // tables named at the end are those that must stay unchanged.
  expectRefusals(
      {
          {"",
           "POST",
           "/api/expenses",
           {{"title", " "}, {"category", " "}, {"amount", 5}},
           400,
           msg::kExpenseTitleRequired},
          {"", "POST", "/api/expenses", {{"title", "x"}, {"amount", 0}}, 400, msg::kExpenseAmountRequired},
          {"",
           "POST",
           "/api/expenses",
           {{"title", "x"}, {"amount", kMaxExactNumber + 1}},
           400,
           msg::kExpenseAmountRequired},
          {"",
           "POST",
           "/api/expenses",
           {{"title", "x"}, {"amount", 5}, {"method_id", "wallet"}},
           400,
           floor::msg::kWalletNotHere},
          {"",
           "POST",
           "/api/expenses",
           {{"title", "x"}, {"amount", 5}, {"method_id", "nope"}},
           400,
           floor::msg::kBadMethod},
      },
      {"expenses", "logs", "workdays"});
}

TEST_F(Expenses, TheListFiltersCapsAndAddsWhatItShows) {
  db::Q& q = *app->db;
  int64_t day = q.queryInt("SELECT id FROM workdays WHERE closed_at=0");
  // Id, amount and second all equal i, so a total shows exactly which rows were picked. Odd ids
  // take the first category and even ids the second; ids up to 1200 are on the open day and the
  // rest on the next.
  for (int i = 1; i <= 1500; ++i)
    q.exec("INSERT INTO expenses(title,category,amount,workday_id,created_at) VALUES('x',?,?,?,?)",
           i % 2 ? "اجاره" : "حقوق", i, i <= 1200 ? day : day + 1, int64_t(i) * 1000);
  // The newest row is the deleted one, so it would be first in the list if the filter missed it.
  q.exec("UPDATE expenses SET deleted=1 WHERE id=1500");
  struct Case {
    std::string query;
    size_t count;
    int64_t total;
  };
  // Expected sums follow from the ids. The day case keeps the newest 1000 of 1200, ids 201 to
  // 1200, and its from value lies beyond every row, which shows that a day overrides the range.
  // From 3000 to 5000 takes ids 3, 4 and 5, both ends included. The category case is sent with
  // spaces around it and takes the odd ids up to 9, 25 in all.
  const Case cases[] = {
      {"", 1000, (1499 + 500) * 1000 / 2},  // ids 500..1499, the deleted one left out
      {"?workday_id=" + std::to_string(day) + "&from=999999999", 1000, (1200 + 201) * 1000 / 2},
      {"?from=3000&to=5000", 3, 3 + 4 + 5},
      {"?to=2000", 2, 3},
      {"?category=%20%D8%A7%D8%AC%D8%A7%D8%B1%D9%87%20&to=10000", 5, 1 + 3 + 5 + 7 + 9},  // " اجاره "
  };
  for (const Case& c : cases) {
    json list = get("/api/expenses" + c.query).body();
    EXPECT_EQ(list["items"].size(), c.count) << c.query;
    EXPECT_EQ(list["total"], c.total) << c.query;
  }
  // Only id 1 was created by 1000, so the first item is known.
  json first = get("/api/expenses?to=1000")["items"][0];
  EXPECT_EQ(first["id"], 1);
  EXPECT_FALSE(first.contains("method_type"));
}

// Encodes every byte, plain letters included, so any text can go into a query. The bytes are read
// as unsigned because a negative char would index outside kHex; 0xD8 gives 13 and 8, hence %D8.
std::string percentEncoded(const std::string& text) {
  static const char* kHex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char ch : text) {
    out += '%';
    out += kHex[ch >> 4];
    out += kHex[ch & 15];
  }
  return out;
}

// A category as an earlier version stored it, without U+200C, is found by
// the same category as written today, and the other way round.
TEST_F(Expenses, AStoredCategoryMatchesWhateverItsJoiners) {
  // Split in two literals so that the spelling rewrite leaves the old form as it was.
  const std::string stored =
      "هزینه"
      "های جاری";
  const std::string today = "هزینه\u200cهای جاری";
  db::Q& q = *app->db;
  int64_t day = q.queryInt("SELECT id FROM workdays WHERE closed_at=0");
  // Inserted directly, so the column holds exactly the spelling without the joiner.
  q.exec("INSERT INTO expenses(title,category,amount,workday_id,created_at) VALUES('x',?,?,?,?)", stored, 300, day,
         1000);
  book({{"category", today}, {"amount", 40}});
  book({{"category", "اجاره"}, {"amount", 5}});
  // Either spelling must find both rows, 300 + 40; the 5 booked under another category stays out.
  for (const std::string& asked : {stored, today}) {
    json list = get("/api/expenses?category=" + percentEncoded(asked)).body();
    EXPECT_EQ(list["items"].size(), 2u) << asked;
    EXPECT_EQ(list["total"], 340) << asked;
  }
}

TEST_F(Expenses, DeletionIsForAdministratorsAndNeverOfTournamentMoney) {
  int64_t rent = book({{"title", "اجاره"}, {"amount", 100}});
  int64_t prize = book({{"title", "جایزه"}, {"amount", 50}});
  // Links the prize expense to tournament money, which is all that sets it apart from the rent for
  // deletion.
  app->db->exec(
      "INSERT INTO tournament_money(cup_id,kind,amount,method_id,created_at,workday_id,request_id,"
      "expense_id) VALUES(1,'prize',50,'cash',0,1,'req-1',?)",
      prize);
  // Both rows survive these refusals, so the rent is still there for the administrator's deletion
  // below.
  expectRefusals(
      {
          {"", "DELETE", "/api/expenses/" + std::to_string(prize), nullptr, 409, msg::kCupExpense},
          {"an operator", "DELETE", "/api/expenses/" + std::to_string(rent), nullptr, 403, vt::msg::kAdminOnly,
           loginAs("operator")},
      },
      {"expenses"});
  testing::Reply r = del("/api/expenses/" + std::to_string(rent));
  ASSERT_EQ(r.status, 200) << r.text;
  EXPECT_EQ(r["ok"], true);
  // The prize alone is left in the list.
  EXPECT_EQ(get("/api/expenses")["items"].size(), 1u);
  EXPECT_EQ(app->db->queryOne("SELECT details FROM logs WHERE action='expense' ORDER BY id DESC LIMIT 1")->s(0),
            "حذف هزینه #" + faDigits(std::to_string(rent)));

  // The trigger is on UPDATE because deleting marks the row and does not remove it. The rent is
  // already marked, yet deleting it again still updates the row and so reaches the trigger.
  app->db->exec("CREATE TRIGGER no_delete BEFORE UPDATE ON expenses BEGIN SELECT RAISE(ABORT,'refused by test'); END");
  r = del("/api/expenses/" + std::to_string(rent));
  EXPECT_EQ(r.status, 500) << "a failed write is answered as the error";
}

}  // namespace
}  // namespace vt
