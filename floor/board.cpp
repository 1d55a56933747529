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

Board boardOf(const std::vector<Station>& stations, const std::map<int64_t, json>& live,
              const std::function<bool(int64_t)>& cupBusy) {
  Board b;
  for (const Station& st : stations) {
    auto play = live.find(st.id);
    if (!st.active && play == live.end()) continue;
    json row = st;
    row["session"] = play == live.end() ? json(nullptr) : play->second;
    row["cup_busy"] = cupBusy(st.id);
    if (play != live.end()) {
      const json& quote = play->second.value("quote", json::object());
      if (quote.value("running", false)) b.ratePerHour += wholeNumber(quote.value("rate_per_hour", json(0)));
    }
    b.rows.push_back(std::move(row));
  }
  return b;
}

int64_t ratePerMinute(int64_t ratePerHour) {
  return static_cast<int64_t>(std::llround(static_cast<double>(ratePerHour) / 60.0));
}

json boardState(App& app, db::Q& q) {
  std::vector<Station> stations = listStations(q);
  std::map<int64_t, json> live;
  for (auto& [station, play] : activeSessions(app, q)) live.emplace(station, json(play));
  Seams& s = seams(app);
  Board b = boardOf(stations, live, [&](int64_t id) { return s.cupBusy(app, q, id); });
  return json{{"stations", std::move(b.rows)},
              {"today",
               {{"active_count", static_cast<int64_t>(live.size())}, {"rate_per_minute", ratePerMinute(b.ratePerHour)}}}};
}

}  // namespace vt::floor
