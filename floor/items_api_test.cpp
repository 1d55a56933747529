// Items on plays over HTTP: merging, stock taken and given back with its
// moves, free-text services, the two stock-short refusals, and quantities or
// amounts that would not fit in 64 bits.
#include <gtest/gtest.h>

#include <limits>

#include "core/util.h"
#include "floor/messages.h"
#include "floor/plays_fixture.h"

namespace vt {
namespace {

namespace msg = floor::msg;
using testing::Refusal;

using testing::kMax;

// Each test starts with one running play and one product of price 20000, cost 12000 and stock 3,
// and the sums below build on these. Changes go through HTTP, while the moves are read straight
// from their table.
class Items : public testing::PlayFixture {
 protected:
  // The base goes first, since starting a play needs the station it provides.
  void SetUp() override {
    PlayFixture::SetUp();
    id = start({{"station_id", s1}})["id"];
    // The stock given at creation is itself written as a move, which is why the move lists of this
    // product begin with adjust:3.
    cola = product({{"name", "نوشابه"}, {"price", 20000}, {"cost", 12000}, {"stock", 3}});
  }
  // Posts to the fixture's play and returns all its items after the addition, the older ones
  // included. A wrong status is reported but does not end the test.
  json add(const json& items) {
    testing::Reply r = post(sessionPath(id, "/items"), {{"items", items}});
    EXPECT_EQ(r.status, 200) << r.text;
    return r["session"]["items"];
  }
  // Built on the fixture's play, so it does not serve for an item of another one.
  std::string itemPath(const json& item) {
    return sessionPath(id, "/items/" + std::to_string(item["id"].get<int64_t>()));
  }
  // reason:qty of the product's moves, oldest first.
  std::string moves(int64_t product) {
    // Sorted by id because the moves of one request share one time. A space follows the last pair
    // too, so the expected strings end with one.
    std::string out;
    for (const auto& r : app->db->query("SELECT reason,qty FROM stock_moves WHERE product_id=? ORDER BY id", product))
      out += r.s(0) + ":" + r.s(1) + " ";
    return out;
  }
  int64_t id = 0, cola = 0;
};

TEST_F(Items, AProductJoinsItsItemAtTheSamePrice) {
  // The first entry inserts an item, the second finds it by product and price and raises it to 2.
  // The unit_price of 1 is ignored, as it counts for free-text items alone.
  json items = add({{{"product_id", cola}, {"qty", 0}}, {{"product_id", cola}, {"unit_price", 1}}});
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0]["qty"], 2) << "quantity 0 is one unit, and the second joins the first";
  EXPECT_EQ(items[0]["unit_price"], 20000) << "a product sells at its own price";
  EXPECT_EQ(items[0]["name"], "نوشابه");
  EXPECT_EQ(items[0]["kind"], "goods");

  // The price is part of the match, so the item at 20000 stays as it is and the next unit gets a
  // row of its own.
  ASSERT_EQ(put("/api/products/" + std::to_string(cola), {{"price", 25000}}).status, 200);
  items = add({{{"product_id", cola}}});
  ASSERT_EQ(items.size(), 2u) << "a new price makes a new item";
  EXPECT_EQ(items[1]["unit_price"], 25000);
  EXPECT_EQ(stock(cola), 0);
  // Joining an item writes a further move instead of changing the earlier one: three moves of one
  // unit over two items.
  EXPECT_EQ(moves(cola), "adjust:3 sale:-1 sale:-1 sale:-1 ");
  EXPECT_EQ(app->db->queryInt("SELECT COUNT(DISTINCT ref_id) FROM stock_moves WHERE reason='sale'"), 2)
      << "each move names its item";
  // 2 × 20000 + 1 × 25000.
  EXPECT_EQ(play(id)["quote"]["buffet_amount"], 65000);
}

TEST_F(Items, FreeTextItemsAreServicesAndNeverMoveStock) {
  // A price of 0 is allowed, a quantity left out is 1, and the outer spaces of the name go.
  json items =
      add({{{"name", "  ساعت اضافه  "}, {"unit_price", 0}}, {{"name", "شارژ"}, {"unit_price", 7000}, {"qty", 3}}});
  ASSERT_EQ(items.size(), 2u);
  // The id is copied from the answer because it cannot be known beforehand; the other fields are
  // compared in full, the derived total included.
  EXPECT_EQ(items[0], json::parse(R"({"id":)" + items[0]["id"].dump() +
                                  R"(,"product_id":0,"name":"ساعت اضافه","kind":"service","icon":"✨",
      "category_id":0,"qty":1,"unit_price":0,"total":0,"created_at":)" +
                                  std::to_string(kTen) + "}"));
  // 1 × 0 + 3 × 7000 is 21000. Services are summed apart from goods, so the buffet amount stays 0.
  json q = play(id)["quote"];
  EXPECT_EQ(q["service_amount"], 21000);
  EXPECT_EQ(q["buffet_amount"], 0);
  items = add({{{"name", "شارژ"}, {"unit_price", 7000}}});
  EXPECT_EQ(items.size(), 3u) << "free-text items never merge";
  // Lowering 3 to 1 does call returnItemStock, which leaves at once for an item whose product id
  // is 0.
  EXPECT_EQ(put(itemPath(items[1]), {{"qty", 1}}).status, 200);
  // Adjust moves are left out of the count, since the fixture's product brings one for its opening
  // stock.
  EXPECT_EQ(app->db->queryInt("SELECT COUNT(*) FROM stock_moves WHERE reason<>'adjust'"), 0);
}

TEST_F(Items, StockShortOnlyWhereNegativeStockIsRefused) {
  setSetting("buffet", {{"allow_negative_stock", false}});
  // The first entry takes 2 of the 3; the second reads the product again and finds 1, the figure
  // in the message. The refusal undoes the first entry as well, so the full 3 are there for the
  // add below.
  expectRefusals({{"the second of two sees the first's stock",
                   "POST",
                   sessionPath(id, "/items"),
                   {{"items", {{{"product_id", cola}, {"qty", 2}}, {{"product_id", cola}, {"qty", 2}}}}},
                   400,
                   "موجودی «نوشابه» کافی نیست (موجودی: ۱)"}},
                 {"items", "products", "stock_moves"});
  json items = add({{{"product_id", cola}, {"qty", 3}}});
  // Going from 3 to 4 needs one more unit with none left. This refusal comes from setItemQty,
  // whose text leaves out the stock that addItems reports.
  expectRefusals(
      {{"raising past the stock", "PUT", itemPath(items[0]), {{"qty", 4}}, 400, "موجودی «نوشابه» کافی نیست"}},
      {"items", "products", "stock_moves"});

  // The setting is read anew by the next request, so the PUT just refused now passes and takes the
  // stock from 0 to -1.
  setSetting("buffet", {{"allow_negative_stock", true}});
  EXPECT_EQ(put(itemPath(items[0]), {{"qty", 4}}).status, 200);
  EXPECT_EQ(stock(cola), -1);
  // The unit joins the item of 4, and its move carries the one unit added, not the new quantity.
  add({{{"product_id", cola}}});
  EXPECT_EQ(stock(cola), -2);
  EXPECT_EQ(moves(cola), "adjust:3 sale:-3 sale:-1 sale:-1 ");
}

TEST_F(Items, LoweringGivesStockBackAndZeroDeletes) {
  int64_t untracked = product({{"name", "چیپس"}, {"price", 10000}, {"stock", 5}});
  int64_t rental = product({{"name", "کرایه دسته"}, {"price", 5000}, {"kind", "service"}});
  json items = add({{{"product_id", cola}, {"qty", 3}},
                    {{"product_id", untracked}, {"qty", 2}},
                    {{"product_id", rental}, {"qty", 2}}});
  ASSERT_EQ(items.size(), 3u);
  // Switched off after the sale, so the 2 units are on record as taken although the product is
  // untracked when one comes back.
  ASSERT_EQ(put("/api/products/" + std::to_string(untracked), {{"track_stock", false}}).status, 200);

  // The item goes from 3 to 1, so 2 units return to a stock of 0.
  EXPECT_EQ(put(itemPath(items[0]), {{"qty", 1}})["session"]["items"][0]["qty"], 1);
  EXPECT_EQ(stock(cola), 2);
  // -3 is treated as 0, so the 1 unit still on the item comes back and not the difference of 4.
  EXPECT_EQ(put(itemPath(items[0]), {{"qty", -3}})["session"]["items"].size(), 2u) << "a negative quantity deletes";
  EXPECT_EQ(stock(cola), 3);
  EXPECT_EQ(moves(cola), "adjust:3 sale:-3 return:2 return:1 ");

  // Counted before two requests: lowering the goods adds one move, deleting the service adds none.
  std::string before = app->db->queryOne("SELECT COUNT(*) FROM stock_moves")->s(0);
  EXPECT_EQ(put(itemPath(items[1]), {{"qty", 1}}).status, 200);
  EXPECT_EQ(del(itemPath(items[2])).status, 200);
  EXPECT_EQ(app->db->queryOne("SELECT COUNT(*) FROM stock_moves")->s(0), std::to_string(std::stoi(before) + 1))
      << "a service moves no stock";
  // 5 less the 2 sold, plus the 1 returned.
  EXPECT_EQ(stock(untracked), 4) << "what the item took while tracked comes back, tracked now or not";
  EXPECT_EQ(moves(untracked), "adjust:5 sale:-2 return:1 ");
  json s = play(id);
  ASSERT_EQ(s["items"].size(), 1u);
  EXPECT_EQ(s["items"][0]["qty"], 1);
}

TEST_F(Items, RefusalsAddNothing) {
  int64_t off = product({{"name", "تمام‌شده"}, {"price", 1000}, {"active", false}});
  int64_t dear = product({{"name", "گران"}, {"price", kMaxExactNumber}, {"track_stock", false}});
  // A second product is needed because two entries of one product at one price would join into a
  // single item, and the case would no longer be about a sum over items.
  int64_t dear2 = product({{"name", "گران‌تر"}, {"price", kMaxExactNumber}, {"track_stock", false}});
  // One unit already on the play gives the PUT cases an item to aim at.
  json items = add({{{"product_id", cola}}});
  std::string p = sessionPath(id, "/items");
  auto two = [](json a, json b) { return json{{"items", json::array({a, b})}}; };
  // Placed first in a list, this entry is accepted and inserted before the second is refused, so
  // the case also shows that its row is rolled back.
  json ok = {{"name", "درست"}, {"unit_price", 1}};
  // With a price of about 2^53, 1024 units come to about 2^63, where signed 64-bit numbers end, so
  // 1025 units go past it. In the last case kMax / 20000 + 1 is the smallest quantity that, at
  // 20000 each, exceeds kMax.
  std::vector<Refusal> cases = {
      {"no list", "POST", p, json::object(), 400, msg::kNoItems},
      {"an empty list", "POST", p, {{"items", json::array()}}, 400, msg::kNoItems},
      {"a negative quantity refuses the whole list", "POST", p, two(ok, {{"product_id", cola}, {"qty", -1}}), 400,
       msg::kBadQty},
      {"a free-text item without a name", "POST", p, two(ok, {{"name", "   "}, {"unit_price", 1}}), 400,
       msg::kFreeItemName},
      {"a negative price", "POST", p, two(ok, {{"name", "x"}, {"unit_price", -1}}), 400, msg::kBadPrice},
      {"an unknown product", "POST", p, two(ok, {{"product_id", 999}}), 400, msg::kProductNotFound},
      {"an inactive product", "POST", p, two(ok, {{"product_id", off}}), 400,
       "کالای «تمام‌شده» غیرفعال است"},
      {"an unknown item", "PUT", sessionPath(id, "/items/999"), {{"qty", 1}}, 404, msg::kItemNotFound},
      {"an unknown item deleted", "DELETE", sessionPath(id, "/items/999"), nullptr, 404, msg::kItemNotFound},
      {"a quantity left out", "PUT", itemPath(items[0]), json::object(), 400, msg::kBadQty},
      // Amounts past 64 bits are refused, never wrapped.
      {"qty × price", "POST", p, two(ok, {{"product_id", dear}, {"qty", 1025}}), 400, msg::kBadQty},
      {"qty × price of free text", "POST", p,
       two(ok, {{"name", "x"}, {"unit_price", kMaxExactNumber}, {"qty", kMaxExactNumber}}), 400, msg::kBadQty},
      // Past 2^53 the client's numbers are no longer exact.
      {"a quantity past exact numbers", "POST", p, two(ok, {{"product_id", cola}, {"qty", kMaxExactNumber + 1}}), 400,
       msg::kBadQty},
      {"a price past exact numbers", "POST", p, two(ok, {{"name", "x"}, {"unit_price", kMaxExactNumber + 1}}), 400,
       msg::kBadPrice},
      {"the play's goods", "POST", p,
       two({{"product_id", dear}, {"qty", 1000}}, {{"product_id", dear2}, {"qty", 1000}}), 400, msg::kBadQty},
      {"the play's services", "POST", p,
       two({{"name", "x"}, {"unit_price", kMaxExactNumber}, {"qty", 1000}},
           {{"name", "y"}, {"unit_price", kMaxExactNumber}, {"qty", 1000}}),
       400, msg::kBadQty},
      {"a raised quantity", "PUT", itemPath(items[0]), {{"qty", kMax / 20000 + 1}}, 400, msg::kBadQty},
  };
  // The sessions table is on the list too, since a refused request must leave the play itself as
  // it was.
  expectRefusals(cases, {"items", "products", "stock_moves", "sessions"});

  // A stock near the lowest figure cannot go lower: 2 left, then a move down to the bottom but three.
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  // The product's figure is set along with the move so that the two agree: 3 at the start, 1 sold
  // and kMin + 1 add up to kMin + 3.
  app->db->exec("INSERT INTO stock_moves(product_id,qty,reason,created_at) VALUES(?,?,'adjust',1)", cola, kMin + 1);
  app->db->exec("UPDATE products SET stock=? WHERE id=?", kMin + 3, cola);
  // Taking 4 from kMin + 3 would give kMin - 1, which a 64-bit number cannot hold.
  expectRefusals({{"stock − qty", "POST", p, two(ok, {{"product_id", cola}, {"qty", 4}}), 400, msg::kBadQty}},
                 {"items", "products", "stock_moves"});
}

// Past 2^53 the client's numbers are no longer exact: every figure an item
// makes, and every sum of them a bill takes, stays within, as the amounts of
// a request do, even where 64 bits would still hold it.
TEST_F(Items, NoFigureOfTheItemsPassesTheExactNumbers) {
  // Each product brings one figure near the bound while its others stay small: the price here,
  // then the cost, then a price of 0 that lets the quantity grow alone, and last the stock.
  int64_t dear = product({{"name", "گران"}, {"price", kMaxExactNumber}, {"track_stock", false}});
  int64_t costly = product({{"name", "پرهزینه"}, {"price", 1}, {"cost", kMaxExactNumber}, {"track_stock", false}});
  int64_t free = product({{"name", "رایگان"}, {"price", 0}, {"track_stock", false}});
  int64_t low = product({{"name", "کم"}, {"price", 1}, {"stock", 0}});
  // A stock at the bottom of the range, moved there by its own rows.
  app->db->exec("INSERT INTO stock_moves(product_id,qty,reason,created_at) VALUES(?,?,'adjust',1)", low,
                -kMaxExactNumber + 1);
  // The opening stock of 0 plus the move above gives this figure, one unit above the lowest that
  // is accepted.
  app->db->exec("UPDATE products SET stock=? WHERE id=?", -kMaxExactNumber + 1, low);
  // The play now holds goods worth 20000 and a quantity at the bound that costs nothing, so one
  // more unit of the free product breaks the limit by its quantity alone.
  json items = add({{{"product_id", cola}}, {{"product_id", free}, {"qty", kMaxExactNumber}}});
  std::string p = sessionPath(id, "/items");
  // Twice the bound still fits easily in 64 bits, so a check for overflow alone would let these
  // pass. Together, goods of 20000 and a service of the bound less 10000 end 10000 above it,
  // though each sum is within. Two units of the last product would leave its stock at the negative
  // bound less 1.
  std::vector<Refusal> cases = {
      {"qty × price", "POST", p, {{"items", {{{"product_id", dear}, {"qty", 2}}}}}, 400, msg::kBadQty},
      {"qty × price of free text",
       "POST",
       p,
       {{"items", {{{"name", "x"}, {"unit_price", kMaxExactNumber}, {"qty", 2}}}}},
       400,
       msg::kBadQty},
      {"qty × cost", "POST", p, {{"items", {{{"product_id", costly}, {"qty", 2}}}}}, 400, msg::kBadQty},
      {"the goods and the services together",
       "POST",
       p,
       {{"items", {{{"name", "x"}, {"unit_price", kMaxExactNumber - 10000}}}}},
       400,
       msg::kBadQty},
      {"a quantity merged", "POST", p, {{"items", {{{"product_id", free}}}}}, 400, msg::kBadQty},
      {"a raised quantity", "PUT", itemPath(items[0]), {{"qty", kMaxExactNumber / 20000 + 1}}, 400, msg::kBadQty},
      {"a stock taken below them", "POST", p, {{"items", {{{"product_id", low}, {"qty", 2}}}}}, 400, msg::kBadQty},
  };
  expectRefusals(cases, {"items", "products", "stock_moves", "sessions"});

  // Up to the bound, each of them is taken: the goods are now 20,001.
  add({{{"product_id", low}}, {{"name", "y"}, {"unit_price", kMaxExactNumber - 20001}}});
  // One unit down from the negative bound plus 1: the bound itself is still a valid stock.
  EXPECT_EQ(stock(low), -kMaxExactNumber);
  // Goods of 20000 + 0 + 1 and a service of the bound less 20001 add up to the bound exactly; the
  // play's time adds nothing here.
  EXPECT_EQ(play(id)["quote"]["total"], kMaxExactNumber);
}

// A cancelled play leaves no bill, so its goods return to stock before its items disappear. The
// free-text item has nothing to return.
TEST_F(Items, CancellingGivesEveryUnbilledGoodBack) {
  int64_t chips = product({{"name", "چیپس"}, {"price", 10000}, {"stock", 4}});
  add({{{"product_id", cola}, {"qty", 2}}, {{"product_id", chips}}, {{"name", "x"}, {"unit_price", 5}}});
  // Deleted since: its goods still come back.
  ASSERT_EQ(del("/api/products/" + std::to_string(chips)).status, 200);
  ASSERT_EQ(post(sessionPath(id, "/cancel"), {{"reason", "خراب شد"}}).status, 200);
  EXPECT_EQ(stock(cola), 3);
  // The row of a deleted product remains and goes on keeping its stock, so the unit sold brings it
  // from 3 back to 4.
  EXPECT_EQ(stock(chips), 4);
  EXPECT_EQ(moves(cola), "adjust:3 sale:-2 return:2 ");
  // With the items gone, nothing is left whose goods could be returned a second time.
  EXPECT_EQ(app->db->queryInt("SELECT COUNT(*) FROM items"), 0);
}

// What goes back is what the item's own moves took, whatever the product's
// tracking flag says by then: goods sold untracked do not appear in stock when
// tracking is turned on, and goods sold tracked are not lost when it is off.
TEST_F(Items, ReturnsFollowWhatTheItemTookNotTodaysFlag) {
  // ASSERT_EQ needs a function that returns nothing, which this lambda is. A failure leaves the
  // lambda only, and the test goes on.
  auto track = [&](int64_t product, bool on) {
    ASSERT_EQ(put("/api/products/" + std::to_string(product), {{"track_stock", on}}).status, 200);
  };
  // Sells 2 units at the counter and pays 40000 in cash with no credit, so a product passed here
  // has to cost 20000. It uses EXPECT_EQ because it returns the bill's id.
  auto sale = [&](int64_t product) {
    testing::Reply r = post("/api/sales", {{"items", {{{"product_id", product}, {"qty", 2}}}},
                                           {"credit", 0},
                                           {"payments", {{{"method_id", "cash"}, {"amount", 2 * 20000}}}}});
    EXPECT_EQ(r.status, 200) << r.text;
    return r["bill"]["id"].get<int64_t>();
  };
  auto voidBill = [&](int64_t bill) {
    testing::Reply r = post("/api/bills/" + std::to_string(bill) + "/void", {{"reason", "اشتباه"}});
    EXPECT_EQ(r.status, 200) << r.text;
  };

  // A counter sale, voided after the flag changed either way.
  int64_t off = product({{"name", "آب"}, {"price", 20000}, {"stock", 3}});
  // Sold with the flag off, the item writes no move. When the void asks for 2 units back, the
  // smaller of 2 and the 0 taken is 0.
  track(off, false);
  int64_t bill = sale(off);
  track(off, true);
  voidBill(bill);
  EXPECT_EQ(stock(off), 3);
  EXPECT_EQ(moves(off), "adjust:3 ") << "nothing was taken, so nothing comes back";

  int64_t on = product({{"name", "کیک"}, {"price", 20000}, {"stock", 3}});
  // The opposite order: the sale leaves a move of 2, and the void returns them though the flag is
  // off by then.
  bill = sale(on);
  track(on, false);
  voidBill(bill);
  EXPECT_EQ(stock(on), 3);
  EXPECT_EQ(moves(on), "adjust:3 sale:-2 void:2 ");

  // On a play: taken while tracked in part, then lowered and cancelled.
  int64_t half = product({{"name", "شکلات"}, {"price", 20000}, {"stock", 5}});
  // The first 2 units are added without a move; once the flag is on, raising the item to 3 takes
  // just the difference of 1.
  track(half, false);
  json items = add({{{"product_id", half}, {"qty", 2}}});
  track(half, true);
  ASSERT_EQ(put(itemPath(items[0]), {{"qty", 3}}).status, 200);  // the third unit is taken
  // The smaller of the 2 asked for and the 1 taken is 1, which brings the stock from 4 back to 5.
  ASSERT_EQ(put(itemPath(items[0]), {{"qty", 1}}).status, 200);  // two fewer, but only one was taken
  EXPECT_EQ(stock(half), 5);
  EXPECT_EQ(moves(half), "adjust:5 sale:-1 return:1 ");
  // One unit is still on the item, but its moves of -1 and 1 cancel out, so cancelling finds
  // nothing to give back.
  ASSERT_EQ(post(sessionPath(id, "/cancel"), {{"reason", "خراب شد"}}).status, 200);
  EXPECT_EQ(stock(half), 5);
  EXPECT_EQ(moves(half), "adjust:5 sale:-1 return:1 ") << "nothing more was taken";

  // The fixture's play has been cancelled, so the last case needs another on the second station.
  // The add helper is tied to the first play, hence the direct post below.
  int64_t play2 = start({{"station_id", s2}})["id"];
  int64_t gone = product({{"name", "بیسکویت"}, {"price", 20000}, {"stock", 4}});
  ASSERT_EQ(post(sessionPath(play2, "/items"), {{"items", {{{"product_id", gone}, {"qty", 2}}}}}).status, 200);
  track(gone, false);
  // Both units were taken while tracked, so cancelling restores them with the flag off, as the
  // void did for the counter sale.
  ASSERT_EQ(post(sessionPath(play2, "/cancel"), {{"reason", "خراب شد"}}).status, 200);
  EXPECT_EQ(stock(gone), 4);
  EXPECT_EQ(moves(gone), "adjust:4 sale:-2 return:2 ");
}

}  // namespace
}  // namespace vt
