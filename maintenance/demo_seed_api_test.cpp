// The demo's sample shop: written once per database of every workspace but
// work, row for row as the practice shop is, in one transaction at one instant.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/app.h"
#include "core/database.h"
#include "core/files.h"
#include "core/workspace.h"
#include "maintenance/demo_seed.h"
#include "testing/api.h"

namespace vt {
namespace {

// The moves are counted to show that the sample stock was set without one.
struct Counts {
  int64_t tariffs, stations, categories, products, users, moves;
  bool operator==(const Counts&) const = default;
};

// Counts rows marked as deleted too, since there is no WHERE; the tests on deleted samples rely on
// that.
Counts countsOf(db::Q& q) {
  auto n = [&](const char* table) { return q.queryInt(std::string("SELECT COUNT(*) FROM ") + table); };
  return {n("tariffs"), n("stations"), n("categories"), n("products"), n("users"), n("stock_moves")};
}

// Lets a failed EXPECT_EQ print the counts by name instead of as raw bytes.
std::ostream& operator<<(std::ostream& os, const Counts& c) {
  return os << c.tariffs << " tariffs, " << c.stations << " stations, " << c.categories << " categories, " << c.products
            << " products, " << c.users << " users, " << c.moves << " moves";
}

// In the order of the members: 4 tariffs, 8 stations, 5 categories, 15 products, 1 user and no
// stock move.
constexpr Counts kSampleShop{4, 8, 5, 15, 1, 0};
constexpr Counts kEmpty{0, 0, 0, 0, 0, 0};

class DemoSeed : public testing::ApiFixture {
 protected:
  // An empty mode leaves workspace.json unwritten, which is how a start before any choice is set
  // up.
  void prepareDataDir() override {
    if (!mode.empty()) testing::writeText(dir / "workspace.json", "{\"mode\":\"" + mode + "\"}");
  }
  // Starts the server again without clearing the data directory, so the second start meets the
  // database the first one left.
  void reopen() {
    stopServer();
    startServer();
  }
  std::string mode = "demo";
};

TEST_F(DemoSeed, TheDemoHoldsThePracticeShopOnceHoweverOftenItOpens) {
  EXPECT_EQ(countsOf(*app->db), kSampleShop);
  reopen();
  EXPECT_EQ(countsOf(*app->db), kSampleShop) << "opened twice, filled once";
  EXPECT_EQ(getMeta(*app->db, "seeded"), "1");

  // Every row carries the one instant of the filling.
  const std::string at = std::to_string(clockMs.load());
  // UNION drops duplicates, so a count of 1 means that all the instants are equal. With UNION ALL
  // the 4 tariffs, 15 products and 1 user would give 20.
  EXPECT_EQ(app->db->queryInt("SELECT COUNT(*) FROM (SELECT created_at FROM tariffs UNION SELECT created_at FROM "
                              "products UNION SELECT created_at FROM users)"),
            1);
  EXPECT_EQ(app->db->queryInt("SELECT created_at FROM users"), clockMs.load());

  auto tariffs = app->db->query("SELECT id,name,color,plans,special FROM tariffs ORDER BY id");
  ASSERT_EQ(tariffs.size(), 4u);
  // Compared as parsed JSON, so the order of keys and the spacing of the stored text do not
  // matter.
  EXPECT_EQ(json::parse(tariffs[0].s(3)), json::parse(R"([
      {"id":"p1","label":"۱ دسته","price":80000,"special_price":100000},
      {"id":"p2","label":"۲ دسته","price":100000,"special_price":125000},
      {"id":"p3","label":"۳ دسته","price":130000,"special_price":162500},
      {"id":"p4","label":"۴ دسته","price":160000,"special_price":200000},
      {"id":"p5","label":"آنلاین","price":90000,"special_price":110000}])"));
  const char* kTariffs[] = {"1|پلی‌استیشن ۵|#3d8bff", "2|پلی‌استیشن ۴|#5b7cff",
                            "3|کامپیوتر (PC)|#00e5ff", "4|بیلیارد|#2ee66b"};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(tariffs[i].s(0) + "|" + tariffs[i].s(1) + "|" + tariffs[i].s(2), kTariffs[i]);
    EXPECT_EQ(
        json::parse(tariffs[i].s(4)),
        json::parse(R"({"enabled":false,"label":"ساعات شبانه","windows":[{"from":"22:00","to":"02:00","days":[]}]})"))
        << kTariffs[i];
  }
  EXPECT_EQ(json::parse(tariffs[3].s(3)),
            json::parse(R"([{"id":"p1","label":"میز","price":150000,"special_price":180000}])"));

  EXPECT_EQ(rows("stations"),
            "1|PS5 ۱|ps5|1||1|1||0\n2|PS5 ۲|ps5|1||2|1||0\n3|PS5 ۳|ps5|1||3|1||0\n4|PS5 VIP|ps5|1||4|1||0\n"
            "5|PS4 ۱|ps4|2||5|1||0\n6|PS4 ۲|ps4|2||6|1||0\n7|PC ۱|pc|3||7|1||0\n8|بیلیارد ۱|billiard|4||8|1||0\n");
  EXPECT_EQ(
      rows("categories"),
      "1|یخچال|🧊|#00e5ff|1|0\n2|تنقلات|🍿|#ffb020|2|0\n3|کافی‌شاپ|☕|#ff7a1a|3|0\n4|غذا|🍔|#ff3b5c|4|0\n"
      "5|خدمات ویژه|⭐|#9b6bff|5|0\n");

  std::string products;
  for (const auto& r : app->db->query("SELECT code,sort,name,icon,category_id,kind,price,cost,stock,track_stock,"
                                      "active,warehouse_id,created_at FROM products ORDER BY id")) {
    // Builds one line per product with the columns joined by "|", in the order of the SELECT; the
    // lines in kProducts follow that order.
    for (size_t i = 0; i < r.size(); ++i) products += (i ? "|" : "") + r.s(i);
    products += "\n";
  }
  std::string expected;
  // Each line ends with track_stock. The three columns after it are the same for every product and
  // are added in the loop below: active 1, warehouse 0 and the shared instant.
  const char* kProducts[] = {
      "100|1|نوشابه|🥤|1|goods|25000|17000|24|1",
      "101|2|آب معدنی|💧|1|goods|10000|6000|24|1",
      "102|3|انرژی‌زا|⚡|1|goods|60000|42000|12|1",
      "103|4|دوغ|🥛|1|goods|20000|13000|12|1",
      "104|5|چیپس|🍟|2|goods|30000|21000|20|1",
      "105|6|پفک|🍿|2|goods|25000|17000|20|1",
      "106|7|شکلات|🍫|2|goods|20000|14000|30|1",
      "107|8|کیک|🧁|2|goods|20000|13000|20|1",
      "108|9|اسپرسو|☕|3|goods|50000|15000|0|0",
      "109|10|چای|🍵|3|goods|20000|4000|0|0",
      "110|11|هات‌چاکلت|🍫|3|goods|60000|20000|0|0",
      "111|12|ساندویچ|🥪|4|goods|120000|70000|0|0",
      "112|13|پیتزا|🍕|4|goods|250000|150000|0|0",
      "113|14|اجاره هدست|🎧|5|service|30000|0|0|0",
      "114|15|دسته اضافه|🎮|5|service|20000|0|0|0",
  };
  for (const char* p : kProducts) expected += std::string(p) + "|1|0|" + at + "\n";
  EXPECT_EQ(products, expected);
  EXPECT_EQ(get("/api/products/1/moves")["items"], json::array()) << "a stock of 24 without a history";

  EXPECT_EQ(rows("users"), "1|مدیر|admin||1|" + at + "|0\n") << "an administrator without a PIN";
  // The four dumps are joined, so the result is empty only if every one of these tables is.
  EXPECT_EQ(rows("warehouses") + rows("customers") + rows("settings") + rows("bills"), "")
      << "no warehouse, customer, settings row or bill";
}

TEST_F(DemoSeed, ADatabaseIsFilledOnceEvenWhenItsSamplesAreGone) {
  // The rows stay in their tables and are only marked, so countsOf still finds all of them after
  // the reopening; a second filling would show as higher counts.
  app->db->exec("UPDATE stations SET deleted=1");
  app->db->exec("UPDATE products SET deleted=1,active=0");
  reopen();
  EXPECT_EQ(app->db->queryInt("SELECT COUNT(*) FROM stations WHERE deleted=0"), 0);
  EXPECT_EQ(countsOf(*app->db), kSampleShop);

  // A file without the mark (a backup of an older make, say) gets the
  // samples beside its own rows.
  app->db->exec("DELETE FROM meta WHERE key='seeded'");
  reopen();
  // The 8 stations marked as deleted above are still there and the new filling adds 8 more, so 16
  // in all and 8 that are not deleted.
  EXPECT_EQ(app->db->queryInt("SELECT COUNT(*) FROM stations"), 16);
  EXPECT_EQ(app->db->queryInt("SELECT COUNT(*) FROM stations WHERE deleted=0"), 8);
}

TEST_F(DemoSeed, EveryWorkspaceButWorkIsFilled) {
  struct Case {
    std::string mode;  // "" for a first start, before a choice
    Counts want;
  };
  // For "work", seed returns before it touches meta, so the mark of "1" expected below does not
  // come from writeSampleShop and does not by itself mean that samples are there.
  const Case kCases[] = {{"", kSampleShop}, {"legacy", kSampleShop}, {"work", kEmpty}};
  for (const Case& c : kCases) {
    stopServer();
    // Clears the previous case's database and workspace.json, which would otherwise decide the
    // next start.
    std::filesystem::remove_all(dir.path());
    std::filesystem::create_directories(dir.path());
    // Must be set before startServer, since prepareDataDir reads it to write workspace.json.
    mode = c.mode;
    if (mode == "legacy") openWorkspaceDB(dir / "vyratolme.db")->close();  // an older make's database in the root
    startServer();
    EXPECT_EQ(app->mode, c.mode.empty() ? "welcome" : c.mode);
    EXPECT_EQ(countsOf(*app->db), c.want) << app->mode;
    EXPECT_EQ(getMeta(*app->db, "seeded"), "1") << app->mode;
    EXPECT_EQ(getMeta(*app->db, "setup_complete"), c.mode == "work" ? "0" : "") << app->mode;
  }
}

// A failing statement leaves nothing of the filling and fails the opening.
// The opening stock the books explain a sample's stock by is found for a
// shop an earlier version seeded, whose names were written without U+200C.
TEST(DemoSeedStock, ASampleIsKnownByItsNameAsSpelledThenOrNow) {
  struct Case {
    const char* code;
    std::string name;
    int64_t want;
  };
  const Case kCases[] = {
      {"102", "انرژی\u200cزا", 12},
      {"102",
       "انرژی"
       "زا",
       12},  // two literals: the spelling rewrite leaves the old form
      {"100", "نوشابه", 24},
      {"100", "دوغ", 0},  // another sample's name under this code
      {"999", "نوشابه", 0},
  };
  // Code 102 is index 2 in the sample table, the third product, with a stock of 12. Both spellings
  // find it because sampleOpeningStock strips U+200C from either side before comparing.
  for (const auto& c : kCases) EXPECT_EQ(maintenance::sampleOpeningStock(c.code, c.name), c.want) << c.code << c.name;
}

TEST(DemoSeedStep, AFailureRollsTheWholeFillingBack) {
  testing::TempDir dir;
  std::shared_ptr<db::DB> h = openWorkspaceDB(dir / "vyratolme.db");
  // The administrator is the last row writeSampleShop inserts, so the trigger fails it when all
  // tariffs, stations, categories and products are already written in the open transaction. That
  // leaves the most to roll back.
  h->exec("CREATE TRIGGER no_admin BEFORE INSERT ON users BEGIN SELECT RAISE(ABORT, 'disk is full'); END");
  // A default App is enough here: seed uses it only to read the time.
  App app;
  EXPECT_THROW(maintenance::seed(app, *h, "demo"), Error);
  EXPECT_EQ(countsOf(*h), kEmpty) << "the tariffs, stations and products written before it are gone";
  // Without the mark the next call tries again instead of taking the shop as filled.
  EXPECT_FALSE(lookupMeta(*h, "seeded"));
  h->exec("DROP TRIGGER no_admin");
  // The same handle is used again, which also shows that the failed transaction did not stay open
  // on it.
  maintenance::seed(app, *h, "demo");
  EXPECT_EQ(countsOf(*h), kSampleShop);
  h->close();
}

}  // namespace
}  // namespace vt
