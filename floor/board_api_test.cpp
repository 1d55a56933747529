// The live state keeps the board's rows between writes: every write of a
// table the board or the cash day reads shows in the next poll, through the
// API or by hand, and a restored or switched workspace never shows the rows
// of the one before.
#include <gtest/gtest.h>

#include <functional>

#include "core/http.h"
#include "core/state.h"
#include "floor/board_tree.h"
#include "floor/plays_fixture.h"

namespace vt {
namespace {

using testing::Reply;

// Holds the live state's kept board to an independent answer, byte for byte. A poll goes over HTTP
// and may be served from rows kept since the last write, while fresh() builds the same answer from
// the database with boardTree in place of the written board. The first test walks one long chain
// of writes and compares the two after each, and the second moves only the clock. Both answers
// carry the server time, so the clock must stand still between a poll and the fresh() it is
// compared with.
class KeptBoard : public testing::PlayFixture {
 protected:
  // The answer read afresh: every part built on one read snapshot, where
  // nothing is kept, the board as its tree.
  std::string fresh() {
    // The board's part is picked out by its registered name. Were that name to change, the part's
    // own build would run here and the written board would be compared with itself instead of with
    // the tree.
    json tree = json::object();
    app->db->read([&](db::Snapshot& s) {
      for (const auto& part : app->hooks.state)
        mergeInto(tree, part.name == "floor board" ? floor::boardTree(*app, s) : part.build(*app, s));
    });
    // These three belong to no part, so they are set after the merge. The comparison is of raw
    // text, which is why the closing newline counts too.
    tree["environment"] = app->mode;
    tree["storage"] = storageState(*app);
    tree["server_time"] = clockMs.load();
    return dumpJSON(tree) + "\n";
  }
  std::string poll() {
    Reply r = get("/api/state");
    EXPECT_EQ(r.status, 200) << r.text;
    return r.text;
  }
  // A failed ASSERT leaves only this helper, not the step or the test that called it, so the loop
  // over the steps has to ask HasFatalFailure itself.
  void ok(const Reply& r, const std::string& what) { ASSERT_EQ(r.status, 200) << what << ": " << r.text; }
  // Pays the play's whole price in cash now.
  void checkoutWhole(int64_t id) {
    // The price is asked first because the payment must name the amount, and it depends on the
    // clock and on the items, plans and discounts of the earlier steps.
    int64_t total = get(sessionPath(id, "/quote"))["quote"]["total"];
    ok(checkout(id, {{"payments", {pay("cash", total)}}}), "checkout");
  }
};

TEST_F(KeptBoard, EveryWriteShowsInTheNextPoll) {
  int64_t cola = product({{"name", "نوشابه"}, {"price", 20000}, {"cost", 12000}, {"stock", 10}});
  int64_t ali = customer("09121234567", "علی");
  // Filled in by the steps and captured by reference, so a later step sees the ids and the backup
  // name an earlier one stored.
  int64_t a = 0, b = 0;
  std::string backup;

  struct Step {
    const char* name;
    std::function<void()> write;
  };
  // The order matters: each step builds on the state the ones before it left, so moving one can
  // break those after it. The step that holds a station for a match writes no table; it shows
  // because the holds are asked on every poll, even when the rows are kept.
  const Step kSteps[] = {
      {"a station added",
       [&] {
         ok(post("/api/stations", {{"name", "PC ۱"}, {"tariff_id", tariffC}}), "add");
       }},
      {"a station renamed",
       [&] {
         ok(put("/api/stations/" + std::to_string(s4), {{"name", "PS4 قدیمی"}}), "rename");
       }},
      {"a station turned off",
       [&] {
         ok(put("/api/stations/" + std::to_string(s4), {{"active", false}}), "off");
       }},
      {"a play started",
       [&] {
         a = start({{"station_id", s1}, {"plan_id", "a"}})["id"];
       }},
      {"a play with a customer started",
       [&] {
         b = start({{"station_id", s3}, {"plan_id", "y"}, {"customer_id", ali}})["id"];
       }},
      {"a backup made",
       [&] {
         // Taken while both plays are live and before any item is added, which is the state the
         // restore further down returns to.
         Reply r = post("/api/backups");
         ok(r, "backup");
         backup = r["item"]["name"];
         clockMs += testing::ShopFixture::kMinute;  // the answer moves on with the clock alone
       }},
      {"items added",
       [&] {
         ok(post(sessionPath(a, "/items"),
                 {{"items", {{{"product_id", cola}, {"qty", 2}}, {{"name", "سرویس ۱"}, {"unit_price", 15000}}}}}),
            "items");
       }},
      {"an item's count changed",
       [&] {
         // The lowest id is the first item stored for this play; its count is set to 3.
         int64_t item = app->db->queryInt("SELECT MIN(id) FROM items WHERE session_id=?", a);
         ok(put(sessionPath(a, "/items/" + std::to_string(item)), {{"qty", 3}}), "qty");
       }},
      {"a play paused", [&] { ok(post(sessionPath(a, "/pause")), "pause"); }},
      {"a play resumed", [&] { ok(post(sessionPath(a, "/resume")), "resume"); }},
      {"a note",
       [&] {
         ok(post(sessionPath(b, "/note"), {{"note", "میز کنار"}}), "note");
       }},
      {"a countdown",
       [&] {
         ok(post(sessionPath(b, "/countdown"), {{"planned_minutes", 30}}), "countdown");
       }},
      {"a plan changed",
       [&] {
         ok(post(sessionPath(b, "/plan"), {{"plan_id", "z"}}), "plan");
       }},
      {"a play moved to another station",
       [&] {
         ok(post(sessionPath(b, "/transfer"), {{"station_id", s2}}), "transfer");
       }},
      {"the customer's discount changed",
       [&] {
         ok(put("/api/customers/" + std::to_string(ali),
                {{"phone", "09121234567"}, {"name", "علی"}, {"discount_percent", 10}}),
            "customer");
       }},
      {"a sale to the customer (a visit)", [&] { saleOf(ali, 5000, json::array({pay("cash", 5000)}), 0); }},
      {"a tariff's plans changed",
       [&] {
         // The body replaces the whole tariff, so the name and both plans are sent even though
         // only the plans matter here.
         ok(put("/api/tariffs/" + std::to_string(tariffA),
                json::parse(R"({"name":"عادی","plans":[{"id":"a","label":"یک دسته","price":66000},
                                {"id":"b","label":"۲ دسته","price":90000}]})")),
            "tariff");
       }},
      {"the billing settings changed",
       [&] {
         ok(put("/api/settings", {{"billing", {{"free_minutes", 0}, {"amount_step", 500}}}}), "settings");
       }},
      {"the alert's setting changed",
       [&] {
         ok(put("/api/settings", {{"buffet", {{"low_stock_alert", 9}}}}), "settings");
       }},
      {"a match holds a station", [&] { held = {s1}; }},
      {"a station's row written by hand", [&] { app->db->exec("UPDATE stations SET note='دست' WHERE id=?", s1); }},
      {"a segment written by hand",
       [&] { app->db->exec("UPDATE segments SET price=price+1000 WHERE session_id=? AND ended_at=0", a); }},
      {"a customer written by hand", [&] { app->db->exec("UPDATE customers SET wallet=7000 WHERE id=?", ali); }},
      {"a play ended by checkout", [&] { checkoutWhole(a); }},
      {"the restore of a backup",
       [&] {
         // Play a was checked out just before, and the backup has it live under the same id, so
         // the next step can end it a second time. Rows kept from before the restore would still
         // show it as ended.
         Reply r = post("/api/backups/restore", {{"name", backup}});
         ok(r, "restore");
       }},
      {"the restored play ended again", [&] { checkoutWhole(a); }},
      {"a play cancelled",
       [&] {
         // Play b is live here as the backup had it, back on s3 and without the later note,
         // countdown, plan and transfer.
         ok(post(sessionPath(b, "/cancel"), {{"reason", "رفت"}}), "cancel");
       }},
      {"the cash day closed",
       [&] {
         ok(post("/api/workday/close", {{"counted_cash", 0}, {"next_opening_cash", 1000}}), "close");
       }},
      {"the switch to the demo",
       [&] {
         // The demo is another workspace with its own rows, so neither this switch nor the one
         // back may answer from rows kept for the other.
         ok(post("/api/workspace/switch", {{"mode", "demo"}}), "to demo");
       }},
      {"the switch back",
       [&] {
         ok(post("/api/workspace/switch", {{"mode", "work"}}), "to work");
       }},
  };

  std::string before = poll();
  for (const Step& step : kSteps) {
    SCOPED_TRACE(step.name);
    step.write();
    if (HasFatalFailure()) return;
    std::string after = poll();
    // The poll comes first, so it has to notice the write by itself; fresh() keeps nothing and
    // cannot help it.
    EXPECT_EQ(after, fresh());
    EXPECT_NE(after, before) << "the write shows";
    // Nothing was written since the last poll, so this one can use the kept rows and must still
    // give the same bytes.
    EXPECT_EQ(poll(), after) << "the kept rows give the same answer";
    before = after;
  }
}

// The rows stay kept while the clock alone moves: the quotes are priced at
// every poll.
TEST_F(KeptBoard, PricedAtEveryPoll) {
  // The only write of the test: from here on the rows can stay kept, and a quote stored with them
  // would go stale at the next minute.
  start({{"station_id", s1}, {"plan_id", "a"}});
  std::string last = poll();
  for (int minute : {7, 8, 30, 95}) {
    at(10, minute);
    std::string now = poll();
    EXPECT_EQ(now, fresh()) << "at 10:" << minute;
    EXPECT_NE(now, last) << "the quote moves with the clock";
    last = now;
  }
}

}  // namespace
}  // namespace vt
