#pragma once
// A small shop for the tests of plays: two tariffs of several plans and one of
// a single plan, four stations, a clock at 10:00 local time, a seam for the
// stations a tournament match holds, and the invariants of the floor checked
// after every test.
#include <gtest/gtest.h>

#include <set>

#include "floor/board.h"
#include "testing/api.h"
#include "testing/invariants.h"

namespace vt::testing {

class PlayFixture : public WorkApiFixture {
 protected:
  // 2026-01-01 10:00 in Tehran (+03:30).
  static constexpr int64_t kTen = 1767249000000;
  static constexpr int64_t kMinute = 60'000;

  void wireApp(App& a) override {
    // Stands in for the tournaments, on this test's App only.
    floor::seams(a).cupHeld = [this](App&, db::Q&) { return [this](int64_t id) { return held.count(id) > 0; }; };
  }

  void SetUp() override {
    WorkApiFixture::SetUp();
    clockMs = kTen;
    tariffA = made(post("/api/tariffs", json::parse(R"({"name":"عادی","plans":[
        {"id":"a","label":"۱ دسته","price":60000},{"id":"b","label":"۲ دسته","price":90000}]})")),
                   "tariff");
    tariffB = made(post("/api/tariffs", json::parse(R"({"name":"ویژه","plans":[
        {"id":"x","label":"تک","price":30000},{"id":"y","label":"دو","price":45000},
        {"id":"z","label":"سه","price":120000}]})")),
                   "tariff");
    tariffC = made(post("/api/tariffs", json::parse(R"({"name":"ساده","plans":[
        {"id":"x","label":"تک","price":24000}]})")),
                   "tariff");
    s1 = station("PS5 ۱", tariffA);
    s2 = station("PS5 ۲", tariffA);
    s3 = station("VR", tariffB);
    s4 = station("بیلیارد", tariffC);
  }

  void TearDown() override {
    if (app && app->db) checkInvariants();
    WorkApiFixture::TearDown();
  }

  static int64_t made(const Reply& r, const char* key) {
    EXPECT_EQ(r.status, 200) << r.text;
    json b = r.body();
    return b.is_object() && b.contains(key) ? b[key]["id"].get<int64_t>() : 0;
  }
  int64_t station(const std::string& name, int64_t tariff) {
    return made(post("/api/stations", {{"name", name}, {"kind", "ps5"}, {"tariff_id", tariff}}), "station");
  }
  int64_t product(const json& body) { return made(post("/api/products", body), "product"); }
  // Starts a play and gives the answer's session.
  json start(const json& body) {
    Reply r = post("/api/sessions", body);
    EXPECT_EQ(r.status, 200) << r.text;
    return r["session"];
  }
  json play(int64_t id) { return get("/api/sessions/" + std::to_string(id))["session"]; }
  std::string sessionPath(int64_t id, const std::string& tail = "") {
    return "/api/sessions/" + std::to_string(id) + tail;
  }
  void at(int64_t hour, int64_t minute) { clockMs = kTen + ((hour - 10) * 60 + minute) * kMinute; }
  int64_t stock(int64_t productID) {
    return app->db->queryInt("SELECT stock FROM products WHERE id=?", productID);
  }
  // The newest action-log row's details.
  std::string lastLog(const std::string& action) {
    auto r = app->db->queryOne("SELECT details FROM logs WHERE action=? ORDER BY id DESC LIMIT 1", action);
    return r ? r->s(0) : "";
  }
  void setSetting(const std::string& group, const json& value) {
    app->db->exec("INSERT INTO settings(key,value) VALUES(?,?) ON CONFLICT(key) DO UPDATE SET value=excluded.value",
                  group, value.dump());
  }

  void checkInvariants() { expectFloorInvariants(*app->db); }


  std::set<int64_t> held;  // stations a tournament match holds
  int64_t tariffA = 0, tariffB = 0, tariffC = 0;
  int64_t s1 = 0, s2 = 0, s3 = 0, s4 = 0;
};

}  // namespace vt::testing
