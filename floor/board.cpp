#include "floor/board.h"

#include <cmath>
#include <memory>
#include <string_view>

#include "core/json_writer.h"
#include "floor/sessions.h"

namespace vt::floor {

Seams& seams(App& app) { return app.rooms.get<Seams>(); }

int64_t ratePerMinute(int64_t ratePerHour) {
  return static_cast<int64_t>(std::llround(static_cast<double>(ratePerHour) / 60.0));
}

namespace {

// A value of the poll's own in the kept text: the placeholder null at `at`
// stands for the quote of the play on `station`, or for the station's
// cup_busy.
struct Slot {
  size_t at = 0;
  int64_t station = 0;
  bool quote = false;
};
constexpr std::string_view kPlaceholder = "null";

// The board's rows as read once, with the text of the stations' list written
// from them but for what changes without a write: the quotes, priced at the
// poll's instant, and the holds of the matches.
struct KeptBoard {
  std::vector<Station> stations;
  LivePlays live;
  std::string text;
  std::vector<Slot> slots;
};

// A play as its record writes it, with the quote left to a slot.
void writePlay(jw::Writer& w, const Session& play, std::vector<Slot>& slots) {
  w.beginObject();
  for (const auto& f : jw::fieldsOf<Session>()) {
    if (std::string_view(f.name) != "quote") {
      f.write(w, play);
      continue;
    }
    w.key(f.name);
    slots.push_back({w.text().size(), play.station_id, true});
    w.null();
  }
  w.endObject();
}

// The listed stations: every active one, and an inactive one only with its
// live play; the row is the station's fields with session and cup_busy among
// them.
KeptBoard readKept(db::Q& q) {
  KeptBoard k;
  k.stations = listStations(q);
  k.live = livePlays(q, k.stations);
  k.text.reserve(1024 + 1536 * k.live.byStation.size() + 160 * k.stations.size());
  jw::Writer w(k.text);
  w.beginArray();
  for (const Station& st : k.stations) {
    auto play = k.live.byStation.find(st.id);
    if (!st.active && play == k.live.byStation.end()) continue;
    const Session* session = play == k.live.byStation.end() ? nullptr : &play->second;
    const jw::Extra<Station> extras[] = {
        {"cup_busy",
         [&](jw::Writer& out) {
           k.slots.push_back({out.text().size(), st.id, false});
           out.null();
         }},
        {"session",
         [&](jw::Writer& out) {
           if (session) writePlay(out, *session, k.slots);
           else out.null();
         }},
    };
    jw::recordWith(w, st, extras);
  }
  w.endArray();
  return k;
}

}  // namespace

json boardState(App& app, db::Q& handle) {
  Seams& s = seams(app);
  Seams::HeldTest cupBusy;
  bool read = false;
  // The rows and the holds on one snapshot, as one state of the floor.
  auto readBoth = [&](db::Q& q) {
    return db::snapshot(q, [&](db::Q& snap) {
      KeptBoard k = readKept(snap);
      cupBusy = s.cupHeld(app, snap);
      read = true;
      return k;
    });
  };
  // The rows are kept between writes of what they read; the holds of the
  // matches are asked on every poll.
  db::Keeper keeper = handle.keeper();
  auto writes = [&] { return keeper.db ? keeper.db->stamp(~uint64_t(0)).first : 0; };
  uint64_t before = writes();
  std::shared_ptr<const KeptBoard> k = db::keptRead<KeptBoard>(handle, readBoth);
  if (!read) {
    // Kept rows: the holds are read now, and a write counted meanwhile may be
    // one the holds already show, so then both are read again together.
    cupBusy = s.cupHeld(app, handle);
    if (writes() != before) k = std::make_shared<const KeptBoard>(readBoth(handle));
  }

  int64_t at = nowMs(app);
  int64_t ratePerHour = 0;
  std::string text;
  text.reserve(k->text.size() + 640 * k->live.byStation.size());
  jw::Writer w(text);
  size_t from = 0;
  for (const Slot& slot : k->slots) {
    text.append(k->text, from, slot.at - from);
    from = slot.at + kPlaceholder.size();
    if (!slot.quote) {
      w.boolean(cupBusy(slot.station));
      continue;
    }
    Quote quote = quoteSession(app, k->live.byStation.at(slot.station), at, 0, k->live.billing);
    if (quote.running) ratePerHour += quote.rate_per_hour;
    jw::put(w, quote);
  }
  text.append(k->text, from);
  auto count = static_cast<int64_t>(k->live.byStation.size());
  return json{{"stations", jw::rawLeaf(std::move(text))},
              {"today", {{"active_count", count}, {"rate_per_minute", ratePerMinute(ratePerHour)}}}};
}

}  // namespace vt::floor
