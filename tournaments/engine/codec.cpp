// The one codec of the document. Written by hand rather than generated, so
// that the JSON stays exactly the document's whatever the C++ types do.
#include <cmath>
#include <limits>

#include "tournaments/engine/engine.h"

namespace vt::tournaments::engine {
namespace {

// --- encoding

json encode(const CupRules& r) {
  return json{{"format", r.format},       {"capacity", r.capacity},         {"team_size", r.team_size},
              {"groups", r.groups},       {"qualify", r.qualify},           {"best_extra", r.best_extra},
              {"return_leg", r.return_leg}, {"final_single", r.final_single}, {"third_place", r.third_place},
              {"win_points", r.win_points}, {"draw_points", r.draw_points}, {"tie_break", r.tie_break},
              {"minutes", r.minutes},     {"rest_minutes", r.rest_minutes}, {"late_minutes", r.late_minutes},
              {"fee", r.fee},             {"station_cost", r.station_cost}, {"team_policy", r.team_policy},
              {"withdrawal", r.withdrawal}, {"notes", r.notes}};
}

json encode(const CupPerson& p) {
  return json{{"id", p.id}, {"name", p.name}, {"phone", p.phone}, {"customer_id", p.customer_id}};
}

json encode(const CupEntry& e) {
  json members = json::array();
  for (const auto& m : e.members) members.push_back(encode(m));
  return json{{"id", e.id},       {"name", e.name},   {"phone", e.phone},     {"members", std::move(members)},
              {"team", e.team},   {"seed", e.seed},   {"group", e.group},     {"status", e.status},
              {"present", e.present}, {"fee", e.fee}, {"penalty", e.penalty}, {"note", e.note}};
}

json encode(const CupSource& s) { return json{{"match", s.match}, {"outcome", s.outcome}}; }

json encode(const CupResult& r) {
  return json{{"a", r.a},         {"b", r.b},         {"pen_a", r.pen_a},   {"pen_b", r.pen_b},
              {"leg_a", r.leg_a}, {"leg_b", r.leg_b}, {"extra", r.extra},   {"kind", r.kind},
              {"winner", r.winner}, {"note", r.note}};
}

json encode(const CupMatch& m) {
  json j{{"id", m.id},
         {"stage", m.stage},
         {"round", m.round},
         {"group", m.group},
         {"a", m.a},
         {"b", m.b},
         {"from_a", encode(m.from_a)},
         {"from_b", encode(m.from_b)},
         {"state", m.state},
         {"winner", m.winner},
         {"loser", m.loser},
         {"station_id", m.station_id},
         {"scheduled_at", m.scheduled_at},
         {"started_at", m.started_at},
         {"ended_at", m.ended_at},
         {"submitted_by", m.submitted_by},
         {"confirmed_by", m.confirmed_by},
         {"dispute", m.dispute},
         {"two_leg", m.two_leg},
         {"reset", m.reset},
         {"second_leg", m.second_leg}};
  if (m.result) j["result"] = encode(*m.result);
  return j;
}

json encode(const CupAudit& a) {
  return json{{"at", a.at}, {"user", a.user}, {"action", a.action}, {"detail", a.detail}};
}

json encode(const CupPayment& p) {
  return json{{"id", p.id},         {"entry_id", p.entry_id}, {"kind", p.kind}, {"amount", p.amount},
              {"method", p.method}, {"note", p.note},         {"at", p.at},     {"workday_id", p.workday_id}};
}

template <class T>
json list(const std::vector<T>& items) {
  json out = json::array();
  for (const auto& i : items) out.push_back(encode(i));
  return out;
}

// --- decoding

struct Refused {
  std::string path;
  std::string what;
};

const char* kindOf(const json& v) {
  switch (v.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return "a boolean";
    case json::value_t::string: return "a text";
    case json::value_t::array: return "a list";
    case json::value_t::object: return "an object";
    case json::value_t::number_float: return "a fraction";
    default: return "a number";
  }
}

[[noreturn]] void refuse(const std::string& path, const std::string& expected, const json& v) {
  throw Refused{path, "expected " + expected + ", got " + kindOf(v)};
}

constexpr int64_t kIntMin = std::numeric_limits<int32_t>::min();
constexpr int64_t kIntMax = std::numeric_limits<int32_t>::max();
constexpr int64_t kI64Min = std::numeric_limits<int64_t>::min();
constexpr int64_t kI64Max = std::numeric_limits<int64_t>::max();

// Whole numbers only, within [lo, hi]; a whole number written with a
// fraction part ("2.0") is whole, "1.5" is not.
void read(const json& v, const std::string& path, int64_t& out, int64_t lo, int64_t hi) {
  int64_t n = 0;
  if (v.is_number_unsigned()) {
    uint64_t u = v.get<uint64_t>();
    if (u > static_cast<uint64_t>(kI64Max)) throw Refused{path, "out of range"};
    n = static_cast<int64_t>(u);
  } else if (v.is_number_integer()) {
    n = v.get<int64_t>();
  } else if (v.is_number_float()) {
    double d = v.get<double>();
    if (!std::isfinite(d) || std::trunc(d) != d) throw Refused{path, "expected a whole number, got a fraction"};
    if (d < -9223372036854775808.0 || d >= 9223372036854775808.0) throw Refused{path, "out of range"};
    n = static_cast<int64_t>(d);
  } else {
    refuse(path, "a number", v);
  }
  if (n < lo || n > hi) throw Refused{path, "out of range"};
  out = n;
}

void readInt(const json& v, const std::string& path, int64_t& out) { read(v, path, out, kIntMin, kIntMax); }
void readI64(const json& v, const std::string& path, int64_t& out) { read(v, path, out, kI64Min, kI64Max); }

void readText(const json& v, const std::string& path, std::string& out) {
  if (!v.is_string()) refuse(path, "a text", v);
  out = v.get<std::string>();
}

void readBool(const json& v, const std::string& path, bool& out) {
  if (!v.is_boolean()) refuse(path, "a boolean", v);
  out = v.get<bool>();
}

const json& object(const json& v, const std::string& path) {
  if (!v.is_object()) refuse(path, "an object", v);
  return v;
}

// Calls fn with the member's value when the member is there.
template <class F>
void member(const json& obj, const char* key, const std::string& path, F&& fn) {
  auto it = obj.find(key);
  if (it == obj.end()) return;
  fn(*it, path.empty() ? std::string(key) : path + "." + key);
}

#define VT_INT(obj, path, rec, f) \
  member(obj, #f, path, [&](const json& value_, const std::string& at_) { readInt(value_, at_, rec.f); })
#define VT_I64(obj, path, rec, f) \
  member(obj, #f, path, [&](const json& value_, const std::string& at_) { readI64(value_, at_, rec.f); })
#define VT_TEXT(obj, path, rec, f) \
  member(obj, #f, path, [&](const json& value_, const std::string& at_) { readText(value_, at_, rec.f); })
#define VT_BOOL(obj, path, rec, f) \
  member(obj, #f, path, [&](const json& value_, const std::string& at_) { readBool(value_, at_, rec.f); })

template <class T, class F>
void readList(const json& v, const std::string& path, std::vector<T>& out, F&& one) {
  if (!v.is_array()) refuse(path, "a list", v);
  out.clear();
  out.reserve(v.size());
  for (size_t i = 0; i < v.size(); ++i) {
    out.emplace_back();
    one(v[i], path + "[" + std::to_string(i) + "]", out.back());
  }
}

void decode(const json& v, const std::string& path, CupRules& r) {
  const json& o = object(v, path);
  VT_TEXT(o, path, r, format);
  VT_INT(o, path, r, capacity);
  VT_INT(o, path, r, team_size);
  VT_INT(o, path, r, groups);
  VT_INT(o, path, r, qualify);
  VT_INT(o, path, r, best_extra);
  VT_BOOL(o, path, r, return_leg);
  VT_BOOL(o, path, r, final_single);
  VT_BOOL(o, path, r, third_place);
  VT_INT(o, path, r, win_points);
  VT_INT(o, path, r, draw_points);
  VT_TEXT(o, path, r, tie_break);
  VT_INT(o, path, r, minutes);
  VT_INT(o, path, r, rest_minutes);
  VT_INT(o, path, r, late_minutes);
  VT_I64(o, path, r, fee);
  VT_TEXT(o, path, r, station_cost);
  VT_TEXT(o, path, r, team_policy);
  VT_TEXT(o, path, r, withdrawal);
  VT_TEXT(o, path, r, notes);
}

void decode(const json& v, const std::string& path, CupPerson& p) {
  const json& o = object(v, path);
  VT_TEXT(o, path, p, id);
  VT_TEXT(o, path, p, name);
  VT_TEXT(o, path, p, phone);
  VT_I64(o, path, p, customer_id);
}

void decode(const json& v, const std::string& path, CupEntry& e) {
  const json& o = object(v, path);
  VT_TEXT(o, path, e, id);
  VT_TEXT(o, path, e, name);
  VT_TEXT(o, path, e, phone);
  member(o, "members", path, [&](const json& m, const std::string& p) {
    readList(m, p, e.members, [](const json& x, const std::string& q, CupPerson& out) { decode(x, q, out); });
  });
  VT_TEXT(o, path, e, team);
  VT_INT(o, path, e, seed);
  VT_INT(o, path, e, group);
  VT_TEXT(o, path, e, status);
  VT_BOOL(o, path, e, present);
  VT_I64(o, path, e, fee);
  VT_INT(o, path, e, penalty);
  VT_TEXT(o, path, e, note);
}

void decode(const json& v, const std::string& path, CupSource& s) {
  const json& o = object(v, path);
  VT_TEXT(o, path, s, match);
  VT_TEXT(o, path, s, outcome);
}

void decode(const json& v, const std::string& path, CupResult& r) {
  const json& o = object(v, path);
  VT_INT(o, path, r, a);
  VT_INT(o, path, r, b);
  VT_INT(o, path, r, pen_a);
  VT_INT(o, path, r, pen_b);
  VT_INT(o, path, r, leg_a);
  VT_INT(o, path, r, leg_b);
  VT_BOOL(o, path, r, extra);
  VT_TEXT(o, path, r, kind);
  VT_TEXT(o, path, r, winner);
  VT_TEXT(o, path, r, note);
}

void decode(const json& v, const std::string& path, CupMatch& m) {
  const json& o = object(v, path);
  VT_TEXT(o, path, m, id);
  VT_TEXT(o, path, m, stage);
  VT_INT(o, path, m, round);
  VT_INT(o, path, m, group);
  VT_TEXT(o, path, m, a);
  VT_TEXT(o, path, m, b);
  member(o, "from_a", path, [&](const json& x, const std::string& p) { decode(x, p, m.from_a); });
  member(o, "from_b", path, [&](const json& x, const std::string& p) { decode(x, p, m.from_b); });
  VT_TEXT(o, path, m, state);
  VT_TEXT(o, path, m, winner);
  VT_TEXT(o, path, m, loser);
  member(o, "result", path, [&](const json& x, const std::string& p) {
    if (x.is_null()) {
      m.result.reset();
      return;
    }
    CupResult r;
    decode(x, p, r);
    m.result = r;
  });
  VT_I64(o, path, m, station_id);
  VT_I64(o, path, m, scheduled_at);
  VT_I64(o, path, m, started_at);
  VT_I64(o, path, m, ended_at);
  VT_TEXT(o, path, m, submitted_by);
  VT_TEXT(o, path, m, confirmed_by);
  VT_TEXT(o, path, m, dispute);
  VT_BOOL(o, path, m, two_leg);
  VT_BOOL(o, path, m, reset);
  VT_BOOL(o, path, m, second_leg);
}

void decode(const json& v, const std::string& path, CupAudit& a) {
  const json& o = object(v, path);
  VT_I64(o, path, a, at);
  VT_TEXT(o, path, a, user);
  VT_TEXT(o, path, a, action);
  VT_TEXT(o, path, a, detail);
}

void decode(const json& v, const std::string& path, CupPayment& p) {
  const json& o = object(v, path);
  VT_TEXT(o, path, p, id);
  VT_TEXT(o, path, p, entry_id);
  VT_TEXT(o, path, p, kind);
  VT_I64(o, path, p, amount);
  VT_TEXT(o, path, p, method);
  VT_TEXT(o, path, p, note);
  VT_I64(o, path, p, at);
  VT_I64(o, path, p, workday_id);
}

template <class T>
void decodeList(const json& v, const std::string& path, std::vector<T>& out) {
  readList(v, path, out, [](const json& x, const std::string& p, T& item) { decode(x, p, item); });
}

void decodeTexts(const json& v, const std::string& path, std::vector<std::string>& out) {
  readList(v, path, out, [](const json& x, const std::string& p, std::string& s) { readText(x, p, s); });
}

void decodeCup(const json& j, Cup& c) {
  const json& o = object(j, "");
  const std::string path;
  VT_I64(o, path, c, id);
  VT_I64(o, path, c, version);
  VT_TEXT(o, path, c, name);
  VT_TEXT(o, path, c, game);
  VT_TEXT(o, path, c, platform);
  VT_TEXT(o, path, c, date);
  VT_TEXT(o, path, c, prize);
  VT_TEXT(o, path, c, state);
  member(o, "rules", path, [&](const json& x, const std::string& p) { decode(x, p, c.rules); });
  member(o, "entries", path, [&](const json& x, const std::string& p) { decodeList(x, p, c.entries); });
  member(o, "matches", path, [&](const json& x, const std::string& p) { decodeList(x, p, c.matches); });
  VT_TEXT(o, path, c, draw_seed);
  VT_INT(o, path, c, draw_version);
  VT_I64(o, path, c, created_at);
  VT_I64(o, path, c, started_at);
  VT_I64(o, path, c, ended_at);
  member(o, "shared_third", path, [&](const json& x, const std::string& p) {
    if (x.is_null()) {
      c.shared_third.reset();
      return;
    }
    std::vector<std::string> ids;
    decodeTexts(x, p, ids);
    c.shared_third = std::move(ids);
  });
  VT_TEXT(o, path, c, champion);
  VT_TEXT(o, path, c, runner_up);
  VT_TEXT(o, path, c, third);
  VT_TEXT(o, path, c, fourth);
  VT_BOOL(o, path, c, qualifiers_locked);
  VT_TEXT(o, path, c, pending);
  member(o, "tie_order", path, [&](const json& x, const std::string& p) {
    const json& t = object(x, p);
    c.tie_order.clear();
    for (auto it = t.begin(); it != t.end(); ++it) decodeTexts(*it, p + "." + it.key(), c.tie_order[it.key()]);
  });
  member(o, "audit", path, [&](const json& x, const std::string& p) { decodeList(x, p, c.audit); });
  member(o, "payments", path, [&](const json& x, const std::string& p) { decodeList(x, p, c.payments); });
  member(o, "stations", path, [&](const json& x, const std::string& p) {
    if (x.is_null()) {
      c.stations.reset();
      return;
    }
    std::vector<int64_t> ids;
    readList(x, p, ids, [](const json& v, const std::string& q, int64_t& id) { readI64(v, q, id); });
    c.stations = std::move(ids);
  });
}

#undef VT_INT
#undef VT_I64
#undef VT_TEXT
#undef VT_BOOL

}  // namespace

json cupToJSON(const Cup& c) {
  json tie = json::object();
  for (const auto& [key, ids] : c.tie_order) tie[key] = ids;
  json third = c.shared_third ? json(*c.shared_third) : json(nullptr);
  json stations = c.stations ? json(*c.stations) : json(nullptr);
  return json{{"id", c.id},
              {"version", c.version},
              {"name", c.name},
              {"game", c.game},
              {"platform", c.platform},
              {"date", c.date},
              {"prize", c.prize},
              {"state", c.state},
              {"rules", encode(c.rules)},
              {"entries", list(c.entries)},
              {"matches", list(c.matches)},
              {"draw_seed", c.draw_seed},
              {"draw_version", c.draw_version},
              {"created_at", c.created_at},
              {"started_at", c.started_at},
              {"ended_at", c.ended_at},
              {"shared_third", std::move(third)},
              {"champion", c.champion},
              {"runner_up", c.runner_up},
              {"third", c.third},
              {"fourth", c.fourth},
              {"qualifiers_locked", c.qualifiers_locked},
              {"pending", c.pending},
              {"tie_order", std::move(tie)},
              {"audit", list(c.audit)},
              {"payments", list(c.payments)},
              {"stations", std::move(stations)}};
}

std::optional<CupErr> cupFromJSON(const json& j, Cup& out) {
  Cup c;
  try {
    decodeCup(j, c);
  } catch (const Refused& r) {
    return CupErr{500, "cup document: " + (r.path.empty() ? std::string("the document") : "field \"" + r.path + "\"") +
                           ": " + r.what};
  }
  out = std::move(c);
  return std::nullopt;
}

}  // namespace vt::tournaments::engine
