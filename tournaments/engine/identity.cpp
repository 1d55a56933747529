// Who an entry is from one tournament to the next, and the running ranking
// of the closed ones.
#include <algorithm>
#include <limits>
#include <map>

#include "tournaments/engine/engine.h"
#include "tournaments/engine/digest.h"

namespace vt::tournaments::engine {

// Builds one key per member and hashes the sorted list, so the entry's own name and id play no
// part and a renamed team with the same members keeps its identity.
std::string cupIdentity(const CupEntry& e) {
  std::vector<std::string> keys;
  for (const auto& m : e.members) {
    // The customer id outranks name with phone, and the member id is the last resort: a member
    // with customer 5 gives "customer:5" even when a phone is set.
    if (m.customer_id > 0) keys.push_back("customer:" + std::to_string(m.customer_id));
    else if (!m.phone.empty())
      keys.push_back("person:" + cupClean(m.name, std::numeric_limits<size_t>::max()) + "/" + m.phone);
    else keys.push_back("id:" + m.id);
  }
  // Sorting makes the hash independent of the order in which members were listed.
  std::sort(keys.begin(), keys.end());
  std::string text;
  for (size_t i = 0; i < keys.size(); ++i) {
    // The NUL marks where a key ends, so "ab","c" and "a","bc" do not join to the same text.
    if (i) text.push_back('\0');
    text += keys[i];
  }
  return detail::hex(detail::sha256(text));
}

namespace {

// The points of one counted entry: the podium, else 5 raised by the deepest
// knockout round it stood in.
int64_t placePoints(const Cup& c, const CupEntry& e) {
  if (e.id == c.champion) return 100;
  if (e.id == c.runner_up) return 60;
  if (e.id == c.third) return 40;
  if (e.id == c.fourth) return 30;
  std::map<int64_t, int64_t> perRound;
  for (const auto& m : c.matches)
    if (m.stage == "knockout") ++perRound[m.round];
  int64_t points = 5;
  for (const auto& m : c.matches) {
    if (m.stage != "knockout" || (m.a != e.id && m.b != e.id)) continue;
    int64_t inRound = perRound[m.round];
    // A round of two knockout matches gives 40 when no third-place match is played, otherwise 20
    // like other rounds of up to four; larger rounds leave the 5. The max keeps the best round
    // whatever the match order.
    if (inRound == 2 && !c.rules.third_place) points = std::max<int64_t>(points, 40);
    else if (inRound <= 4) points = std::max<int64_t>(points, 20);
  }
  return points;
}

}  // namespace

std::vector<CupRank> cupRankings(const std::vector<Cup>& cups) {
  std::vector<CupRank> rows;
  // Maps an identity to its index in rows; a pointer would dangle once rows grows.
  std::map<std::string, size_t> at;
  for (const auto& c : cups) {
    if (c.state != "closed" || c.champion.empty()) continue;
    for (const auto& e : c.entries) {
      if (!e.present || e.status != "confirmed") continue;
      std::string key = cupIdentity(e);
      auto it = at.find(key);
      if (it == at.end()) {
        it = at.emplace(key, rows.size()).first;
        rows.push_back(CupRank{key, e.name, c.rules.team_size, 0, 0, 0});
      }
      rows[it->second].points += placePoints(c, e);
      rows[it->second].cups += 1;
    }
  }
  // Team size must sort first, since the ranking loop below restarts whenever it changes; the key
  // gives equal points a repeatable order.
  std::sort(rows.begin(), rows.end(), [](const CupRank& x, const CupRank& y) {
    if (x.team_size != y.team_size) return x.team_size < y.team_size;
    if (x.points != y.points) return x.points > y.points;
    return x.key < y.key;
  });
  for (size_t i = 0, start = 0; i < rows.size(); ++i) {
    if (i == 0 || rows[i].team_size != rows[i - 1].team_size) start = i;
    // Equal points share a rank and the next one skips: 100, 60, 60, 30 become 1, 2, 2, 4.
    bool sameAsBefore = i > start && rows[i].points == rows[i - 1].points;
    rows[i].rank = sameAsBefore ? rows[i - 1].rank : static_cast<int64_t>(i - start) + 1;
  }
  return rows;
}

}  // namespace vt::tournaments::engine
