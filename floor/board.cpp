#include "floor/board.h"

#include <cmath>

#include "floor/sessions.h"

namespace vt::floor {

Seams& seams(App& app) { return app.rooms.get<Seams>(); }

namespace {

int64_t wholeNumber(const json& v) {
  if (v.is_number_integer()) return v.get<int64_t>();
  if (v.is_number_float()) return static_cast<int64_t>(std::llround(v.get<double>()));
  return 0;
}

}  // namespace

Board boardOf(const std::vector<Station>& stations, std::map<int64_t, json> live,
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

int64_t ratePerMinute(int64_t ratePerHour) {
  return static_cast<int64_t>(std::llround(static_cast<double>(ratePerHour) / 60.0));
}

json boardState(App& app, db::Q& handle) {
  // The board's hundreds of reads on one snapshot: one connection for the
  // whole poll, and every play as of one state of the floor.
  return db::snapshot(handle, [&](db::Q& q) {
    std::vector<Station> stations = listStations(q);
    std::map<int64_t, json> live;
    for (auto& [station, play] : activeSessions(app, q, stations)) live.emplace(station, json(play));
    Seams& s = seams(app);
    auto count = static_cast<int64_t>(live.size());
    Board b = boardOf(stations, std::move(live), s.cupHeld(app, q));
    return json{{"stations", std::move(b.rows)},
                {"today",
                 {{"active_count", count},
                  {"rate_per_minute", ratePerMinute(b.ratePerHour)}}}};
  });
}

}  // namespace vt::floor
