// The demo workspace's four sample tournaments, one of each format at a
// different stage of its life, written once per database.
#include "core/database.h"
#include "core/util.h"
#include "tournaments/room.h"
#include "tournaments/messages.h"
#include "tournaments/tournaments.h"

namespace vt::tournaments {
namespace {

// Meta key that marks the samples as written; seedCups does nothing once it holds "1".
constexpr const char* kSampled = "cup_examples_v1";

// Builds a draft in memory with every place taken by a confirmed, present entry, so it can be
// drawn at once. Nothing is stored here.
Cup sample(int i, const char* name, const char* format, int64_t capacity, int64_t now) {
  Cup c;
  c.name = name;
  c.game = "EA SPORTS FC";
  c.created_at = now;
  c.state = "draft";
  engine::CupRules& r = c.rules;
  r.format = format;
  r.capacity = capacity;
  r.team_size = 1;
  r.groups = 4;
  r.qualify = 2;
  r.win_points = 3;
  r.draw_points = 1;
  r.third_place = true;
  r.minutes = 20;
  r.rest_minutes = 10;
  r.station_cost = "included";
  r.notes = msg::kDemoNotes;
  for (int j = 0; j < capacity; ++j) {
    CupEntry e;
    // The sample index keeps ids apart between tournaments: the first entry of sample 2 is
    // demo-2-0. The member below reuses this id, and cupSamePlayer treats equal member ids as one
    // player.
    e.id = "demo-" + std::to_string(i) + "-" + std::to_string(j);
    e.name = fillIn(msg::kDemoPlayer, {faDigits(std::to_string(j + 1))});
    e.members = {engine::CupPerson{e.id, e.name, "", 0}};
    e.status = "confirmed";
    e.present = true;
    c.entries.push_back(std::move(e));
  }
  return c;
}

}  // namespace

void seedCups(App& app, db::DB& h, const std::string& mode) {
  if (mode != "demo") return;
  if (getMeta(h, kSampled) == "1") return;
  // The samples and their marker share one transaction, so the marker is written only after all
  // four are stored.
  h.tx([&](db::Tx& t) {
    int64_t now = nowMs(app);
    struct Spec {
      const char* name;
      const char* format;
      int64_t capacity;
    };
    const Spec kSamples[] = {{"نمونه — پیش‌نویس لیگ", "league", 8},
                             {"نمونه — جام گروهی", "groups", 16},
                             {"نمونه — قهرمان حذفی", "knockout", 8},
                             {"نمونه — دوحذفی", "double", 8}};
    for (int i = 0; i < 4; ++i) {
      Cup c = sample(i, kSamples[i].name, kSamples[i].format, kSamples[i].capacity, now);
      // Sample 0 stays an undrawn draft; the others are drawn and running.
      if (i > 0) {
        check(engine::cupDraw(c, cupRandom()));
        c.started_at = now;
        c.state = "running";
      }
      if (i == 2) {
        // Side a wins every match 2-0; the progression fills the later
        // rounds, the match for third place and the podium.
        for (int n = 0; n < 100; ++n) {
          // Each pass searches from the start, as a confirmed result can make other matches ready.
          // Eight players need 4+2+1 matches plus the one for third place, far below the limit of
          // 100.
          size_t k = 0;
          while (k < c.matches.size() && c.matches[k].state != "ready") ++k;
          if (k == c.matches.size()) break;
          engine::CupResult res;
          res.a = 2;
          std::string id = c.matches[k].id;
          check(engine::cupConfirm(c, id, res));
        }
        c.state = "closed";
        c.ended_at = now;
      }
      // The placeholder row supplies the id that the document needs before cupStore writes it; the
      // 0 passed there equals the version inserted here.
      c.id = t.exec("INSERT INTO tournaments(version,state,document,updated_at) VALUES(0,'draft','{}',?)", now)
                 .lastInsertId;
      c.audit.push_back(engine::CupAudit{now, "system", "demo", msg::kDemoDetail});
      cupStore(t, c, 0, now);
    }
    setMeta(t, kSampled, "1");
  });
}

}  // namespace vt::tournaments
