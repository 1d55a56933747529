#pragma once
// The tournaments room's own parts: storage, the command interpreter, the
// station tests and the money, shared by its files.
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/api.h"
#include "core/db.h"
#include "tournaments/engine/engine.h"

namespace vt::tournaments {

using engine::Cup;
using engine::CupEntry;
using engine::CupMatch;

// The longest entry id the entries command takes.
inline constexpr size_t kEntryIDBytes = 80;

// A stored document, or the reason it cannot be read. The document is the
// one kept for its text (see cupView), shared, never changed.
struct Stored {
  int64_t id = 0;
  std::shared_ptr<const Cup> cup;
  std::string failure;
};

// A document as read, with its text as cupToJSON(cup).dump() writes it (the
// stored text itself whenever this house wrote it), for answers.
struct CupView {
  std::shared_ptr<const Cup> cup;
  std::shared_ptr<const std::string> text;
};

// The document's text, byte for byte as cupToJSON(c).dump() writes it,
// written without the tree; `expected` is room made for it beforehand.
std::string cupText(const Cup& c, size_t expected = 0);

// Decoded documents are kept on the App, each beside the exact text it was
// decoded from, and a stored row is served from one only while its text is
// that text: any writer of the row, a rolled-back command, a restored or
// switched workspace all change or replace the text, and a text read again
// decodes to the same document, so nothing kept can be stale. What it saves
// is the parse and the decode; the row is still read every time.
//
// One document; NoRowError without its row, Error when it does not decode.
// A command changes a copy of it.
CupView cupView(App& app, db::Q& q, int64_t id);
// Raises the version and writes the row still at the old version; 409 when
// it moved on. Gives the text as stored, for the answer; `expected` as for
// cupText.
std::string cupStore(db::Tx& t, Cup& c, int64_t oldVersion, int64_t at, size_t expected = 0);
// Keeps a document just stored with its text, once its transaction has
// committed, so that the next command on it reads without a decode.
void cupKeep(App& app, Cup c, std::shared_ptr<const std::string> text);
// Every document, newest first; the first that does not decode fails it.
std::vector<Cup> cupLoadAll(App& app, db::Q& q);
// Every row, newest first, each decoded or with its failure: for the busy
// tests, which must name the document they could not read.
std::vector<Stored> cupReadAll(App& app, db::Q& q);
// The same for the rows whose stored state (the column every store writes
// with the document) lets a match hold a station: matches start only in a
// running tournament, and nothing leaves that state while one holds its
// station (a finish needs every match final, and a cancel voids them). A
// state the column does not name as one of the others is read too; a row in
// one of them is not read, so its document cannot be found unreadable.
std::vector<Stored> cupReadHolding(App& app, db::Q& q);

// 48 lower-case hexadecimal characters from the secure random source; Error
// (a 500) when it fails.
std::string cupRandom();
// SHA-256 of the value's sorted-key JSON text, in hexadecimal.
std::string cupHash(const json& value);

// The engine's refusal as the API's.
[[noreturn]] void fail(const engine::CupErr& e);
inline void check(const std::optional<engine::CupErr>& e) {
  if (e) fail(*e);
}

// The command route's body.
struct CupCommand {
  int64_t version = 0;
  std::string request_id;
  std::string action;
  std::string reason;
  std::string name, game, platform, date, prize;
  std::optional<engine::CupRules> rules;
  std::vector<CupEntry> entries;
  std::string entry_id;
  std::string match_id;
  std::optional<engine::CupResult> result;
  int64_t station_id = 0;
  int64_t scheduled_at = 0;
  std::vector<int64_t> stations;
  std::vector<std::string> order;
  std::string group;
  int64_t amount = 0;
  std::string kind;
  std::string method;
  bool present = false;
  int64_t penalty = 0;
};

// What one command sees: the App, the transaction, the user and the one
// instant it writes into the document.
struct Run {
  App& app;
  db::Tx& t;
  std::string user;
  int64_t now = 0;
  // Every other tournament as stored, read once per command by the station
  // tests; empty until first asked.
  std::optional<std::vector<Cup>> others;
  // Stations found active and free of plays in this transaction, which no
  // later step of the command changes: the search tries each many times.
  std::set<int64_t> stationsFree;
};

void cupApply(Run& r, Cup& c, const CupCommand& cmd);
void matchAction(Run& r, Cup& c, size_t match, const CupCommand& cmd);
void cupPayment(Run& r, Cup& c, const CupCommand& cmd);

// A match holds its station from its start until its result is confirmed.
inline bool cupHolds(const CupMatch& m) {
  return m.state == "running" || m.state == "paused" || m.state == "submitted";
}
inline bool cupHoldsStation(const Cup& c) {
  for (const auto& m : c.matches)
    if (cupHolds(m)) return true;
  return false;
}

bool cupSamePlayer(const Cup& c, const CupMatch& m, const Cup& oc, const CupMatch& om);
// Whether the match may take the station at that time; the documents are
// the command's list with this one in its changed form.
void cupSlot(Run& r, const Cup& c, const CupMatch& m, int64_t stationID, int64_t at, bool start);
void autoSchedule(Run& r, Cup& c, const CupCommand& cmd);

// What may be printed or shown on a screen: no phones, members, fees, notes,
// statuses or the document's bookkeeping. Its texts view the cup's own, so a
// face lives no longer than the cup it shows.
struct PublicEntry {
  std::string_view id;
  std::string_view name;
  std::string_view team;
  int64_t group = 0;
};
VT_WRITTEN(PublicEntry, id, name, team, group)

struct PublicMatch {
  std::string_view id;
  std::string_view stage;
  int64_t round = 0;
  int64_t group = 0;
  std::string_view a;
  std::string_view b;
  std::string_view state;
  std::string_view winner;
  int64_t station_id = 0;
  int64_t scheduled_at = 0;
  bool two_leg = false;
  engine::CupSource from_a;
  engine::CupSource from_b;
  std::optional<engine::CupResult> result;  // without its note; null while none
};
VT_WRITTEN(PublicMatch, id, stage, round, group, a, b, state, winner, station_id, scheduled_at, two_leg, from_a, from_b,
           result)

struct PublicRules {
  std::string_view format;
};
VT_WRITTEN(PublicRules, format)

struct PublicCup {
  int64_t id = 0;
  std::string_view name;
  std::string_view game;
  std::string_view state;
  std::vector<PublicEntry> entries;
  std::vector<PublicMatch> matches;
  std::string_view champion;
  std::string_view runner_up;
  std::string_view third;
  std::string_view fourth;
  std::optional<std::vector<std::string>> shared_third;
  std::string_view format;  // the rules' format, also on its own
  PublicRules rules;
};
VT_WRITTEN(PublicCup, id, name, game, state, entries, matches, champion, runner_up, third, fourth, shared_third, format,
           rules)

PublicCup publicOf(const Cup& c);

// The face as its answer's text.
std::string cupPublicText(const Cup& c);

// The tables of one tournament by key.
json cupTables(const Cup& c);

}  // namespace vt::tournaments
