#pragma once
// A tournament as one document: its rules, entries, matches, results, manual
// tie decisions, audit rows and money. The engine is plain operations on a
// Cup in memory; it reads no table, keeps no state and knows no clock.
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bind.h"

namespace vt::tournaments::engine {

using json = nlohmann::json;

// The engine's failure: the HTTP status and the message the caller answers.
// The most groups the groups format allows.
inline constexpr int64_t kMaxGroups = 32;

struct CupErr {
  int status = 400;
  std::string message;
};

struct CupRules {
  std::string format;
  int64_t capacity = 0;
  int64_t team_size = 0;
  int64_t groups = 0;
  int64_t qualify = 0;
  int64_t best_extra = 0;
  bool return_leg = false;
  bool final_single = false;
  bool third_place = false;
  int64_t win_points = 0;
  int64_t draw_points = 0;
  std::string tie_break;
  int64_t minutes = 0;
  int64_t rest_minutes = 0;
  int64_t late_minutes = 0;
  int64_t fee = 0;
  std::string station_cost;
  std::string team_policy;
  std::string withdrawal;
  std::string notes;
  friend bool operator==(const CupRules&, const CupRules&) = default;
};

struct CupPerson {
  std::string id;
  std::string name;
  std::string phone;
  int64_t customer_id = 0;
  friend bool operator==(const CupPerson&, const CupPerson&) = default;
};

struct CupEntry {
  std::string id;
  std::string name;
  std::string phone;
  std::vector<CupPerson> members;
  std::string team;
  int64_t seed = 0;
  int64_t group = 0;
  std::string status;
  bool present = false;
  int64_t fee = 0;
  int64_t penalty = 0;
  std::string note;
  friend bool operator==(const CupEntry&, const CupEntry&) = default;
};

struct CupSource {
  std::string match;
  std::string outcome;  // "winner", "loser", "a" or "b"
  friend bool operator==(const CupSource&, const CupSource&) = default;
};

struct CupResult {
  int64_t a = 0;
  int64_t b = 0;
  int64_t pen_a = 0;
  int64_t pen_b = 0;
  int64_t leg_a = 0;
  int64_t leg_b = 0;
  bool extra = false;
  std::string kind;
  std::string winner;
  std::string note;
  friend bool operator==(const CupResult&, const CupResult&) = default;
};

struct CupMatch {
  std::string id;
  std::string stage;
  int64_t round = 0;
  int64_t group = 0;
  std::string a;
  std::string b;
  CupSource from_a;
  CupSource from_b;
  std::string state;
  std::string winner;
  std::string loser;
  std::optional<CupResult> result;
  int64_t station_id = 0;
  int64_t scheduled_at = 0;
  int64_t started_at = 0;
  int64_t ended_at = 0;
  std::string submitted_by;
  std::string confirmed_by;
  std::string dispute;
  bool two_leg = false;
  bool reset = false;
  bool second_leg = false;
  friend bool operator==(const CupMatch&, const CupMatch&) = default;
};

struct CupAudit {
  int64_t at = 0;
  std::string user;
  std::string action;
  std::string detail;
  friend bool operator==(const CupAudit&, const CupAudit&) = default;
};

struct CupPayment {
  std::string id;
  std::string entry_id;
  std::string kind;
  int64_t amount = 0;
  std::string method;
  std::string note;
  int64_t at = 0;
  int64_t workday_id = 0;
  friend bool operator==(const CupPayment&, const CupPayment&) = default;
};

struct Cup {
  int64_t id = 0;
  int64_t version = 0;
  std::string name;
  std::string game;
  std::string platform;
  std::string date;
  std::string prize;
  std::string state;
  CupRules rules;
  std::vector<CupEntry> entries;
  std::vector<CupMatch> matches;
  std::string draw_seed;
  int64_t draw_version = 0;
  int64_t created_at = 0;
  int64_t started_at = 0;
  int64_t ended_at = 0;
  std::optional<std::vector<std::string>> shared_third;
  std::string champion;
  std::string runner_up;
  std::string third;
  std::string fourth;
  bool qualifiers_locked = false;
  std::string pending;
  std::map<std::string, std::vector<std::string>> tie_order;
  std::vector<CupAudit> audit;
  std::vector<CupPayment> payments;
  std::optional<std::vector<int64_t>> stations;
  friend bool operator==(const Cup&, const Cup&) = default;
};

// --- the document's JSON, through the house's binding

// The document's own words for a refusal, and null refused like any other
// wrong kind: a part of it that a request carries is refused in the same
// words as a stored document.
inline const char* cupKindOf(const json& v) {
  switch (v.type()) {
    case json::value_t::null:
      return "null";
    case json::value_t::boolean:
      return "a boolean";
    case json::value_t::string:
      return "a text";
    case json::value_t::array:
      return "a list";
    case json::value_t::object:
      return "an object";
    case json::value_t::number_float:
      return "a fraction";
    default:
      return "a number";
  }
}
inline constexpr bind::Texts kCupTexts{"the document", "a text",   "a boolean",
                                       "a number",     "a number", "a list",
                                       "an object",    cupKindOf,  "expected a whole number, got a fraction",
                                       "out of range", false};
// The document's "int" fields; int64 ones take their type's whole range.
inline constexpr bind::Range kCupInt{std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()};
// The document's parts as a request sends them, and as stored.
inline constexpr bind::Reading kCupBody{&kCupTexts, bind::From::body};
inline constexpr bind::Reading kCupStored{&kCupTexts, bind::From::stored};

VT_RECORD_WITH(kCupTexts, CupRules, VT_FIELD(format), VT_RANGED(capacity, kCupInt), VT_RANGED(team_size, kCupInt),
               VT_RANGED(groups, kCupInt), VT_RANGED(qualify, kCupInt), VT_RANGED(best_extra, kCupInt),
               VT_FIELD(return_leg), VT_FIELD(final_single), VT_FIELD(third_place), VT_RANGED(win_points, kCupInt),
               VT_RANGED(draw_points, kCupInt), VT_FIELD(tie_break), VT_RANGED(minutes, kCupInt),
               VT_RANGED(rest_minutes, kCupInt), VT_RANGED(late_minutes, kCupInt), VT_FIELD(fee),
               VT_FIELD(station_cost), VT_FIELD(team_policy), VT_FIELD(withdrawal), VT_FIELD(notes))
VT_RECORD_WITH(kCupTexts, CupPerson, VT_FIELD(id), VT_FIELD(name), VT_FIELD(phone), VT_FIELD(customer_id))
VT_RECORD_WITH(kCupTexts, CupEntry, VT_FIELD(id), VT_FIELD(name), VT_FIELD(phone), VT_FIELD(members), VT_FIELD(team),
               VT_RANGED(seed, kCupInt), VT_RANGED(group, kCupInt), VT_FIELD(status), VT_FIELD(present), VT_FIELD(fee),
               VT_RANGED(penalty, kCupInt), VT_FIELD(note))
VT_RECORD_WITH(kCupTexts, CupSource, VT_FIELD(match), VT_FIELD(outcome))
VT_RECORD_WITH(kCupTexts, CupResult, VT_RANGED(a, kCupInt), VT_RANGED(b, kCupInt), VT_RANGED(pen_a, kCupInt),
               VT_RANGED(pen_b, kCupInt), VT_RANGED(leg_a, kCupInt), VT_RANGED(leg_b, kCupInt), VT_FIELD(extra),
               VT_FIELD(kind), VT_FIELD(winner), VT_FIELD(note))
VT_RECORD_WITH(kCupTexts, CupMatch, VT_FIELD(id), VT_FIELD(stage), VT_RANGED(round, kCupInt), VT_RANGED(group, kCupInt),
               VT_FIELD(a), VT_FIELD(b), VT_FIELD(from_a), VT_FIELD(from_b), VT_FIELD(state), VT_FIELD(winner),
               VT_FIELD(loser), VT_OMITTED_EMPTY(result), VT_FIELD(station_id), VT_FIELD(scheduled_at),
               VT_FIELD(started_at), VT_FIELD(ended_at), VT_FIELD(submitted_by), VT_FIELD(confirmed_by),
               VT_FIELD(dispute), VT_FIELD(two_leg), VT_FIELD(reset), VT_FIELD(second_leg))
VT_RECORD_WITH(kCupTexts, CupAudit, VT_FIELD(at), VT_FIELD(user), VT_FIELD(action), VT_FIELD(detail))
VT_RECORD_WITH(kCupTexts, CupPayment, VT_FIELD(id), VT_FIELD(entry_id), VT_FIELD(kind), VT_FIELD(amount),
               VT_FIELD(method), VT_FIELD(note), VT_FIELD(at), VT_FIELD(workday_id))
VT_RECORD_WITH(kCupTexts, Cup, VT_FIELD(id), VT_FIELD(version), VT_FIELD(name), VT_FIELD(game), VT_FIELD(platform),
               VT_FIELD(date), VT_FIELD(prize), VT_FIELD(state), VT_FIELD(rules), VT_FIELD(entries), VT_FIELD(matches),
               VT_FIELD(draw_seed), VT_RANGED(draw_version, kCupInt), VT_FIELD(created_at), VT_FIELD(started_at),
               VT_FIELD(ended_at), VT_FIELD(shared_third), VT_FIELD(champion), VT_FIELD(runner_up), VT_FIELD(third),
               VT_FIELD(fourth), VT_FIELD(qualifiers_locked), VT_FIELD(pending), VT_FIELD(tie_order), VT_FIELD(audit),
               VT_FIELD(payments), VT_FIELD(stations))

// A row of a standings table: computed whenever asked, never stored.
struct CupStanding {
  std::string id;
  std::string name;
  int64_t played = 0;
  int64_t won = 0;
  int64_t drawn = 0;
  int64_t lost = 0;
  int64_t gf = 0;
  int64_t ga = 0;
  int64_t gd = 0;
  int64_t points = 0;
  int64_t rank = 0;
  bool tied = false;  // the place rests on a tie no rule and no manual order breaks
  friend bool operator==(const CupStanding&, const CupStanding&) = default;
};
VT_RECORD(CupStanding, id, name, played, won, drawn, lost, gf, ga, gd, points, rank, tied)

// A row of the ranking over closed tournaments: computed, never stored.
struct CupRank {
  std::string key;  // the entry's identity
  std::string name;
  int64_t team_size = 0;
  int64_t points = 0;
  int64_t cups = 0;
  int64_t rank = 0;
  friend bool operator==(const CupRank&, const CupRank&) = default;
};
VT_RECORD(CupRank, key, name, team_size, points, cups, rank)

// The document as JSON, its keys sorted at every level, so that dump() of it
// is the one canonical text of the document. `result` is left out while there
// is none; `shared_third` and `stations` are null until set.
json cupToJSON(const Cup& c);

// The document from JSON, laid over the defaults: unknown keys are ignored,
// absent ones keep their default, and a value of the wrong kind, a fraction
// or a number out of its field's range fails naming the field (status 500:
// a stored document that does not decode is the server's fault). A whole
// number written with a point is whole here, unlike in a request.
std::optional<CupErr> cupFromJSON(const json& j, Cup& out);

// The document read from its text without a tree (simdjson), where the text
// is as this house writes documents: only the document's own keys, each
// once, null only where a field may be empty, integers without a point and
// within their ranges, no raw control character, no escaped surrogate. False
// where it is not, or where the text is no JSON; then the tree's reader
// (cupFromJSON) decides, with its own words for the fault. Where it gives
// true, the document is the one cupFromJSON reads from the same text.
bool cupFromTextFast(std::string_view text, Cup& out);

// Checks the rules in their order and writes the defaults of tie_break,
// station_cost and withdrawal as it reaches them; the first violation is
// answered 400.
std::optional<CupErr> validateRules(Cup& c);

// Appends a match in state "waiting" and gives its id ("M" and at least four
// digits).
std::string cupNewMatch(Cup& c, const std::string& stage, int64_t round, int64_t group, const std::string& a,
                        const std::string& b, const CupSource& fromA, const CupSource& fromB);

// The text without White_Space at either end (U+200C, a joiner of Persian
// words, is not white space and stays), cut to at most limit code points.
std::string cupClean(const std::string& text, size_t limit);

// A corrective command's reason: more than two code points, white space
// included; else 400.
std::optional<CupErr> cupEnsureReason(const std::string& reason);

// The number of code points of UTF-8 text.
size_t codePoints(const std::string& text);

// The entries' ids in draw order: by seed number (0 counts as 9999), then by
// the SHA-256 digest of the seed text, a zero byte and the id; stable.
std::vector<std::string> cupOrder(const std::vector<CupEntry>& entries, const std::string& seed);

// The group (0-based) of each position of the draw order: pot k / groups,
// rotated by the first four bytes of SHA-256("seed/pot") modulo groups.
std::vector<int64_t> cupPotGroups(size_t count, int64_t groups, const std::string& seed);

// Appends the round-robin matches of these entries (group 0 for a league).
void cupLeague(Cup& c, const std::vector<std::string>& ids, int64_t group);

// Appends a knockout bracket: ids in seed order (strongest first), or, when
// placed, the slots from the top; single or double elimination.
void cupBracket(Cup& c, const std::vector<std::string>& ids, bool doubleElimination, bool placed);

// A match in a final state: confirmed, a bye, void or skipped.
inline bool cupFinal(const std::string& state) {
  return state == "confirmed" || state == "bye" || state == "void" || state == "skipped";
}

// The draw: checks the rules and the entries before any change (the rules'
// defaults aside), then replaces the structure, the groups and the draw's
// fields, makes the matches by format, sets "ready" and advances once.
std::optional<CupErr> cupDraw(Cup& c, const std::string& seed);

// The entry a side takes from its source, and whether it is settled: an
// empty source keeps the current entry; a source not yet final settles
// nothing.
struct CupResolved {
  std::string entry;
  bool settled = false;
};
CupResolved cupResolve(const Cup& c, const std::string& match, const std::string& outcome, const std::string& current);

// Propagates sides and byes to a fixed point, qualifies the groups into their
// knockout once every group match is final, and derives the finish and the
// podium. Never fails: what blocks progress is written to `pending`. Run
// again on an unchanged document it changes nothing.
void cupAdvance(Cup& c);

// Checks and stores one result (the fields as sent), decides winner and
// loser and advances. A refusal leaves the document as it was.
std::optional<CupErr> cupConfirm(Cup& c, const std::string& matchId, const CupResult& sent);

// One table (group 0 is the league), in order, ranks from 1.
std::vector<CupStanding> cupStandings(const Cup& c, int64_t group);

// Sorts the rows, keeping their order among equals, by own points, goal
// difference and goals for, then by the listed positions of ids that are
// both listed (an id listed twice takes its last position).
void cupApplyTieOrder(std::vector<CupStanding>& rows, const std::vector<std::string>& order);

// The best-extra candidates, one per group after its qualifiers, in order,
// each marked tied; empty without best extras and outside the groups format.
// Only the groups that hold entries are looked at.
std::vector<CupStanding> cupExtraRows(const Cup& c);

// An entry's identity across tournaments, from its members alone: 64
// lower-case hexadecimal characters.
std::string cupIdentity(const CupEntry& e);

// The running ranking over closed tournaments with a champion, under the
// policy named by kRankingPolicy; cups in the order the caller read them.
inline constexpr const char* kRankingPolicy = "v1:100/60/40/30/20/5";
std::vector<CupRank> cupRankings(const std::vector<Cup>& cups);

}  // namespace vt::tournaments::engine
