#include "floor/board.h"

#include <cmath>

#include "core/json_writer.h"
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

json boardStateWritten(App& app, db::Q& handle) {
  return db::snapshot(handle, [&](db::Q& q) {
    std::vector<Station> stations = listStations(q);
    std::map<int64_t, Session> live = activeSessions(app, q, stations);
    Seams& s = seams(app);
    auto count = static_cast<int64_t>(live.size());
    auto cupBusy = s.cupHeld(app, q);
    int64_t ratePerHour = 0;
    std::string text;
    text.reserve(1024 + 1536 * live.size() + 160 * stations.size());
    jw::Writer w(text);
    w.beginArray();
    // As boardOf: an inactive station only with its live play; the row is the
    // station's fields with session and cup_busy among them.
    for (const Station& st : stations) {
      auto play = live.find(st.id);
      if (!st.active && play == live.end()) continue;
      const Session* session = play == live.end() ? nullptr : &play->second;
      if (session && session->quote.running) ratePerHour += session->quote.rate_per_hour;
      bool busy = cupBusy(st.id);
      const jw::Extra<Station> extras[] = {
          {"cup_busy", [&](jw::Writer& out) { out.boolean(busy); }},
          {"session",
           [&](jw::Writer& out) {
             if (session) jw::put(out, *session);
             else out.null();
           }},
      };
      jw::recordWith(w, st, extras);
    }
    w.endArray();
    return json{{"stations", jw::rawLeaf(std::move(text))},
                {"today", {{"active_count", count}, {"rate_per_minute", ratePerMinute(ratePerHour)}}}};
  });
}

}  // namespace vt::floor
