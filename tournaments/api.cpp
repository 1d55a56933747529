// The tournament routes and their protocol: a request id on every write, a
// receipt bound to the payload's hash in the same transaction as the change,
// and the version the client saw on every command.
#include "core/actionlog.h"
#include "core/patterns.h"
#include "core/router.h"
#include "floor/board.h"
#include "tournaments/cups.h"
#include "tournaments/messages.h"
#include "tournaments/tournaments.h"

namespace vt::cups {
namespace {

constexpr size_t kAuditLimit = 50000;

[[noreturn]] void badField(const std::string& where, const std::string& what) {
  throw ApiError(400, std::string(vt::msg::kBadBody) + "field \"" + where + "\": " + what);
}

const char* kindOf(const json& v) {
  if (v.is_string()) return "a text";
  if (v.is_boolean()) return "a boolean";
  if (v.is_number()) return "a number";
  if (v.is_array()) return "a list";
  if (v.is_object()) return "an object";
  return "null";
}

void text(const json& j, const char* key, std::string& out) {
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return;
  if (!it->is_string()) badField(key, std::string("expected a text, got ") + kindOf(*it));
  out = it->get<std::string>();
}

void whole(const json& j, const char* key, int64_t& out) {
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return;
  if (it->is_number_integer()) {
    if (it->is_number_unsigned() && it->get<uint64_t>() > uint64_t(INT64_MAX)) badField(key, "out of range");
    out = it->get<int64_t>();
    return;
  }
  if (it->is_number_float()) {
    double d = it->get<double>();
    if (d != static_cast<double>(static_cast<int64_t>(d)) || d >= 9.2e18 || d <= -9.2e18)
      badField(key, "expected a whole number, got a fraction");
    out = static_cast<int64_t>(d);
    return;
  }
  badField(key, std::string("expected a number, got ") + kindOf(*it));
}

// The records of the engine through the engine's own reader, so a command
// reads them exactly as a stored document does.
Cup through(const json& doc, const std::string& prefix, const std::string& shown) {
  Cup c;
  if (auto err = cup::cupFromJSON(doc, c)) {
    std::string m = err->message;
    const std::string lead = "cup document: field \"";
    if (m.rfind(lead, 0) == 0) {
      std::string rest = m.substr(lead.size());
      if (rest.rfind(prefix, 0) == 0) rest = shown + rest.substr(prefix.size());
      throw ApiError(400, std::string(vt::msg::kBadBody) + "field \"" + rest);
    }
    throw ApiError(400, std::string(vt::msg::kBadBody) + m);
  }
  return c;
}

std::optional<cup::CupRules> rulesOf(const json& j) {
  auto it = j.find("rules");
  if (it == j.end() || it->is_null()) return std::nullopt;
  return through(json{{"rules", *it}}, "rules", "rules").rules;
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

void writeReceipt(db::Q& q, const std::string& requestID, const std::string& hash, int64_t cupID, int64_t at) {
  q.exec("INSERT INTO tournament_commands(request_id,payload_hash,cup_id,created_at) VALUES(?,?,?,?)", requestID, hash,
         cupID, at);
}

json cupCreate(Ctx& c) {
  json body = parseBody(c);
  if (body.is_null()) body = json::object();
  if (!body.is_object()) throw ApiError(400, std::string(vt::msg::kBadBody) + "expected an object");
  std::string name, game, requestID;
  text(body, "name", name);
  text(body, "game", game);
  text(body, "request_id", requestID);
  std::optional<cup::CupRules> rules = rulesOf(body);
  if (!isRequestID(requestID)) throw ApiError(400, msg::kRequestID);
  name = cup::cupClean(name, 100);
  if (name.empty()) throw ApiError(400, msg::kCupName);

  int64_t now = nowMs(c.app);
  Cup doc;
  doc.name = name;
  doc.game = cup::cupClean(game, 60);
  doc.state = "draft";
  if (rules) doc.rules = *rules;
  doc.created_at = now;
  check(cup::validateRules(doc));
  json sentRules = body.contains("rules") ? body["rules"] : json(nullptr);
  std::string hash = cupHash(json{{"name", name}, {"game", game}, {"rules", sentRules}, {"request_id", requestID}});
  std::string user = userName(c);
  return c.app.tx([&](db::Tx& t) {
    if (int64_t known = cupReceipt(t, requestID, hash)) return json{{"cup", cup::cupToJSON(cupLoad(t, known))}};
    doc.id = t.exec("INSERT INTO tournaments(version,state,document,updated_at) VALUES(0,'draft','{}',?)", now).lastInsertId;
    doc.audit.push_back(cup::CupAudit{now, user, "create", msg::kCreated});
    json stored = cupStore(t, doc, 0, now);
    writeReceipt(t, requestID, hash, doc.id, now);
    return json{{"cup", std::move(stored)}};
  });
}

json cupCommand(Ctx& c) {
  json body = parseBody(c);
  if (body.is_null()) body = json::object();
  if (!body.is_object()) throw ApiError(400, std::string(vt::msg::kBadBody) + "expected an object");
  CupCommand cmd = commandFromJSON(body);
  if (!isRequestID(cmd.request_id)) throw ApiError(400, msg::kRequestID);
  int64_t id = pathID(c, "id");
  std::string hash = cupHash(json{{"id", id}, {"command", body}});
  std::string user = userName(c);
  static const std::set<std::string> kOperators = {"pause", "resume", "submit", "checkin", "dispute", "match_start"};
  json answer = c.app.tx([&](db::Tx& t) {
    Cup doc = cupLoad(t, id);
    if (!isAdmin(c) && !kOperators.count(cmd.action)) throw ApiError(403, msg::kAdminAction);
    if (cupReceipt(t, cmd.request_id, hash)) return cup::cupToJSON(doc);
    if (cmd.version != doc.version) throw ApiError(409, msg::kVersion);
    int64_t loaded = doc.version;
    Run run{c.app, t, user, nowMs(c.app), std::nullopt};
    cupApply(run, doc, cmd);
    int64_t now = nowMs(c.app);
    std::string detail = cup::cupClean(cmd.reason, 500);
    if (!cmd.match_id.empty()) detail = cmd.match_id + " " + detail;
    doc.audit.push_back(cup::CupAudit{now, user, cmd.action, detail});
    if (doc.audit.size() > kAuditLimit) throw ApiError(400, msg::kAuditFull);
    json stored = cupStore(t, doc, loaded, now);
    writeReceipt(t, cmd.request_id, hash, doc.id, now);
    return stored;
  });
  return json{{"cup", std::move(answer)}, {"access", access(c.app)}};
}

json cupList(Ctx& c) {
  std::vector<Cup> all = cupLoadAll(c.q());
  json items = json::array();
  for (const auto& d : all) {
    int64_t done = 0;
    for (const auto& m : d.matches)
      if (cup::cupFinal(m.state)) ++done;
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
  for (const auto& r : cup::cupRankings(all)) rankings.push_back(cup::toJSON(r));
  return json{{"items", std::move(items)},
              {"rankings", std::move(rankings)},
              {"ranking_policy", cup::kRankingPolicy},
              {"access", access(c.app)}};
}

json cupGet(Ctx& c) {
  Cup d = cupLoad(c.q(), pathID(c, "id"));
  return json{{"cup", cup::cupToJSON(d)}, {"tables", cupTables(d)}, {"access", access(c.app)}};
}

// What may be printed or shown on a screen: no phones, members, fees, notes,
// statuses or the document's bookkeeping.
json cupPublic(const Cup& d) {
  json whole = cup::cupToJSON(d);
  json entries = json::array();
  for (const auto& e : whole["entries"])
    entries.push_back(json{{"id", e["id"]}, {"name", e["name"]}, {"team", e["team"]}, {"group", e["group"]}});
  json matches = json::array();
  for (const auto& m : whole["matches"]) {
    json p;
    for (const char* k : {"id", "stage", "round", "group", "a", "b", "state", "winner", "station_id", "scheduled_at",
                          "two_leg", "from_a", "from_b"})
      p[k] = m[k];
    if (m.contains("result")) {
      p["result"] = m["result"];
      p["result"]["note"] = "";
    } else {
      p["result"] = nullptr;
    }
    matches.push_back(std::move(p));
  }
  return json{{"id", d.id},
              {"name", d.name},
              {"game", d.game},
              {"state", d.state},
              {"entries", std::move(entries)},
              {"matches", std::move(matches)},
              {"champion", d.champion},
              {"runner_up", d.runner_up},
              {"third", d.third},
              {"fourth", d.fourth},
              {"shared_third", whole["shared_third"]},
              {"format", d.rules.format},
              {"rules", json{{"format", d.rules.format}}}};
}

json cupDisplay(Ctx& c) { return cupPublic(cupLoad(c.q(), pathID(c, "id"))); }

}  // namespace

CupCommand commandFromJSON(const json& j) {
  CupCommand cmd;
  whole(j, "version", cmd.version);
  text(j, "request_id", cmd.request_id);
  text(j, "action", cmd.action);
  text(j, "reason", cmd.reason);
  text(j, "name", cmd.name);
  text(j, "game", cmd.game);
  text(j, "platform", cmd.platform);
  text(j, "date", cmd.date);
  text(j, "prize", cmd.prize);
  cmd.rules = rulesOf(j);
  if (auto it = j.find("entries"); it != j.end() && !it->is_null())
    cmd.entries = through(json{{"entries", *it}}, "entries", "entries").entries;
  text(j, "entry_id", cmd.entry_id);
  text(j, "match_id", cmd.match_id);
  if (auto it = j.find("result"); it != j.end() && !it->is_null()) {
    Cup c = through(json{{"matches", json::array({json{{"result", *it}}})}}, "matches[0].result", "result");
    cmd.result = c.matches.at(0).result;
    if (!cmd.result) cmd.result = cup::CupResult{};
  }
  whole(j, "station_id", cmd.station_id);
  whole(j, "scheduled_at", cmd.scheduled_at);
  if (auto it = j.find("stations"); it != j.end() && !it->is_null())
    cmd.stations = through(json{{"stations", *it}}, "stations", "stations").stations.value_or(std::vector<int64_t>{});
  if (auto it = j.find("order"); it != j.end() && !it->is_null()) {
    if (!it->is_array()) badField("order", std::string("expected a list, got ") + kindOf(*it));
    for (size_t i = 0; i < it->size(); ++i) {
      if (!(*it)[i].is_string()) badField("order[" + std::to_string(i) + "]", "expected a text");
      cmd.order.push_back((*it)[i].get<std::string>());
    }
  }
  text(j, "group", cmd.group);
  whole(j, "amount", cmd.amount);
  text(j, "kind", cmd.kind);
  text(j, "method", cmd.method);
  if (auto it = j.find("present"); it != j.end() && !it->is_null()) {
    if (!it->is_boolean()) badField("present", std::string("expected a boolean, got ") + kindOf(*it));
    cmd.present = it->get<bool>();
  }
  whole(j, "penalty", cmd.penalty);
  return cmd;
}

json cupTables(const Cup& c) {
  json t = json::object();
  auto rows = [](const std::vector<cup::CupStanding>& list) {
    json out = json::array();
    for (const auto& r : list) out.push_back(cup::toJSON(r));
    return out;
  };
  if (c.rules.format == "league") t["0"] = rows(cup::cupStandings(c, 0));
  if (c.rules.format == "groups")
    for (int64_t g = 1; g <= c.rules.groups; ++g) t[std::to_string(g)] = rows(cup::cupStandings(c, g));
  if (c.rules.best_extra > 0) t["extra"] = rows(cup::cupExtraRows(c));
  return t;
}

void install(App& app) {
  app.hooks.leaveWork.push_back({"tournament matches", [](App& a, db::Q& q) { return cupAnyBusy(a, q); }});
  app.hooks.routes.push_back([](Router& r) {
    r.handle("GET", "/api/tournaments", cupList);
    r.handle("POST", "/api/tournaments", cupCreate, kAdminOnly);
    r.handle("GET", "/api/tournaments/{id}", cupGet);
    r.handle("GET", "/api/tournaments/{id}/display", cupDisplay);
    r.handle("POST", "/api/tournaments/{id}/command", cupCommand);
  });
}

}  // namespace vt::cups
