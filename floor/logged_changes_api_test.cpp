// Every change that writes its action-log row inside its transaction, with the
// log's insert refused two ways: a refusal that ends the whole transaction in
// the engine must fail the change whole, and one that refuses the row alone
// must leave the change standing without it.
#include <gtest/gtest.h>

#include <functional>

#include "money/money_fixture.h"

namespace vt {
namespace {

using testing::Reply;

// Each case runs in a fixed order: prepare, take a copy of the tables, put the trigger in place,
// send the one request, drop the trigger, compare. The cases of a test share one database, so what
// one case leaves behind is there for the next, and prepare must bring about its own starting
// point.
class LoggedChanges : public testing::MoneyFixture {
 protected:
  struct Request {
    std::string method;
    std::string path;
    json body;
  };
  struct Writer {
    const char* action;
    // Makes what the change needs, before the trigger is in place, and gives
    // the request.
    std::function<Request()> prepare;
  };

  // A play on a floor cleared of the plays the cases before left.
  int64_t play(int64_t station) {
    // A station holds one live play, and a start on a taken one is answered with 409. Clearing the
    // whole floor frees s1 for the new play and s2 as the target of the transfer.
    for (const auto& r : app->db->query("SELECT id FROM sessions WHERE status IN ('active','paused')"))
      EXPECT_EQ(post(sessionPath(r.i(0), "/cancel"), {{"reason", "پاک"}}).status, 200);
    return start({{"station_id", station}})["id"];
  }
  Request on(int64_t play, const std::string& tail, const json& body = json::object()) {
    return {"POST", sessionPath(play, tail), body};
  }
  // Customers stay in the database between cases and a phone may be registered once, so each call
  // gives a new number: the first is 09120001001, the second 09120001002.
  std::string nextPhone() { return "0912000" + std::to_string(1000 + ++phones); }
  int phones = 0;
  // Nothing is paid and nothing goes on credit, so the whole 30000 stays open on the bill for
  // bill_pay to settle.
  int64_t openSale(int64_t customerID) { return saleOf(customerID, 30000, json::array(), 0); }

  // The closures capture the fixture, so the list must not outlive the test. A new writer belongs
  // here with a request that really changes something: a request that finds nothing to change
  // writes no log row and would prove nothing.
  std::vector<Writer> writers() {
    return {
        {"session_start",
         [&] {
           // The play on s2 is started only for play() to clear the floor, and is cancelled at
           // once, so the tested request is the only start on an empty floor.
           post(sessionPath(play(s2), "/cancel"), {{"reason", "پاک"}});
           return Request{"POST", "/api/sessions", {{"station_id", s1}}};
         }},
        {"session_plan",
         [&] {
           // The plan must differ from the one the play started on, because changePlan returns
           // without a log row when they are the same.
           return on(play(s1), "/plan", {{"plan_id", "b"}});
         }},
        {"session_pause", [&] { return on(play(s1), "/pause"); }},
        {"session_resume",
         [&] {
           int64_t id = play(s1);
           // Resuming an active play returns early without logging, so the play has to be paused
           // first.
           EXPECT_EQ(post(sessionPath(id, "/pause")).status, 200);
           return on(id, "/resume");
         }},
        {"session_transfer",
         [&] {
           return on(play(s1), "/transfer", {{"station_id", s2}});
         }},
        {"session_start_time",
         [&] {
           return on(play(s1), "/start-time", {{"started_at", clockMs - 20 * kMinute}});
         }},
        {"session_cancel",
         [&] {
           return on(play(s1), "/cancel", {{"reason", "آزمون"}});
         }},
        {"checkout",
         [&] {
           int64_t id = play(s1);
           clockMs += 45 * kMinute;
           // The price is asked for after the clock has moved, so the cash paid equals what 45
           // minutes cost and no credit is needed.
           int64_t due = get(sessionPath(id, "/quote"))["quote"]["total"];
           return on(id, "/checkout", {{"payments", json::array({pay("cash", due)})}, {"credit", 0}});
         }},
        {"sale",
         [&] {
           return Request{"POST",
                          "/api/sales",
                          {{"items", {{{"name", "خدمت"}, {"unit_price", 15000}}}},
                           {"payments", json::array({pay("pos1", 15000)})},
                           {"credit", 0}}};
         }},
        {"bill_pay",
         [&] {
           int64_t bill = openSale(0);
           return Request{"POST",
                          "/api/bills/" + std::to_string(bill) + "/pay",
                          {{"payments", json::array({pay("cash", 30000)})}, {"credit", 0}}};
         }},
        {"bill_void",
         [&] {
           int64_t who = customer(nextPhone(), "سارا");
           charge(who, 50000);
           // The 30000 is split into 20000 from the wallet and 10000 on credit, so the void has
           // both a wallet payment and a debt to take back.
           int64_t bill = saleOf(who, 30000, json::array({pay("wallet", 20000)}), 10000);
           return Request{"POST", "/api/bills/" + std::to_string(bill) + "/void", {{"reason", "اشتباه"}}};
         }},
        {"wallet",
         [&] {
           return Request{"POST",
                          customerPath(customer(nextPhone(), "نیما"), "/wallet"),
                          {{"amount", 40000}, {"bonus", 5000}, {"method_id", "cash"}}};
         }},
        {"wallet",  // the payout
         [&] {
           int64_t who = customer(nextPhone(), "مینا");
           charge(who, 50000);
           return Request{"POST", customerPath(who, "/wallet-withdraw"), {{"amount", 20000}}};
         }},
        {"debt",
         [&] {
           int64_t who = customer(nextPhone(), "رضا");
           // The whole 40000 becomes debt; settling 30000 stays below it, since a sum above the
           // debt is refused.
           saleOf(who, 40000, json::array(), 40000);
           return Request{"POST", customerPath(who, "/settle"), {{"amount", 30000}, {"method_id", "cash"}}};
         }},
        {"workday_close",
         [&] {
           saleOf(0, 25000, json::array({pay("cash", 25000)}), 0);
           return Request{"POST", "/api/workday/close", {{"counted_cash", 25000}, {"note", "پایان"}}};
         }},
        {"stock",
         [&] {
           int64_t p = product({{"name", "نوشابه"}, {"price", 20000}, {"stock", 4}});
           return Request{"POST", "/api/products/" + std::to_string(p) + "/adjust", {{"stock", 9}}};
         }},
        {"expense",
         [&] {
           return Request{"POST",
                          "/api/expenses",
                          {{"title", "نان"}, {"category", "خرید"}, {"amount", 12000}, {"method_id", "cash"}}};
         }},
        {"settings",
         [&] {
           return Request{"PUT", "/api/settings", {{"general", {{"shop_name", "گیم نت"}}}}};
         }},
    };
  }

  // ROLLBACK and ABORT are keywords inside RAISE and cannot be bound as parameters, hence the
  // joined text. ABORT undoes the refused insert alone, while ROLLBACK ends the transaction around
  // it. The trigger's name is fixed, so allowLogs() must run before the next call.
  void refuseLogs(const char* how) {
    app->db->exec(std::string("CREATE TRIGGER refuse_logs BEFORE INSERT ON logs BEGIN SELECT RAISE(") + how +
                  ",'disk is full'); END");
  }
  void allowLogs() { app->db->exec("DROP TRIGGER refuse_logs"); }

  // The comparison sees these tables only. A writer that touches another one needs it added here,
  // or a row left there goes unnoticed.
  static constexpr std::initializer_list<const char*> kTables = {
      "bills",    "payments",    "ledger",   "customers", "items",    "segments", "sessions",
      "products", "stock_moves", "workdays", "logs",      "expenses", "settings", "stations"};
};

TEST_F(LoggedChanges, AFailureThatEndsTheTransactionFailsTheChangeWhole) {
  for (const Writer& w : writers()) {
    SCOPED_TRACE(w.action);
    Request req = w.prepare();
    // Taken after prepare, whose own rows are meant to stay, and before the trigger, so that any
    // difference comes from the request.
    std::string before = snapshot(kTables);
    refuseLogs("ROLLBACK");
    Reply r = call(req.method, req.path, req.body);
    // Dropped before anything is checked, as the next case's prepare writes log rows of its own.
    allowLogs();
    EXPECT_EQ(r.status, 500) << r.text;
    EXPECT_EQ(snapshot(kTables), before) << "a row of the change stayed";
    // The ids the change would have taken are still free: the next change
    // takes them, and nothing points at it from rows left behind.
    checkMoney();
    checkInvariants();
  }
}

TEST_F(LoggedChanges, ARefusedLogRowAloneLeavesTheChangeStanding) {
  for (const Writer& w : writers()) {
    SCOPED_TRACE(w.action);
    Request req = w.prepare();
    std::string logs = rows("logs");
    refuseLogs("ABORT");
    Reply r = call(req.method, req.path, req.body);
    allowLogs();
    EXPECT_EQ(r.status, 200) << r.text;
    EXPECT_EQ(rows("logs"), logs);
    checkMoney();
    checkInvariants();
  }
  // Without the trigger every one of them logs again.
  for (const Writer& w : writers()) {
    SCOPED_TRACE(w.action);
    Request req = w.prepare();
    // Counted after prepare, which may log the same action: the wallet payout first charges the
    // wallet, and that already adds a "wallet" row. Only the request's own row may make the
    // difference of one.
    int64_t before = app->db->queryInt("SELECT COUNT(*) FROM logs WHERE action=?", w.action);
    Reply r = call(req.method, req.path, req.body);
    EXPECT_EQ(r.status, 200) << r.text;
    EXPECT_EQ(app->db->queryInt("SELECT COUNT(*) FROM logs WHERE action=?", w.action), before + 1);
  }
}

}  // namespace
}  // namespace vt
