// The draw order and the structures a draw or a qualification builds. Every
// structure works by index into the match list, which grows while it is
// built: no reference into it is kept across a new match.
#include <algorithm>

#include "tournaments/engine/engine.h"
#include "tournaments/engine/digest.h"

namespace vt::tournaments::engine {
namespace {

using detail::Digest;
using detail::sha256;

// Computes a repeatable draw order and group allotment from a seed text, and lays out round-robin
// and elimination matches in a Cup. The two draw functions return plain vectors and touch no Cup;
// the two builders add matches through cupNewMatch. First-round and league matches get entry ids,
// while later bracket matches get sources that name an earlier match by id and which of its sides
// to take. A feeding match must therefore be created before the match it feeds.
CupSource winnerOf(const std::string& match) { return {match, "winner"}; }
CupSource loserOf(const std::string& match) { return {match, "loser"}; }

// Gives -1 for an empty slot or an unknown id, so callers treat a bye as belonging to no group.
int64_t groupOf(const Cup& c, const std::string& id) {
  if (id.empty()) return -1;
  for (const auto& e : c.entries)
    if (e.id == id) return e.group;
  return -1;
}

// Each pass doubles the list by placing beside seed w the seed that makes the pair sum to 2l+1:
// {1,2} becomes {1,4,2,3}, then {1,8,4,5,2,7,3,6}. Seeds 1 and 2 stay in opposite halves.
std::vector<size_t> seedPositions(size_t slots) {
  std::vector<size_t> pos = {1, 2};
  while (pos.size() < slots) {
    size_t l = pos.size();
    std::vector<size_t> next;
    for (size_t w : pos) {
      next.push_back(w);
      next.push_back(2 * l + 1 - w);
    }
    pos = std::move(next);
  }
  pos.resize(slots);
  return pos;
}

// Keeps the entries of one group out of the same first-round pair where a
// swap can: each pair once, in order.
void keepGroupMatesApart(const Cup& c, std::vector<std::string>& slots) {
  size_t s = slots.size();
  for (size_t p = 0; p + 1 < s; p += 2) {
    int64_t gx = groupOf(c, slots[p]), gy = groupOf(c, slots[p + 1]);
    if (gx < 0 || gy < 0 || gx != gy) continue;
    for (size_t m = 0; m < s; ++m) {
      if (m == p || m == p + 1) continue;
      int64_t gm = groupOf(c, slots[m]);
      if (gm >= 0 && gm == gx) continue;
      // m ^ 1 is the other slot of m's pair. Checking it keeps the swap from moving the clash into
      // that pair; if no slot qualifies, the pair stays as it is.
      int64_t gPartner = groupOf(c, slots[m ^ 1]);
      if (gPartner >= 0 && gPartner == gy) continue;
      std::swap(slots[p + 1], slots[m]);
      break;
    }
  }
}

}  // namespace

// Explicit seeds come first in ascending order; seed 0 sorts as 9999. Ties follow a hash of the
// draw seed and entry id, so the order of the input doesn't matter unless digests are equal. The
// zero byte keeps "ab"+"c" and "a"+"bc" from hashing alike.
std::vector<std::string> cupOrder(const std::vector<CupEntry>& entries, const std::string& seed) {
  struct Key {
    int64_t seed;
    Digest digest;
    std::string id;
  };
  std::vector<Key> keys;
  keys.reserve(entries.size());
  for (const auto& e : entries)
    keys.push_back({e.seed == 0 ? 9999 : e.seed, sha256(seed + std::string(1, '\0') + e.id), e.id});
  std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
    if (a.seed != b.seed) return a.seed < b.seed;
    return a.digest < b.digest;
  });
  std::vector<std::string> out;
  for (auto& k : keys) out.push_back(std::move(k.id));
  return out;
}

// Each run of `groups` consecutive places is a pot, shifted by one rotation drawn from its hash,
// so no two of a pot share a group. With 4 groups, place 5 is pot 1, place 1; a rotation of 3
// gives group 0.
std::vector<int64_t> cupPotGroups(size_t count, int64_t groups, const std::string& seed) {
  std::vector<int64_t> out;
  if (groups < 1) return out;
  for (size_t k = 0; k < count; ++k) {
    int64_t pot = static_cast<int64_t>(k) / groups;
    int64_t place = static_cast<int64_t>(k) % groups;
    Digest d = sha256(seed + "/" + std::to_string(pot));
    uint32_t first = (uint32_t(d[0]) << 24) | (uint32_t(d[1]) << 16) | (uint32_t(d[2]) << 8) | uint32_t(d[3]);
    int64_t rotation = static_cast<int64_t>(first % static_cast<uint32_t>(groups));
    out.push_back((place + rotation) % groups);
  }
  return out;
}

void cupLeague(Cup& c, const std::vector<std::string>& ids, int64_t group) {
  std::vector<std::string> places = ids;
  // An odd list gets an empty place, and whoever is paired with it sits that round out.
  if (places.size() % 2) places.emplace_back();
  size_t n = places.size();
  if (n < 2) return;
  int legs = c.rules.return_leg ? 2 : 1;
  for (int leg = 0; leg < legs; ++leg) {
    for (size_t j = 0; j + 1 < n; ++j) {
      for (size_t k = 0; k < n / 2; ++k) {
        const std::string& x = places[k];
        const std::string& y = places[n - 1 - k];
        if (x.empty() || y.empty()) continue;
        // After n-1 rotations the places are back where they began, and n-1 is odd, so leg two
        // repeats each pairing with its sides exchanged. For A, B, C, D, round 1 has A-D and round
        // 4 has D-A.
        bool swap = (leg + j) % 2 == 1;
        int64_t round = static_cast<int64_t>(leg == 0 ? j + 1 : j + n);
        cupNewMatch(c, "league", round, group, swap ? y : x, swap ? x : y, {}, {});
        c.matches.back().second_leg = leg == 1;
      }
      // Place 0 stays; the last comes to place 1 and the rest move on.
      std::rotate(places.begin() + 1, places.end() - 1, places.end());
    }
  }
}

void cupBracket(Cup& c, const std::vector<std::string>& ids, bool doubleElimination, bool placed) {
  // A double elimination needs two upper rounds for its lower bracket: the
  // draw never asks for one of fewer than four entries, and a smaller list
  // gets byes rather than a bracket without a lower side.
  size_t s = doubleElimination ? 4 : 2;
  while (s < ids.size()) s *= 2;
  std::vector<std::string> slots(s);
  if (placed) {
    for (size_t i = 0; i < ids.size() && i < s; ++i) slots[i] = ids[i];
  } else {
    std::vector<size_t> pos = seedPositions(s);
    // Seeds beyond the list leave their slot empty: six ids in eight slots give byes to seeds 1
    // and 2.
    for (size_t i = 0; i < s; ++i)
      if (pos[i] <= ids.size()) slots[i] = ids[pos[i] - 1];
  }
  if (c.rules.format == "groups") keepGroupMatesApart(c, slots);

  // The upper (or only) bracket, round by round, by match id.
  std::vector<std::vector<std::string>> upper;
  upper.emplace_back();
  auto stageOf = [&](size_t matches) { return doubleElimination ? "upper" : matches == 1 ? "final" : "knockout"; };
  for (size_t i = 0; i < s / 2; ++i)
    upper[0].push_back(cupNewMatch(c, stageOf(s / 2), 1, 0, slots[2 * i], slots[2 * i + 1], {}, {}));
  while (upper.back().size() > 1) {
    const std::vector<std::string> prev = upper.back();
    std::vector<std::string> round;
    int64_t number = static_cast<int64_t>(upper.size()) + 1;
    for (size_t i = 0; i < prev.size() / 2; ++i)
      round.push_back(cupNewMatch(c, stageOf(prev.size() / 2), number, 0, "", "", winnerOf(prev[2 * i]),
                                  winnerOf(prev[2 * i + 1])));
    upper.push_back(std::move(round));
  }
  int64_t rounds = static_cast<int64_t>(upper.size());

  if (!doubleElimination) {
    // With only two slots there is no semifinal round, and the index below would underflow.
    if (c.rules.third_place && s >= 4) {
      const auto& semis = upper[upper.size() - 2];
      cupNewMatch(c, "third", rounds + 1, 0, "", "", loserOf(semis[0]), loserOf(semis[1]));
    }
    return;
  }

  std::vector<std::string> last;
  for (size_t i = 0; i + 1 < upper[0].size(); i += 2)
    last.push_back(cupNewMatch(c, "lower", 1, 0, "", "", loserOf(upper[0][i]), loserOf(upper[0][i + 1])));
  int64_t lowerRound = 2;
  // On entry, `last` holds as many matches as upper round u. Eight slots give lower rounds of 2,
  // 2, 1 and 1 matches.
  for (size_t u = 1; u < upper.size(); ++u) {
    std::vector<std::string> dropIn;
    size_t d = last.size();
    // Taken in reverse, so with eight slots a loser from one half of the upper bracket meets a
    // survivor of the other half, not a first-round opponent again.
    for (size_t k = 0; k < upper[u].size(); ++k)
      dropIn.push_back(cupNewMatch(c, "lower", lowerRound, 0, "", "", winnerOf(last[d - 1 - k]), loserOf(upper[u][k])));
    ++lowerRound;
    last = dropIn;
    // Halves the survivors to match the next upper round; after the last upper round one match is
    // already left.
    if (u + 1 < upper.size()) {
      std::vector<std::string> consolidation;
      for (size_t i = 0; i + 1 < dropIn.size(); i += 2)
        consolidation.push_back(
            cupNewMatch(c, "lower", lowerRound, 0, "", "", winnerOf(dropIn[i]), winnerOf(dropIn[i + 1])));
      ++lowerRound;
      last = consolidation;
    }
  }
  std::string grand = cupNewMatch(c, "final", rounds + 1, 0, "", "", winnerOf(upper.back()[0]), winnerOf(last.back()));
  // Takes both sides of the grand final, whoever won it, so the same two can meet again.
  cupNewMatch(c, "reset", rounds + 2, 0, "", "", CupSource{grand, "a"}, CupSource{grand, "b"});
  c.matches.back().reset = true;
}

}  // namespace vt::tournaments::engine
