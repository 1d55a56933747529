// The tournament routes and their protocol: a request id on every write, a
// receipt bound to the payload's hash in the same transaction as the change,
// and the version the client saw on every command.
#include <algorithm>

#include "core/actionlog.h"
#include "core/json_writer.h"
#include "core/patterns.h"
#include "core/router.h"
#include "core/util.h"
#include "floor/board.h"
#include "tournaments/room.h"
#include "tournaments/messages.h"
#include "tournaments/tournaments.h"

namespace vt::tournaments {
namespace {

constexpr size_t kAuditLimit = 50000;

// What a body may carry into the stored document or its audit is cut as the
// body is read: every poll and play start reads the running tournaments
// whole, and tournaments are never deleted, so one long text would slow
// them for good. Texts the commands clean to their own lengths (names,
// phones, notes, the prize) are cut there.
//
// An id is cut one code point past the longest id it could name (entry ids
// are at most 80 bytes, match ids far shorter), so a cut id names nothing,
// as the whole one did, and the action answers its own not-found.
constexpr size_t kIDBytes = kEntryIDBytes;
// Action names, the rules' words and table keys: no valid one is longer.
constexpr size_t kWordChars = 32;
constexpr size_t kReasonChars = 2000;
constexpr size_t kTeamPolicyChars = 500;
constexpr size_t kMemberIDChars = 80;

std::string cutID(const std::string& id) { return id.size() <= kIDBytes ? id : cutCodePoints(id, kIDBytes + 1); }

// The bodies' plain fields through the strict binding; the parts of the
// document they carry stay as JSON here and are read below.
struct CreateBody {
  std::string name;
  std::string game;
  json rules;
  std::string request_id;
};
VT_RECORD(CreateBody, name, game, rules, request_id)

struct CommandBody {
  int64_t version = 0;
  std::string request_id, action, reason, name, game, platform, date, prize;
  json rules, entries;
  std::string entry_id, match_id;
  json result;
  int64_t station_id = 0, scheduled_at = 0;
  json stations;
  std::vector<std::string> order;
  std::string group;
  int64_t amount = 0;
  std::string kind, method;
  bool present = false;
  int64_t penalty = 0;
};
VT_RECORD(CommandBody, version, request_id, action, reason, name, game, platform, date, prize, rules, entries, entry_id,
          match_id, result, station_id, scheduled_at, stations, order, group, amount, kind, method, present, penalty)

template <class T>
T bindBody(const json& body) {
  T out;
  try {
    using bind::strict;
    strict(body, out, "");
  } catch (const BindError& e) {
    throw ApiError(400, std::string(vt::msg::kBadBody) + e.what());
  }
  return out;
}

// A part of the document that a body carries, read in the document's own
// texts, so that a fault in it is worded as in a stored document.
template <class T>
T bodyPart(const json& value, const char* key) {
  T out{};
  try {
    using bind::strict;
    strict(value, out, key, engine::kCupBody);
  } catch (const BindError& e) {
    throw ApiError(400, std::string(vt::msg::kBadBody) + e.what());
  }
  return out;
}

std::optional<engine::CupRules> rulesOf(const json& rules) {
  if (rules.is_null()) return std::nullopt;
  auto r = bodyPart<engine::CupRules>(rules, "rules");
  // The words are checked against their few values later; a cut one is
  // refused as the whole one would be.
  for (std::string* word : {&r.format, &r.tie_break, &r.station_cost, &r.withdrawal})
    *word = cutCodePoints(*word, kWordChars);
  r.team_policy = cutCodePoints(r.team_policy, kTeamPolicyChars);
  return r;
}

bool isAdmin(const Ctx& c) { return !c.user || c.user->role == "admin"; }

json access(const App& app) {
  bool demo = app.mode == "demo";
  return json{{"write", true}, {"demo", demo}, {"mode", demo ? "demo" : ""}, {"message", demo ? msg::kAccessDemo : ""}};
}

// The cup id a request id was applied to, 0 when it is new.
int64_t cupReceipt(db::Q& q, const std::string& requestID, const std::string& hash) {
  auto row = q.queryOne("SELECT payload_hash, cup_id FROM tournament_commands WHERE request_id=?", requestID);
  if (!row) return 0;
  if (row->s(0) != hash) throw ApiError(409, msg::kReceiptOther);
  return row->i(1);
}

void writeReceipt(db::Tx& t, const std::string& requestID, const std::string& hash, int64_t cupID, int64_t at) {
  t.exec("INSERT INTO tournament_commands(request_id,payload_hash,cup_id,created_at) VALUES(?,?,?,?)", requestID, hash,
         cupID, at);
}
// The receipt lands with the command's change, in its transaction.
template <class Db>
constexpr bool kWritesReceipt =
    std::is_invocable_v<decltype(&writeReceipt), Db&, const std::string&, const std::string&, int64_t, int64_t>;
static_assert(kWritesReceipt<db::Tx> && !kWritesReceipt<db::Q> && !kWritesReceipt<db::DB>);

json cupCreate(Ctx& c) {
  CreateBody in;
  readJSON(c, in);
  std::string name = in.name, game = in.game, requestID = in.request_id;
  std::optional<engine::CupRules> rules = rulesOf(in.rules);
  if (!isRequestID(requestID)) throw ApiError(400, msg::kRequestID);
  name = engine::cupClean(name, 100);
  if (name.empty()) throw ApiError(400, msg::kCupName);

  int64_t now = nowMs(c.app);
  Cup doc;
  doc.name = name;
  doc.game = engine::cupClean(game, 60);
  doc.state = "draft";
  if (rules) doc.rules = *rules;
  doc.created_at = now;
  check(engine::validateRules(doc));
  std::string hash = cupHash(json{{"name", name}, {"game", game}, {"rules", in.rules}, {"request_id", requestID}});
  std::string user = userName(c);
  std::shared_ptr<const std::string> stored;
  json answer = c.app.tx([&](db::Tx& t) {
    if (int64_t known = cupReceipt(t, requestID, hash))
      return json{{"cup", jw::rawLeaf(*cupView(c.app, t, known).text)}};
    doc.id =
        t.exec("INSERT INTO tournaments(version,state,document,updated_at) VALUES(0,'draft','{}',?)", now).lastInsertId;
    doc.audit.push_back(engine::CupAudit{now, user, "create", msg::kCreated});
    auto text = std::make_shared<const std::string>(cupStore(t, doc, 0, now));
    writeReceipt(t, requestID, hash, doc.id, now);
    stored = text;
    return json{{"cup", jw::rawLeaf(*text)}};
  });
  if (stored) cupKeep(c.app, std::move(doc), std::move(stored));
  return answer;
}

CupCommand commandFromJSON(const CommandBody& b) {
  CupCommand cmd;
  cmd.version = b.version;
  cmd.request_id = b.request_id;
  cmd.action = cutCodePoints(b.action, kWordChars);
  // Cut, not trimmed: the reason test counts the blanks too.
  cmd.reason = cutCodePoints(b.reason, kReasonChars);
  cmd.name = b.name;
  cmd.game = b.game;
  cmd.platform = b.platform;
  cmd.date = b.date;
  cmd.prize = b.prize;
  cmd.rules = rulesOf(b.rules);
  if (!b.entries.is_null()) cmd.entries = bodyPart<std::vector<CupEntry>>(b.entries, "entries");
  // An entry's own id is refused beyond its length by the entries command;
  // a member's is only stored.
  for (CupEntry& e : cmd.entries)
    for (engine::CupPerson& p : e.members) p.id = cutCodePoints(p.id, kMemberIDChars);
  cmd.entry_id = cutID(b.entry_id);
  cmd.match_id = cutID(b.match_id);
  if (!b.result.is_null()) {
    cmd.result = bodyPart<engine::CupResult>(b.result, "result");
    // Stored as sent outside a forfeit, where it decides nothing.
    cmd.result->winner = cutID(cmd.result->winner);
    cmd.result->kind = cutCodePoints(cmd.result->kind, kWordChars);
  }
  cmd.station_id = b.station_id;
  cmd.scheduled_at = b.scheduled_at;
  if (!b.stations.is_null()) cmd.stations = bodyPart<std::vector<int64_t>>(b.stations, "stations");
  for (const std::string& id : b.order) cmd.order.push_back(cutID(id));
  cmd.group = cutCodePoints(b.group, kWordChars);
  cmd.amount = b.amount;
  cmd.kind = cutCodePoints(b.kind, kWordChars);
  // Never stored: it only chooses a configured method, whose own id and
  // name are, and cutting it could make it choose another.
  cmd.method = b.method;
  cmd.present = b.present;
  cmd.penalty = b.penalty;
  return cmd;
}

json cupCommand(Ctx& c) {
  json body = parseBody(c);
  if (body.is_null()) body = json::object();
  CupCommand cmd = commandFromJSON(bindBody<CommandBody>(body));
  if (!isRequestID(cmd.request_id)) throw ApiError(400, msg::kRequestID);
  int64_t id = pathID(c, "id");
  std::string hash = cupHash(json{{"id", id}, {"command", body}});
  std::string user = userName(c);
  static const std::set<std::string> kOperators = {"pause", "resume", "submit", "checkin", "dispute", "match_start"};
  // The changed document, kept only once its transaction has committed.
  std::optional<Cup> changed;
  std::shared_ptr<const std::string> stored;
  json answer = c.app.tx([&](db::Tx& t) {
    CupView view = cupView(c.app, t, id);
    if (!isAdmin(c) && !kOperators.count(cmd.action)) throw ApiError(403, msg::kAdminAction);
    if (cupReceipt(t, cmd.request_id, hash)) return jw::rawLeaf(*view.text);
    if (cmd.version != view.cup->version) throw ApiError(409, msg::kVersion);
    Cup doc = *view.cup;
    int64_t loaded = doc.version;
    // A full audit must not freeze a match on its station, nor the
    // workspace with it: while a station is held every command passes, so
    // the match can be ended, and "cancel" always passes.
    bool capped = cmd.action != "cancel" && !cupHoldsStation(doc);
    Run run{c.app, t, user, nowMs(c.app), std::nullopt, {}};
    cupApply(run, doc, cmd);
    int64_t now = nowMs(c.app);
    std::string detail = engine::cupClean(cmd.reason, 500);
    if (!cmd.match_id.empty()) detail = cmd.match_id + " " + detail;
    doc.audit.push_back(engine::CupAudit{now, user, cmd.action, detail});
    if (capped && doc.audit.size() > kAuditLimit) throw ApiError(400, msg::kAuditFull);
    // Room for the text as it was and a little more: a command adds a row
    // or a few, and the text is not written over again as it grows.
    auto text = std::make_shared<const std::string>(cupStore(t, doc, loaded, now, view.text->size() + 4096));
    writeReceipt(t, cmd.request_id, hash, doc.id, now);
    json leaf = jw::rawLeaf(*text);
    changed = std::move(doc);
    stored = std::move(text);
    return leaf;
  });
  if (changed) cupKeep(c.app, std::move(*changed), std::move(stored));
  return json{{"cup", std::move(answer)}, {"access", access(c.app)}};
}

json cupList(Ctx& c) {
  std::vector<Cup> all = cupLoadAll(c.app, c.q());
  json items = json::array();
  for (const auto& d : all) {
    int64_t done = 0;
    for (const auto& m : d.matches)
      if (engine::cupFinal(m.state)) ++done;
    std::string champion = msg::kNoChampion;
    if (!d.champion.empty())
      for (const auto& e : d.entries)
        if (e.id == d.champion) {
          champion = e.name;
          break;
        }
    items.push_back(json{{"id", d.id},
                         {"name", d.name},
                         {"game", d.game},
                         {"date", d.date},
                         {"state", d.state},
                         {"format", d.rules.format},
                         {"entries", d.entries.size()},
                         {"matches", d.matches.size()},
                         {"done", done},
                         {"champion", champion},
                         {"version", d.version}});
  }
  json rankings = json::array();
  for (const auto& r : engine::cupRankings(all)) rankings.push_back(r);
  return json{{"items", std::move(items)},
              {"rankings", std::move(rankings)},
              {"ranking_policy", engine::kRankingPolicy},
              {"access", access(c.app)}};
}

json cupGet(Ctx& c) {
  CupView v = cupView(c.app, c.q(), pathID(c, "id"));
  return json{{"cup", jw::rawLeaf(*v.text)}, {"tables", cupTables(*v.cup)}, {"access", access(c.app)}};
}

json cupDisplay(Ctx& c) { return jw::rawLeaf(cupPublicText(*cupView(c.app, c.q(), pathID(c, "id")).cup)); }

}  // namespace

PublicCup publicOf(const Cup& d) {
  PublicCup p{d.id,     d.name,         d.game,         d.state,         {}, {}, d.champion, d.runner_up, d.third,
              d.fourth, d.shared_third, d.rules.format, {d.rules.format}};
  p.entries.reserve(d.entries.size());
  for (const auto& e : d.entries) p.entries.push_back({e.id, e.name, e.team, e.group});
  p.matches.reserve(d.matches.size());
  for (const auto& m : d.matches) {
    PublicMatch& o =
        p.matches.emplace_back(PublicMatch{m.id, m.stage, m.round, m.group, m.a, m.b, m.state, m.winner, m.station_id,
                                           m.scheduled_at, m.two_leg, m.from_a, m.from_b, m.result});
    if (o.result) o.result->note.clear();
  }
  return p;
}

std::string cupPublicText(const Cup& d) {
  std::string out;
  out.reserve(256 + 96 * d.entries.size() + 320 * d.matches.size());
  jw::Writer w(out);
  jw::put(w, publicOf(d));
  return out;
}

json cupTables(const Cup& c) {
  json t = json::object();
  auto rows = [](const std::vector<engine::CupStanding>& list) {
    json out = json::array();
    for (const auto& r : list) out.push_back(r);
    return out;
  };
  if (c.rules.format == "league") t["0"] = rows(engine::cupStandings(c, 0));
  // Outside the groups format, groups and best extras are stored as the
  // creation wizard sent them and mean nothing.
  if (c.rules.format != "groups") return t;
  for (int64_t g = 1; g <= std::min(c.rules.groups, engine::kMaxGroups); ++g)
    t[std::to_string(g)] = rows(engine::cupStandings(c, g));
  if (c.rules.best_extra > 0) t["extra"] = rows(engine::cupExtraRows(c));
  return t;
}

void install(App& app) {
  app.hooks.busy.push_back({kBusyMatches, [](App& a, db::Q& q) { return cupAnyBusy(a, q); }});
  app.hooks.routes.push_back([](Router& r) {
    r.handle("GET", "/api/tournaments", cupList);
    r.handle("POST", "/api/tournaments", cupCreate, kAdminOnly);
    r.handle("GET", "/api/tournaments/{id}", cupGet);
    r.handle("GET", "/api/tournaments/{id}/display", cupDisplay);
    r.handle("POST", "/api/tournaments/{id}/command", cupCommand);
  });
}

}  // namespace vt::tournaments
