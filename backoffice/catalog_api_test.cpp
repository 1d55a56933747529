// The buffet's catalogue over HTTP on a shop's work workspace: warehouses,
// categories and products, their refusals, codes and initial stock.
#include <gtest/gtest.h>

#include <limits>

#include "backoffice/messages.h"
#include "core/util.h"
#include "testing/api.h"

namespace vt {
namespace {

namespace msg = backoffice::msg;

// Drives the catalogue through its routes and looks into the tables for what the answers do not
// show. Tests take state() before a write that must fail and compare it afterwards, so a stray row
// or log entry in any of the five tables is noticed.
class Catalogue : public testing::WorkApiFixture {
 protected:
  // Every table the catalogue writes.
  std::string state() { return snapshot({"products", "categories", "warehouses", "stock_moves", "logs"}); }
  int64_t product(const json& body) { return shop.product(body); }
  // The row must exist, since the result is dereferenced unchecked; deleted products are found
  // too.
  std::string code(int64_t id) { return app->db->queryOne("SELECT code FROM products WHERE id=?", id)->s(0); }
};

// Follows a warehouse name through its life: trimmed on entry, unique among the warehouses not
// deleted, and free again after deletion. A warehouse can be deleted once no undeleted product
// names it.
TEST_F(Catalogue, Warehouses) {
  EXPECT_EQ(get("/api/warehouses").text, "[]\n");
  testing::Reply a = post("/api/warehouses", {{"name", "  یخچال  "}});
  ASSERT_EQ(a.status, 200) << a.text;
  int64_t fridge = a["id"];
  int64_t store = post("/api/warehouses", {{"name", "انبار"}})["id"];
  EXPECT_EQ(put("/api/warehouses/" + std::to_string(fridge), {{"name", "یخچال"}}).body(), (json{{"id", fridge}}))
      << "renaming to its own name";
  EXPECT_EQ(post("/api/warehouses", {{"name", "YAKHCHAL"}}).status, 200);
  EXPECT_EQ(post("/api/warehouses", {{"name", "yakhchal"}}).status, 200) << "letter case counts";

  // The second case has a leading space, so it collides only if the name is trimmed before it is
  // compared with the stored ones.
  expectRefusals(
      {
          {"", "POST", "/api/warehouses", {{"name", "   "}}, 400, msg::kWarehouseNameRequired},
          {"", "POST", "/api/warehouses", {{"name", " یخچال"}}, 400, msg::kWarehouseNameTaken},
          {"", "PUT", "/api/warehouses/" + std::to_string(store), {{"name", "یخچال"}}, 400, msg::kWarehouseNameTaken},
          {"", "PUT", "/api/warehouses/999", {{"name", "تازه"}}, 404, msg::kWarehouseNotFound},
          {"", "POST", "/api/products", {{"name", "چای"}, {"warehouse_id", 999}}, 400, msg::kNoSuchWarehouse},
      },
      {"products", "categories", "warehouses", "stock_moves", "logs"});

  int64_t tea = product({{"name", "چای"}, {"warehouse_id", fridge}, {"active", false}});
  testing::Reply inUse = del("/api/warehouses/" + std::to_string(fridge));
  EXPECT_EQ(inUse.status, 409);
  EXPECT_EQ(inUse["error"], msg::kWarehouseInUse) << "an inactive product still holds it";
  // deleteProduct leaves warehouse_id as it was, so the in-use check has to skip deleted products
  // for the next deletion to succeed.
  ASSERT_EQ(del("/api/products/" + std::to_string(tea)).status, 200);
  EXPECT_EQ(del("/api/warehouses/" + std::to_string(fridge)).status, 200);
  EXPECT_EQ(post("/api/warehouses", {{"name", "یخچال"}}).status, 200) << "a deleted warehouse's name is free";
  EXPECT_EQ(post("/api/products", {{"name", "قهوه"}, {"warehouse_id", fridge}}).status, 400) << "a deleted warehouse";
  EXPECT_EQ(app->db->queryInt("SELECT warehouse_id FROM products WHERE id=?", tea), fridge)
      << "deleted products keep the warehouse they named";
}

TEST_F(Catalogue, Categories) {
  // The 47 characters sent lose their outer spaces and are then cut from 45 to 40. The icon goes
  // from nine cups to eight: the limit of 8 counts characters, as each cup takes three bytes in
  // UTF-8.
  testing::Reply r =
      post("/api/categories",
           {{"name", " " + std::string(45, 'n') + " "}, {"icon", "☕☕☕☕☕☕☕☕☕"}, {"color", "#ffb020"}, {"sort", 3}});
  ASSERT_EQ(r.status, 200) << r.text;
  int64_t drinks = r["category"]["id"];
  EXPECT_EQ(
      r["category"],
      (json{{"id", drinks}, {"name", std::string(40, 'n')}, {"icon", "☕☕☕☕☕☕☕☕"}, {"color", "#ffb020"}, {"sort", 3}}));
  // The UPDATE matches no row and saveCategory answers with the body it was sent, so the row count
  // below must still be 1.
  EXPECT_EQ(put("/api/categories/999", {{"name", "هیچ"}})["category"]["id"], 999) << "an unknown id still answers";
  EXPECT_EQ(app->db->queryInt("SELECT COUNT(*) FROM categories"), 1);
  std::string before = rows("categories");
  testing::Reply empty = post("/api/categories", {{"name", "  "}});
  EXPECT_EQ(empty.status, 400);
  EXPECT_EQ(empty["error"], msg::kCategoryNameRequired);
  EXPECT_EQ(rows("categories"), before);

  int64_t tea = product({{"name", "چای"}, {"category_id", drinks}});
  int64_t gone = product({{"name", "رفته"}, {"category_id", drinks}});
  ASSERT_EQ(del("/api/products/" + std::to_string(gone)).status, 200);
  // The category's deletion sets category_id to 0 on its products without looking at their deleted
  // flag, so both tea and gone are detached.
  ASSERT_EQ(del("/api/categories/" + std::to_string(drinks)).status, 200);
  EXPECT_EQ(get("/api/categories")["items"], json::array());
  EXPECT_EQ(app->db->queryInt("SELECT COUNT(*) FROM products WHERE category_id<>0"), 0)
      << "its products, deleted ones too, lose the category";
  EXPECT_EQ(get("/api/products")["items"][0]["id"], tea);
}

TEST_F(Catalogue, ProductsCodesKindsAndInitialStock) {
  struct Case {
    json body;
    const char* code;  // the code it is stored with
    const char* kind;
    bool track;
    int64_t move;  // the initial stock move's quantity, 0 for none
  };
  // The order matters, because each generated code builds on the products before it: with no
  // numeric code stored the first gets 100, then 101 and so on. "Service" with a capital is not
  // "service" and becomes goods. A move is written only for a nonzero stock that is tracked, so
  // the service with 5 and the untracked goods with 4 get none.
  const Case kCases[] = {
      {{{"name", "چای"}, {"stock", 12}, {"cost", 3000}}, "100", "goods", true, 12},
      {{{"name", "قهوه"}}, "101", "goods", true, 0},
      {{{"name", "کیک"}, {"stock", -3}}, "102", "goods", true, -3},
      {{{"name", "شارژ"}, {"kind", "service"}, {"stock", 5}}, "103", "service", false, 0},
      {{{"name", "آب"}, {"kind", "Service"}, {"track_stock", false}, {"stock", 4}}, "104", "goods", false, 0},
      {{{"name", "با کد"}, {"code", "  X7  "}}, "X7", "goods", true, 0},
  };
  for (const auto& c : kCases) {
    int64_t id = product(c.body);
    // The list is ordered by sort and then id, and every case leaves sort at its default, so the
    // newest product is last.
    json p = get("/api/products")["items"].back();
    EXPECT_EQ(p["id"], id);
    EXPECT_EQ(p["code"], c.code) << c.body.dump();
    EXPECT_EQ(p["kind"], c.kind) << c.body.dump();
    EXPECT_EQ(p["track_stock"], c.track) << c.body.dump();
    auto move = app->db->queryOne("SELECT qty,unit_cost,reason,note,ref_id FROM stock_moves WHERE product_id=?", id);
    if (c.move == 0) {
      EXPECT_FALSE(move) << c.body.dump();
    } else {
      ASSERT_TRUE(move) << c.body.dump();
      EXPECT_EQ(move->i(0), c.move);
      // The opening move takes the product's cost as its unit cost, which is 0 when the body names
      // none.
      EXPECT_EQ(move->i(1), c.body.value("cost", 0));
      EXPECT_EQ(move->s(2), "adjust");
      EXPECT_EQ(move->s(3), msg::kInitialStock);
    }
  }
  EXPECT_EQ(app->db->queryOne("SELECT details FROM logs WHERE action='product' ORDER BY id LIMIT 1")->s(0),
            std::string(msg::kLogProductCreated) + "چای");

  // Codes count by their leading digits, deleted products included.
  int64_t x = product({{"name", "x"}, {"code", "150x"}});
  ASSERT_EQ(del("/api/products/" + std::to_string(x)).status, 200);
  EXPECT_EQ(code(product({{"name", "y"}})), "151");
  // At the largest 64-bit value there is no room for one more, so nextProductCode repeats it;
  // codes need not be unique.
  app->db->exec("UPDATE products SET code='9223372036854775807' WHERE id=?", x);
  EXPECT_EQ(code(product({{"name", "z"}})), "9223372036854775807") << "saturated, never wrapped";
  // This run of digits does not fit in 64 bits and is read as the largest value, which gives the
  // same code again.
  app->db->exec("UPDATE products SET code='99999999999999999999999' WHERE id=?", x);
  EXPECT_EQ(code(product({{"name", "w"}})), "9223372036854775807");
}

TEST_F(Catalogue, ProductRefusalsAndUpdates) {
  int64_t tea = product({{"name", "چای"}, {"price", 5000}, {"stock", 7}, {"icon", "🍵"}});
  std::string at = "/api/products/" + std::to_string(tea);
  // Most amounts sit one step past a limit, so a bound that moves by one shows up here. The
  // purchase is over through its sum: 7 in stock plus kMaxExactNumber - 6 makes kMaxExactNumber +
  // 1.
  expectRefusals(
      {
          {"", "POST", "/api/products", {{"name", "  "}}, 400, msg::kProductNameRequired},
          {"", "POST", "/api/products", {{"name", "x"}, {"price", -1}}, 400, msg::kNegativePrice},
          {"", "POST", "/api/products", {{"name", "x"}, {"cost", -1}}, 400, msg::kNegativePrice},
          {"", "PUT", at, {{"name", ""}}, 400, msg::kProductNameRequired},
          {"", "PUT", at, {{"price", -5}}, 400, msg::kNegativePrice},
          {"", "PUT", "/api/products/999", {{"price", 1}}, 404, msg::kProductNotFound},
          // Held to 2^53 - 1 as every other amount is, stock either way.
          {"", "POST", "/api/products", {{"name", "x"}, {"price", kMaxExactNumber + 1}}, 400, msg::kNegativePrice},
          {"", "POST", "/api/products", {{"name", "x"}, {"cost", kMaxExactNumber + 1}}, 400, msg::kNegativePrice},
          {"",
           "POST",
           "/api/products",
           {{"name", "x"}, {"price", std::numeric_limits<int64_t>::max()}},
           400,
           msg::kNegativePrice},
          {"", "POST", "/api/products", {{"name", "x"}, {"stock", kMaxExactNumber + 1}}, 400, msg::kBadQty},
          {"", "POST", "/api/products", {{"name", "x"}, {"stock", -kMaxExactNumber - 1}}, 400, msg::kBadQty},
          {"", "PUT", at, {{"price", kMaxExactNumber + 1}}, 400, msg::kNegativePrice},
          {"", "PUT", at, {{"cost", kMaxExactNumber + 1}}, 400, msg::kNegativePrice},
          {"", "POST", at + "/purchase", {{"qty", kMaxExactNumber - 6}, {"unit_cost", 0}}, 400, msg::kBadQty},
          // Names of Unicode white space alone are empty.
          {"", "POST", "/api/products", {{"name", "\u00A0\u3000\u2003"}}, 400, msg::kProductNameRequired},
          {"", "POST", "/api/categories", {{"name", "\u2028\u202F"}}, 400, msg::kCategoryNameRequired},
          {"", "POST", "/api/warehouses", {{"name", "\u205F"}}, 400, msg::kWarehouseNameRequired},
      },
      {"products", "categories", "warehouses", "stock_moves", "logs"});
  // The limits themselves are accepted: the largest price and cost, and the most negative stock,
  // which must also reach the opening move unchanged.
  int64_t top = product({{"name", "\u00A0گران\u3000"},
                         {"price", kMaxExactNumber},
                         {"cost", kMaxExactNumber},
                         {"stock", -kMaxExactNumber}});
  json topRow = get("/api/products/" + std::to_string(top) + "/moves")["items"];
  ASSERT_EQ(topRow.size(), 1u);
  EXPECT_EQ(topRow[0]["qty"], -kMaxExactNumber);
  EXPECT_EQ(app->db->queryOne("SELECT name FROM products WHERE id=?", top)->s(0), "گران");
  // The body is read over the stored product, so the name and icon it omits survive. The stock of
  // 99 is parsed too, but the UPDATE does not name that column and the answer is read back from
  // the table, giving 7.
  testing::Reply r = put(at, {{"price", 6000}, {"stock", 99}});
  ASSERT_EQ(r.status, 200) << r.text;
  EXPECT_EQ(r["product"]["price"], 6000);
  EXPECT_EQ(r["product"]["name"], "چای");
  EXPECT_EQ(r["product"]["icon"], "🍵");
  EXPECT_EQ(r["product"]["stock"], 7) << "an update never writes the stock";
  ASSERT_EQ(del(at).status, 200);
  EXPECT_EQ(put(at, {{"price", 1}}).status, 404) << "a deleted product is not found";
  EXPECT_EQ(app->db->queryInt("SELECT active FROM products WHERE id=?", tea), 0);
}

// Triggers that abort stand in for a full disk, making a chosen write fail while the ones before
// it succeed.
TEST_F(Catalogue, FailedWritesAreAnsweredAndLeaveNothing) {
  int64_t cat = post("/api/categories", {{"name", "نوشیدنی"}})["category"]["id"];
  int64_t tea = product({{"name", "چای"}, {"category_id", cat}});
  app->db->exec("CREATE TRIGGER no_moves BEFORE INSERT ON stock_moves BEGIN SELECT RAISE(ABORT, 'disk is full'); END");
  std::string before = state();
  // The stock must not be 0 here, or no move would be written and the trigger would not fire. The
  // product row goes in first and has to be rolled back with the move; the log entry comes after
  // the transaction and is never reached.
  testing::Reply r = post("/api/products", {{"name", "کیک"}, {"stock", 4}});
  EXPECT_EQ(r.status, 500);
  EXPECT_EQ(r["error"], "خطای سرور: disk is full");
  EXPECT_EQ(state(), before) << "no product without its stock move";

  // For the category, the first write marks it deleted and the second, on products, aborts. That
  // second write touches a row only because tea belongs to the category; without it the trigger
  // would stay silent and the deletion would succeed.
  app->db->exec("CREATE TRIGGER no_updates BEFORE UPDATE ON products BEGIN SELECT RAISE(ABORT, 'disk is full'); END");
  before = state();
  for (std::string path : {"/api/products/" + std::to_string(tea), "/api/categories/" + std::to_string(cat)}) {
    testing::Reply d = del(path);
    EXPECT_EQ(d.status, 500) << path;
    EXPECT_EQ(d["error"], "خطای سرور: disk is full") << path;
    EXPECT_EQ(state(), before) << path << ": the deletion's writes land together or not at all";
  }
}

// With the level set to 3, stocks of 2 and 3 count and 4 does not. The service has no stock but is
// not tracked, so it stays out of the count while still being one of the four products listed.
TEST_F(Catalogue, TheLiveStateCountsGoodsRunningLow) {
  app->db->exec("INSERT INTO settings(key,value) VALUES('buffet','{\"low_stock_alert\":3}')");
  for (int stock : {2, 3, 4}) product({{"name", "p" + std::to_string(stock)}, {"stock", stock}});
  product({{"name", "s"}, {"kind", "service"}});
  EXPECT_EQ(get("/api/state")["alerts"]["low_stock"], 2) << "at and below the level, goods only";
  json b = get("/api/bootstrap").body();
  EXPECT_EQ(b["products"].size(), 4u);
  // The bootstrap and the route both call listProducts, so the two lists must agree in content and
  // order.
  EXPECT_EQ(b["products"], get("/api/products")["items"]);
}

}  // namespace
}  // namespace vt
