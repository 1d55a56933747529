// The first-run setup over HTTP on a new work workspace: the draft and its
// limits, every refusal of the check in its order with nothing changed, the
// refusals of a workspace that holds data or is not new, a completion that
// fails at its last row, and a completed shop with its rows, settings, meta
// values and the administrator's login.
#include <gtest/gtest.h>

#include "access/pin.h"
#include "core/database.h"
#include "core/messages.h"
#include "core/settings.h"
#include "core/util.h"
#include "floor/messages.h"
#include "maintenance/messages.h"
#include "maintenance/setup.h"
#include "testing/api.h"

namespace vt {
namespace {

namespace msg = maintenance::msg;
using testing::Refusal;
using testing::Reply;

// Every table and value a completion writes, and those it must never touch.
#define SETUP_TABLES                                                                                                   \
  {                                                                                                                    \
    "warehouses", "categories", "products", "stock_moves", "tariffs", "stations", "users", "settings", "meta", "logs", \
        "customers", "bills"                                                                                           \
  }

// A shop as the wizard sends it: names with and without surrounding blanks,
// goods with and without opening stock, a service, one tariff of two plans.
json shopDocument() {
  // Other tests address rows here by position: "/products/1/..." is the plain goods row without
  // category, code or stock, and "/stations/1/..." the pc, whose names also appear in the expected
  // messages. Reordering or inserting rows breaks those pointers and the row ids the
  // completed-shop test expects.
  return {
      {"step", 5},
      {"shop", "  گیم‌نت آرش  "},
      {"phone", " " + std::string(45, '1') + " "},
      {"address", "تهران، خیابان آزادی"},
      {"currency", "تومان"},
      {"admin", "\u3000آرش "},
      {"pin", "0123"},
      {"warehouses", {"یخچال", "انبار"}},
      {"categories", {"نوشیدنی", "تنقلات"}},
      {"products",
       {
           {{"name", " نوشابه "},
            {"code", "A1"},
            {"category", "نوشیدنی"},
            {"warehouse", "یخچال"},
            {"price", 25000},
            {"cost", 15000},
            {"stock", 12},
            {"kind", "goods"}},
           {{"name", "چیپس"},
            {"code", ""},
            {"category", ""},
            {"warehouse", "انبار"},
            {"price", 30000},
            {"cost", 20000},
            {"stock", 0},
            {"kind", "goods"}},
           {{"name", "اجاره هدست"},
            {"code", "S1"},
            {"category", "تنقلات"},
            {"warehouse", ""},
            {"price", 30000},
            {"cost", 0},
            {"stock", 5},
            {"kind", "service"}},
       }},
      {"tariffs",
       {{{"name", " پلی ۵ "},
         {"color", "#00e5ff"},
         {"plans", {{{"label", "۱ دسته"}, {"price", 80000}}, {{"label", "۲ دسته"}, {"price", 100000}}}},
         {"special", {{"enabled", false}, {"windows", json::array()}}}}}},
      {"stations",
       {{{"name", " PS5 ۱ "}, {"kind", "ps5"}, {"tariff", 0}}, {{"name", "کامپیوتر"}, {"kind", "pc"}, {"tariff", 0}}}},
  };
}

// Runs the tests against an app whose data directory says "work", the mode in which the setup
// routes answer. The helpers read the database directly, so a test can compare what was stored
// with what the API reports.
class Setup : public testing::ApiFixture {
 protected:
  // The mode in this file is the one difference from SetupInDemo, where the same requests all get
  // 409.
  void prepareDataDir() override { testing::writeText(dir / "workspace.json", "{\"mode\":\"work\"}"); }

  // Returns the raw stored text, so a test can look inside the draft without the GET route in
  // between.
  std::string meta(const std::string& key) { return getMeta(*app->db, key); }
  // The table name is pasted into the SQL as it is, so pass only fixed names.
  int64_t count(const std::string& table) { return app->db->queryInt("SELECT COUNT(*) FROM " + table); }

  // The document with one member changed (a JSON pointer into it).
  static json with(const std::string& pointer, const json& value) {
    // Builds a new document on each call, so one case cannot leak into the next. A number in the
    // pointer is an array index, and a last key that does not exist yet is added:
    // "/tariffs/0/plans/1/special_price" puts a field into a plan that was written without one.
    json d = shopDocument();
    d[json::json_pointer(pointer)] = value;
    return d;
  }
};

// Goes through the life of a draft: the empty answer before any PUT, an unfinished document that
// comes back as sent, one refusal per row limit, and last a draft with all five lists exactly at
// their limits.
TEST_F(Setup, ADraftKeepsWhateverItHoldsButThePINAndItsRowLimits) {
  Reply none = get("/api/setup");
  ASSERT_EQ(none.status, 200) << none.text;
  // The whole object is compared, so a field added to or dropped from SetupDraft fails here. The
  // nulls are its optional lists in their absent state.
  EXPECT_EQ(none["draft"], (json{{"step", 0},
                                 {"shop", ""},
                                 {"phone", ""},
                                 {"address", ""},
                                 {"currency", ""},
                                 {"admin", ""},
                                 {"warehouses", nullptr},
                                 {"categories", nullptr},
                                 {"products", nullptr},
                                 {"tariffs", nullptr},
                                 {"stations", nullptr}}))
      << "before any draft: an empty one, its lists null";

  // Only the limits are checked: a blank shop and a station on a tariff that
  // does not exist are kept as they are.
  json unfinished = {{"step", 2},
                     {"shop", " "},
                     {"pin", "1234"},
                     {"warehouses", {" یخچال", " یخچال"}},
                     {"stations", {{{"name", ""}, {"kind", "vr"}, {"tariff", 9}}}}};
  ASSERT_EQ(put("/api/setup", unfinished).status, 200);
  // Looks at the stored text and not only at the answer, because GET would hide a PIN that had
  // been stored. The search covers the whole text, so the document above must not hold the letters
  // "pin" anywhere else.
  EXPECT_EQ(meta("setup_draft").find("pin"), std::string::npos) << "the PIN is never stored";
  Reply back = get("/api/setup");
  EXPECT_FALSE(back["draft"].contains("pin"));
  EXPECT_EQ(back["draft"]["step"], 2);
  EXPECT_EQ(back["draft"]["shop"], " ");
  // Two equal names with a leading blank break two rules of uniqueSetupNames, yet the draft keeps
  // both. Those rules apply at completion.
  EXPECT_EQ(back["draft"]["warehouses"], (json{" یخچال", " یخچال"}));
  EXPECT_EQ(back["draft"]["stations"][0], (json{{"name", ""}, {"kind", "vr"}, {"tariff", 9}}));
  EXPECT_EQ(back["draft"]["products"], nullptr) << "a list left out stays absent";

  // One row over each limit is refused; a draft at every limit is kept.
  struct Limit {
    const char* list;
    size_t max;
    json row;
  };
  // The limits are written as numbers and not taken from the kMaxSetup constants, so changing a
  // constant shows up here. A row carries only a name, since a draft may leave the other fields
  // out.
  const Limit kLimits[] = {{"products", 500, {{"name", "کالا"}}},
                           {"stations", 200, {{"name", "میز"}}},
                           {"tariffs", 50, {{"name", "تعرفه"}}},
                           {"warehouses", 50, "انبار"},
                           {"categories", 100, "دسته"}};
  json full = json::object();
  std::vector<Refusal> over;
  // Each turn adds a list at its limit to the one full document, and makes a separate document
  // holding just that list with one row more, for example 501 products. No other list can then be
  // the cause of the refusal.
  for (const Limit& l : kLimits) {
    // All rows of a list are copies of one row, which works because a draft is not checked for
    // repeated names.
    full[l.list] = json(std::vector<json>(l.max, l.row));
    over.push_back({std::string("one too many ") + l.list, "PUT", "/api/setup",
                    json{{l.list, std::vector<json>(l.max + 1, l.row)}}, 400, msg::kTooManyRows});
  }
  // A draft may hold unfinished values but not values of the wrong type: the body is refused while
  // it is read, and the message gives the field, the expected type and the type found.
  over.push_back({"a step that is no number", "PUT", "/api/setup", json{{"step", "دو"}}, 400,
                  std::string(::vt::msg::kBadBody) + "field \"step\": expected an integer, got string"});
  // The draft lives in the meta table, so that is the table a refused PUT must leave alone.
  expectRefusals(over, {"meta"});
  // This PUT replaces the unfinished draft. It also shows that the limits are inclusive: 500
  // products pass where 501 were refused.
  ASSERT_EQ(put("/api/setup", full).status, 200);
  EXPECT_EQ(get("/api/setup")["draft"]["products"].size(), 500u);
  // The flag is text, "0" until a completion turns it into "1".
  EXPECT_EQ(meta("setup_complete"), "0") << "a draft sets nothing up";
}

// Sends documents that differ from a valid one in a single member or list, and expects the message
// of the rule that was broken. The cases are listed in the order of the check, so a new rule
// belongs at the place where validateSetup applies it.
TEST_F(Setup, EveryFaultOfTheDocumentIsRefusedInTheCheckOrderAndChangesNothing) {
  ASSERT_EQ(put("/api/setup", shopDocument()).status, 200) << "a draft the refusals must leave as it is";
  std::string code32;  // 16 Persian letters: 16 code points, 32 bytes
  // A product code is limited by bytes. These 16 letters take two bytes each in UTF-8, 32 in all,
  // and are refused although 16 characters would fit a limit of 30.
  for (int i = 0; i < 16; ++i) code32 += "ک";
  json thirteenPlans = json::array();
  // These plans also have a blank label and a price of -1, so the kTooManyPlans answer shows that
  // plans are counted before their contents are checked.
  for (int i = 0; i < 13; ++i) thirteenPlans.push_back({{"label", ""}, {"price", -1}});
  json threeTariffs = shopDocument()["tariffs"];
  // Three tariffs have the positions 0 to 2, which makes 3 the first position outside the list.
  threeTariffs.push_back(threeTariffs[0]);
  threeTariffs.push_back(threeTariffs[0]);
  json twoCodes = shopDocument()["products"];
  // The first product already has the code "A1", so the second one now repeats it.
  twoCodes[1]["code"] = "A1";
  std::string longName;  // 61 code points
  for (int i = 0; i < 61; ++i) longName += "ن";

  // Fixes what the cases share, the completion route and status 400, and leaves the name, the
  // document and the expected message to vary.
  auto complete = [](const char* name, json body, const std::string& error) {
    return Refusal{name, "POST", "/api/setup/complete", std::move(body), 400, error};
  };
  // Some changes cause a second fault further on, and the expected message then fixes the order.
  // The 51 equal warehouses are also repeated names and drop the warehouse the first product uses,
  // yet the row limit answers. The repeated category removes the one the service belongs to, yet
  // the category message comes, so names are checked before products.
  const std::vector<Refusal> kCases = {
      complete("a blank shop", with("/shop", " \u00a0 "), msg::kShopNameRequired),
      complete("a shop of 81 code points", with("/shop", std::string(81, 'x')), msg::kShopNameRequired),
      complete("a blank administrator", with("/admin", "\t"), msg::kAdminNameRequired),
      complete("an administrator of 61 code points", with("/admin", longName), msg::kAdminNameRequired),
      complete("a PIN of three digits", with("/pin", "123"), msg::kBadAdminPIN),
      complete("a PIN of nine digits", with("/pin", "123456789"), msg::kBadAdminPIN),
      complete("a PIN with a space", with("/pin", "1234 "), msg::kBadAdminPIN),
      complete("a PIN with a letter", with("/pin", "12a4"), msg::kBadAdminPIN),
      complete("four Persian digits: eight bytes, none ASCII", with("/pin", "۱۲۳۴"), msg::kBadAdminPIN),
      complete("two Persian digits: four bytes", with("/pin", "۱۲"), msg::kBadAdminPIN),
      complete("no PIN", with("/pin", ""), msg::kBadAdminPIN),
      complete("another currency", with("/currency", "دلار"), msg::kChooseCurrency),
      complete("51 warehouses", with("/warehouses", std::vector<std::string>(51, "انبار")), msg::kTooManyRows),
      complete("an untrimmed warehouse name", with("/warehouses/0", " یخچال"),
               fillIn(msg::kBadSetupName, {msg::kWarehouseLabel})),
      complete("a repeated category", with("/categories/1", "نوشیدنی"),
               fillIn(msg::kBadSetupName, {msg::kCategoryLabel})),
      complete("a blank product name", with("/products/1/name", "  "), msg::kProductNamesRequired),
      complete("a price below zero", with("/products/1/cost", -1), msg::kBadProductFigures),
      complete("a price above 1e11", with("/products/1/price", 100000000001), msg::kBadProductFigures),
      complete("a stock above 1e7", with("/products/1/stock", 10000001), msg::kBadProductFigures),
      complete("an unknown kind", with("/products/1/kind", "food"), msg::kBadProductKind),
      complete("a product in an unknown category", with("/products/1/category", "غذا"),
               fillIn(msg::kUnknownProductCategory, {"چیپس"})),
      complete("goods without a warehouse", with("/products/1/warehouse", ""),
               fillIn(msg::kChooseProductWarehouse, {"چیپس"})),
      complete("a code of 31 bytes", with("/products/1/code", std::string(31, 'c')), msg::kBadProductCode),
      complete("a code of 16 code points and 32 bytes", with("/products/1/code", code32), msg::kBadProductCode),
      complete("a repeated code", with("/products", twoCodes), msg::kBadProductCode),
      complete("13 plans, each faulty too", with("/tariffs/0/plans", thirteenPlans), msg::kTooManyPlans),
      complete("a tariff without a name", with("/tariffs/0/name", " "), floor::msg::kTariffNameRequired),
      complete("a plan above 1e11", with("/tariffs/0/plans/1/special_price", 100000000001), msg::kTariffTooHigh),
      complete("a blank station name", with("/stations/1/name", " "), msg::kBadStationNames),
      complete("a repeated station name", with("/stations/1/name", " PS5 ۱ "), msg::kBadStationNames),
      complete(
          "a station on tariff index 3 of 3",
          [&] {
            // with() changes one member, and this case needs two: the longer tariff list and the
            // station pointing past its end.
            json d = with("/tariffs", threeTariffs);
            d["stations"][1]["tariff"] = 3;
            return d;
          }(),
          fillIn(msg::kChooseStationTariff, {"کامپیوتر"})),
      complete("a station without a tariff", with("/stations/1/tariff", -1),
               fillIn(msg::kChooseStationTariff, {"کامپیوتر"})),
      complete("kind vr", with("/stations/1/kind", "vr"), msg::kBadStationKind),
  };
  // Compares all the listed tables, so a refusal that had already written part of the shop, a
  // setting or a new salt would fail.
  expectRefusals(kCases, SETUP_TABLES);
}

// Documents at the edges that the check lets through.
TEST(SetupCheck, TheEdgesItAccepts) {
  // Both strings use letters of two bytes and sit exactly on a limit, but the limits count
  // differently. The shop's name has 80 code points in 160 bytes and passes, so it is measured in
  // code points; the code has 15 letters in 30 bytes, the most a code may take.
  std::string shop80, code30;
  for (int i = 0; i < 80; ++i) shop80 += "ش";
  for (int i = 0; i < 15; ++i) code30 += "ک";
  // An empty pointer marks the case that removes all the lists, and its value is then not used.
  struct Case {
    const char* name;
    const char* pointer;
    json value;
  };
  // The plans here cost exactly 1e11, the highest price that passes, and 12 of them is the highest
  // count. The service may name a warehouse the document lacks, because the warehouse is required
  // of goods only. The document has one tariff, so position 0 is also the last.
  const Case kCases[] = {
      {"a shop of 80 code points", "/shop", shop80},
      {"a PIN of eight digits with leading zeros", "/pin", "00000000"},
      {"the other currency", "/currency", "ریال"},
      {"a code of 15 Persian letters, 30 bytes", "/products/0/code", code30},
      {"a service in no warehouse of the document", "/products/2/warehouse", "هیچ"},
      {"12 plans", "/tariffs/0/plans", json(std::vector<json>(12, {{"label", "حالت"}, {"price", 100000000000}}))},
      {"a station on the last tariff", "/stations/1/tariff", 0},
      {"no lists at all", "", nullptr},
  };
  for (const Case& c : kCases) {
    json d = shopDocument();
    // An empty JSON pointer means the whole document, so using it here would replace the document
    // with null. That is why it is tested first and the lists are erased instead.
    if (*c.pointer) d[json::json_pointer(c.pointer)] = c.value;
    else
      for (const char* list : {"warehouses", "categories", "products", "tariffs", "stations"}) d.erase(list);
    // validateSetup changes its argument, so each case gets a new one.
    maintenance::SetupInput in;
    // The overload for SetupInput reads the draft's fields and then the PIN. The check is called
    // directly, without an app or a database.
    strict(d, in, "");
    EXPECT_NO_THROW(maintenance::validateSetup(in)) << c.name;
  }
  // The remaining lines look at what the check changed in place. The completed-shop test finds the
  // same values in the tables: shop, administrator and tariff names trimmed, the product name with
  // its blanks.
  maintenance::SetupInput in;
  strict(shopDocument(), in, "");
  maintenance::validateSetup(in);
  EXPECT_EQ(in.shop, "گیم‌نت آرش");
  EXPECT_EQ(in.admin, "آرش") << "the Unicode trim: an ideographic space goes too";
  EXPECT_EQ(maintenance::rowsOf(in.tariffs)[0].name, "پلی ۵") << "tariffs come back normalised";
  // The plans were sent without ids. Normalising numbers them from p1, so the plan at index 1
  // becomes p2.
  EXPECT_EQ(maintenance::rowsOf(in.tariffs)[0].plans[1].id, "p2");
  EXPECT_EQ(maintenance::rowsOf(in.products)[0].name, " نوشابه ") << "product names are kept as sent";
}

// The document sent is valid and the workspace is not set up, so the one inserted row is the only
// reason left for the 409. A row marked deleted counts as data too.
TEST_F(Setup, AWorkspaceHoldingAnyRowIsNotSetUp) {
  // One row in each table, deleted where the table can say so: each alone holds the setup back.
  const std::pair<const char*, const char*> kRows[] = {
      {"products", "INSERT INTO products(name,deleted) VALUES('رفته',1)"},
      {"stations", "INSERT INTO stations(name,deleted) VALUES('رفته',1)"},
      {"tariffs", "INSERT INTO tariffs(name,deleted) VALUES('رفته',1)"},
      {"users", "INSERT INTO users(name,deleted) VALUES('رفته',1)"},
      {"bills", "INSERT INTO bills(type,status,created_at) VALUES('direct','void',1)"},
      {"customers", "INSERT INTO customers(phone,name,created_at,deleted) VALUES('09120000000','رفته',1,1)"},
      {"categories", "INSERT INTO categories(name,deleted) VALUES('رفته',1)"},
      {"warehouses", "INSERT INTO warehouses(name,deleted) VALUES('رفته',1)"},
  };
  for (const auto& [table, insert] : kRows) {
    app->db->exec(insert);
    expectRefusals({{table, "POST", "/api/setup/complete", shopDocument(), 409, msg::kWorkspaceHasData}}, SETUP_TABLES);
    // Without this the next table's case would already be refused because of the row left here,
    // and would prove nothing about its own table.
    app->db->exec(std::string("DELETE FROM ") + table);
  }
}

// Makes the write of the setup_complete flag fail and expects the rows written before it to be
// gone. The same request must then succeed once the cause is removed.
TEST_F(Setup, ACompletionThatFailsAtItsLastRowLeavesEverythingAsItWas) {
  ASSERT_EQ(put("/api/setup", shopDocument()).status, 200);
  // A completion replaces the salt. With a known value in place, a salt that was changed and not
  // restored shows up in the snapshot.
  setMeta(*app->db, "pin_salt", std::string(32, 'a'));
  // RAISE(ABORT) undoes only the failing statement in SQLite and leaves the transaction open, so
  // the earlier inserts disappear only if the completion rolls back as a whole. The trigger fires
  // on an UPDATE, so it depends on the flag being an existing row that is updated.
  app->db->exec(
      "CREATE TRIGGER last_row BEFORE UPDATE ON meta WHEN NEW.key='setup_complete' "
      "BEGIN SELECT RAISE(ABORT, 'disk is full'); END");
  // Must be taken after the draft and the salt are stored, since both are part of what is
  // compared.
  std::string before = snapshot(SETUP_TABLES);
  Reply r = post("/api/setup/complete", shopDocument());
  EXPECT_EQ(r.status, 500) << r.text;
  EXPECT_EQ(r["error"], "خطای سرور: disk is full");
  EXPECT_EQ(snapshot(SETUP_TABLES), before) << "every row and meta value as it was, the draft and salt included";
  EXPECT_EQ(post("/api/stations", {{"name", "میز"}})["error"], ::vt::msg::kSetupFirst) << "still not set up";

  // A row left over from the failed attempt would make this second one answer 409 for a workspace
  // that holds data.
  app->db->exec("DROP TRIGGER last_row");
  EXPECT_EQ(post("/api/setup/complete", shopDocument()).status, 200);
}

// Completes the setup once and then follows the result through the tables, the settings, the meta
// values and the first login. The later requests depend on the earlier ones: the login needs the
// administrator's row, and the closed routes are tried with its token.
TEST_F(Setup, ACompletedSetupIsTheShopWithLoginsRequired) {
  // A known salt beforehand makes it possible to see below that the completion replaced it.
  setMeta(*app->db, "pin_salt", std::string(32, 'a'));
  ASSERT_EQ(put("/api/setup", shopDocument()).status, 200);
  // Sets the clock to a known time, so the created_at values can be compared exactly.
  clockMs = 1767300000000;
  const int64_t now = clockMs;
  Reply r = post("/api/setup/complete", shopDocument());
  ASSERT_EQ(r.status, 200) << r.text;
  EXPECT_EQ(r.body(), (json{{"ok", true}, {"login_required", true}}));
  EXPECT_EQ(r.header("Set-Cookie"), "") << "no login is made";

  // Ids follow the order of the document, and the products below refer to them.
  EXPECT_EQ(rows("warehouses"), "1|یخچال|0\n2|انبار|0\n");
  EXPECT_EQ(rows("categories"), "1|نوشیدنی|||0|0\n2|تنقلات|||1|0\n");
  // The document names categories and warehouses, while the table holds their ids. The first
  // product's names are both first in their lists and become 1 and 1; the second has no category
  // and the second warehouse, 0 and 2; the service has the second category and no warehouse, 2 and
  // 0.
  auto products = app->db->query(
      "SELECT code,name,category_id,warehouse_id,kind,price,cost,stock,track_stock,active,created_at FROM products "
      "ORDER BY id");
  // Joins the columns into one text, numbers included, so a whole row is compared at once and a
  // failure prints all of it.
  auto line = [](const db::Row& row) {
    std::string out;
    for (size_t i = 0; i < row.size(); ++i) out += (i ? "|" : "") + row.s(i);
    return out;
  };
  // Stops the test on a wrong count, because the lines below index the rows.
  ASSERT_EQ(products.size(), 3u);
  const std::string at = std::to_string(now);
  EXPECT_EQ(line(products[0]), "A1| نوشابه |1|1|goods|25000|15000|12|1|1|" + at) << "the name untrimmed";
  EXPECT_EQ(line(products[1]), "|چیپس|0|2|goods|30000|20000|0|1|1|" + at) << "goods without stock still track it";
  // The service was sent with a stock of 5. It is stored as 0 and not tracked, and no stock move
  // is written for it.
  EXPECT_EQ(line(products[2]), "S1|اجاره هدست|2|0|service|30000|0|0|0|1|" + at) << "a service holds no stock";
  EXPECT_EQ(rows("stock_moves"), "1|1|12|15000|adjust|0|موجودی اولیه راه‌اندازی|" + at + "|آرش\n")
      << "one opening move, for the goods with stock, at their cost, by the trimmed administrator";

  auto tariffs = app->db->query("SELECT id,name,color,plans,special,created_at FROM tariffs");
  ASSERT_EQ(tariffs.size(), 1u);
  EXPECT_EQ(tariffs[0].s(1), "پلی ۵");
  // Parsed before comparing, so key order and spacing in the stored text do not matter. The ids
  // and the zero special_price were not sent; normalising added them.
  EXPECT_EQ(json::parse(tariffs[0].s(3)), json::parse(R"([{"id":"p1","label":"۱ دسته","price":80000,"special_price":0},
                                                          {"id":"p2","label":"۲ دسته","price":100000,"special_price":0}])"));
  EXPECT_EQ(json::parse(tariffs[0].s(4)), (json{{"enabled", false}, {"label", ""}, {"windows", json::array()}}));
  EXPECT_EQ(tariffs[0].i(5), now);
  // Both stations were sent with tariff position 0 and are stored with tariff id 1, the id of the
  // first tariff row.
  EXPECT_EQ(rows("stations"), "1| PS5 ۱ |ps5|1||0|1||0\n2|کامپیوتر|pc|1||1|1||0\n") << "names as sent, sort from 0";

  auto admin = app->db->query("SELECT id,name,role,pin_hash,active,created_at,deleted FROM users");
  ASSERT_EQ(admin.size(), 1u);
  EXPECT_EQ(admin[0].s(1), "آرش");
  EXPECT_EQ(admin[0].s(2), "admin");
  std::string stored = admin[0].s(3);
  // The hash is salted, so it is not compared with a fixed text. Its length, its marker and a
  // successful verifyPIN stand in for that.
  EXPECT_EQ(stored.size(), 107u);
  EXPECT_EQ(stored.rfind(access::kPINMarker, 0), 0u) << "the salted key-derivation form: " << stored;
  EXPECT_TRUE(access::verifyPIN(*app->db, "0123", stored));
  EXPECT_EQ(admin[0].i(4), 1);
  EXPECT_EQ(admin[0].i(5), now);

  // Every group of the defaults stored, with the shop's own values.
  EXPECT_EQ(count("settings"), 8);
  json settings = loadSettingsMap(*app->db);
  EXPECT_EQ(settings["general"]["shop_name"], "گیم‌نت آرش");
  // The phone was sent as 45 digits between blanks. Cutting to 40 before trimming would have left
  // a blank and 39 digits. A long phone is shortened, not refused.
  EXPECT_EQ(settings["general"]["phone"], std::string(40, '1')) << "trimmed, then cut to 40";
  EXPECT_EQ(settings["general"]["address"], "تهران، خیابان آزادی");
  EXPECT_EQ(settings["general"]["currency"], "تومان");
  // This setting is what makes the bootstrap request below answer 401 without a cookie.
  EXPECT_EQ(settings["security"]["require_login"], true);
  EXPECT_EQ(settings["buffet"]["allow_negative_stock"], false);
  EXPECT_EQ(settings["payment"]["methods"].size(), 5u) << "untouched groups as the defaults";

  // verifyPIN above already ran with this new salt in place, so the stored hash works with the
  // state the completion left behind.
  std::string salt = meta("pin_salt");
  EXPECT_EQ(salt.size(), 32u);
  EXPECT_NE(salt, std::string(32, 'a')) << "a new installation salt";
  EXPECT_EQ(salt.find_first_not_of("0123456789abcdef"), std::string::npos);
  // The draft is emptied by the completion itself; when the completion fails, the draft stays, as
  // the test before this one shows.
  EXPECT_EQ(meta("setup_draft"), "");
  EXPECT_EQ(meta("setup_complete"), "1");
  EXPECT_EQ(count("logs"), 0) << "no action-log row";

  // Logins are required now; the administrator logs in with the PIN.
  EXPECT_EQ(get("/api/bootstrap").status, 401);
  // Answers without a login. The comparison covers the whole list, so a stored hash in the answer
  // would fail it.
  EXPECT_EQ(get("/api/auth/me")["users"], (json{{{"id", 1}, {"name", "آرش"}, {"role", "admin"}}}));
  EXPECT_EQ(post("/api/auth/login", {{"user_id", 1}, {"pin", "1230"}}).status, 400) << "a wrong PIN";
  // The failed try just before does not block the right PIN. The requests below carry this token,
  // so the test stops here if there is none.
  std::string token = tokenOf(1, "0123");
  ASSERT_FALSE(token.empty());
  Reply boot = get("/api/bootstrap", cookie(token));
  ASSERT_EQ(boot.status, 200);
  EXPECT_EQ(boot["workspace"]["needs_setup"], false);
  EXPECT_EQ(boot["stations"].size(), 2u);

  // The wizard is closed for good, and other writes pass the gate.
  expectRefusals({{"", "POST", "/api/setup/complete", shopDocument(), 409, msg::kSetupNotAllowed, cookie(token)},
                  {"", "PUT", "/api/setup", shopDocument(), 409, msg::kSetupNotAllowed, cookie(token)},
                  {"", "GET", "/api/setup", nullptr, 409, msg::kSetupNotAllowed, cookie(token)}},
                 SETUP_TABLES);
  EXPECT_EQ(post("/api/customers", {{"phone", "09120000001"}, {"name", "سارا"}}, cookie(token)).status, 200);
}

// The demo workspace: its routes are closed from the start.
class SetupInDemo : public testing::ApiFixture {
 protected:
  // The mode alone closes the routes here: no row is inserted and no setup is completed first.
  void prepareDataDir() override { testing::writeText(dir / "workspace.json", "{\"mode\":\"demo\"}"); }
};

TEST_F(SetupInDemo, EveryRouteIsRefused) {
  // The document is valid, so the refusal comes from the workspace and not from the body. The
  // answer is the same 409 and message that a completed work workspace gives.
  expectRefusals({{"", "GET", "/api/setup", nullptr, 409, msg::kSetupNotAllowed},
                  {"", "PUT", "/api/setup", shopDocument(), 409, msg::kSetupNotAllowed},
                  {"", "POST", "/api/setup/complete", shopDocument(), 409, msg::kSetupNotAllowed}},
                 SETUP_TABLES);
}

}  // namespace
}  // namespace vt
