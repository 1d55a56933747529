#pragma once
// The board as a tree, the way the live state built it before its stations
// were written straight into text: the oracle the written board is held to,
// byte for byte. For tests only.
#include <cmath>
#include <map>

#include "floor/board.h"
#include "floor/sessions.h"

namespace vt::floor {

struct Board {
  json rows = json::array();  // the stations' fields inline, then session and cup_busy
  int64_t ratePerHour = 0;    // the sum over the running plays on the board
};

inline int64_t wholeNumber(const json& v) {
  if (v.is_number_integer()) return v.get<int64_t>();
  if (v.is_number_float()) return static_cast<int64_t>(std::llround(v.get<double>()));
  return 0;
}

// The board from the stations in their order: an active station is listed, an
// inactive one only while it has a live play. The plays are moved into their
// rows.
inline Board boardOf(const std::vector<Station>& stations, std::map<int64_t, json> live,
                     const std::function<bool(int64_t)>& cupBusy) {
  Board b;
  for (const Station& st : stations) {
    auto play = live.find(st.id);
    if (!st.active && play == live.end()) continue;
    json row = st;
    if (play != live.end()) {
      auto quote = play->second.find("quote");
      if (quote != play->second.end() && quote->is_object() && quote->value("running", false))
        b.ratePerHour += wholeNumber(quote->value("rate_per_hour", json(0)));
      row["session"] = std::move(play->second);
    } else {
      row["session"] = nullptr;
    }
    row["cup_busy"] = cupBusy(st.id);
    b.rows.push_back(std::move(row));
  }
  return b;
}

// The floor's share of the live state as a tree, every play priced at one
// instant.
inline json boardTree(App& app, db::Q& handle) {
  return db::snapshot(handle, [&](db::Q& q) {
    std::vector<Station> stations = listStations(q);
    LivePlays plays = livePlays(q, stations);
    int64_t at = nowMs(app);
    std::map<int64_t, json> live;
    for (auto& [station, s] : plays.byStation) {
      s.quote = quoteSession(app, s, at, 0, plays.billing);
      live.emplace(station, json(s));
    }
    auto count = static_cast<int64_t>(live.size());
    Board b = boardOf(stations, std::move(live), seams(app).cupHeld(app, q));
    return json{{"stations", std::move(b.rows)},
                {"today", {{"active_count", count}, {"rate_per_minute", ratePerMinute(b.ratePerHour)}}}};
  });
}

}  // namespace vt::floor
