// The floor board as the live state draws it: which stations are listed, and
// the income per minute of the running plays.
#include "floor/board_tree.h"

#include <gtest/gtest.h>

namespace vt::floor {
namespace {

Station station(int64_t id, bool active) {
  Station s;
  s.id = id;
  s.name = "s" + std::to_string(id);
  s.active = active;
  return s;
}

json play(int64_t station, bool running, int64_t rate) {
  return json{
      {"id", station * 10}, {"station_id", station}, {"quote", {{"running", running}, {"rate_per_hour", rate}}}};
}

TEST(Board, RowsAndRate) {
  struct Case {
    std::vector<int64_t> rates;  // running plays on stations 1.. (rate per hour)
    int64_t perMinute;
  };
  const Case kCases[] = {{{60, 30}, 2}, {{29}, 0}, {{90}, 2}, {{150}, 3}, {{30}, 1}, {{}, 0}};
  for (const auto& c : kCases) {
    std::vector<Station> stations;
    std::map<int64_t, json> live;
    for (size_t i = 0; i < c.rates.size(); ++i) {
      auto id = static_cast<int64_t>(i) + 1;
      stations.push_back(station(id, true));
      live[id] = play(id, true, c.rates[i]);
    }
    stations.push_back(station(50, false));  // inactive with a paused play: listed
    stations.push_back(station(60, false));  // inactive, nothing: left off
    stations.push_back(station(70, true));   // active, nothing: listed with null
    live[50] = play(50, false, 1000);        // paused: adds nothing to the rate
    Board b = boardOf(stations, live, [](int64_t id) { return id == 70; });
    EXPECT_EQ(ratePerMinute(b.ratePerHour), c.perMinute) << c.perMinute;
    std::vector<int64_t> ids;
    for (const auto& row : b.rows) ids.push_back(row["id"]);
    std::vector<int64_t> want;
    for (size_t i = 0; i < c.rates.size(); ++i) want.push_back(static_cast<int64_t>(i) + 1);
    want.push_back(50);
    want.push_back(70);
    EXPECT_EQ(ids, want);
    const json& last = b.rows.back();
    EXPECT_TRUE(last["session"].is_null());
    EXPECT_EQ(last["cup_busy"], true);
    EXPECT_EQ(last["name"], "s70") << "station fields inline";
    EXPECT_EQ(b.rows[b.rows.size() - 2]["session"]["id"], 500);
  }
}

}  // namespace
}  // namespace vt::floor
