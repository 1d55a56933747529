// The floor's shares of the live state and the bootstrap over HTTP: the board
// with its stations, the seam to the tournaments, the tariff list.
#include <gtest/gtest.h>

#include "floor/board.h"
#include "testing/api.h"

namespace vt {
namespace {

// On a shop's work workspace, so the stations and tariffs are the test's own.
class Floor : public testing::WorkApiFixture {
 protected:
  // The outer lambda is asked with a database and gives back a test by station id. Both hold the
  // fixture, so a change to busy shows at the next request without wiring again.
  void wireApp(App& a) override {
    // Stands in for the tournaments, on this test's App only.
    floor::seams(a).cupHeld = [this](App&, db::Q&) { return [this](int64_t id) { return busy.count(id) > 0; }; };
  }
  std::set<int64_t> busy;
};

// Of the five rows, 2 is deleted, 3 is off and 5 has an active value of 7, which leaves 4 (sort 1)
// ahead of 1 (sort 2).
TEST_F(Floor, TheBoardListsLiveStationsInOrder) {
  app->db->exec(
      "INSERT INTO stations(id,name,kind,tariff_id,color,sort,active,note,deleted) VALUES"
      "(1,'PS5 ۱','ps5',3,'#f00',2,1,'کنار پنجره',0),(2,'رفته','pc',3,'',1,1,'',1),"
      "(3,'خاموش','pc',3,'',1,0,'',0),(4,'VR','vr',3,'',1,1,'',0),(5,'عجیب','ps5',3,'',9,7,'',0)");
  // 3 is held as well but inactive, so being held does not bring a station onto the board.
  busy = {4, 3};
  json s = get("/api/state").body();
  ASSERT_EQ(s["stations"].size(), 2u) << s.dump();
  EXPECT_EQ(s["stations"][0], json::parse(R"({"id":4,"name":"VR","kind":"vr","tariff_id":3,"color":"","sort":1,
      "active":true,"note":"","session":null,"cup_busy":true})"));
  EXPECT_EQ(s["stations"][1]["id"], 1);
  EXPECT_EQ(s["stations"][1]["note"], "کنار پنجره");
  EXPECT_EQ(s["stations"][1]["cup_busy"], false);
  EXPECT_EQ(s["today"]["active_count"], 0);
  EXPECT_EQ(s["today"]["rate_per_minute"], 0);

  // Here just the deleted row is missing: 3 and 4 tie at sort 1 and the lower id leads, then come
  // 1 and, at sort 9, 5.
  json b = get("/api/bootstrap").body();
  ASSERT_EQ(b["stations"].size(), 4u) << "inactive stations are listed in the bootstrap";
  EXPECT_EQ(b["stations"][0]["id"], 3);
  EXPECT_EQ(b["stations"][3]["active"], false) << "an active column other than 1 reads as inactive";
}

TEST_F(Floor, UnreadableStationsFailTheState) {
  app->db->exec("ALTER TABLE stations RENAME TO kept");
  int64_t days = app->db->queryInt("SELECT COUNT(*) FROM workdays");
  // With every day closed, a state request that opened a cash day before it read the stations
  // would raise the count.
  app->db->exec("UPDATE workdays SET closed_at=1");
  testing::Reply r = get("/api/state");
  EXPECT_EQ(r.status, 500);
  EXPECT_EQ(r["error"], "خطای سرور: no such table: stations");
  EXPECT_EQ(app->db->queryInt("SELECT COUNT(*) FROM workdays"), days) << "no cash day is opened for a failed answer";
}

// The second row's plans are no JSON and its special is an array where an object belongs; both
// fall back to defaults and the tariff stays in the list.
TEST_F(Floor, TariffsAreDecodedLeniently) {
  app->db->exec(
      "INSERT INTO tariffs(name,color,plans,special,deleted) VALUES"
      "('عادی','#0f0','[{\"id\":\"p1\",\"label\":\"۱ دسته\",\"price\":60000,\"special_price\":0}]',"
      "'{\"enabled\":true,\"label\":\"شب\",\"windows\":[{\"from\":\"22:00\",\"to\":\"2:00\"}]}',0),"
      "('خراب','','not json','[1]',0),('رفته','','[]','{}',1)");
  json t = get("/api/bootstrap")["tariffs"];
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[0]["plans"][0]["price"], 60000);
  // The window was stored without days and comes out with an empty list.
  EXPECT_EQ(t[0]["special"]["windows"][0], json::parse(R"({"from":"22:00","to":"2:00","days":[]})"));
  EXPECT_EQ(t[1]["plans"], json::array());
  EXPECT_EQ(t[1]["special"], json::parse(R"({"enabled":false,"label":"","windows":[]})"));
}

}  // namespace
}  // namespace vt
