// The back office's shares of the live state and the bootstrap over HTTP: the
// open cash day's figures, the open bills, the goods running low, the lists.
#include <gtest/gtest.h>

#include "testing/api.h"

namespace vt {
namespace {

// On a shop's work workspace, so the catalogue is the test's own.
class BackOffice : public testing::WorkApiFixture {};

// The first poll supplies an open cash day and its id. Rows are then written straight into the
// tables, so that each figure meets rows it must count beside rows it must leave out.
TEST_F(BackOffice, TheCashDaysFigures) {
  json s = get("/api/state").body();
  int64_t day = s["workday"]["id"];
  ASSERT_GT(day, 0);
  EXPECT_EQ(s["workday"]["opening_cash"], 0);

  // Rows as the floor and the back office will write them.
  app->db->exec(
      "INSERT INTO bills(type,status,total,paid,credit,workday_id,created_at) VALUES"
      "('session','paid',5000,5000,0,?1,1),('direct','open',3000,1000,500,?1,1),"
      "('session','void',9000,0,0,?1,1),('session','open',700,0,0,?1+100,1)",
      day);
  // Received comes to 7150: the wallet payment of 400, the withdrawal of 300, the voided 9000 and
  // the 8 booked on day ?1+100 stay out.
  app->db->exec(
      "INSERT INTO payments(kind,method_id,amount,void,workday_id,created_at) VALUES"
      "('bill','cash',5000,0,?1,1),('bill','wallet',400,0,?1,1),('wallet_charge','pos1',2000,0,?1,1),"
      "('wallet_withdraw','cash',300,0,?1,1),('debt_settle','c2c',100,0,?1,1),('tournament','cash',50,0,?1,1),"
      "('bill','cash',9000,1,?1,1),('bill','cash',8,0,?1+100,1)",
      day);
  // With no level set in this test, a at 5 and b at -2 count as low and c at 6 does not. The
  // others drop out one reason each: a service, untracked, inactive, deleted.
  app->db->exec(
      "INSERT INTO products(name,kind,track_stock,active,deleted,stock) VALUES"
      "('a','goods',1,1,0,5),('b','goods',1,1,0,-2),('c','goods',1,1,0,6),('d','service',1,1,0,0),"
      "('e','goods',0,1,0,0),('f','goods',1,0,0,0),('g','goods',1,1,1,0)");
  json t = get("/api/state")["today"];
  // The open direct bill counts as a sale beside the paid one; the void 9000 and the other day's
  // 700 do not.
  EXPECT_EQ(t["sales"], 5000 + 3000);
  EXPECT_EQ(t["sessions"], 1);
  EXPECT_EQ(t["received"], 5000 + 2000 + 100 + 50);
  // Open bills are not tied to the cash day: the 700 booked on day ?1+100 counts here and in the
  // 2200 still due.
  EXPECT_EQ(t["open_bills"], 2);
  EXPECT_EQ(t["open_due"], (3000 - 1000 - 500) + 700);
  EXPECT_EQ(t["active_count"], 0);
  EXPECT_EQ(get("/api/state")["alerts"]["low_stock"], 2);

  // No open cash day: the poll opens one and its figures start at 0.
  app->db->exec("UPDATE workdays SET closed_at=1");
  json fresh = get("/api/state").body();
  EXPECT_GT(fresh["workday"]["id"], day);
  EXPECT_EQ(fresh["workday"]["opened_at"], clockMs.load());
  EXPECT_EQ(fresh["today"]["sales"], 0);
  // The two unpaid bills carry over to the new day, although its sales start again at 0.
  EXPECT_EQ(fresh["today"]["open_bills"], 2);
  EXPECT_EQ(app->db->queryInt("SELECT COUNT(*) FROM workdays WHERE closed_at=0"), 1);
}

// Renaming bills makes every read of that table fail. The poll must still answer 200, and the low
// stock count, which needs only products, must still be right.
TEST_F(BackOffice, AFigureThatCannotBeReadIsZeroAndTheRestGoesOut) {
  app->db->exec("INSERT INTO products(name,kind,track_stock,active,stock) VALUES('a','goods',1,1,0)");
  app->db->exec("ALTER TABLE bills RENAME TO kept");
  testing::Reply r = get("/api/state");
  ASSERT_EQ(r.status, 200) << r.text;
  EXPECT_EQ(r["today"]["sales"], 0);
  EXPECT_EQ(r["today"]["open_bills"], 0);
  EXPECT_EQ(r["alerts"]["low_stock"], 1);
}

TEST_F(BackOffice, CatalogueListsInTheBootstrap) {
  app->db->exec(
      "INSERT INTO categories(name,icon,color,sort,deleted) VALUES('نوشیدنی','☕','#fff',2,0),('x','','',1,1),('تنقلات','','',1,0)");
  app->db->exec("INSERT INTO warehouses(name,deleted) VALUES('یخچال',0),('رفته',1),('انبار',0)");
  app->db->exec(
      "INSERT INTO products(name,kind,price,active,sort,deleted) VALUES('چای','goods',5000,1,1,0),('رفته','goods',1,1,0,1),"
      "('خاموش','goods',1,0,2,0)");
  int64_t tea = app->db->queryInt("SELECT id FROM products WHERE name='چای'");
  app->db->exec(
      "INSERT INTO bills(id,type,status,created_at) VALUES(1,'direct','paid',1),(2,'direct','void',1),(3,'direct','open',1)");
  // Sold is 2 from the paid bill plus 1 from the open one. The 5 on the void bill and the 7 with
  // bill_id 0 are left out. A product without a product_sold row reads as 0, so the 3 also shows
  // that plain inserts into items reach the kept count.
  app->db->exec(
      "INSERT INTO items(bill_id,session_id,product_id,name,qty,unit_price,created_at) VALUES"
      "(1,0,?1,'چای',2,5000,1),(2,0,?1,'چای',5,5000,1),(3,0,?1,'چای',1,5000,1),(0,9,?1,'چای',7,5000,1)",
      tea);
  json b = get("/api/bootstrap").body();
  EXPECT_EQ(b["warehouses"], json::parse(R"([{"id":1,"name":"یخچال"},{"id":3,"name":"انبار"}])"));
  EXPECT_EQ(get("/api/warehouses").body(), b["warehouses"]) << "the route answers the bare list";
  // Sort goes before id: the category inserted last has sort 1 and comes ahead of id 1 with sort
  // 2. The deleted one is absent.
  ASSERT_EQ(b["categories"].size(), 2u);
  EXPECT_EQ(b["categories"][0]["name"], "تنقلات");
  EXPECT_EQ(b["categories"][1], json::parse(R"({"id":1,"name":"نوشیدنی","icon":"☕","color":"#fff","sort":2})"));
  ASSERT_EQ(b["products"].size(), 2u);
  EXPECT_EQ(b["products"][0]["name"], "چای");
  EXPECT_EQ(b["products"][0]["sold"], 3) << "items on bills that are not void; a play's items are not sold yet";
  EXPECT_EQ(b["products"][1]["active"], false) << "inactive products are listed";
  EXPECT_EQ(b["products"][1]["sold"], 0);
}

}  // namespace
}  // namespace vt
