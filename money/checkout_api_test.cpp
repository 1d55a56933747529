// Checkout and direct sales over HTTP: the bill each writes with its payments,
// ledger rows and stock, the end of play, the quote of a cart, every refusal
// of the payments leaving every row as it was, and failures midway leaving
// nothing written.
#include <gtest/gtest.h>

#include <limits>

#include "core/messages.h"
#include "core/util.h"
#include "money/money_fixture.h"
#include "testing/texts.h"

namespace vt {
namespace {

namespace msg = testing::floorText;
using testing::Refusal;

// Drives checkouts, direct sales and quotes through the HTTP routes and reads the outcome back
// from the reply, the bill, payment, ledger and stock rows, and the day's totals. The fixture's
// goods and customer feed the tests, which move the clock by hand to give a play its length.
// Successful requests go through settled, which yields the bill; refused ones go through
// expectRefusals, which takes the expected status and text and the tables that must not change.
// Tests that need another rule change the settings first, and the failure test puts triggers into
// the database so that a write breaks partway.
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
// The smallest whole number above the bound. It still fits 64 bits easily, so a refusal of it
// comes from the bound and not from an overflow.
constexpr int64_t kPastExact = kMaxExactNumber + 1;

// Gives the tests one product with a cost and a stock of 5, one service, and one customer with a
// phone. GoogleTest builds a new fixture object for every test, so stock and balances spent in one
// are not missing in the next.
class Checkout : public testing::MoneyFixture {
 protected:
  void SetUp() override {
    MoneyFixture::SetUp();
    // The cost of 12000 is what a bill's buffet_cost adds up from, so two of these give 24000. The
    // stock of 5 sets the border for the shortage cases.
    cola = product({{"name", "نوشابه"}, {"price", 20000}, {"cost", 12000}, {"stock", 5}});
    pad = product({{"name", "اجاره دسته"}, {"kind", "service"}, {"price", 15000}});
    ali = customer("09120000001", "علی");
  }
  int64_t cola = 0, pad = 0, ali = 0;
};

TEST_F(Checkout, APlayPaidByTwoMethodsTheWalletAndCredit) {
  // The wallet has to hold money before the play is settled: 50000 charged less 30000 spent leaves
  // the 20000 expected below.
  charge(ali, 50000);
  int64_t id = start({{"station_id", s1}, {"customer_id", ali}})["id"];
  ASSERT_EQ(post(sessionPath(id, "/items"), {{"items", {{{"product_id", cola}, {"qty", 2}}}}}).status, 200);
  at(11, 0);
  // The bill is 60000 for the hour plus 2 × 20000 for the goods. The three payments make 60000 and
  // the credit 40000, together exactly the total, so nothing is due.
  json bill = settled(checkout(id, {{"payments", {pay("cash", 20000), pay("pos1", 10000), pay("wallet", 30000)}},
                                    {"credit", 40000},
                                    {"note", "  مهمان  "}}));
  int64_t b = bill["id"];
  EXPECT_EQ(bill["number"], b);
  EXPECT_EQ(bill["type"], "session");
  EXPECT_EQ(bill["session_id"], id);
  EXPECT_EQ(bill["station_name"], "PS5 ۱");
  EXPECT_EQ(bill["started_at"], kTen);
  EXPECT_EQ(bill["ended_at"], kTen + 60 * kMinute);
  EXPECT_EQ(bill["played_seconds"], 3600);
  EXPECT_EQ(bill["game_amount"], 60000);
  EXPECT_EQ(bill["buffet_amount"], 40000);
  EXPECT_EQ(bill["total"], 100000);
  EXPECT_EQ(bill["paid"], 60000);
  EXPECT_EQ(bill["credit"], 40000);
  EXPECT_EQ(bill["due"], 0);
  // Credit closes the bill as payments do, but the status keeps it apart from one paid in full
  // with money.
  EXPECT_EQ(bill["status"], "credit");
  EXPECT_EQ(bill["note"], "مهمان");
  // The reply leaves the cost out, so the test takes it from the table further down.
  EXPECT_FALSE(bill.contains("buffet_cost"));
  EXPECT_EQ(bill["customer"]["wallet"], 20000);
  EXPECT_EQ(bill["customer"]["debt"], 40000);
  ASSERT_EQ(bill["items"].size(), 1u);
  EXPECT_EQ(bill["items"][0]["qty"], 2);
  ASSERT_EQ(bill["lines"].size(), 1u);
  EXPECT_EQ(bill["lines"][0]["amount"], 60000);
  ASSERT_EQ(bill["payments"].size(), 3u);
  EXPECT_EQ(bill["payments"][1]["method_name"], "کارت‌خوان ۱");
  EXPECT_EQ(app->db->queryInt("SELECT buffet_cost FROM bills WHERE id=?", b), 24000);

  std::string B = std::to_string(b);
  EXPECT_EQ(paymentsOf(b),
            "bill:cash:نقدی:20000 bill:pos1:کارت‌خوان ۱:10000 bill:wallet:کیف پول:30000 ");
  // The charge is a payment row of its own kind, and its ledger row refers to that payment's id
  // instead of a bill's. The id is therefore looked up before the expected ledger text is put
  // together.
  int64_t chargeID = app->db->queryInt("SELECT id FROM payments WHERE kind='wallet_charge'");
  // Cash and card payments leave no line here, as they change neither wallet nor debt. The wallet
  // row comes before the debt row, an order the failure test further down relies on.
  EXPECT_EQ(ledgerOf(ali), "wallet:50000:wallet_charge:" + std::to_string(chargeID) + ":شارژ کیف پول (نقدی)\n" +
                               "wallet:-30000:bill:" + B + ":پرداخت فاکتور #" + faDigits(B) + "\n" +
                               "debt:40000:bill:" + B + ":نسیه فاکتور #" + faDigits(B) + "\n");
  EXPECT_EQ(lastLog("checkout"), "تسویه PS5 ۱ — فاکتور #" + faDigits(B) + " مبلغ ۱۰۰,۰۰۰");

  json p = play(id);
  EXPECT_EQ(p["status"], "closed");
  EXPECT_EQ(p["segments"][0]["ended_at"], kTen + 60 * kMinute);
  EXPECT_EQ(p["items"].size(), 1u) << "a closed play shows the goods of its bill";
  EXPECT_EQ(app->db->queryInt("SELECT bill_id FROM sessions WHERE id=?", id), b);
  EXPECT_EQ(app->db->queryInt("SELECT COUNT(*) FROM items WHERE bill_id=?", b), 1);
  EXPECT_EQ(app->db->queryInt("SELECT workday_id FROM bills WHERE id=?", b),
            app->db->queryInt("SELECT id FROM workdays WHERE closed_at=0"));
  // Sales count the whole bill. Received counts money that came in today: 50000 for the charge
  // plus 20000 cash and 10000 by card make 80000. The 30000 from the wallet is left out, having
  // been counted when it was charged.
  EXPECT_EQ(get("/api/state")["today"]["sales"], 100000);
  EXPECT_EQ(get("/api/state")["today"]["received"], 80000) << "the wallet charge and the bill's till money";
}

TEST_F(Checkout, PartlyPaidFreeAndPausedPlays) {
  // All three plays begin at ten on stations of their own and end at different times, so the steps
  // below must stay in clock order.
  int64_t partly = start({{"station_id", s1}})["id"];
  int64_t free = start({{"station_id", s2}})["id"];
  int64_t paused = start({{"station_id", s3}, {"plan_id", "x"}})["id"];
  at(10, 1);
  // The payment of 0 is accepted and dropped, so it neither overpays a total of 0 nor leaves a row
  // behind.
  json bill = settled(checkout(free, {{"payments", {pay("cash", 0)}}}));
  EXPECT_EQ(bill["total"], 0);
  EXPECT_EQ(bill["game_exact"], 0);
  EXPECT_EQ(bill["game_amount"], 0);
  EXPECT_EQ(bill["status"], "paid") << "a total below 1 is paid from the start";
  EXPECT_FALSE(bill.contains("payments"));
  EXPECT_FALSE(bill.contains("items"));
  EXPECT_EQ(paymentsOf(bill["id"]), "") << "a zero amount writes no row";

  at(10, 30);
  // The pause closes the running segment at 10:30. The checkout at 11:00 finds no running segment
  // and must not stretch the closed one.
  ASSERT_EQ(post(sessionPath(paused, "/pause")).status, 200);
  at(11, 0);
  bill = settled(checkout(partly, {{"payments", {pay("", 25000)}}}));
  EXPECT_EQ(bill["status"], "open");
  // One hour is 60000, and 25000 of it is paid. The rest may stay open here because this test
  // leaves the payment settings as they come.
  EXPECT_EQ(bill["due"], 35000);
  EXPECT_EQ(paymentsOf(bill["id"]), "bill:cash:نقدی:25000 ") << "an empty method is the default";

  bill = settled(checkout(paused, {{"payments", {pay("c2c", 15000)}}}));
  // The bill ends when it is settled, at 11:00, although play stopped at 10:30. Time on the bill
  // and time billed are separate figures.
  EXPECT_EQ(bill["ended_at"], kTen + 60 * kMinute);
  EXPECT_EQ(bill["played_seconds"], 1800) << "billed for its closed segment only";
  EXPECT_EQ(bill["total"], 15000);
  EXPECT_EQ(bill["status"], "paid");
  EXPECT_EQ(app->db->queryInt("SELECT ended_at FROM segments WHERE session_id=?", paused), kTen + 30 * kMinute)
      << "the pause's end stands";
}

TEST_F(Checkout, TheEndOfPlay) {
  struct Case {
    const char* name;
    // When set, the play moves to another station at 10:30 and so has two segments, the second
    // beginning at that time.
    bool transferAtHalf;
    // Milliseconds like the clock; 0 means that the request carries no end_at.
    int64_t endAt;
    int64_t ended;
  };
  const int64_t now = kTen + 60 * kMinute;
  // An end is used if it lies between the start of the last segment and the clock. An end one
  // minute ahead falls back to now, and so does 10:15 after a transfer at 10:30, because the
  // second segment would otherwise end before it began.
  const Case cases[] = {
      {"no end given", false, 0, now},
      {"an end in the past", false, kTen + 45 * kMinute, kTen + 45 * kMinute},
      {"an end ahead of the clock", false, now + kMinute, now},
      {"an end before the last segment began", true, kTen + 15 * kMinute, now},
  };
  for (const Case& c : cases) {
    // The clock goes back to ten so that every case starts its play at the same time. Station s1
    // can be used again because the checkout of the previous case closed the play.
    clockMs = kTen;
    int64_t id = start({{"station_id", s1}})["id"];
    if (c.transferAtHalf) {
      at(10, 30);
      ASSERT_EQ(post(sessionPath(id, "/transfer"), {{"station_id", s2}}).status, 200);
    }
    at(11, 0);
    // No payment is sent, as the bill may stay open and the case looks at times alone.
    json body = {{"payments", json::array()}};
    if (c.endAt) body["end_at"] = c.endAt;
    json bill = settled(checkout(id, body));
    EXPECT_EQ(bill["ended_at"], c.ended) << c.name;
    // The clock runs in milliseconds and the bill in seconds: an end at 10:45 gives 2700 seconds,
    // an end at 11:00 gives 3600.
    EXPECT_EQ(bill["played_seconds"], (c.ended - kTen) / 1000) << c.name;
    // MAX picks the last segment of a transferred play, whose first one already ended at the
    // transfer.
    EXPECT_EQ(app->db->queryInt("SELECT MAX(ended_at) FROM segments WHERE session_id=?", id), c.ended) << c.name;
  }
}

TEST_F(Checkout, ADirectSaleOfGoodsAServiceAndAFreeTextLine) {
  // The unit_price of 1 sent with the product is ignored: 2 × 20000 = 40000. The service without a
  // qty counts once, so services come to 15000 + 2 × 5000 = 25000, and the cash of 65000 fits the
  // total exactly.
  int64_t b = settled(post("/api/sales", {{"items",
                                           {{{"product_id", cola}, {"qty", 2}, {"unit_price", 1}},
                                            {{"product_id", pad}},
                                            {{"name", " شارژ "}, {"unit_price", 5000}, {"qty", 2}}}},
                                          {"customer_id", ali},
                                          {"payments", {pay("cash", 65000)}}}))["id"];
  // Read back through the bill route, so the checks cover what was stored and not merely the
  // sale's own reply.
  json bill = get("/api/bills/" + std::to_string(b))["bill"];
  EXPECT_EQ(bill["type"], "direct");
  EXPECT_EQ(bill["station_name"], "فروش بوفه");
  EXPECT_EQ(bill["session_id"], 0);
  // A sale has no duration, so start and end are both the moment of the sale.
  EXPECT_EQ(bill["started_at"], kTen);
  EXPECT_EQ(bill["ended_at"], kTen);
  EXPECT_EQ(bill["buffet_amount"], 40000) << "a product sells at its stored price";
  EXPECT_EQ(bill["service_amount"], 25000);
  EXPECT_EQ(bill["total"], 65000);
  EXPECT_EQ(bill["status"], "paid");
  EXPECT_EQ(bill["customer"]["id"], ali);
  EXPECT_FALSE(bill.contains("lines"));
  ASSERT_EQ(bill["items"].size(), 3u);
  EXPECT_EQ(bill["items"][2]["name"], "شارژ");
  EXPECT_EQ(bill["items"][2]["kind"], "service");
  EXPECT_EQ(stock(cola), 3);
  // The stock move points at the item row and not at the bill, which ties the movement to the line
  // that caused it.
  EXPECT_EQ(app->db->queryInt("SELECT ref_id FROM stock_moves WHERE reason='sale'"),
            bill["items"][0]["id"].get<int64_t>());
  EXPECT_EQ(app->db->queryInt("SELECT buffet_cost FROM bills WHERE id=?", b), 24000);
  EXPECT_EQ(lastLog("sale"), "فروش مستقیم بوفه — فاکتور #" + faDigits(std::to_string(b)) + " مبلغ ۶۵,۰۰۰");
  EXPECT_EQ(get("/api/customers/lookup?phone=09120000001")["customer"]["visits"], 1);
}

TEST_F(Checkout, TheCustomersDiscountOnASaleAndItsQuote) {
  ASSERT_EQ(put(customerPath(ali, ""), {{"phone", "09120000001"}, {"name", "علی"}, {"discount_percent", 10}}).status,
            200);
  json cart = {{"items", {{{"product_id", cola}, {"qty", 5}}}}, {"customer_id", ali}};
  // Nothing on this cart is game time, so a discount limited to the game comes to 0 although the
  // customer has 10 percent.
  EXPECT_EQ(post("/api/sales/quote", cart)["quote"]["discount"], 0) << "by default the discount is on the game only";
  setSetting("billing", {{"customer_discount_on", "all"}});
  json quote = post("/api/sales/quote", cart)["quote"];
  // Ten percent of 5 × 20000 is 10000, which leaves 90000 to pay.
  EXPECT_EQ(quote["discount"], 10000);
  EXPECT_EQ(quote["total"], 90000);
  EXPECT_EQ(quote["at"], kTen);
  EXPECT_EQ(quote["game_amount"], 0);

  ASSERT_EQ(post("/api/products", {{"name", "چیپس"}, {"price", 30000}, {"active", false}}).status, 200);
  // The product was created by a direct request because it has to be inactive, so its id is looked
  // up by name.
  int64_t chips = app->db->queryInt("SELECT id FROM products WHERE name='چیپس'");
  ASSERT_EQ(del(customerPath(ali, "")).status, 200);
  // Six are asked for with five in stock, next to an inactive product and a deleted customer.
  // Priced anyway, that is 6 × 20000 + 30000 = 150000, and ten percent of it is 15000.
  json refused = {{"items", {{{"product_id", cola}, {"qty", 6}}, {{"product_id", chips}}}}, {"customer_id", ali}};
  quote = post("/api/sales/quote", refused)["quote"];
  EXPECT_EQ(quote["buffet_amount"], 150000) << "the quote prices short stock and inactive goods";
  EXPECT_EQ(quote["customer_discount"], 15000) << "and a deleted customer's discount";
  // Without a customer the sale gets as far as the stock check; the deleted one would be a reason
  // for refusal by itself.
  refused["customer_id"] = 0;
  setSetting("buffet", {{"allow_negative_stock", false}});
  // In the first cart the short product is listed ahead of the inactive one, and its shortage is
  // the refusal reported. The last cart asks for exactly the 5 in stock, so the deleted customer
  // alone stands in its way.
  expectRefusals(
      {
          {"the sale takes the stock", "POST", "/api/sales", refused, 400, fillIn(msg::kStockShortOf, {"نوشابه", "۵"})},
          {"and refuses the inactive product",
           "POST",
           "/api/sales",
           {{"items", {{{"product_id", chips}}}}},
           400,
           fillIn(msg::kProductInactive, {"چیپس"})},
          {"and the deleted customer", "POST", "/api/sales", cart, 400, msg::kCustomerNotFound},
      },
      kMoneyTables);
}

TEST_F(Checkout, EveryRefusalLeavesEveryRowAsItWas) {
  charge(ali, 50000);
  int64_t alone = start({{"station_id", s1}})["id"];
  int64_t withAli = start({{"station_id", s2}, {"customer_id", ali}})["id"];
  ASSERT_EQ(post(sessionPath(withAli, "/items"), {{"items", {{{"product_id", cola}}}}}).status, 200);
  // A cancelled play is refused like a settled one, with the same text.
  int64_t cancelled = start({{"station_id", s3}})["id"];
  ASSERT_EQ(post(sessionPath(cancelled, "/cancel"), {{"reason", "x"}}).status, 200);
  at(11, 0);
  // alone is due 60000, withAli 80000.
  std::string a = sessionPath(alone, "/checkout"), w = sessionPath(withAli, "/checkout");
  json many = json::array();
  // Each amount is allowed by itself, so a check of single amounts lets them through. The bound
  // lies near 2^53 and 1024 × 2^53 = 2^63, so 1100 of them pass what a signed 64-bit sum can hold;
  // the sum has to be checked while it is built.
  for (int i = 0; i < 1100; ++i) many.push_back(pay("cash", kMaxExactNumber));
  // Amounts sit close to the limits, such as 60001 against 60000 due. The two wallet lines of
  // 30000 are each within the balance of 50000 but together above it, so wallet lines must be
  // added up before the balance is compared; with the 100 in cash they stay below the 80000 due
  // and cannot fail as overpaid.
  expectRefusals(
      {
          {"", "POST", sessionPath(999, "/checkout"), nullptr, 404, msg::kSessionNotFound},
          {"", "POST", sessionPath(cancelled, "/checkout"), nullptr, 400, msg::kAlreadySettled},
          {"",
           "POST",
           a,
           {{"payments", "cash"}},
           400,
           std::string(vt::msg::kBadBody) + "field \"payments\": expected a list, got string"},
          {"", "POST", a, {{"credit", -1}}, 400, msg::kBadCredit},
          {"", "POST", w, {{"credit", kPastExact}}, 400, msg::kBadCredit},
          {"", "POST", a, {{"payments", {pay("cash", 100), pay("pos1", -1)}}}, 400, msg::kBadPayment},
          {"", "POST", a, {{"payments", {pay("cash", kPastExact)}}}, 400, msg::kBadPayment},
          {"", "POST", a, {{"payments", {pay("cash", kMax), pay("cash", 2)}}}, 400, msg::kBadPayment},
          {"payments whose sum wraps", "POST", a, {{"payments", many}}, 400, msg::kBadPayment},
          {"",
           "POST",
           a,
           {{"payments", {pay("cash", 60001)}}},
           400,
           "مجموع پرداخت (۶۰,۰۰۱) از مبلغ قابل پرداخت (۶۰,۰۰۰) بیشتر است"},
          {"",
           "POST",
           w,
           {{"payments", {pay("cash", 50000)}}, {"credit", 40000}},
           400,
           fillIn(msg::kOverpaid, {"۹۰,۰۰۰", "۸۰,۰۰۰"})},
          {"", "POST", a, {{"credit", 10}}, 400, msg::kCreditNeedsCustomer},
          {"", "POST", a, {{"payments", {pay("nope", 10)}}}, 400, msg::kBadMethod},
          {"", "POST", a, {{"payments", {pay("wallet", 10)}}}, 400, msg::kWalletNeedsCustomer},
          {"",
           "POST",
           w,
           {{"payments", {pay("wallet", 30000), pay("cash", 100), pay("wallet", 30000)}}},
           400,
           msg::kCustomerWalletShort},
          {"a sale without items", "POST", "/api/sales", {{"items", json::array()}}, 400, msg::kEmptyCart},
          {"",
           "POST",
           "/api/sales",
           {{"items", {{{"product_id", cola}}}}, {"customer_id", 999}},
           400,
           msg::kCustomerNotFound},
          {"", "POST", "/api/sales", {{"items", {{{"product_id", cola}, {"qty", -1}}}}}, 400, msg::kBadQty},
          {"", "POST", "/api/sales", {{"items", {{{"product_id", cola}, {"qty", kPastExact}}}}}, 400, msg::kBadQty},
          {"", "POST", "/api/sales", {{"items", {{{"product_id", 999}}}}}, 400, msg::kProductNotFound},
          {"", "POST", "/api/sales", {{"items", {{{"name", "x"}, {"unit_price", kPastExact}}}}}, 400, msg::kBadPrice},
          {"", "POST", "/api/sales", {{"items", {{{"name", " "}, {"unit_price", 5}}}}}, 400, msg::kFreeItemName},
          {"",
           "POST",
           "/api/sales",
           {{"items", {{{"product_id", cola}}}}, {"payments", {pay("cash", 20001)}}},
           400,
           fillIn(msg::kOverpaid, {"۲۰,۰۰۱", "۲۰,۰۰۰"})},
      },
      kMoneyTables);

  // Every optional way to settle is switched off, and the default method names one that does not
  // exist, so a payment with an empty method has nothing to fall back on.
  setSetting("payment",
             {{"allow_credit", false}, {"allow_wallet", false}, {"allow_unpaid", false}, {"default_method", "gone"}});
  // The credit of 80000 would cover the whole bill, so its refusal comes from the setting and not
  // from an unpaid rest. In the partial payment the 0 by card adds nothing, and 60000 - 30000 =
  // 30000 remains.
  expectRefusals(
      {
          {"", "POST", w, {{"credit", 80000}}, 400, msg::kCreditOff},
          {"", "POST", w, {{"payments", {pay("wallet", 10)}}}, 400, msg::kWalletOff},
          {"", "POST", a, {{"payments", {pay("", 10)}}}, 400, msg::kBadMethod},
          {"",
           "POST",
           a,
           {{"payments", {pay("cash", 30000), pay("pos1", 0)}}},
           400,
           "مبلغ فاکتور به طور کامل پرداخت نشده است (۳۰,۰۰۰ باقی مانده)"},
          {"", "POST", "/api/sales", {{"items", {{{"product_id", cola}}}}}, 400, fillIn(msg::kUnpaidRest, {"۲۰,۰۰۰"})},
      },
      kMoneyTables);
  // After both rounds of refusals the plays must still be running with their goods on them, since
  // the next step settles one of them.
  EXPECT_EQ(play(alone)["status"], "active");
  EXPECT_EQ(play(withAli)["items"].size(), 1u);

  // The same settings let a whole payment through, and a zero amount's
  // unknown method is never looked up.
  json bill = settled(checkout(alone, {{"payments", {pay("cash", 60000), pay("nope", 0)}}}));
  EXPECT_EQ(bill["status"], "paid");
  EXPECT_EQ(paymentsOf(bill["id"]), "bill:cash:نقدی:60000 ");
}

// Past 2^53 the client's numbers are no longer exact: no bill holds a figure
// there, however it was reached, even where 64 bits would still hold it. A
// line, a sum of lines and the cart as a whole are the items' refusal; what
// only the bill's own figures pass (a play's hours at its price, the total
// rounded up) is the bill's.
TEST_F(Checkout, NoFigureOfABillPassesTheExactNumbers) {
  // Stock is not tracked for these products, so two of them cannot be refused for a shortage
  // before the amounts are looked at.
  int64_t dear = product({{"name", "گران"}, {"price", kMaxExactNumber}, {"track_stock", false}});
  // The price of 1 keeps the line's sale amount tiny, so with a qty of 2 the cost is the figure
  // that passes the bound.
  int64_t costly = product({{"name", "پرهزینه"}, {"price", 1}, {"cost", kMaxExactNumber}, {"track_stock", false}});
  int64_t top =
      shop.tariff({{"name", "گران"}, {"plans", {{{"id", "p1"}, {"label", "یک"}, {"price", kMaxExactNumber}}}}});
  int64_t play = start({{"station_id", station("گران", top)}})["id"];
  // Two hours at a price equal to the bound make twice the bound. No item is involved, so
  // insertBill is the one to refuse it.
  at(12, 0);
  auto cart = [](const json& items) { return json{{"items", items}}; };
  json twoDear = cart({{{"product_id", dear}, {"qty", 2}}});
  // The goods reach the bound exactly and the service adds 1: both sums are allowed separately,
  // and their total is not.
  json dearAndText = cart({{{"product_id", dear}}, {{"name", "x"}, {"unit_price", 1}}});
  expectRefusals(
      {
          {"qty × price", "POST", "/api/sales", twoDear, 400, msg::kBadQty},
          {"qty × price, quoted", "POST", "/api/sales/quote", twoDear, 400, msg::kBadQty},
          {"qty × price of free text", "POST", "/api/sales",
           cart({{{"name", "x"}, {"unit_price", kMaxExactNumber}, {"qty", 2}}}), 400, msg::kBadQty},
          {"qty × cost", "POST", "/api/sales", cart({{{"product_id", costly}, {"qty", 2}}}), 400, msg::kBadQty},
          {"the goods and the services together", "POST", "/api/sales", dearAndText, 400, msg::kBadQty},
          {"two hours at the bound's price", "POST", sessionPath(play, "/checkout"), nullptr, 400, msg::kBillTooHigh},
      },
      kMoneyTables);
  // Rounding the total up to a step of 1000 lifts a cart that is itself within the bound past it,
  // after the items have already been accepted.
  setSetting("billing", {{"round_target", "total"}, {"amount_step", 1000}});
  expectRefusals(
      {{"the total rounded up", "POST", "/api/sales", cart({{{"product_id", dear}}}), 400, msg::kBillTooHigh}},
      kMoneyTables);
  // With rounding moved to the game amount, which a sale does not have, the same cart stays
  // exactly at the bound and is accepted, so the bound itself is an allowed figure.
  setSetting("billing", {{"round_target", "game"}});
  json bill =
      settled(post("/api/sales", {{"items", {{{"product_id", dear}}}}, {"payments", {pay("cash", kMaxExactNumber)}}}));
  EXPECT_EQ(bill["total"], kMaxExactNumber) << "up to the bound";
  EXPECT_EQ(bill["status"], "paid");
}

TEST_F(Checkout, ADisabledOrRemovedMethodStillTakesMoneyUnderItsOldName) {
  // The configured list holds one disabled card method and no cash. The empty method still
  // resolves to that card as the default, and cash is taken without an entry of its own.
  setSetting("payment", {{"default_method", "pos2"},
                         {"methods", {{{"id", "pos2"}, {"name", "قدیم"}, {"type", "card"}, {"enabled", false}}}}});
  int64_t id = start({{"station_id", s1}})["id"];
  at(11, 0);
  int64_t b = settled(checkout(id, {{"payments", {pay("", 30000), pay("cash", 30000)}}}))["id"];
  // Emptying the list after the checkout shows that the payment row carries the name it was made
  // under; a lookup in the settings would find nothing now.
  setSetting("payment", {{"methods", json::array()}});
  EXPECT_EQ(paymentsOf(b), "bill:pos2:قدیم:30000 bill:cash:نقدی:30000 ")
      << "a disabled default is used, and cash stands without a configured cash method";
  EXPECT_EQ(get("/api/bills/" + std::to_string(b))["bill"]["payments"][0]["method_name"], "قدیم");
}

TEST_F(Checkout, AFailureMidwayWritesNothing) {
  charge(ali, 50000);
  int64_t id = start({{"station_id", s1}, {"customer_id", ali}})["id"];
  ASSERT_EQ(post(sessionPath(id, "/items"), {{"items", {{{"product_id", cola}}}}}).status, 200);
  at(11, 0);
  // The triggers go into the app's own database, so the failure strikes inside the request's
  // transaction and the rollback is the app's.
  db::Q& q = *app->db;
  const std::string fault = std::string(vt::msg::kServerError) + "refused by test";
  // The trigger waits for the amount 7000, so the payment ahead of it is already inserted when the
  // abort comes. What must vanish is that earlier row, together with the bill and the stock
  // change.
  q.exec(
      "CREATE TRIGGER fail_payment BEFORE INSERT ON payments WHEN NEW.amount=7000 "
      "BEGIN SELECT RAISE(ABORT,'refused by test'); END");
  // The wallet row of a bill is written before its debt row, so this stops the checkout with the
  // wallet already drawn.
  q.exec(
      "CREATE TRIGGER fail_debt BEFORE INSERT ON ledger WHEN NEW.account='debt' "
      "BEGIN SELECT RAISE(ABORT,'refused by test'); END");
  std::string path = sessionPath(id, "/checkout");
  // All three requests are valid in themselves: 30000 + 7000 stays below the 80000 due, 30000 +
  // 50000 meets it, and 13000 + 7000 pays for one product. The triggers are thus the sole cause of
  // the failures.
  expectRefusals(
      {
          {"the second payment row fails",
           "POST",
           path,
           {{"payments", {pay("cash", 30000), pay("pos1", 7000)}}},
           500,
           fault},
          {"the debt row after a wallet row fails",
           "POST",
           path,
           {{"payments", {pay("wallet", 30000)}}, {"credit", 50000}},
           500,
           fault},
          {"a sale's second payment fails",
           "POST",
           "/api/sales",
           {{"items", {{{"product_id", cola}}}}, {"payments", {pay("cash", 13000), pay("pos1", 7000)}}},
           500,
           fault},
      },
      kMoneyTables);
  q.exec("DROP TRIGGER fail_payment");
  q.exec("DROP TRIGGER fail_debt");

  // No cash day can be had: the open one was closed by hand and no other may open.
  q.exec("UPDATE workdays SET closed_at=? WHERE closed_at=0", kTen);
  // Closing the open day is not enough, since currentWorkday would open another. The trigger
  // blocks that insert, and everything that has to be booked on a day fails.
  q.exec("CREATE TRIGGER no_day BEFORE INSERT ON workdays BEGIN SELECT RAISE(ABORT,'refused by test'); END");
  // A withdrawal of 10 is covered and fails for want of a day, while 50001 exceeds the balance by
  // 1 and gets its own refusal first. That balance is still 50000 because the failed checkout
  // above gave its 30000 back.
  expectRefusals(
      {
          {"a checkout", "POST", path, {{"payments", {pay("cash", 80000)}}}, 500, fault},
          {"a sale", "POST", "/api/sales", {{"items", {{{"product_id", cola}}}}}, 500, fault},
          {"a wallet charge", "POST", customerPath(ali, "/wallet"), {{"amount", 10}}, 500, fault},
          {"a withdrawal", "POST", customerPath(ali, "/wallet-withdraw"), {{"amount", 10}}, 500, fault},
          {"a withdrawal refused before the day is asked for",
           "POST",
           customerPath(ali, "/wallet-withdraw"),
           {{"amount", 50001}},
           400,
           msg::kWalletShort},
          {"a settlement refused before the day is asked for",
           "POST",
           customerPath(ali, "/settle"),
           {{"amount", 10}},
           400,
           msg::kNoDebt},
      },
      kMoneyTables);
  EXPECT_EQ(play(id)["status"], "active");
  q.exec("DROP TRIGGER no_day");
  // The play is still open after all the failures and costs 60000 plus 20000 for its item, so
  // 80000 in cash pays it whole.
  EXPECT_EQ(settled(checkout(id, {{"payments", {pay("cash", 80000)}}}))["status"], "paid")
      << "a day opens again once one can be";
}

}  // namespace
}  // namespace vt
