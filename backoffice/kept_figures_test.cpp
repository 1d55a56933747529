// The products' sold counts (the catalogue and the bootstrap) and the
// customers' visits, spending and last visit (the customer list) are kept
// beside the rows; whatever writes the rows, in whatever order, and however
// absurd their values, they show what the plain reading of every bill does.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <random>

#include "app/wiring.h"
#include "backoffice/catalog.h"
#include "backoffice/workday.h"
#include "core/database.h"
#include "core/schema.h"
#include "floor/customers.h"
#include "testing/tempdir.h"

namespace vt {
namespace {

using testing::TempDir;

std::unique_ptr<App> workApp(const TempDir& d) {
  testing::writeText(d / "workspace.json", "{\"mode\":\"work\"}");
  return newApp(d.path(), 0, false, false, wire);
}

// The reads as they were before the figures were kept: every bill each time.
constexpr const char* kPlainSold =
    "SELECT p.id, (SELECT CAST(TOTAL(i.qty) AS INTEGER) FROM items i JOIN bills b ON b.id=i.bill_id "
    "WHERE i.product_id=p.id AND i.bill_id>0 AND b.status<>'void') FROM products p WHERE deleted=0 ORDER BY sort,id";
constexpr const char* kPlainCustomers =
    "SELECT c.id,COALESCE(b.visits,0),COALESCE(b.spent,0),COALESCE(b.last,0) "
    "FROM customers c LEFT JOIN (SELECT customer_id,COUNT(DISTINCT day) AS visits,"
    "CAST(TOTAL(total) AS INTEGER) AS spent,MAX(created_at) AS last FROM bills WHERE status<>'void' AND "
    "customer_id>0 GROUP BY customer_id) b ON b.customer_id=c.id WHERE c.deleted=0 ORDER BY c.id";

class KeptFigures : public ::testing::Test {
 protected:
  void SetUp() override {
    app = workApp(d);
    day = backoffice::currentWorkday(*app, *app->db).id;
    for (int i = 1; i <= 4; ++i)
      app->db->exec("INSERT INTO products(id,name,price,sort) VALUES(?,?,1000,?)", i, "کالا " + std::to_string(i), i);
    for (int i = 1; i <= 3; ++i)
      app->db->exec("INSERT INTO customers(id,phone,name,created_at) VALUES(?,?,?,?)", i,
                    "0912000000" + std::to_string(i), "مشتری", 10 * i);
  }
  void TearDown() override {
    if (app) app->close();
  }
  void reopen() {
    app->close();
    app = workApp(d);
  }
  json plain() {
    json sold = json::array(), customers = json::array();
    for (const auto& r : app->db->query(kPlainSold)) sold.push_back({r.i(0), r.i(1)});
    for (const auto& r : app->db->query(kPlainCustomers)) customers.push_back({r.i(0), r.i(1), r.i(2), r.i(3)});
    return {{"sold", sold}, {"customers", customers}};
  }
  // What the catalogue (its list and a single product's read) and the
  // customer list show.
  json shown() {
    json sold = json::array(), customers = json::array();
    for (const auto& p : backoffice::listProducts(*app->db)) {
      auto one = backoffice::findProduct(*app->db, p.id);
      EXPECT_TRUE(one && one->sold == p.sold) << "product " << p.id << " read alone";
      sold.push_back({p.id, p.sold});
    }
    for (const auto& r : app->db->query(floor::customerListSelect() + " ORDER BY id")) {
      auto c = db::scan<floor::Customer>(r);
      customers.push_back({c.id, c.visits, c.total_spent, c.last_visit});
    }
    return {{"sold", sold}, {"customers", customers}};
  }
  // Whether every kept count and spending is held as exact.
  bool held() {
    return app->db->queryInt(
               "SELECT (SELECT COUNT(*) FROM product_sold WHERE weight IS NULL)+(SELECT COUNT(*) FROM "
               "customer_figures WHERE spent_weight IS NULL)") == 0;
  }
  void bill(int64_t id, int64_t customer, int64_t dayKey, const std::string& total, const char* status = "paid",
            int64_t at = 0) {
    app->db->exec("INSERT INTO bills(id,type,customer_id,total,status,workday_id,day,created_at) VALUES(?,'direct',?," +
                      total + ",?,?,?,?)",
                  id, customer, status, day, dayKey, at ? at : 1000 + id);
  }
  void item(int64_t bill, const std::string& product, const std::string& qty, int64_t play = 0) {
    app->db->exec("INSERT INTO items(session_id,bill_id,product_id,name,qty,unit_price,created_at) VALUES(?,?," +
                      product + ",'کالا'," + qty + ",1000,1)",
                  play, bill);
  }
  TempDir d;
  std::unique_ptr<App> app;
  int64_t day = 0;
};

TEST_F(KeptFigures, EveryWriteOfTheRowsShowsAsThePlainReading) {
  struct Step {
    const char* what;
    std::function<void()> write;
    bool held;
  };
  auto exec = [&](const char* sql) { return [this, sql] { app->db->exec(sql); }; };
  const Step kSteps[] = {
      {"a sale of two products",
       [&] {
         bill(1, 1, 20240101, "5000");
         item(1, "1", "2");
         item(1, "2", "1");
       },
       true},
      {"a play's goods, not sold yet", [&] { item(0, "1", "7", 5); }, true},
      {"the play checked out",
       [&] {
         bill(2, 2, 20240101, "7000");
         app->db->exec(
             "UPDATE items SET bill_id=2 WHERE "
             "session_id=5");
       },
       true},
      {"an item's quantity changed", exec("UPDATE items SET qty=4 WHERE session_id=5"), true},
      {"an item moved to another product", exec("UPDATE items SET product_id=3 WHERE session_id=5"), true},
      {"an item moved to another bill", exec("UPDATE items SET bill_id=1 WHERE session_id=5"), true},
      {"an item taken back to its play", exec("UPDATE items SET bill_id=0 WHERE session_id=5"), true},
      {"an item deleted", exec("DELETE FROM items WHERE session_id=5"), true},
      {"a bill voided", exec("UPDATE bills SET status='void' WHERE id=1"), true},
      {"a void bill live again", exec("UPDATE bills SET status='open' WHERE id=1"), true},
      {"a bill paid", exec("UPDATE bills SET status='paid',paid=total WHERE id=1"), true},
      {"a second bill of the day for a customer",
       [&] {
         bill(3, 1, 20240101, "2000");
         item(3, "2", "3");
       },
       true},
      {"a bill on another day", [&] { bill(4, 1, 20240102, "1000"); }, true},
      {"a bill moved to another customer", exec("UPDATE bills SET customer_id=3 WHERE id=3"), true},
      {"a bill moved to no customer", exec("UPDATE bills SET customer_id=0 WHERE id=4"), true},
      {"a bill's day changed", exec("UPDATE bills SET day=20240105 WHERE id=2"), true},
      {"a bill's instant changed", exec("UPDATE bills SET created_at=99999 WHERE id=1"), true},
      {"a bill's total changed", exec("UPDATE bills SET total=6500 WHERE id=1"), true},
      {"a refund: a negative quantity and total",
       [&] {
         bill(5, 2, 20240103, "-3000");
         item(5, "1", "-2");
       },
       true},
      {"a customer's only bill voided", exec("UPDATE bills SET status='void' WHERE customer_id=3"), true},
      {"a product deleted after its sales", exec("UPDATE products SET deleted=1 WHERE id=2"), true},
      {"a deleted product's goods sold", [&] { item(2, "2", "5"); }, true},
      {"goods of no product", [&] { item(2, "0", "9"); }, true},
      {"a bill deleted, its items left", exec("DELETE FROM bills WHERE id=2"), true},
      {"a new bill under the left items' number", [&] { bill(2, 1, 20240104, "900"); }, true},
      {"a bill's number changed", exec("UPDATE bills SET id=20 WHERE id=2"), true},
      {"items on a bill that is not there", [&] { item(77, "1", "4"); }, true},
      {"a quantity past 2^52", [&] { item(1, "3", "4503599627370497"); }, false},
      {"read from the rows after it is gone", exec("DELETE FROM items WHERE qty=4503599627370497"), false},
      {"a quantity as text", [&] { item(1, "1", "'12ab'"); }, false},
      {"a quantity of a fraction", [&] { item(1, "1", "2.5"); }, false},
      {"the greatest quantity twice",
       [&] {
         item(3, "1", "9223372036854775807");
         item(3, "1", "9223372036854775807");
       },
       false},
      {"the least quantity", [&] { item(3, "3", "-9223372036854775808"); }, false},
      {"a product named as text", [&] { item(3, "'x'", "1"); }, false},
      {"a total past 2^52", [&] { bill(6, 1, 20240101, "4503599627370497"); }, false},
      {"the greatest total twice",
       [&] {
         bill(7, 2, 20240101, "9223372036854775807");
         bill(8, 2, 20240102, "9223372036854775807");
       },
       false},
      {"a customer named as text",
       [&] {
         bill(9, 0, 20240101, "100");
         app->db->exec(
             "UPDATE bills SET "
             "customer_id='x' WHERE id=9");
       },
       false},
      {"a day as text", exec("UPDATE bills SET day='d' WHERE id=3"), false},
  };
  EXPECT_EQ(shown(), plain());
  for (const Step& step : kSteps) {
    SCOPED_TRACE(step.what);
    step.write();
    EXPECT_EQ(shown(), plain());
    EXPECT_EQ(held(), step.held);
  }
  // The next open reads them again from the rows: exact again once the
  // absurd rows are gone.
  app->db->exec("DELETE FROM items WHERE typeof(qty)<>'integer' OR qty NOT BETWEEN -1000 AND 1000");
  app->db->exec("DELETE FROM bills WHERE total>4503599627370496");
  reopen();
  EXPECT_TRUE(held());
  EXPECT_EQ(shown(), plain());
  bill(10, 1, 20240109, "100");
  item(10, "1", "1");
  EXPECT_EQ(shown(), plain());
  EXPECT_TRUE(held());
}

// Random writes of the rows, from a small set so that they meet: each read
// after each write shows the plain reading, and so does the next open.
TEST_F(KeptFigures, RandomWritesShowAsThePlainReading) {
  uint64_t seed = std::random_device{}();
  if (const char* s = std::getenv("VT_SEED")) seed = std::strtoull(s, nullptr, 10);
  SCOPED_TRACE("VT_SEED=" + std::to_string(seed));
  std::mt19937_64 rng(seed);
  auto pick = [&](int64_t lo, int64_t hi) { return std::uniform_int_distribution<int64_t>(lo, hi)(rng); };
  const char* kStatus[] = {"paid", "open", "credit", "void"};
  for (int step = 0; step < 400; ++step) {
    std::string what;
    switch (pick(0, 9)) {
      case 0:
      case 1: {
        int64_t id = pick(1, 12);
        if (app->db->queryInt("SELECT COUNT(*) FROM bills WHERE id=?", id) > 0) break;
        what = "bill " + std::to_string(id);
        bill(id, pick(0, 3), 20240100 + pick(1, 4), std::to_string(pick(-500, 9000)), kStatus[pick(0, 3)], pick(1, 50));
        break;
      }
      case 2:
      case 3:
        what = "item";
        item(pick(0, 13), std::to_string(pick(0, 5)), std::to_string(pick(-2, 9)), pick(0, 2));
        break;
      case 4:
        what = "status";
        app->db->exec("UPDATE bills SET status=? WHERE id=?", kStatus[pick(0, 3)], pick(1, 12));
        break;
      case 5:
        what = "item changed";
        app->db->exec("UPDATE items SET qty=?,bill_id=?,product_id=? WHERE id=?", pick(-2, 9), pick(0, 13), pick(0, 5),
                      pick(1, 40));
        break;
      case 6:
        what = "bill changed";
        app->db->exec("UPDATE bills SET customer_id=?,day=?,total=?,created_at=? WHERE id=?", pick(0, 3),
                      20240100 + pick(1, 4), pick(-500, 9000), pick(1, 50), pick(1, 12));
        break;
      case 7:
        what = "deleted";
        app->db->exec(pick(0, 1) ? "DELETE FROM bills WHERE id=?" : "DELETE FROM items WHERE id=?", pick(1, 40));
        break;
      case 8:
        what = "renumbered";
        if (int64_t to = pick(13, 20); app->db->queryInt("SELECT COUNT(*) FROM bills WHERE id=?", to) == 0)
          app->db->exec("UPDATE bills SET id=? WHERE id=?", to, pick(1, 12));
        break;
      default:
        what = "product deleted or back";
        app->db->exec("UPDATE products SET deleted=? WHERE id=?", pick(0, 1), pick(1, 4));
    }
    SCOPED_TRACE("step " + std::to_string(step) + ": " + what);
    ASSERT_EQ(shown(), plain());
    ASSERT_TRUE(held());
  }
  auto before = plain();
  reopen();
  EXPECT_EQ(shown(), before);
}

// An open that finds the figures as this program's text made them, kept by
// its triggers since, takes them as they are and writes nothing: reading
// them again from every item and bill ever written made each start of a shop
// with years behind it wait. Made by another program's text (so the meta row
// says), they are made anew from the rows, whatever they hold. Made anew on
// a closed file, as a restore makes an upload another program wrote, the
// open after keeps them.
TEST_F(KeptFigures, AnOpenTakesWhatThisProgramMadeAndNothingElse) {
  bill(1, 1, 20240101, "5000");
  item(1, "1", "2");
  bill(2, 2, 20240102, "7000");
  item(2, "3", "4");
  auto before = plain();
  std::string file = d / "work/vyratolme.db", log = file + "-wal";
  auto logSize = [&] { return std::filesystem::exists(log) ? std::filesystem::file_size(log) : 0; };
  app->close();
  app = workApp(d);
  EXPECT_EQ(logSize(), 0u) << "the open wrote nothing";
  EXPECT_EQ(shown(), before);

  app->close();
  {
    auto h = db::DB::open(file);
    h->exec("UPDATE meta SET value='another program' WHERE key='figures'");
    h->tx([](db::Tx& t) { remakeRunningFigures(t); });
    h->exec("PRAGMA wal_checkpoint(TRUNCATE)");
    h->close();
  }
  app = workApp(d);
  EXPECT_EQ(logSize(), 0u) << "the open after the figures were made anew wrote nothing";
  EXPECT_EQ(shown(), before);

  app->db->exec(
      "UPDATE meta SET value='another program' WHERE key='figures'; UPDATE product_sold SET sold=99, weight=99; "
      "UPDATE customer_figures SET visits=9, spent=9, spent_weight=9, last_visit=9");
  reopen();
  EXPECT_TRUE(held());
  EXPECT_EQ(shown(), before);
}

// A file from before the kept figures, one that brings code of its own under
// their triggers' names, and one with tables of another shape under theirs:
// the open makes them from the rows and from this program's text.
TEST_F(KeptFigures, AnOpenMakesThemFromTheRowsAndItsOwnText) {
  bill(1, 1, 20240101, "5000");
  item(1, "1", "2");
  std::string drop = "DROP TABLE product_sold; DROP TABLE customer_figures;";
  for (std::string_view name : core::kSchemaCode) drop += "DROP TRIGGER " + std::string(name) + ";";
  app->db->exec(drop);
  bill(2, 2, 20240101, "7000");
  item(2, "1", "3");
  item(2, "4", "1");
  reopen();
  EXPECT_TRUE(held());
  EXPECT_EQ(shown(), plain());
  EXPECT_EQ(plain()["sold"][0], json::array({1, 5}));

  app->db->exec(
      "DROP TRIGGER product_sold_item_in; CREATE TRIGGER product_sold_item_in AFTER INSERT ON items "
      "BEGIN DELETE FROM bills; END;");
  reopen();
  item(2, "2", "1");
  EXPECT_EQ(app->db->queryInt("SELECT COUNT(*) FROM bills"), 2);
  EXPECT_EQ(shown(), plain());

  // Kept from one open to the next; a table of another shape under their
  // names is made anew.
  app->db->exec("DROP TABLE product_sold; CREATE TABLE product_sold(product_id TEXT PRIMARY KEY, sold REAL, weight)");
  app->db->exec("INSERT INTO product_sold VALUES(1, 99, 99)");
  app->db->exec(
      "DROP TABLE customer_figures; CREATE TABLE customer_figures(customer_id INTEGER PRIMARY KEY, visits "
      "INTEGER, spent INTEGER, spent_weight INTEGER, last_visit, extra)");
  reopen();
  EXPECT_EQ(app->db->queryInt("SELECT COUNT(*) FROM pragma_table_info('product_sold') WHERE name='product_id' AND "
                              "type='INTEGER'"),
            1);
  EXPECT_EQ(app->db->queryInt("SELECT COUNT(*) FROM pragma_table_info('customer_figures')"), 5);
  EXPECT_TRUE(held());
  EXPECT_EQ(shown(), plain());
  item(2, "1", "1");
  EXPECT_EQ(shown(), plain());
}

}  // namespace
}  // namespace vt
