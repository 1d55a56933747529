// Plays over HTTP on a shop's work workspace, with the clock moved by hand:
// a whole play from start to cancel with its segments and prices worked out on
// paper, every refusal leaving every row as it was, the bounds of a start typed
// by hand, and the live state pricing every play at one instant, written
// byte for byte as its tree.
#include <gtest/gtest.h>

#include <type_traits>

#include "core/http.h"
#include "core/messages.h"
#include "core/util.h"
#include "core/state.h"
#include "floor/board_tree.h"
#include "floor/messages.h"
#include "floor/plays_fixture.h"
#include "floor/sessions.h"

namespace vt {
namespace {

namespace msg = floor::msg;

// The segments' writers take db::Tx&: a play's segments change only inside
// its transaction, never through the pool or a plain query interface.
template <class Db>
constexpr bool kOpensSegment = std::is_invocable_v<decltype(&floor::openSegment), Db&, int64_t, const floor::Station&,
                                                   const floor::Tariff&, int64_t, const floor::Plan&>;
// Checked at compile time, so loosening the first parameter to a pool or query type stops the
// build instead of failing a test. Taking the address with decltype also needs openSegment to stay
// a single function: an overload would make the expression ambiguous.
static_assert(kOpensSegment<db::Tx> && !kOpensSegment<db::Q> && !kOpensSegment<db::DB>);
template <class Db>
constexpr bool kClosesSegments = std::is_invocable_v<decltype(&floor::closeSegments), Db&, int64_t, int64_t>;
static_assert(kClosesSegments<db::Tx> && !kClosesSegments<db::Q> && !kClosesSegments<db::DB>);
using testing::Refusal;

// The tests lean on the fixture's floor: the clock stands at 10:00 (kTen) until at() moves it, s1
// and s2 share tariff A (a at 60,000 an hour, b at 90,000), s3 is the VR on tariff B (y at
// 45,000), and s4 has the single plan x at 24,000. Changing those prices or the order of the plans
// breaks the sums below.
class Plays : public testing::PlayFixture {};

// One play carried through its whole life, so each step builds on the rows the step before left.
// Moving a request or a clock change shifts the later amounts.
TEST_F(Plays, AWholePlayPricedAtEveryStep) {
  int64_t cola = product({{"name", "نوشابه"}, {"price", 20000}, {"cost", 12000}, {"stock", 10}});

  // 10:00 on the first plan of the station's tariff.
  json s = start({{"station_id", s1}, {"plan_id", "a"}, {"note", "  کنار پنجره  "}});
  int64_t id = s["id"];
  EXPECT_EQ(s["status"], "active");
  EXPECT_EQ(s["started_at"], kTen);
  EXPECT_EQ(s["planned_minutes"], nullptr);
  EXPECT_EQ(s["customer"], nullptr);
  // The note was sent with spaces around it and is stored trimmed; the service name and the cancel
  // reason further down are treated the same way.
  EXPECT_EQ(s["note"], "کنار پنجره");
  EXPECT_EQ(s["plan_label"], "۱ دسته");
  EXPECT_EQ(s["tariff_id"], tariffA);
  ASSERT_EQ(s["segments"].size(), 1u);
  EXPECT_EQ(s["segments"][0]["ended_at"], nullptr);
  // The segment holds its own copy of the hourly price, which is what the quotes multiply by time.
  EXPECT_EQ(s["segments"][0]["price"], 60000);
  EXPECT_FALSE(s["segments"][0].contains("special")) << "the segment's schedule is held, not sent";
  EXPECT_FALSE(s.contains("customer_id"));
  EXPECT_EQ(lastLog("session_start"), "شروع بازی روی PS5 ۱ (۱ دسته)");

  // Two colas (buffet) and a free-text service.
  s = post(
      sessionPath(id, "/items"),
      {{"items", {{{"product_id", cola}, {"qty", 2}}, {{"name", " شارژ دسته "}, {"unit_price", 5000}}}}})["session"];
  ASSERT_EQ(s["items"].size(), 2u);
  // 2 × 20,000. The cost of 12,000 is known to the shop but must not reach the answer, hence the
  // check on unit_cost below.
  EXPECT_EQ(s["items"][0]["total"], 40000);
  // Kept now because the cancel deletes the item, while the stock moves still refer to it by this
  // id.
  int64_t colaItem = s["items"][0]["id"];
  EXPECT_FALSE(s["items"][0].contains("unit_cost"));
  EXPECT_EQ(s["items"][1]["name"], "شارژ دسته");
  EXPECT_EQ(s["items"][1]["kind"], "service");
  EXPECT_EQ(s["items"][1]["icon"], "✨");
  // Stock goes down when the item is added, not when the play is settled: 10 − 2 = 8.
  EXPECT_EQ(stock(cola), 8);

  // 10:30: half an hour at 60,000 an hour.
  at(10, 30);
  json q = play(id)["quote"];
  // 1,800 s is half of 3,600, so 60,000 an hour gives 30,000. With 40,000 of buffet and 5,000 of
  // service the total is 75,000.
  EXPECT_EQ(q["played_seconds"], 1800);
  EXPECT_EQ(q["game_amount"], 30000);
  EXPECT_EQ(q["buffet_amount"], 40000);
  EXPECT_EQ(q["service_amount"], 5000);
  EXPECT_EQ(q["total"], 75000);
  EXPECT_EQ(q["rate_per_hour"], 60000);
  EXPECT_EQ(q["running"], true);
  EXPECT_EQ(q["at"], clockMs.load());

  s = post(sessionPath(id, "/pause"))["session"];
  EXPECT_EQ(s["status"], "paused");
  // The pause ends the open segment at its own instant. A paused play has no open segment, which
  // is why its quote stops growing.
  EXPECT_EQ(s["segments"][0]["ended_at"], kTen + 30 * kMinute);
  EXPECT_EQ(s["quote"]["running"], false);
  EXPECT_EQ(lastLog("session_pause"), "توقف موقت جلسه #" + faDigits(std::to_string(id)));

  // 10:45, paused: the plan changes and no segment opens; the time stands still.
  at(10, 45);
  EXPECT_EQ(play(id)["quote"]["total"], 75000) << "a paused play costs the same on every poll";
  s = post(sessionPath(id, "/plan"), {{"plan_id", "b"}})["session"];
  EXPECT_EQ(s["plan_id"], "b");
  EXPECT_EQ(s["plan_label"], "۲ دسته");
  // The new plan is only noted on the play. The old segment stays closed at 10:30 with the first
  // plan's price, so the change cannot reprice time already played.
  EXPECT_EQ(s["segments"].size(), 1u);
  EXPECT_EQ(lastLog("session_plan"), "تغییر حالت PS5 ۱ از ۱ دسته به ۲ دسته");

  // 11:00: the resume opens the new plan at 90,000 an hour.
  at(11, 0);
  s = post(sessionPath(id, "/resume"))["session"];
  EXPECT_EQ(s["status"], "active");
  ASSERT_EQ(s["segments"].size(), 2u);
  EXPECT_EQ(s["segments"][1]["price"], 90000);
  // The new segment starts at the resume, not at the plan change or the pause. The half hour from
  // 10:30 to 11:00 lies in no segment and is therefore never charged.
  EXPECT_EQ(s["segments"][1]["started_at"], kTen + 60 * kMinute);
  EXPECT_EQ(lastLog("session_resume"), "ادامه جلسه #" + faDigits(std::to_string(id)));

  // 11:20: to the VR, whose tariff has x, y, z: the second plan goes on as the second.
  at(11, 20);
  s = post(sessionPath(id, "/transfer"), {{"station_id", s3}})["session"];
  EXPECT_EQ(s["station_id"], s3);
  // Tariff B has no plan b, so the plan is matched by its place in the list: b is second in A, y
  // is second in B.
  EXPECT_EQ(s["plan_id"], "y");
  EXPECT_EQ(s["tariff_id"], tariffB);
  ASSERT_EQ(s["segments"].size(), 3u);
  // The old segment ends at the same instant the new one starts, so no second is lost or counted
  // twice across the transfer.
  EXPECT_EQ(s["segments"][1]["ended_at"], kTen + 80 * kMinute);
  EXPECT_EQ(s["segments"][2]["station_name"], "VR");
  EXPECT_EQ(s["segments"][2]["price"], 45000);
  EXPECT_EQ(lastLog("session_transfer"), "انتقال بازی از PS5 ۱ به VR");

  // 11:30: 30 min × 60,000 + 20 min × 90,000 + 10 min × 45,000 = 67,500, up to 68,000.
  at(11, 30);
  q = play(id)["quote"];
  EXPECT_EQ(q["played_seconds"], 3600);
  // The parts are 30,000, 30,000 and 7,500. The exact sum is kept beside the rounded one; the
  // total uses the rounded figure, 68,000 + 45,000 = 113,000.
  EXPECT_EQ(q["game_exact"], 67500);
  EXPECT_EQ(q["game_amount"], 68000);
  EXPECT_EQ(q["total"], 113000);
  // The rate is that of the segment running now, not an average over the play.
  EXPECT_EQ(q["rate_per_hour"], 45000);
  ASSERT_EQ(q["lines"].size(), 3u);
  EXPECT_EQ(q["lines"][1]["amount"], 30000);

  // The start moves to 09:50: ten more minutes on the first plan.
  s = post(sessionPath(id, "/start-time"), {{"started_at", kTen - 10 * kMinute}})["session"];
  EXPECT_EQ(s["started_at"], kTen - 10 * kMinute);
  // Only the first segment's start moves along with the play's; its end stays at 10:30, so the
  // added ten minutes are priced at the first plan's 60,000.
  EXPECT_EQ(s["segments"][0]["started_at"], kTen - 10 * kMinute);
  EXPECT_EQ(s["quote"]["played_seconds"], 4200);
  // Ten minutes at 60,000 an hour add 10,000 to the 67,500, and 77,500 rounds up to 78,000. The
  // 45,000 is the two colas and the service.
  EXPECT_EQ(s["quote"]["game_exact"], 77500);
  EXPECT_EQ(s["quote"]["total"], 78000 + 45000);
  EXPECT_EQ(lastLog("session_start_time"),
            "تغییر زمان شروع جلسه #" + faDigits(std::to_string(id)) + " از ۱۰:۰۰ به ۰۹:۵۰");

  EXPECT_EQ(post(sessionPath(id, "/countdown"), {{"planned_minutes", 90}})["session"]["planned_minutes"], 90);
  // An explicit null takes the countdown off again.
  EXPECT_EQ(post(sessionPath(id, "/countdown"), {{"planned_minutes", nullptr}})["session"]["planned_minutes"], nullptr);

  // A customer by phone, made on the spot; a tenth off the game once it has a discount.
  s = post(sessionPath(id, "/customer"), {{"phone", "09121234567"}, {"name", "علی"}})["session"];
  // An assertion that ends the test here, since reading an id from a null customer would only
  // throw and hide the answer that came back.
  ASSERT_TRUE(s["customer"].is_object()) << s.dump();
  int64_t ali = s["customer"]["id"];
  EXPECT_EQ(s["customer"]["name"], "علی");
  // The discount is given after the customer was attached and no request touches the play in
  // between, so the next quote shows that it is read from the customer at pricing time.
  EXPECT_EQ(put("/api/customers/" + std::to_string(ali),
                {{"phone", "09121234567"}, {"name", "علی"}, {"discount_percent", 10}})
                .status,
            200);
  q = play(id)["quote"];
  // A tenth of the rounded 78,000. The buffet and service parts take no share of the discount,
  // leaving 123,000 − 7,800 = 115,200.
  EXPECT_EQ(q["customer_discount"], 7800);
  EXPECT_EQ(q["total"], 78000 + 45000 - 7800);
  EXPECT_EQ(post(sessionPath(id, "/customer"), {{"customer_id", nullptr}})["session"]["customer"], nullptr);
  // The customer goes back on because the amount in the cancel log below counts the discount.
  EXPECT_EQ(post(sessionPath(id, "/customer"), {{"customer_id", ali}})["session"]["customer"]["id"], ali);

  EXPECT_EQ(post(sessionPath(id, "/note"), {{"note", " دو نفر "}})["session"]["note"], "دو نفر");

  // Cancelled at 11:30: the colas go back to stock and the items are gone.
  testing::Reply r = post(sessionPath(id, "/cancel"), {{"reason", "  مشتری رفت  "}});
  EXPECT_EQ(r.status, 200) << r.text;
  EXPECT_EQ(r.body(), json::parse(R"({"ok":true})"));
  EXPECT_EQ(stock(cola), 10);
  // The sale move is not erased: a return of +2 is written against the same item beside the −2, so
  // the history stays whole and the two cancel out.
  EXPECT_EQ(app->db->queryInt("SELECT COUNT(*) FROM stock_moves WHERE reason='sale' AND qty=-2 AND ref_id=?", colaItem),
            1);
  EXPECT_EQ(
      app->db->queryInt("SELECT COUNT(*) FROM stock_moves WHERE reason='return' AND qty=2 AND ref_id=?", colaItem), 1);
  // 115,200 still contains the items, so the amount is worked out before they are removed. The 70
  // minutes are the 4,200 s played, without the pause.
  EXPECT_EQ(lastLog("session_cancel"), "لغو بازی VR (مدت ۷۰ دقیقه، مبلغ ۱۱۵,۲۰۰) — دلیل: مشتری رفت");
  s = play(id);
  EXPECT_EQ(s["status"], "cancelled");
  EXPECT_EQ(s["items"], json::array());
  // The segments survive the cancel and are closed by it, so the time played can still be read
  // even though the items are gone.
  EXPECT_EQ(s["quote"]["played_seconds"], 4200);
  EXPECT_EQ(s["quote"]["running"], false);
  EXPECT_EQ(app->db->queryOne("SELECT cancel_reason,ended_at FROM sessions WHERE id=?", id)->s(0), "مشتری رفت");

  // Cancelling is not repeatable: a second request would return the stock twice if it got through,
  // and it is answered as any change to an ended play.
  r = post(sessionPath(id, "/cancel"));
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(r["error"], msg::kSessionClosed);
}

// Each table row is one request with the status and message it must get. The stations and plays
// are prepared first so that the snapshots compare nothing but the effect of the refused requests.
TEST_F(Plays, EveryRefusalLeavesEveryRowAsItWas) {
  int64_t live = start({{"station_id", s2}})["id"];
  // Started and cancelled at once, to have an ended play for the cases that address one and to
  // leave s4 free.
  int64_t closed = start({{"station_id", s4}})["id"];
  ASSERT_EQ(post(sessionPath(closed, "/cancel")).status, 200);
  int64_t off = station("خاموش", tariffA);
  ASSERT_EQ(put("/api/stations/" + std::to_string(off), {{"active", false}}).status, 200);
  int64_t orphan = station("بی‌تعرفه", tariffC);
  int64_t bare = station("بی‌حالت", tariffC);
  int64_t held2 = station("جام", tariffA);
  // Written past the editors: a tariff gone under a station, and one without plans.
  int64_t gone = made(post("/api/tariffs", json::parse(R"({"name":"رفته","plans":[{"label":"x"}]})")), "tariff");
  int64_t empty = made(post("/api/tariffs", json::parse(R"({"name":"خالی","plans":[{"label":"x"}]})")), "tariff");
  // The stations were created on a valid tariff and are switched by SQL, after which the tariffs
  // are spoiled; every start or transfer to them then meets a state the stored rows allow but a
  // plain request does not set up here.
  app->db->exec("UPDATE stations SET tariff_id=? WHERE id=?", gone, orphan);
  app->db->exec("UPDATE stations SET tariff_id=? WHERE id=?", empty, bare);
  app->db->exec("UPDATE tariffs SET deleted=1 WHERE id=?", gone);
  app->db->exec("UPDATE tariffs SET plans='[]' WHERE id=?", empty);
  held = {s2, held2};  // s2 also has a live play: the match is named first

  // The extra fields are taken by value, so the shared default object is never altered from one
  // case to the next.
  auto on = [](int64_t station, json extra = json::object()) {
    extra["station_id"] = station;
    return extra;
  };
  std::string p = sessionPath(live);
  // Read once while the clock stands still, so now + 60001 is exactly one millisecond past the
  // minute allowed ahead and now − 86400001 exactly one past the day allowed back.
  int64_t now = clockMs;
  std::vector<Refusal> cases = {
      {"unknown station", "POST", "/api/sessions", on(999), 404, msg::kStationNotFound},
      {"inactive station", "POST", "/api/sessions", on(off), 400, msg::kStationInactive},
      {"held by a match before the live play", "POST", "/api/sessions", on(s2), 409, msg::kCupHoldsStation},
      {"held by a match", "POST", "/api/sessions", on(held2), 409, msg::kCupHoldsStation},
      {"tariff gone", "POST", "/api/sessions", on(orphan), 400, msg::kStationWithoutTariff},
      {"tariff without plans", "POST", "/api/sessions", on(bare), 400, msg::kTariffWithoutPlans},
      {"unknown customer", "POST", "/api/sessions", on(s1, {{"customer_id", 999}}), 400, msg::kCustomerNotFound},
      {"a minute and a millisecond ahead, a new customer with it", "POST", "/api/sessions",
       on(s1, {{"phone", "09350000000"}, {"started_at", now + 60001}}), 400, msg::kStartInFuture},
      {"a day and a millisecond back", "POST", "/api/sessions", on(s1, {{"started_at", now - 86400001}}), 400,
       msg::kStartTooEarly},
      {"malformed body",
       "POST",
       "/api/sessions",
       {{"station_id", "1"}},
       400,
       std::string(vt::msg::kBadBody) + "field \"station_id\": expected an integer, got string"},
      {"unknown play", "POST", "/api/sessions/999/pause", nullptr, 404, msg::kSessionNotFound},
      {"unknown play read", "GET", "/api/sessions/999", nullptr, 404, msg::kSessionNotFound},
      {"ended play", "POST", sessionPath(closed, "/note"), {{"note", "x"}}, 400, msg::kSessionClosed},
      {"ended play's items", "POST", sessionPath(closed, "/items"), json::parse(R"({"items":[{"name":"x"}]})"), 400,
       msg::kSessionClosed},
      {"unknown plan", "POST", p + "/plan", {{"plan_id", "zz"}}, 400, msg::kUnknownPlan},
      {"transfer to nowhere", "POST", p + "/transfer", {{"station_id", 999}}, 400, msg::kBadTarget},
      {"transfer to an inactive station", "POST", p + "/transfer", {{"station_id", off}}, 400, msg::kBadTarget},
      {"transfer to a held station", "POST", p + "/transfer", {{"station_id", held2}}, 409, msg::kCupHoldsStation},
      {"transfer to a station without plans",
       "POST",
       p + "/transfer",
       {{"station_id", bare}},
       400,
       msg::kBadTargetTariff},
      {"transfer to a station without a tariff",
       "POST",
       p + "/transfer",
       {{"station_id", orphan}},
       400,
       msg::kBadTargetTariff},
      {"start moved to now", "POST", p + "/start-time", {{"started_at", now}}, 400, msg::kStartNotBefore},
      {"start moved to nothing", "POST", p + "/start-time", nullptr, 400, msg::kStartNotBefore},
      {"start moved a day back", "POST", p + "/start-time", {{"started_at", now - 86400001}}, 400, msg::kStartTooEarly},
      {"customer unknown", "POST", p + "/customer", {{"customer_id", 999}}, 400, msg::kCustomerNotFound},
  };
  // The customers table is listed because one refused start also brings a new phone number: the
  // bad start time must not leave that customer behind. The logs are listed so that no line tells
  // of a change that did not happen.
  expectRefusals(cases, {"sessions", "segments", "items", "customers", "logs"});

  // A second live play, made after the first batch so that its rows are not part of that
  // comparison.
  int64_t busy = start({{"station_id", s3}})["id"];
  // The same occupied station answers differently by request: a transfer names the target as busy,
  // a start says the station has a play, and a deletion gives that same text with 400 in place of
  // 409.
  expectRefusals({{"transfer to a busy station", "POST", p + "/transfer", {{"station_id", s3}}, 409, msg::kTargetBusy},
                  {"start on a busy station", "POST", "/api/sessions", on(s3), 409, msg::kStationHasPlay},
                  {"station in play deleted", "DELETE", "/api/stations/" + std::to_string(s3), nullptr, 400,
                   msg::kStationHasPlay}},
                 {"sessions", "segments", "stations", "logs"});

  // The customer of a live play stays; once the play has ended it may go.
  int64_t ali = start({{"station_id", s1}, {"phone", "09121234567"}})["customer"]["id"];
  expectRefusals({{"customer in play deleted", "DELETE", "/api/customers/" + std::to_string(ali), nullptr, 400,
                   msg::kCustomerInPlay}},
                 {"customers", "logs"});
  // The cancel frees s3, and the start nested in the next line would be refused otherwise.
  ASSERT_EQ(post(sessionPath(busy, "/cancel")).status, 200);
  // A customer request without a body is accepted, unlike a start-time request without one, which
  // the table above has refused.
  ASSERT_EQ(post(sessionPath(start({{"station_id", s3}})["id"], "/customer")).status, 200);
}

TEST_F(Plays, AStartTypedByHandLiesWithinADayBackAndAMinuteAhead) {
  // Ahead by up to a minute counts as now, with no manual part in the log.
  json s = start({{"station_id", s1}, {"started_at", kTen + 30'000}});
  EXPECT_EQ(s["started_at"], kTen);
  EXPECT_EQ(lastLog("session_start"), "شروع بازی روی PS5 ۱ (۱ دسته)");
  // The upper bound is inclusive: 60,000 ms ahead is taken as now, while the refusal table has
  // 60,001 turned away.
  EXPECT_EQ(start({{"station_id", s2}, {"started_at", kTen + 60'000}})["started_at"], kTen);
  // Exactly a day back is still inside.
  s = start({{"station_id", s3}, {"started_at", kTen - 86'400'000}});
  EXPECT_EQ(s["started_at"], kTen - 86'400'000);
  EXPECT_EQ(s["segments"][0]["started_at"], kTen - 86'400'000);
  // The log names only the time of day, so a start exactly one day back reads as 10:00 as well.
  EXPECT_EQ(lastLog("session_start"), "شروع بازی روی VR (تک) — زمان شروع دستی: ۱۰:۰۰");
  EXPECT_EQ(s["quote"]["played_seconds"], 86400);

  // The start-time edit: before the first segment's end once it has ended,
  // and the day counted from now.
  int64_t id = start({{"station_id", s4}})["id"];
  at(10, 20);
  post(sessionPath(id, "/pause"));
  at(10, 40);
  post(sessionPath(id, "/resume"));
  expectRefusals({{"at the first segment's end",
                   "POST",
                   sessionPath(id, "/start-time"),
                   {{"started_at", kTen + 20 * kMinute}},
                   400,
                   msg::kStartNotBefore}},
                 {"sessions", "segments"});
  // One millisecond before the end is enough, leaving a first segment of 1 ms; a start equal to
  // the end would leave an empty one.
  EXPECT_EQ(post(sessionPath(id, "/start-time"), {{"started_at", kTen + 20 * kMinute - 1}}).status, 200);
  // The day is counted back from the clock, now 10:40, so the earliest start is 10:40 of the day
  // before and not 10:00.
  EXPECT_EQ(post(sessionPath(id, "/start-time"), {{"started_at", clockMs - 86'400'000}}).status, 200);
}

TEST_F(Plays, NoOpsWriteNothing) {
  int64_t id = start({{"station_id", s1}, {"plan_id", "a"}, {"note", "یادداشت"}})["id"];
  at(10, 5);
  std::string before = snapshot({"sessions", "segments", "logs"});
  // The requests ask for a state the play already has: it is running, on plan a, on s1 and without
  // a customer, and the note differs from the stored one only by its outer spaces. They must
  // answer 200 with the play rather than refuse.
  for (auto [tail, body] : std::vector<std::pair<std::string, json>>{
           {"/resume", nullptr},
           {"/plan", {{"plan_id", "a"}}},
           {"/transfer", {{"station_id", s1}}},
           {"/countdown", {{"planned_minutes", -5}}},
           {"/note", {{"note", " یادداشت "}}},
           {"/customer", json::object()},
       }) {
    testing::Reply r = post(sessionPath(id, tail), body);
    EXPECT_EQ(r.status, 200) << tail << r.text;
    EXPECT_EQ(r["session"]["status"], "active") << tail;
  }
  post(sessionPath(id, "/pause"));
  // Taken after the first pause, which does write, to be the base for the second one.
  std::string paused = snapshot({"sessions", "segments", "logs"});
  EXPECT_NE(paused, before);
  EXPECT_EQ(post(sessionPath(id, "/pause")).status, 200);
  EXPECT_EQ(snapshot({"sessions", "segments", "logs"}), paused) << "a second pause writes nothing";
  // A transfer while paused moves the play and opens nothing until the resume.
  json s = post(sessionPath(id, "/transfer"), {{"station_id", s4}})["session"];
  // The play's station changes at once although no time runs there yet; the single segment still
  // belongs to s1.
  EXPECT_EQ(s["station_id"], s4);
  EXPECT_EQ(s["plan_id"], "x") << "the first plan, the only one of the target";
  EXPECT_EQ(s["segments"].size(), 1u);
  s = post(sessionPath(id, "/resume"))["session"];
  // The resume reads the play's present station and plan, so the new segment carries the target's
  // name and its 24,000 an hour.
  EXPECT_EQ(s["segments"].back()["station_name"], "بیلیارد");
  EXPECT_EQ(s["segments"].back()["price"], 24000);
}

// The id is tried first, then the position, then the first plan of the target.
TEST_F(Plays, ATransferKeepsThePlanByIDThenByPosition) {
  struct Case {
    const char* name;
    int64_t target;
    const char* want;
  };
  // Each from a play on the second plan of tariff A (plans a, b).
  const Case kCases[] = {
      {"the same id on the same tariff", s2, "b"},
      {"the second of x, y, z", s3, "y"},
      {"the first when the target has no second", s4, "x"},
  };
  for (const Case& c : kCases) {
    int64_t id = start({{"station_id", s1}, {"plan_id", "b"}})["id"];
    json s = post(sessionPath(id, "/transfer"), {{"station_id", c.target}})["session"];
    EXPECT_EQ(s["plan_id"], c.want) << c.name;
    // The play and its new segment must agree, since the segment is what gets priced.
    EXPECT_EQ(s["segments"].back()["plan_id"], c.want) << c.name;
    // Every round starts on s1 again, so the play must end here or the next start would meet a
    // busy station.
    ASSERT_EQ(post(sessionPath(id, "/cancel")).status, 200);
  }
}

// The default index counts from zero in the tariff's list, so 1 means b on tariff A. An index
// outside the list falls back to the first plan instead of refusing the start.
TEST_F(Plays, ThePlanAtTheStart) {
  struct Case {
    const char* name;
    int64_t index;
    std::string plan;
    const char* want;
  };
  const Case kCases[] = {
      {"the plan asked for", 0, "b", "b"},
      {"an unknown plan takes the default", 1, "zz", "b"},
      {"no plan takes the default", 1, "", "b"},
      {"a default past the end takes the first", 5, "", "a"},
      {"a negative default takes the first", -1, "", "a"},
  };
  for (const Case& c : kCases) {
    // Set before each start because the default is looked up when the play begins.
    setSetting("session", {{"default_plan_index", c.index}});
    json s = start({{"station_id", s1}, {"plan_id", c.plan}});
    EXPECT_EQ(s["plan_id"], c.want) << c.name;
    EXPECT_EQ(s["segments"][0]["plan_id"], c.want) << c.name;
    ASSERT_EQ(post(sessionPath(s["id"], "/cancel")).status, 200);
  }
}

// The requirement binds the start of a play and not its later life.
TEST_F(Plays, ACustomerIsRequiredOnlyWhereTheShopSaysSo) {
  setSetting("payment", {{"require_customer", true}});
  std::string before = snapshot({"sessions", "customers"});
  testing::Reply r = post("/api/sessions", {{"station_id", s1}});
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(r["error"], msg::kCustomerRequired);
  EXPECT_EQ(snapshot({"sessions", "customers"}), before);
  json s = start({{"station_id", s1}, {"phone", "۰۹۱۲ ۱۲۳ ۴۵۶۷"}});
  // The number was typed in Persian digits with spaces; it is brought to plain digits before it is
  // stored or searched for.
  EXPECT_EQ(s["customer"]["phone"], "09121234567");
  // Typed in another form, the phone leads to the same id, so one person does not become two
  // customers.
  EXPECT_EQ(start({{"station_id", s2}, {"phone", "09121234567"}})["customer"]["id"], s["customer"]["id"])
      << "the live customer with that phone is found";
  EXPECT_EQ(post(sessionPath(s["id"], "/customer"), json::object())["session"]["customer"], nullptr)
      << "removing the customer later is allowed";
}

TEST_F(Plays, TheStartTimeEditIsTheAdministratorsWhenTheShopSaysSo) {
  setSetting("session", {{"allow_edit_start", false}});
  int64_t id = start({{"station_id", s1}})["id"];
  at(10, 30);
  json body = {{"started_at", kTen - kMinute}};
  EXPECT_EQ(post(sessionPath(id, "/start-time"), body).status, 200) << "with nobody logged in the edit is allowed";
  // Both logins are made before logins become compulsory; the requests after that carry the
  // headers of one of them.
  httplib::Headers admin = loginAs("admin"), op = loginAs("operator");
  requireLogins(true);
  // The operator's headers are the last field of the case. The refusal comes from the setting and
  // the role together: the administrator passes below with the setting still off, and the operator
  // passes once it is on.
  expectRefusals({{"an operator", "POST", sessionPath(id, "/start-time"), body, 403, msg::kStartEditOff, op}},
                 {"sessions", "segments"});
  EXPECT_EQ(post(sessionPath(id, "/start-time"), {{"started_at", kTen - 2 * kMinute}}, admin).status, 200);
  setSetting("session", {{"allow_edit_start", true}});
  EXPECT_EQ(post(sessionPath(id, "/start-time"), {{"started_at", kTen - 3 * kMinute}}, op).status, 200);
  EXPECT_EQ(get(sessionPath(id), admin)["session"]["user"], "") << "started while logins were off";
}

// Two segments, 10:00 to 10:30 and 11:00 onwards, give an end in the past something to cut and
// something to leave out altogether.
TEST_F(Plays, QuotesCutAtAnEndInThePastAndIgnoreOneAhead) {
  int64_t id = start({{"station_id", s1}})["id"];
  at(10, 30);
  post(sessionPath(id, "/pause"));
  at(11, 0);
  post(sessionPath(id, "/resume"));
  at(11, 30);
  json q = get(sessionPath(id, "/quote"))["quote"];
  EXPECT_EQ(q["played_seconds"], 3600);
  EXPECT_EQ(q["rate_per_hour"], 60000);

  testing::Reply r = get(sessionPath(id, "/quote?end_at=" + std::to_string(kTen + 15 * kMinute)));
  q = r["quote"];
  // The end at 10:15 falls inside the first segment, which counts 15 minutes although it really
  // ran for 30.
  EXPECT_EQ(q["played_seconds"], 900);
  EXPECT_EQ(q["at"], kTen + 15 * kMinute);
  ASSERT_EQ(q["lines"].size(), 2u);
  EXPECT_EQ(q["lines"][1]["seconds"], 0) << "a segment after the end keeps its line, with no time";
  // The play in the answer carries the very quote asked for, not a second one priced at the
  // present.
  EXPECT_EQ(r["session"]["quote"], q);

  q = get(sessionPath(id, "/quote?manual_discount=5000.7&end_at=" + std::to_string(clockMs + 3600000)))["quote"];
  EXPECT_EQ(q["at"], clockMs.load()) << "an end ahead prices the play now";
  // The fraction is dropped, not rounded: 5000.7 becomes 5000, where rounding would give 5001.
  EXPECT_EQ(q["manual_discount"], 5000);
  EXPECT_EQ(q["total"], 60000 - 5000);
}

// The play's own label is looked up in the station's present tariff, while the segment keeps the
// label and price it was opened with.
TEST_F(Plays, LabelsFollowTheTariffWhileSegmentsKeepTheirCopy) {
  int64_t id = start({{"station_id", s1}, {"plan_id", "b"}})["id"];
  // The ids a and b are sent along so that the edit changes the existing plans; the play finds its
  // label again by that id.
  ASSERT_EQ(put("/api/tariffs/" + std::to_string(tariffA),
                json::parse(R"({"name":"عادی","plans":[{"id":"a","label":"یک","price":1},
                   {"id":"b","label":"دو دسته","price":2}]})"))
                .status,
            200);
  at(10, 30);
  json s = play(id);
  EXPECT_EQ(s["plan_label"], "دو دسته");
  EXPECT_EQ(s["segments"][0]["plan_label"], "۲ دسته");
  EXPECT_EQ(s["quote"]["lines"][0]["plan_label"], "۲ دسته");
  // Half an hour at the copied 90,000 is 45,000; the new price of 2 an hour would have given next
  // to nothing.
  EXPECT_EQ(s["quote"]["game_amount"], 45000) << "priced by the copy taken at the start";

  // The station moves to a tariff without that plan: its id, and the last segment's label.
  ASSERT_EQ(put("/api/stations/" + std::to_string(s1), {{"tariff_id", tariffC}}).status, 200);
  s = play(id);
  // The tariff shown follows the station. Plan b is not found in it, so the label is taken from
  // the last segment.
  EXPECT_EQ(s["tariff_id"], tariffC);
  EXPECT_EQ(s["plan_label"], "۲ دسته");

  // A station or tariff that cannot be read fails the resume with the generic 404.
  post(sessionPath(id, "/pause"));
  app->db->exec("UPDATE tariffs SET deleted=1 WHERE id=?", tariffC);
  expectRefusals(
      {{"resume without a tariff", "POST", sessionPath(id, "/resume"), nullptr, 404, "مورد یافت نشد"},
       {"plan change without a tariff", "POST", sessionPath(id, "/plan"), {{"plan_id", "a"}}, 404, "مورد یافت نشد"}},
      {"sessions", "segments", "logs"});
  // Reading the play still works with the tariff gone: it falls back on what the last segment
  // recorded.
  EXPECT_EQ(play(id)["tariff_id"], tariffA) << "the last segment's tariff";

  // A tariff gone is no failed read: a table that cannot be read fails the
  // play's load instead of reading as a station without a tariff.
  app->db->exec("ALTER TABLE tariffs RENAME TO tariffs_away");
  testing::Reply broken = get(sessionPath(id));
  // A 500 and not a 404, so a failing database is not mistaken for a record that does not exist.
  EXPECT_EQ(broken.status, 500) << broken.text;
  EXPECT_EQ(post(sessionPath(id, "/resume")).status, 500);
  // The table gets its name back, and the read that follows shows the play was not harmed by the
  // failed requests.
  app->db->exec("ALTER TABLE tariffs_away RENAME TO tariffs");
  EXPECT_EQ(get(sessionPath(id)).status, 200);
}

// The plays start at different times and one is paused, so equal instants in their quotes can only
// come from one shared reading of the clock.
TEST_F(Plays, TheLiveStatePricesEveryPlayAtOneInstant) {
  int64_t a = start({{"station_id", s1}, {"plan_id", "a"}})["id"];
  at(10, 10);
  start({{"station_id", s3}, {"plan_id", "y"}});
  int64_t c = start({{"station_id", s4}})["id"];
  at(10, 20);
  post(sessionPath(c, "/pause"));
  at(10, 40);
  json st = get("/api/state").body();
  EXPECT_EQ(st["today"]["active_count"], 3);
  // 60,000 + 45,000 an hour run now (the paused play adds nothing): 1,750 a minute.
  EXPECT_EQ(st["today"]["rate_per_minute"], 1750);
  // A set keeps one entry for equal instants, so a single stray quote would make it larger than
  // the one value expected.
  std::set<int64_t> instants;
  int plays = 0;
  for (const json& row : st["stations"]) {
    // s2 has no play and reports a null session, which has no quote to read.
    if (row["session"].is_null()) continue;
    ++plays;
    instants.insert(row["session"]["quote"]["at"].get<int64_t>());
    if (row["id"] == s1) {
      EXPECT_EQ(row["session"]["id"], a);
      // 40 minutes at 60,000 an hour.
      EXPECT_EQ(row["session"]["quote"]["game_amount"], 40000);
    }
    if (row["id"] == s3) {
      // 30 minutes at 45,000 an hour.
      EXPECT_EQ(row["session"]["quote"]["game_amount"], 23000);  // 22,500 up
    }
    if (row["id"] == s4) {
      EXPECT_EQ(row["session"]["quote"]["running"], false);
    }
  }
  // Guards the checks inside the loop, which would pass unseen if a station came back without its
  // play.
  EXPECT_EQ(plays, 3);
  EXPECT_EQ(instants, std::set<int64_t>{clockMs.load()});
  EXPECT_EQ(st["stations"].size(), 4u);
}

// The board writes its stations straight into text; the state with the board
// built as a tree must give the same bytes, over plays of every kind (running,
// paused, with a countdown, a customer, items and a transfer), texts that need
// escaping and text stored broken.
TEST_F(Plays, TheWrittenStateIsItsTreeByteForByte) {
  // The quotation marks here and the backslash in the customer's name must be escaped wherever the
  // board repeats them.
  int64_t cola = product({{"name", "نوشابه \"قوطی\""}, {"price", 20000}, {"cost", 12000}, {"stock", 10}});
  int64_t ali = customer("09121234567", "علی \\ رضایی");
  // Fetches the state over HTTP, then rebuilds it from the same database and compares text, not
  // parsed values, so key order, escapes and number formats all count. The clock must not move
  // between the two, as the quotes depend on it.
  auto same = [&](const char* when) {
    testing::Reply r = get("/api/state");
    ASSERT_EQ(r.status, 200) << r.text;
    json tree = json::object();
    int boards = 0;
    // The board as a tree, every other share as it is.
    for (const auto& part : app->hooks.state) {
      // The board's share is recognised by its name. If the name changed, the tree would quietly
      // be built from the ordinary share and boardTree would go unused; the count of exactly one
      // catches that.
      bool board = part.name == "floor board";
      boards += board;
      mergeInto(tree, board ? floor::boardTree(*app, *app->db) : part.build(*app, *app->db));
    }
    ASSERT_EQ(boards, 1);
    // These three are not among the hooks' shares and have to be added by hand for the tree to be
    // complete.
    tree["environment"] = app->mode;
    tree["storage"] = storageState(*app);
    tree["server_time"] = clockMs.load();
    // The response ends with a newline that the dump does not have.
    EXPECT_EQ(r.text, dumpJSON(tree) + "\n") << when;
  };
  // Compared once with no plays at all, where every station is free.
  same("an empty floor");

  // Line break, tab, quotation marks and a control character in one note, each needing an escape
  // in JSON.
  int64_t a = start({{"station_id", s1}, {"plan_id", "a"}, {"note", "خط\nدوم\t\"نقل\" \x01"}})["id"];
  testing::Reply items =
      post(sessionPath(a, "/items"),
           {{"items", {{{"product_id", cola}, {"qty", 2}}, {{"name", "سرویس ۱"}, {"unit_price", 15000}}}}});
  ASSERT_EQ(items.status, 200) << items.text;
  at(10, 7);
  int64_t b = start({{"station_id", s3}, {"plan_id", "y"}, {"customer_id", ali}, {"planned_minutes", 45}})["id"];
  at(10, 13);
  int64_t c = start({{"station_id", s4}})["id"];
  at(10, 21);
  post(sessionPath(c, "/pause"));
  // The second play leaves s3 for s2 and so has two segments, a countdown and a customer; s3 is
  // free again, and the play on s4 is paused.
  post(sessionPath(b, "/transfer"), {{"station_id", s2}});
  same("four kinds of play");

  // The CAST stores raw bytes as text without checking them, which brings broken text into the
  // rows past the request parsing. The writer and the tree must handle it alike.
  app->db->exec("UPDATE stations SET note=CAST(X'62726f6b656ec3' AS TEXT) WHERE id=?", s4);
  app->db->exec("UPDATE sessions SET note=CAST(X'ff20e0808020ed' AS TEXT) WHERE id=?", a);
  // By now the 45 minutes planned at 10:07 ran out at 10:52, so the countdown is compared after
  // its end too.
  at(11, 59);
  same("broken text");
  // The first play has run 13.5 hours, which at 60,000 an hour is 810,000, so longer times and
  // larger amounts are compared as well.
  at(23, 30);
  same("late at night");
}

}  // namespace
}  // namespace vt
