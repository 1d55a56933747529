#pragma once
// The floor board of the live state: every station on the board with its live
// play, and the income per minute of the plays running now.
#include <functional>
#include <map>

#include "floor/catalog.h"

namespace vt::floor {

// What the floor asks of the rooms above it; app/wiring fills them in.
struct Seams {
  // Whether a tournament match (running, paused or submitted) holds a
  // station: the matches are read once, and the test answers for any number
  // of stations. Never throws: a store that cannot be read holds them all.
  using HeldTest = std::function<bool(int64_t stationID)>;
  std::function<HeldTest(App&, db::Q&)> cupHeld = [](App&, db::Q&) -> HeldTest {
    return [](int64_t) { return false; };
  };
};

Seams& seams(App& app);

struct Board {
  json rows = json::array();  // the stations' fields inline, then session and cup_busy
  int64_t ratePerHour = 0;    // the sum over the running plays on the board
};

// The board from the stations in their order: an active station is listed, an
// inactive one only while it has a live play.
// The plays are moved into their rows.
Board boardOf(const std::vector<Station>& stations, std::map<int64_t, json> live,
              const std::function<bool(int64_t)>& cupBusy);

// An hourly sum as a whole amount per minute, halves away from zero.
int64_t ratePerMinute(int64_t ratePerHour);

// The floor's share of the live state as a tree: stations,
// today.active_count and today.rate_per_minute. A failed read of the stations
// or plays fails the request. The written form below is checked against it.
json boardState(App& app, db::Q& q);

// The live state's share of the floor, the stations written straight into
// text (jw::rawLeaf), byte for byte as boardState's tree goes out: what the
// live state polls, without a tree of the plays.
json boardStateWritten(App& app, db::Q& q);

}  // namespace vt::floor
