// Standings tables. Rules separate first, then head to head among the rows
// still equal, recursively, and what nothing separates falls to the manual
// order an administrator stored; a row still resting on a tie is marked.
#include <algorithm>
#include <map>
#include <set>

#include "tournaments/engine/engine.h"

namespace vt::tournaments::engine {
namespace {

struct Values {
  int64_t points = 0, gd = 0, gf = 0;
  friend bool operator==(const Values&, const Values&) = default;
};

Values own(const CupStanding& r) { return {r.points, r.gd, r.gf}; }

bool ahead(const Values& x, const Values& y) {
  if (x.points != y.points) return x.points > y.points;
  if (x.gd != y.gd) return x.gd > y.gd;
  return x.gf > y.gf;
}

bool counts(const CupMatch& m) { return m.stage == "league" && m.state == "confirmed" && m.result.has_value(); }

// The head-to-head values of a set: only the matches among its own rows, and
// no penalty points.
std::map<std::string, Values> headToHead(const Cup& c, const std::vector<CupStanding>& set) {
  std::map<std::string, Values> h;
  for (const auto& r : set) h[r.id];
  for (const auto& m : c.matches) {
    if (!counts(m) || !h.count(m.a) || !h.count(m.b)) continue;
    const CupResult& res = *m.result;
    Values& a = h[m.a];
    Values& b = h[m.b];
    a.gf += res.a;
    a.gd += res.a - res.b;
    b.gf += res.b;
    b.gd += res.b - res.a;
    if (res.kind == "both_absent") continue;
    if (res.a > res.b) {
      a.points += c.rules.win_points;
    } else if (res.b > res.a) {
      b.points += c.rules.win_points;
    } else {
      a.points += c.rules.draw_points;
      b.points += c.rules.draw_points;
    }
  }
  return h;
}

// The manual order settles a set nothing else separates; rows still equal
// on their own values to a neighbour and not listed stay marked.
void settleByHand(std::vector<CupStanding>& set, const std::vector<std::string>& order) {
  cupApplyTieOrder(set, order);
  std::set<std::string> listed(order.begin(), order.end());
  for (size_t i = 0; i < set.size(); ++i) {
    bool equalNeighbour =
        (i > 0 && own(set[i - 1]) == own(set[i])) || (i + 1 < set.size() && own(set[i + 1]) == own(set[i]));
    set[i].tied = equalNeighbour && !listed.count(set[i].id);
  }
}

void resolve(const Cup& c, std::vector<CupStanding>& set, bool headMode, const std::vector<std::string>& order) {
  if (set.size() < 2) return;
  std::map<std::string, Values> h;
  if (headMode) h = headToHead(c, set);
  auto key = [&](const CupStanding& r) { return headMode ? h[r.id] : own(r); };
  std::stable_sort(set.begin(), set.end(),
                   [&](const CupStanding& x, const CupStanding& y) { return ahead(key(x), key(y)); });
  std::vector<CupStanding> joined;
  for (size_t from = 0; from < set.size();) {
    size_t to = from + 1;
    while (to < set.size() && key(set[to]) == key(set[from])) ++to;
    std::vector<CupStanding> run(set.begin() + from, set.begin() + to);
    if (run.size() == set.size() && headMode) settleByHand(run, order);
    else if (run.size() > 1) resolve(c, run, true, order);
    joined.insert(joined.end(), run.begin(), run.end());
    from = to;
  }
  set = std::move(joined);
}

const std::vector<std::string>& manualOrder(const Cup& c, const std::string& key) {
  static const std::vector<std::string> none;
  auto it = c.tie_order.find(key);
  return it == c.tie_order.end() ? none : it->second;
}

}  // namespace

void cupApplyTieOrder(std::vector<CupStanding>& rows, const std::vector<std::string>& order) {
  std::map<std::string, size_t> position;
  for (size_t i = 0; i < order.size(); ++i) position[order[i]] = i + 1;
  auto before = [&](const CupStanding& x, const CupStanding& y) {
    if (own(x) != own(y)) return ahead(own(x), own(y));
    auto px = position.find(x.id), py = position.find(y.id);
    return px != position.end() && py != position.end() && px->second < py->second;
  };
  // Listed and unlisted rows of equal values are neither before nor after
  // each other, which is no strict weak order, so a library sort on it is
  // undefined. An insertion sort moves a row up only past rows it comes
  // strictly before: stable, and the same answer every time.
  for (size_t i = 1; i < rows.size(); ++i) {
    size_t j = i;
    while (j > 0 && before(rows[i], rows[j - 1])) --j;
    if (j == i) continue;
    CupStanding moving = std::move(rows[i]);
    for (size_t k = i; k > j; --k) rows[k] = std::move(rows[k - 1]);
    rows[j] = std::move(moving);
  }
}

std::vector<CupStanding> cupStandings(const Cup& c, int64_t group) {
  std::vector<CupStanding> rows;
  std::map<std::string, size_t> at;
  bool retain = c.rules.withdrawal == "retain";
  for (const auto& e : c.entries) {
    if (e.group != group || !e.present) continue;
    if (e.status != "confirmed" && !(retain && e.status == "withdrawn")) continue;
    if (at.count(e.id)) continue;
    at[e.id] = rows.size();
    CupStanding r;
    r.id = e.id;
    r.name = e.name;
    r.points = -e.penalty;
    rows.push_back(std::move(r));
  }
  for (const auto& m : c.matches) {
    if (!counts(m) || m.group != group) continue;
    auto ia = at.find(m.a), ib = at.find(m.b);
    if (ia == at.end() || ib == at.end()) continue;
    CupStanding& a = rows[ia->second];
    CupStanding& b = rows[ib->second];
    const CupResult& res = *m.result;
    ++a.played;
    ++b.played;
    a.gf += res.a;
    a.ga += res.b;
    b.gf += res.b;
    b.ga += res.a;
    if (res.kind == "both_absent") {
      ++a.lost;
      ++b.lost;
    } else if (res.a > res.b) {
      ++a.won;
      a.points += c.rules.win_points;
      ++b.lost;
    } else if (res.b > res.a) {
      ++b.won;
      b.points += c.rules.win_points;
      ++a.lost;
    } else {
      ++a.drawn;
      ++b.drawn;
      a.points += c.rules.draw_points;
      b.points += c.rules.draw_points;
    }
  }
  for (auto& r : rows) r.gd = r.gf - r.ga;

  const std::vector<std::string>& order = manualOrder(c, std::to_string(group));
  if (c.rules.tie_break == "head") {
    std::stable_sort(rows.begin(), rows.end(),
                     [](const CupStanding& x, const CupStanding& y) { return x.points > y.points; });
    std::vector<CupStanding> joined;
    for (size_t from = 0; from < rows.size();) {
      size_t to = from + 1;
      while (to < rows.size() && rows[to].points == rows[from].points) ++to;
      std::vector<CupStanding> run(rows.begin() + from, rows.begin() + to);
      resolve(c, run, true, order);
      joined.insert(joined.end(), run.begin(), run.end());
      from = to;
    }
    rows = std::move(joined);
  } else {
    resolve(c, rows, false, order);
  }
  for (size_t i = 0; i < rows.size(); ++i) rows[i].rank = static_cast<int64_t>(i) + 1;
  return rows;
}

std::vector<CupStanding> cupExtraRows(const Cup& c) {
  std::vector<CupStanding> out;
  const CupRules& r = c.rules;
  // Outside the groups format these rules are kept as sent and never
  // validated, so nothing here may rest on them there; a stored document's
  // qualify below 0 would index before its table.
  if (r.format != "groups" || r.best_extra <= 0 || r.qualify < 0) return out;
  // A group without entries has an empty table and so no candidate: the
  // groups to look at are those the entries hold, whatever `groups` says.
  std::set<int64_t> held;
  for (const auto& e : c.entries)
    if (e.group >= 1 && e.group <= r.groups) held.insert(e.group);
  for (int64_t g : held) {
    std::vector<CupStanding> table = cupStandings(c, g);
    if (static_cast<int64_t>(table.size()) > r.qualify) out.push_back(table[static_cast<size_t>(r.qualify)]);
  }
  cupApplyTieOrder(out, manualOrder(c, "extra"));
  for (size_t i = 0; i < out.size(); ++i) {
    out[i].rank = static_cast<int64_t>(i) + 1;
    out[i].tied = true;
  }
  return out;
}

}  // namespace vt::tournaments::engine
