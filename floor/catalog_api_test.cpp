// Tariffs and stations over HTTP on a shop's work workspace: their editors,
// refusals, and what the bootstrap and the board then list.
#include <gtest/gtest.h>

#include "core/util.h"
#include "floor/catalog.h"
#include "floor/messages.h"
#include "testing/api.h"

namespace vt {
namespace {

namespace msg = floor::msg;

// Builds one plan in the shape the tariff editor takes. The special price defaults to 0, so a test
// names it only when it matters.
json plan(const char* id, const char* label, int64_t price, int64_t special = 0) {
  return json{{"id", id}, {"label", label}, {"price", price}, {"special_price", special}};
}

// Fixture for both editors: the helpers create valid rows over HTTP and return their ids, so a
// test's own requests carry just the case it is about.
class FloorCatalogue : public testing::WorkApiFixture {
 protected:
  // Text of the tables a refused request must leave alone. The logs are in it, so a refusal that
  // still wrote a log entry would show as a difference.
  std::string state() { return snapshot({"tariffs", "stations", "logs"}); }
  // The default body has a single valid plan, the least a tariff can hold; tests that need just
  // some tariff call this without arguments.
  int64_t tariff(const json& body = {{"name", "عادی"}, {"plans", {plan("p1", "۱ دسته", 60000)}}}) {
    return shop.tariff(body);
  }
  int64_t station(const json& body) { return testing::created(post("/api/stations", body), "station"); }
};

// One request carries several untidy values at once, and each is either mended or kept as sent
// instead of being refused.
TEST_F(FloorCatalogue, TariffsAreNormalised) {
  // The name is 70 letters between spaces, so it must be trimmed first and then cut to 60. The
  // three plans bring a blank label, a repeated id, and an empty id with a label of 41 letters.
  // The window leaves out its days and uses the loose hour 7:5 and the closing hour 24:00, which
  // both pass.
  testing::Reply r =
      post("/api/tariffs",
           {{"name", "  " + std::string(70, 't') + "  "},
            {"color", " #abc "},
            {"plans", {plan("a", "   ", 1), plan("a", "دو", 2), plan("", std::string(41, 'l').c_str(), 3)}},
            {"special", {{"enabled", false}, {"label", " شب "}, {"windows", {{{"from", "7:5"}, {"to", "24:00"}}}}}}});
  ASSERT_EQ(r.status, 200) << r.text;
  json t = r["tariff"];
  EXPECT_EQ(t["name"], std::string(60, 't'));
  EXPECT_EQ(t["color"], " #abc ") << "kept as sent";
  // A blank label is replaced by a default ending in the plan's position counted from 1, here in a
  // Latin digit.
  EXPECT_EQ(t["plans"][0]["label"], "حالت 1");
  std::vector<std::string> ids;
  for (const auto& p : t["plans"]) ids.push_back(p["id"]);
  // The first plan to use an id keeps it. The second "a" is renamed from its position to p2, and
  // the empty third becomes p3.
  EXPECT_EQ(ids, (std::vector<std::string>{"a", "p2", "p3"}));
  EXPECT_EQ(t["plans"][2]["label"], std::string(40, 'l'));
  // Days that were not sent are answered as an empty array, so a client can loop over them without
  // testing for null.
  EXPECT_EQ(t["special"]["windows"][0]["days"], json::array());
  EXPECT_EQ(t["special"]["label"], " شب ");
  EXPECT_EQ(get("/api/tariffs")["items"][0], t) << "stored as answered";
  EXPECT_EQ(get("/api/bootstrap")["tariffs"][0], t);

  // The plan without an id sits second and would become p2, but the first plan already has that
  // id, so an x is appended to keep the two apart.
  json twice = post("/api/tariffs", {{"name", "x"}, {"plans", {plan("p2", "a", 1), plan("", "b", 1)}}})["tariff"];
  EXPECT_EQ(twice["plans"][1]["id"], "p2x");
}

// Each row gives a label, method, path, body, expected status and expected message; the list at
// the end names the tables to compare.
TEST_F(FloorCatalogue, TariffRefusals) {
  int64_t id = tariff();
  std::string at = "/api/tariffs/" + std::to_string(id);
  // A valid list of one plan, so a row that uses it is refused for its name, its window or its
  // path and not for its plans.
  json one = {plan("p1", "a", 1)};
  // The negative price sits in the third plan, so checking the first alone would miss it. Minute
  // 60, hour 25 and an hour without a colon are all refused, and a disabled schedule is still
  // validated. The PUT with just a name fails because an update replaces the whole tariff and does
  // not borrow the stored plans.
  expectRefusals(
      {
          {"", "POST", "/api/tariffs", {{"name", " "}, {"plans", one}}, 400, msg::kTariffNameRequired},
          {"", "POST", "/api/tariffs", {{"name", "\u00A0\u3000"}, {"plans", one}}, 400, msg::kTariffNameRequired},
          {"", "POST", "/api/tariffs", {{"name", "x"}}, 400, msg::kTariffNeedsPlan},
          {"",
           "POST",
           "/api/tariffs",
           {{"name", "x"}, {"plans", {plan("a", "a", 1), plan("b", "b", 1), plan("c", "c", -1)}}},
           400,
           msg::kNegativePrice},
          {"", "POST", "/api/tariffs", {{"name", "x"}, {"plans", {plan("a", "a", 1, -1)}}}, 400, msg::kNegativePrice},
          {"",
           "POST",
           "/api/tariffs",
           {{"name", "x"}, {"plans", one}, {"special", {{"windows", {{{"from", "07:60"}, {"to", "2:00"}}}}}}},
           400,
           msg::kBadWindowFrom},
          {"",
           "POST",
           "/api/tariffs",
           {{"name", "x"},
            {"plans", one},
            {"special", {{"enabled", false}, {"windows", {{{"from", "1:00"}, {"to", "25:00"}}}}}}},
           400,
           msg::kBadWindowTo},
          {"",
           "POST",
           "/api/tariffs",
           {{"name", "x"}, {"plans", one}, {"special", {{"windows", {{{"from", "10"}, {"to", "2:00"}}}}}}},
           400,
           msg::kBadWindowFrom},
          {"", "PUT", at, {{"name", "فقط نام"}}, 400, msg::kTariffNeedsPlan},
          {"", "PUT", "/api/tariffs/999", {{"name", "x"}, {"plans", one}}, 404, msg::kTariffNotFound},
      },
      {"tariffs", "stations", "logs"});
  testing::Reply ok =
      put(at, {{"name", "نو"}, {"plans", one}, {"special", {{"windows", {{{"from", "10:30:15"}, {"to", "-1:00"}}}}}}});
  EXPECT_EQ(ok.status, 400) << "-1:00 is refused";
  ok = put(at, {{"id", 777}, {"name", "نو"}, {"plans", one}});
  ASSERT_EQ(ok.status, 200) << ok.text;
  EXPECT_EQ(ok["tariff"]["id"], id) << "the path id wins";
}

// A tariff holds as many plans as the setup wizard takes, each priced within
// the exact numbers: every bootstrap carries every tariff, and a play's price
// per hour is multiplied by its time.
TEST_F(FloorCatalogue, ATariffHoldsWhatTheWizardTakes) {
  // Makes n plans with ids p1 to pn. Labels and prices repeat but ids do not, which leaves the
  // count or the price as the sole cause of a refusal.
  auto plans = [](size_t n, int64_t price, int64_t special = 0) {
    json out = json::array();
    for (size_t i = 0; i < n; ++i) out.push_back(plan(("p" + std::to_string(i + 1)).c_str(), "حالت", price, special));
    return out;
  };
  std::string at = "/api/tariffs/" + std::to_string(tariff());
  // The smallest whole number over the limit, to test the boundary itself.
  const int64_t past = kMaxExactNumber + 1;
  expectRefusals(
      {
          {"one plan more",
           "POST",
           "/api/tariffs",
           {{"name", "x"}, {"plans", plans(floor::kMaxPlans + 1, 1)}},
           400,
           msg::kTooManyPlans},
          {"one plan more, edited",
           "PUT",
           at,
           {{"name", "x"}, {"plans", plans(floor::kMaxPlans + 1, 1)}},
           400,
           msg::kTooManyPlans},
          {"a price past exact numbers",
           "POST",
           "/api/tariffs",
           {{"name", "x"}, {"plans", plans(1, past)}},
           400,
           msg::kTariffTooHigh},
          {"a special price past them",
           "PUT",
           at,
           {{"name", "x"}, {"plans", plans(2, 1, past)}},
           400,
           msg::kTariffTooHigh},
      },
      {"tariffs", "stations", "logs"});
  // Both limits are inclusive: kMaxPlans plans pass with each price and special price at the
  // largest exact number, so the limit applies to each price and not to their sum.
  testing::Reply r =
      post("/api/tariffs", {{"name", "x"}, {"plans", plans(floor::kMaxPlans, kMaxExactNumber, kMaxExactNumber)}});
  ASSERT_EQ(r.status, 200) << r.text;
  EXPECT_EQ(r["tariff"]["plans"].size(), floor::kMaxPlans);
}

// One continuous story: later positions and counts depend on the earlier reorder and deletions, so
// steps cannot be moved freely.
TEST_F(FloorCatalogue, StationsAndTheirTariffs) {
  int64_t t = tariff();
  int64_t a = station({{"name", "  PS5 ۱ "}, {"kind", "ps5"}, {"tariff_id", t}});
  int64_t b = station({{"name", "میز"}, {"kind", "PS5"}, {"tariff_id", t}, {"active", false}});
  int64_t c = station({{"name", "VR"}, {"tariff_id", t}});
  json list = get("/api/stations")["items"];
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0]["name"], "PS5 ۱");
  EXPECT_EQ(list[1]["kind"], "other") << "kinds compare exactly";
  // The Station struct starts with kind ps5, but that default does not apply to a created station
  // whose request names no kind.
  EXPECT_EQ(list[2]["kind"], "other") << "no kind is other";
  std::vector<int64_t> sorts;
  for (const auto& s : list) sorts.push_back(s["sort"]);
  EXPECT_EQ(sorts, (std::vector<int64_t>{1, 2, 3}));

  // The listed ids take positions from 1, so c gets 1 and a gets 2. Station b keeps its old 2 and
  // now shares it with a; the id decides between equals.
  ASSERT_EQ(post("/api/stations/reorder", {{"ids", {c, a}}}).status, 200);
  EXPECT_EQ(get("/api/stations")["items"][0]["id"], c);
  EXPECT_EQ(app->db->queryInt("SELECT sort FROM stations WHERE id=?", b), 2) << "left out: kept";

  // Unlike a tariff, a station is updated by merging: the name and tariff that were not sent stay
  // as stored.
  testing::Reply r = put("/api/stations/" + std::to_string(a), {{"active", false}, {"sort", 99}});
  ASSERT_EQ(r.status, 200) << r.text;
  EXPECT_EQ(r["station"]["name"], "PS5 ۱");
  EXPECT_EQ(r["station"]["active"], false);
  EXPECT_EQ(app->db->queryInt("SELECT sort FROM stations WHERE id=?", a), 2) << "never written by an update";

  // All three stations count, including b, which is inactive but not deleted.
  testing::Reply inUse = del("/api/tariffs/" + std::to_string(t));
  EXPECT_EQ(inUse.status, 400);
  EXPECT_EQ(
      inUse["error"],
      "این تعرفه به ۳ ایستگاه اختصاص دارد؛ ابتدا تعرفه آن‌ها را تغییر دهید");
  ASSERT_EQ(del("/api/stations/" + std::to_string(b)).status, 200);
  EXPECT_EQ(
      del("/api/tariffs/" + std::to_string(t))["error"],
      "این تعرفه به ۲ ایستگاه اختصاص دارد؛ ابتدا تعرفه آن‌ها را تغییر دهید")
      << "deleted stations do not count";
  EXPECT_EQ(del("/api/stations/999").status, 200) << "an unknown id deletes fine";
  // The live positions are now 1 for c and 2 for a, so the new station gets 3.
  int64_t d = station({{"name", "بعدی"}, {"tariff_id", t}});
  EXPECT_EQ(app->db->queryInt("SELECT sort FROM stations WHERE id=?", d), 3) << "after the largest live position";

  // No station uses this tariff, so it can be deleted; its id then stands for a tariff that once
  // existed and must be refused like a missing one.
  int64_t gone = tariff();
  ASSERT_EQ(del("/api/tariffs/" + std::to_string(gone)).status, 200);
  // Names made of Unicode spaces count as empty, on update as well as on creation. Station b was
  // deleted above, so editing it answers 404 just like an id that never existed.
  expectRefusals(
      {
          {"", "POST", "/api/stations", {{"name", " "}, {"tariff_id", t}}, 400, msg::kStationNameRequired},
          {"", "POST", "/api/stations", {{"name", "\u00A0"}, {"tariff_id", t}}, 400, msg::kStationNameRequired},
          {"", "PUT", "/api/stations/" + std::to_string(a), {{"name", "\u2000\u200A"}}, 400, msg::kStationNameRequired},
          {"", "POST", "/api/stations", {{"name", "x"}}, 400, msg::kStationNeedsTariff},
          {"", "POST", "/api/stations", {{"name", "x"}, {"tariff_id", gone}}, 400, msg::kStationNeedsTariff},
          {"", "PUT", "/api/stations/" + std::to_string(a), {{"tariff_id", gone}}, 400, msg::kStationNeedsTariff},
          {"", "PUT", "/api/stations/" + std::to_string(b), {{"name", "x"}}, 404, msg::kStationNotFound},
          {"", "PUT", "/api/stations/999", {{"name", "x"}}, 404, msg::kStationNotFound},
      },
      {"tariffs", "stations", "logs"});
  testing::Reply notJSON = callText("PUT", "/api/stations/999", "{oops");
  EXPECT_EQ(notJSON.status, 404) << "the missing station is answered before the body is read";
}

TEST_F(FloorCatalogue, ALivePlayHoldsItsStation) {
  int64_t t = tariff();
  int64_t s = station({{"name", "PS5"}, {"tariff_id", t}});
  // Written straight to the table as paused, because a play that is not running still holds its
  // station.
  app->db->exec("INSERT INTO sessions(station_id,status,started_at,created_at) VALUES(?,'paused',1,1)", s);
  // Taken after the setup, so the comparison covers the refused deletion alone.
  std::string before = state();
  testing::Reply r = del("/api/stations/" + std::to_string(s));
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(r["error"], msg::kStationHasPlay);
  EXPECT_EQ(state(), before);
}

TEST_F(FloorCatalogue, EditorsAreForAdministrators) {
  // Created before logins are required, since this call passes no login.
  int64_t t = tariff();
  requireLogins(true);
  auto op = loginAs("operator");
  // The body is valid and no station uses the tariff, so both 403 answers come from the role and
  // not from the content. Reading both lists stays open to the operator.
  EXPECT_EQ(post("/api/stations", {{"name", "x"}, {"tariff_id", t}}, op).status, 403);
  EXPECT_EQ(del("/api/tariffs/" + std::to_string(t), op).status, 403);
  EXPECT_EQ(get("/api/stations", op).status, 200);
  EXPECT_EQ(get("/api/tariffs", op).status, 200);
}

}  // namespace
}  // namespace vt
