// Writes sent again under their request id over HTTP: every write that moves
// money or stock or makes a record is applied once, answered again with its
// first answer, refused under the id with other content, and kept in the
// write's own transaction, so that a write that failed keeps nothing and goes
// through when sent again. Without an id each behaves as it always did.
#include <gtest/gtest.h>

#include <functional>

#include "core/kept_answers.h"
#include "core/messages.h"
#include "money/money_fixture.h"
#include "testing/texts.h"

namespace vt {
namespace {

namespace fmsg = testing::floorText;
using testing::Reply;

// A write as a case sends it.
struct Request {
  std::string path;
  json body;
};

// What the same write sent again without an id does: writes again (the
// fault the id mends), is refused by the state the first one left, or
// answers without writing.
enum class Again { Writes, Refused, Same };

// Holds one product and one customer for the tests, and the means to compare whole tables before
// and after a request. SetUp of the base runs first, because the product and the customer are made
// in the shop it prepares.
class KeptAnswers : public testing::MoneyFixture {
 protected:
  void SetUp() override {
    MoneyFixture::SetUp();
    cola = product({{"name", "نوشابه"}, {"price", 20000}, {"cost", 12000}, {"stock", 50}});
    ali = customer("09120000001", "علی");
  }

  // Every table a write here may touch, the kept answers among them.
  std::string tables() {
    // The name before each table's rows keeps equal rows of two tables apart. As request_answers
    // is in the list, a kept answer written without any other change also makes two snapshots
    // differ.
    std::string out;
    for (const char* t : {"bills", "payments", "ledger", "customers", "items", "segments", "sessions", "products",
                          "stock_moves", "workdays", "logs", "expenses", "request_answers"})
      out += std::string(t) + ":\n" + rows(t);
    return out;
  }
  int64_t kept() { return app->db->queryInt("SELECT COUNT(*) FROM request_answers"); }
  // The body is taken by value, so the caller's own stays without an id and can be posted plain
  // later.
  static json with(json body, const std::string& id) {
    body["request_id"] = id;
    return body;
  }
  int64_t bill(int64_t customerID, int64_t price, const json& payments, int64_t credit) {
    return saleOf(customerID, price, payments, credit);
  }
  std::string billPath(int64_t id, const std::string& tail) { return "/api/bills/" + std::to_string(id) + tail; }
  std::string productPath(const std::string& tail) { return "/api/products/" + std::to_string(cola) + tail; }

  int64_t cola = 0, ali = 0;
};

// make runs only when the test reaches the case. It first builds what the write needs, such as a
// play or a debt, and then returns the request without sending it.
struct Case {
  const char* name;
  std::function<Request(KeptAnswers&)> make;
  Again again;
};

// The routes, each with what it needs made first.
class KeptAnswersRoutes : public KeptAnswers {
 protected:
  // All cases run one after another in the same shop, so each must leave room for those behind it.
  // The four play cases use a station each, since the plays on s1 and s2 are never ended.
  std::vector<Case> cases() {
    // The lambdas below capture this by copy, since the returned cases outlive the local.
    auto playOn = [this](int64_t station) { return start({{"station_id", station}})["id"].get<int64_t>(); };
    return {
        {"a sale",
         [](KeptAnswers&) {
           return Request{"/api/sales",
                          {{"items", {{{"name", "خدمت"}, {"unit_price", 30000}}}}, {"payments", {pay("cash", 30000)}}}};
         },
         Again::Writes},
        {"a play's start",
         [this](KeptAnswers&) {
           return Request{"/api/sessions", {{"station_id", s1}}};
         },
         Again::Refused},
        {"a play's goods",
         [this, playOn](KeptAnswers&) {
           return Request{sessionPath(playOn(s2), "/items"), {{"items", {{{"product_id", cola}, {"qty", 2}}}}}};
         },
         Again::Writes},
        {"a checkout",
         [this, playOn](KeptAnswers&) {
           return Request{sessionPath(playOn(s3), "/checkout"), {{"payments", {pay("cash", 0)}}}};
         },
         Again::Refused},
        {"a play's cancel",
         [this, playOn](KeptAnswers&) {
           return Request{sessionPath(playOn(s4), "/cancel"), {{"reason", "اشتباه"}}};
         },
         Again::Refused},
        {"a bill's payment",
         [this](KeptAnswers&) {
           // 10000 of 50000 is paid and nothing goes on credit, so 40000 stays due. That covers
           // the 5000 under the id and the 5000 sent again without one.
           return Request{billPath(bill(0, 50000, json::array({pay("cash", 10000)}), 0), "/pay"),
                          {{"payments", {pay("pos1", 5000)}}}};
         },
         Again::Writes},
        {"a bill's void",
         [this](KeptAnswers&) {
           // The first void changes the bill's state, so the plain repeat meets a bill already
           // void and is refused.
           return Request{billPath(bill(0, 50000, json::array({pay("cash", 50000)}), 0), "/void"), {{"reason", "خطا"}}};
         },
         Again::Refused},
        {"a new customer",
         [](KeptAnswers&) {
           return Request{"/api/customers", {{"name", "رضا"}}};
         },
         Again::Writes},
        {"a wallet charge",
         [this](KeptAnswers&) {
           return Request{customerPath(ali, "/wallet"), {{"amount", 20000}}};
         },
         Again::Writes},
        {"a wallet withdrawal",
         [this](KeptAnswers&) {
           // 100000 in the wallet covers both withdrawals of 10000, so the repeat isn't refused
           // for want of money.
           charge(ali, 100000);
           return Request{customerPath(ali, "/wallet-withdraw"), {{"amount", 10000}}};
         },
         Again::Writes},
        {"a debt settled",
         [this](KeptAnswers&) {
           // The sale goes wholly on credit. The debt of 50000 covers both settlements of 10000
           // and ends at 30000.
           bill(ali, 50000, json::array(), 50000);
           return Request{customerPath(ali, "/settle"), {{"amount", 10000}, {"method_id", "cash"}}};
         },
         Again::Writes},
        {"a purchase",
         [this](KeptAnswers&) {
           return Request{productPath("/purchase"), {{"qty", 3}, {"unit_cost", 11000}}};
         },
         Again::Writes},
        {"a stock count",
         [this](KeptAnswers&) {
           // A count sets the stock to a figure and doesn't move it by one. The repeat finds 9
           // already there and has nothing to write.
           return Request{productPath("/adjust"), {{"stock", 9}}};
         },
         Again::Same},
        {"an expense",
         [](KeptAnswers&) {
           return Request{"/api/expenses", {{"title", "نان"}, {"amount", 5000}}};
         },
         Again::Writes},
        {"a cash day's close",
         [](KeptAnswers&) {
           return Request{"/api/workday/close", {{"counted_cash", 0}, {"next_opening_cash", 0}}};
         },
         Again::Writes},
    };
  }
};

// Each case goes through five sends: one made to fail, the same one passing, a repeat under the
// id, the id misused, and a repeat without an id. The snapshot taken after the passing send is
// what the later ones are held against.
TEST_F(KeptAnswersRoutes, EachWriteIsAppliedOnceUnderItsID) {
  // The counter gives each case its own id, such as "write-1-0123456789". A shared id would be
  // refused from the second case on, as it would come with other content.
  int n = 0;
  for (const Case& k : cases()) {
    SCOPED_TRACE(k.name);
    // make comes before the snapshot, so the play or bill it sets up isn't taken for an effect of
    // the write under test.
    Request r = k.make(*this);
    std::string id = "write-" + std::to_string(++n) + "-0123456789";

    // A write that fails inside its transaction keeps nothing: its kept
    // answer goes with it.
    betweenRequests([&] {
      // The trigger aborts the insert of the kept answer and nothing else. If the answer were
      // written in a transaction of its own, the sale or charge would survive and the snapshots
      // would differ.
      app->db->exec("CREATE TRIGGER no_keeping BEFORE INSERT ON request_answers BEGIN SELECT RAISE(ABORT,'full'); END");
    });
    std::string before = tables();
    Reply failed = post(r.path, with(r.body, id));
    EXPECT_EQ(failed.status, 500) << failed.text;
    EXPECT_EQ(tables(), before) << "a failed write leaves every row as it was";
    betweenRequests([&] { app->db->exec("DROP TRIGGER no_keeping"); });

    // This is the id of the failed send. A 200 here shows that the failure didn't use the id up.
    Reply first = post(r.path, with(r.body, id));
    ASSERT_EQ(first.status, 200) << first.text;
    std::string after = tables();
    EXPECT_NE(after, before) << "the write went through once sent again";
    // The route is kept as method and path together, which lets the same id on another path be
    // told from a true repeat.
    EXPECT_EQ(app->db->queryOne("SELECT route FROM request_answers WHERE request_id=?", id)->s(0), "POST " + r.path);

    // The same content, its keys in another order and with blanks: the
    // first answer, byte for byte, and nothing written.
    std::string text = "{ \"request_id\": \"" + id + "\", " + r.body.dump().substr(1);
    // The text writes its own opening brace and substr(1) drops the one from dump(), so
    // {"amount":5000} becomes { "request_id": "...", "amount":5000}. This needs a body with at
    // least one field, or a comma would be left hanging.
    Reply again = callText("POST", r.path, text);
    EXPECT_EQ(again.status, 200);
    EXPECT_EQ(again.text, first.text);
    EXPECT_EQ(tables(), after);

    // The id with anything else: another field, or another route.
    json other = with(r.body, id);
    // None of the bodies above has a note, so this adds a field and never overwrites one with the
    // same value.
    other["note"] = "دیگر";
    // The second pair sends an unchanged body to another path. Its customer 999999 is never made
    // here, yet the answer must be the 409 about the id.
    for (const auto& [path, body] :
         {std::pair{r.path, other}, std::pair{customerPath(999999, "/wallet"), with(r.body, id)}}) {
      Reply refused = post(path, body);
      EXPECT_EQ(refused.status, 409) << path;
      EXPECT_EQ(refused["error"], vt::msg::kRequestOther);
      EXPECT_EQ(tables(), after);
    }

    // Without an id, as it always was.
    int64_t keptBefore = kept();
    // The body goes out without an id, so the outcome depends only on the state the first write
    // left.
    Reply plain = post(r.path, r.body);
    switch (k.again) {
      case Again::Writes:
        EXPECT_EQ(plain.status, 200) << plain.text;
        EXPECT_NE(tables(), after) << "a write sent again without an id is applied again";
        break;
      case Again::Refused:
        // Any 4xx will do, as the routes refuse with different codes. A 5xx would be a failure and
        // not a refusal.
        EXPECT_GE(plain.status, 400) << plain.text;
        EXPECT_LT(plain.status, 500) << plain.text;
        EXPECT_EQ(tables(), after);
        break;
      case Again::Same:
        EXPECT_EQ(plain.status, 200) << plain.text;
        EXPECT_EQ(tables(), after);
        break;
    }
    EXPECT_EQ(kept(), keptBefore) << "nothing is kept without an id";
    // Checked after each case as well as in TearDown, so that the trace names the case that upset
    // the books.
    checkMoney();
  }
}

TEST_F(KeptAnswersRoutes, AKeptAnswerOutlivesWhatFollowed) {
  // The play closed, the day closed: the checkout sent again is answered as
  // it was answered, not refused.
  int64_t id = start({{"station_id", s1}})["id"];
  // Time passes on the play before the checkout, which then takes 60000 in cash.
  at(11, 0);
  json body = {{"payments", {pay("cash", 60000)}}, {"request_id", "checkout-00000001"}};
  Reply first = checkout(id, body);
  ASSERT_EQ(first.status, 200) << first.text;
  // The counted cash equals the 60000 just taken. Closing the day changes the state a second
  // checkout would meet.
  ASSERT_EQ(post("/api/workday/close", {{"counted_cash", 60000}}).status, 200);
  std::string before = tables();
  Reply again = checkout(id, body);
  EXPECT_EQ(again.status, 200);
  EXPECT_EQ(again.text, first.text);
  EXPECT_EQ(tables(), before);
  // The same checkout without the id is refused, so the 200 above can only have come from the kept
  // answer.
  EXPECT_EQ(checkout(id, {{"payments", {pay("cash", 60000)}}})["error"], fmsg::kAlreadySettled);
}

// A 4xx must not be kept as the id's answer. Each case is refused, has its cause removed, and must
// then pass under the very same id and body.
TEST_F(KeptAnswers, ARefusalKeepsNothingAndGoesThroughOnceMended) {
  struct Mended {
    const char* name;
    std::function<Request()> make;
    std::function<void()> mend;
    int status;
    const char* error;
  };
  // Declared outside the cases because make of the second one sets it and its mend reads it. make
  // therefore has to run before mend.
  int64_t blocking = 0;
  const Mended cases[] = {
      {"a withdrawal beyond the wallet",
       [&] {
         return Request{customerPath(ali, "/wallet-withdraw"), {{"amount", 40000}}};
       },
       [&] { charge(ali, 40000); }, 400, fmsg::kWalletShort},
      {"a start on a station in play",
       [&] {
         blocking = start({{"station_id", s1}})["id"];
         return Request{"/api/sessions", {{"station_id", s1}}};
       },
       [&] { ASSERT_EQ(post(sessionPath(blocking, "/cancel")).status, 200); }, 409, fmsg::kStationHasPlay},
      {"a settlement without a debt",
       [&] {
         return Request{customerPath(ali, "/settle"), {{"amount", 5000}, {"method_id", "cash"}}};
       },
       [&] { bill(ali, 5000, json::array(), 5000); }, 400, fmsg::kNoDebt},
  };
  int n = 0;
  for (const Mended& k : cases) {
    SCOPED_TRACE(k.name);
    Request r = k.make();
    std::string id = "mended-" + std::to_string(++n) + "-abcdef";
    // Taken after make, so the play that blocks the station already counts as part of the state
    // the refusal must leave alone.
    std::string before = tables();
    Reply refused = post(r.path, with(r.body, id));
    EXPECT_EQ(refused.status, k.status) << refused.text;
    EXPECT_EQ(refused["error"], k.error);
    EXPECT_EQ(tables(), before);
    k.mend();
    Reply passed = post(r.path, with(r.body, id));
    EXPECT_EQ(passed.status, 200) << passed.text;
    std::string after = tables();
    // From here the id has an answer, and the repeat gets the text of the send that passed, not
    // that of the refusal before it.
    Reply again = post(r.path, with(r.body, id));
    EXPECT_EQ(again.text, passed.text);
    EXPECT_EQ(tables(), after);
  }
}

// Each form is tried on a wallet charge of 1000, so the balance at the end counts how many were
// let through.
TEST_F(KeptAnswers, TheFormOfAnID) {
  struct Form {
    const char* name;
    json id;
    int status;  // 200 when it is taken
  };
  // The lengths are tried on both sides of each bound, 7 and 8, then 64 and 65. The two ids that
  // are taken differ, since a repeated one would be answered without charging.
  const Form cases[] = {
      {"8 characters", "abcd-_12", 200},
      {"64 characters", std::string(64, 'z'), 200},
      {"null, as if left out", nullptr, 200},
      {"7 characters", "abcd-_1", 400},
      {"65 characters", std::string(65, 'y'), 400},
      {"a point", "abcd.1234", 400},
      {"a blank", "abcd 1234", 400},
      {"a Persian letter", "شناسه-۱۲۳۴۵۶", 400},
      {"empty", "", 400},
      {"a number", 12345678, 400},
      {"a list", json::array({"abcd-1234"}), 400},
  };
  for (const Form& f : cases) {
    SCOPED_TRACE(f.name);
    std::string before = tables();
    Reply r = post(customerPath(ali, "/wallet"), {{"amount", 1000}, {"request_id", f.id}});
    EXPECT_EQ(r.status, f.status) << r.text;
    if (f.status == 400) {
      EXPECT_EQ(r["error"], vt::msg::kRequestID);
      // The form is checked before anything is written, so a bad id stops the whole write and
      // isn't just ignored.
      EXPECT_EQ(tables(), before);
    }
  }
  // Three of the forms are taken: 8 characters, 64 characters and null. Each charges 1000.
  EXPECT_EQ(wallet(ali), 3000);
  EXPECT_EQ(kept(), 2) << "a null id keeps nothing";
}

TEST_F(KeptAnswers, KeptAnswersGoAfterTwoDaysWhenTheShopOpensAgain) {
  json body = {{"amount", 1000}, {"request_id", "charge-old-0001"}};
  ASSERT_EQ(post(customerPath(ali, "/wallet"), body).status, 200);
  // The second charge falls one minute before the first answer reaches its age limit.
  clockMs += kKeptAnswerMs - kMinute;
  json fresh = {{"amount", 1000}, {"request_id", "charge-new-0001"}};
  ASSERT_EQ(post(customerPath(ali, "/wallet"), fresh).status, 200);
  // Now the first answer is one minute past the limit and the second is two minutes old, so the
  // restart must tell them apart.
  clockMs += 2 * kMinute;
  // Closed and opened again, as a restart does.
  stopServer();
  startServer();
  EXPECT_EQ(kept(), 1) << "the answer of more than two days ago went, the other stayed";
  // The answer still kept is tried first: the wallet holds 2000 from two charges and must stay
  // there. Only then does the forgotten id add its 1000.
  EXPECT_EQ(post(customerPath(ali, "/wallet"), fresh).status, 200);
  EXPECT_EQ(wallet(ali), 2000) << "the kept one answered again without writing";
  EXPECT_EQ(post(customerPath(ali, "/wallet"), body).status, 200);
  EXPECT_EQ(wallet(ali), 3000) << "the forgotten one is a new write";
}

}  // namespace
}  // namespace vt
