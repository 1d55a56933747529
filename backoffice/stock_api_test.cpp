// Stock by hand over HTTP: purchases with their weighted cost and expense,
// adjustments, the move history, and refusals that leave every row as it was.
#include <gtest/gtest.h>

#include <limits>

#include "backoffice/messages.h"
#include "backoffice/summary.h"
#include "core/messages.h"
#include "core/settings.h"
#include "core/util.h"
#include "testing/api.h"

namespace vt {
namespace {

namespace msg = backoffice::msg;

// Products are put at a chosen stock and cost, sent through the real routes, and checked by the
// reply, the newest move and the tables themselves.
class Stock : public testing::WorkApiFixture {
 protected:
  // A product at that stock and cost, made by hand so no move stands before the test's own.
  int64_t productAt(int64_t stock, int64_t cost) {
    int64_t id = shop.product({{"name", "نوشابه"}, {"price", 2000}, {"cost", cost}});
    // Written straight to the row, so a test can hold stocks the routes would refuse, such as one
    // five short of the 64-bit limit.
    app->db->exec("UPDATE products SET stock=? WHERE id=?", stock, id);
    return id;
  }
  std::string path(int64_t id, const char* tail) { return "/api/products/" + std::to_string(id) + tail; }
  // The newest move as "qty@unit_cost reason note", or an empty string when the product has none,
  // which is how a test shows that nothing was written. An empty note leaves the space before it,
  // as in "-6@500 adjust ".
  std::string lastMove(int64_t id) {
    auto r =
        app->db->queryOne("SELECT qty,unit_cost,reason,note FROM stock_moves WHERE product_id=? ORDER BY id DESC", id);
    return r ? r->s(0) + "@" + r->s(1) + " " + r->s(2) + " " + r->s(3) : "";
  }
};

TEST_F(Stock, PurchasesAverageTheCost) {
  struct Case {
    int64_t stock, cost, qty, unitCost, newCost;
  };
  // The first three are true averages: (10×1000 + 5×1300) / 15 = 1100, 7004 / 7 = 1000.57 which
  // rounds to 1001, and 3 / 2 = 1.5 which rounds up to 2. The others hold no stock, a negative
  // stock or no cost, so the purchase's own cost is taken whole.
  const Case cases[] = {
      {10, 1000, 5, 1300, 1100}, {3, 1000, 4, 1001, 1001}, {1, 1, 1, 2, 2},      {0, 700, 6, 900, 900},
      {-2, 700, 6, 900, 900},    {0, 0, 6, 0, 0},          {10, 0, 5, 800, 800},
  };
  for (const Case& c : cases) {
    int64_t id = productAt(c.stock, c.cost);
    // The note is sent with spaces around it and expected back in the move without them.
    testing::Reply r = post(path(id, "/purchase"), {{"qty", c.qty}, {"unit_cost", c.unitCost}, {"note", " بار "}});
    ASSERT_EQ(r.status, 200) << r.text;
    EXPECT_EQ(r["product"]["cost"], c.newCost) << c.stock << "@" << c.cost << " + " << c.qty << "@" << c.unitCost;
    EXPECT_EQ(r["product"]["stock"], c.stock + c.qty);
    EXPECT_EQ(lastMove(id), std::to_string(c.qty) + "@" + std::to_string(c.unitCost) + " purchase بار");
  }
  EXPECT_EQ(app->db->queryInt("SELECT COUNT(*) FROM expenses"), 0) << "no expense unless asked";
}

TEST_F(Stock, APurchaseBookedAsAnExpense) {
  // All the cases buy into this one product, so its stock and cost build up from case to case. The
  // expense does not depend on them: it is the quantity times the unit cost of that purchase
  // alone, 5 × 1200 = 6000 for the first.
  int64_t id = productAt(0, 0);
  struct Case {
    json body;
    std::string expense;  // title|category|amount|method, or empty for none
  };
  const Case cases[] = {
      {{{"qty", 5}, {"unit_cost", 1200}, {"as_expense", true}, {"method_id", "pos2"}},
       "خرید نوشابه (۵ عدد)|خرید بوفه|6000|pos2 کارت‌خوان ۲ card"},
      {{{"qty", 2}, {"unit_cost", 1000}, {"as_expense", true}, {"method_id", "nope"}},
       "خرید نوشابه (۲ عدد)|خرید بوفه|2000|cash نقدی cash"},
      {{{"qty", 2}, {"unit_cost", 1000}, {"as_expense", true}}, "خرید نوشابه (۲ عدد)|خرید بوفه|2000|cash نقدی cash"},
      {{{"qty", 2}, {"unit_cost", 0}, {"as_expense", true}}, ""},
  };
  // With a default method that is not cash: a purchase still falls back to cash.
  app->db->exec("INSERT INTO settings(key,value) VALUES('payment','{\"default_method\":\"pos1\"}')");
  for (const Case& c : cases) {
    // Earlier cases leave their expenses behind, so for a purchase that costs nothing only an
    // unchanged count shows that no row was added; the newest row would be an older case's.
    int64_t before = app->db->queryInt("SELECT COUNT(*) FROM expenses");
    ASSERT_EQ(post(path(id, "/purchase"), c.body).status, 200);
    auto r = app->db->queryOne(
        "SELECT title||'|'||category||'|'||amount||'|'||method_id||' '||method_name||' '||"
        "method_type FROM expenses ORDER BY id DESC");
    if (c.expense.empty()) {
      EXPECT_EQ(app->db->queryInt("SELECT COUNT(*) FROM expenses"), before) << c.body.dump();
    } else {
      EXPECT_EQ(r->s(0), c.expense) << c.body.dump();
    }
  }
  EXPECT_EQ(app->db->queryInt("SELECT COUNT(*) FROM logs WHERE action='expense'"), 0) << "a purchase logs nothing";
  db::Q& q = *app->db;
  // The open cash day is summed by its id, so the two zeros for the span are not used. Expenses
  // come to 6000 + 2000 + 2000 = 10000, but only the last two were paid by a method of type cash,
  // hence 4000 out of the drawer.
  auto s =
      backoffice::summarize(*app, q, q.queryInt("SELECT id FROM workdays WHERE closed_at=0"), 0, 0, loadSettings(q));
  EXPECT_EQ(s.expenses, 10000);
  EXPECT_EQ(s.cash_out, 4000);
}

TEST_F(Stock, AdjustmentsAndTheirHistory) {
  int64_t id = productAt(7, 500);
  ASSERT_EQ(post(path(id, "/adjust"), {{"stock", 7}}).status, 200);
  EXPECT_EQ(lastMove(id), "") << "the same stock writes nothing";
  EXPECT_EQ(app->db->queryInt("SELECT COUNT(*) FROM logs WHERE action='stock'"), 0);
  testing::Reply r = post(path(id, "/adjust"), {{"stock", 4}, {"note", "شمارش"}});
  EXPECT_EQ(r["product"]["stock"], 4);
  EXPECT_EQ(lastMove(id), "-3@500 adjust شمارش");
  EXPECT_EQ(app->db->queryOne("SELECT details FROM logs WHERE action='stock'")->s(0), "اصلاح موجودی نوشابه از ۷ به ۴");
  // A count below zero is accepted. Going from 4 to -2 is a move of -6, still at the product's
  // cost of 500, since an adjustment does not touch the cost.
  ASSERT_EQ(post(path(id, "/adjust"), {{"stock", -2}}).status, 200);
  EXPECT_EQ(lastMove(id), "-6@500 adjust ");

  // With the two adjustments above this makes 602 moves, more than the 500 the history returns.
  for (int i = 0; i < 600; ++i)
    app->db->exec("INSERT INTO stock_moves(product_id,qty,reason,created_at) VALUES(?,1,'adjust',0)", id);
  json moves = get(path(id, "/moves"))["items"];
  ASSERT_EQ(moves.size(), 500u);
  EXPECT_GT(moves[0]["id"].get<int64_t>(), moves[499]["id"].get<int64_t>()) << "newest first";
  // The history does not look the product up first, so an unknown id gives an empty list and not a
  // 404.
  EXPECT_EQ(get(path(999, "/moves"))["items"], json::array());
}

TEST_F(Stock, RefusalsLeaveEveryRowAsItWas) {
  // Five below the 64-bit limit, so buying 6 is the first quantity whose sum overflows.
  int64_t id = productAt(std::numeric_limits<int64_t>::max() - 5, 100);
  int64_t small = productAt(3, 100);
  // Once deleted, the product must answer 404 to both a purchase and an adjustment.
  ASSERT_EQ(del(path(small, "")).status, 200);
  // The deeply negative stock has two uses: adding kMaxExactNumber to it stays in range, so the
  // purchase gets as far as the overflow of quantity times cost, and subtracting it from a large
  // count overflows.
  int64_t low = productAt(std::numeric_limits<int64_t>::min() + 5, 100);
  // These two give results that fit in 64 bits yet pass the exact limit: twice kMaxExactNumber,
  // once as an amount and once as the difference from the lowest count allowed.
  int64_t none = productAt(0, 100), bottom = productAt(-kMaxExactNumber, 100);
  const int64_t past = kMaxExactNumber + 1;
  // The request's own values are checked before the product is read. A quantity of 1 would also
  // push this product's stock past the exact limit, so the answer about the unit cost shows which
  // check came first.
  expectRefusals(
      {
          {"", "POST", path(id, "/purchase"), {{"qty", 0}}, 400, msg::kBadQtyBought},
          {"", "POST", path(id, "/purchase"), {{"qty", 1}, {"unit_cost", -1}}, 400, msg::kBadUnitCost},
          {"", "POST", path(id, "/purchase"), {{"qty", past}}, 400, msg::kBadQty},
          {"", "POST", path(id, "/purchase"), {{"qty", 1}, {"unit_cost", past}}, 400, msg::kBadUnitCost},
          {"stock + qty past 64 bits", "POST", path(id, "/purchase"), {{"qty", 6}}, 400, msg::kBadQty},
          {"qty × unit cost past 64 bits",
           "POST",
           path(low, "/purchase"),
           {{"qty", kMaxExactNumber}, {"unit_cost", kMaxExactNumber}},
           400,
           msg::kBadUnitCost},
          {"", "POST", path(small, "/purchase"), {{"qty", 1}}, 404, msg::kProductNotFound},
          {"", "POST", path(small, "/adjust"), {{"stock", 1}}, 404, msg::kProductNotFound},
          {"new − old past 64 bits", "POST", path(low, "/adjust"), {{"stock", kMaxExactNumber}}, 400, msg::kBadQty},
          // Within 64 bits, but past the exact numbers the client shows.
          {"qty × unit cost past exact numbers",
           "POST",
           path(none, "/purchase"),
           {{"qty", 2}, {"unit_cost", kMaxExactNumber}},
           400,
           msg::kBadUnitCost},
          {"new − old past exact numbers",
           "POST",
           path(bottom, "/adjust"),
           {{"stock", kMaxExactNumber}},
           400,
           msg::kBadQty},
          {"", "POST", path(id, "/adjust"), {{"stock", -past}}, 400, msg::kBadQty},
          {"an operator", "POST", path(id, "/adjust"), {{"stock", 1}}, 403, vt::msg::kAdminOnly, loginAs("operator")},
      },
      {"products", "stock_moves", "expenses", "logs"});

  // A move that cannot be written takes the stock change back with it.
  app->db->exec("CREATE TRIGGER no_move BEFORE INSERT ON stock_moves BEGIN SELECT RAISE(ABORT,'refused by test'); END");
  // Made after the trigger, which is no hindrance because productAt writes no move.
  int64_t tea = productAt(3, 100);
  // Taken after the product is made, so any difference later comes from the two requests. The
  // purchase updates the cost before it writes the move: without a rollback the cost would go from
  // 100 to (3×100 + 2×5) / 5 = 62.
  std::string before = snapshot({"products", "stock_moves", "expenses"});
  EXPECT_EQ(post(path(tea, "/purchase"), {{"qty", 2}, {"as_expense", true}, {"unit_cost", 5}}).status, 500);
  EXPECT_EQ(post(path(tea, "/adjust"), {{"stock", 9}}).status, 500);
  EXPECT_EQ(snapshot({"products", "stock_moves", "expenses"}), before);
}

}  // namespace
}  // namespace vt
