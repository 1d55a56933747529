#pragma once
// The floor board of the live state: every station on the board with its live
// play, and the income per minute of the plays running now.
#include <functional>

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

// An hourly sum as a whole amount per minute, halves away from zero.
int64_t ratePerMinute(int64_t ratePerHour);

// The floor's share of the live state: stations, today.active_count and
// today.rate_per_minute, the stations written straight into text
// (jw::rawLeaf), without a tree of the plays. A failed read of the stations or
// plays fails the request.
json boardState(App& app, db::Q& q);

}  // namespace vt::floor
