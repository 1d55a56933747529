// The document's text and the display's answer as the writer writes them,
// against the trees they were dumped from: the rows stored by earlier
// versions and cups played through the engine in every format, with the odd
// texts a shop types (quotes, back slashes, control characters, joiners,
// emoji, a replacement character) and broken UTF-8, which the document's
// dump refuses and an answer replaces. Each text must also decode to the
// document it was written from, since a kept document stands for its text.
#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <vector>

#include "core/json_writer.h"
#include "tournaments/engine/engine.h"
#include "tournaments/room.h"

namespace vt::tournaments {
namespace {

// A document is stored only inside the command's transaction.
template <class Db>
constexpr bool kStores = std::is_invocable_v<decltype(&cupStore), Db&, Cup&, int64_t, int64_t, size_t>;
static_assert(kStores<db::Tx> && !kStores<db::Q> && !kStores<db::DB>);

using engine::cupToJSON;

#include "tournaments/stored_cups.inc"

const char* const kOddTexts[] = {
    "آرش",
    "یادداشت‌ با نیم‌فاصله",
    "quote \" and back\\slash / slash",
    "line\nfeed\ttab\rreturn\bback\fform",
    "\x01\x1f\x7f control",
    "\u2028\u2029 separators",
    "🎮 جام 🏆",
    "",
};

// A cup of the format with its entries, drawn and played for `results`
// matches (side a ahead, or level where the format allows a draw), with
// money, audit rows, a tie order and its stations.
Cup played(const std::string& format, int64_t capacity, int results, int64_t seedBase) {
  Cup c;
  c.id = seedBase;
  c.name = std::string("جام ") + format;
  c.game = kOddTexts[2];
  c.platform = kOddTexts[6];
  c.prize = kOddTexts[3];
  c.created_at = 1767249000000 + seedBase;
  c.state = "registration";
  engine::CupRules& r = c.rules;
  r.format = format;
  r.capacity = capacity;
  r.team_size = 1;
  r.groups = format == "groups" ? 4 : 0;
  r.qualify = format == "groups" ? 2 : 0;
  r.win_points = 3;
  r.draw_points = 1;
  r.third_place = format != "league";
  r.minutes = 20;
  r.rest_minutes = 5;
  r.notes = kOddTexts[4];
  for (int64_t j = 0; j < capacity; ++j) {
    CupEntry e;
    e.id = "e" + std::to_string(j + 1);
    e.name = std::string(kOddTexts[j % std::size(kOddTexts)]) + " " + std::to_string(j);
    e.phone = "0912" + std::to_string(1000000 + j);
    e.members = {engine::CupPerson{"p" + std::to_string(j), e.name, e.phone, j % 3 == 0 ? j + 1 : 0}};
    e.status = "confirmed";
    e.present = true;
    e.seed = j < 4 ? j + 1 : 0;
    e.fee = 50000;
    e.note = kOddTexts[(j + 3) % std::size(kOddTexts)];
    c.entries.push_back(std::move(e));
  }
  if (auto err = engine::validateRules(c)) ADD_FAILURE() << format << ": " << err->message;
  if (auto err = engine::cupDraw(c, "seed-" + std::to_string(seedBase)))
    ADD_FAILURE() << format << ": " << err->message;
  c.started_at = c.created_at + 60000;
  c.state = "running";
  for (int n = 0; n < results; ++n) {
    size_t k = 0;
    while (k < c.matches.size() && c.matches[k].state != "ready") ++k;
    if (k == c.matches.size()) break;
    engine::CupResult res;
    res.a = (n % 4 == 3 && c.matches[k].stage == "league") ? 1 : 2;
    res.b = 1;
    res.note = kOddTexts[n % std::size(kOddTexts)];
    c.matches[k].station_id = 1 + n % 3;
    c.matches[k].started_at = c.started_at + n * 60000;
    c.matches[k].ended_at = c.started_at + n * 60000 + 1200000;
    std::string id = c.matches[k].id;
    if (auto err = engine::cupConfirm(c, id, res)) ADD_FAILURE() << format << " " << id << ": " << err->message;
  }
  for (auto& m : c.matches)
    if (m.state == "ready") {
      m.state = "running";
      m.station_id = 2;
      m.started_at = c.started_at;
      break;
    }
  c.payments.push_back(engine::CupPayment{"pay1", "e1", "entry", 50000, "cash", kOddTexts[1], c.created_at, 3});
  c.payments.push_back(engine::CupPayment{"pay2", "", "prize", -20000, "card", "", c.created_at + 1, 0});
  for (int n = 0; n < 40; ++n)
    c.audit.push_back(
        engine::CupAudit{c.created_at + n, n % 2 ? "admin" : "", "pause", kOddTexts[n % std::size(kOddTexts)]});
  c.tie_order["1"] = {"e2", "e1"};
  c.tie_order["extra"] = {};
  c.stations = std::vector<int64_t>{1, 2, 3};
  c.shared_third = seedBase % 2 ? std::optional<std::vector<std::string>>({"e3", "e4"}) : std::nullopt;
  c.pending = kOddTexts[0];
  return c;
}

std::vector<Cup> cases() {
  std::vector<Cup> out;
  for (const StoredCup& s : kStoredCups) {
    Cup c;
    auto err = engine::cupFromJSON(json::parse(s.document), c);
    EXPECT_FALSE(err.has_value()) << s.id;
    out.push_back(std::move(c));
  }
  out.push_back(Cup{});
  int64_t n = 100;
  for (const char* format : {"league", "groups", "knockout", "double"})
    for (int results : {0, 5, 1000})
      out.push_back(played(format, format == std::string("league") ? 8 : 16, results, ++n));
  out.push_back(played("double", 128, 127, ++n));
  // A replacement character typed as such is text like any other.
  out.push_back(played("knockout", 4, 1, ++n));
  out.back().entries[0].name = "\xEF\xBF\xBD";
  return out;
}

TEST(CupText, AsTheTreeDumpsIt) {
  for (const Cup& c : cases()) {
    std::string text = cupText(c);
    ASSERT_EQ(text, cupToJSON(c).dump()) << c.id << " " << c.name;
    EXPECT_EQ(jw::text(c), text) << c.id << " " << c.name << ": the writer itself";
    Cup back;
    auto err = engine::cupFromJSON(json::parse(text), back);
    ASSERT_FALSE(err.has_value()) << c.id << ": " << err->message;
    EXPECT_TRUE(back == c) << c.id << " " << c.name << ": the text decodes to its document";
  }
}

// The display's answer as the route built it, through the document's tree.
json publicTree(const Cup& d) {
  json whole = cupToJSON(d);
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

TEST(CupText, TheDisplayAsTheTreeWroteIt) {
  for (const Cup& c : cases())
    ASSERT_EQ(cupPublicText(c), publicTree(c).dump(-1, ' ', false, json::error_handler_t::replace))
        << c.id << " " << c.name;
}

TEST(CupText, BrokenTextFailsAsTheTreeFails) {
  const std::string kBroken[] = {"\xC3",
                                 "a\xFF"
                                 "b",
                                 "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xC0\xAF"};
  for (const std::string& bad : kBroken) {
    Cup c = played("knockout", 4, 1, 7);
    c.audit.back().detail = bad;
    EXPECT_THROW(cupToJSON(c).dump(), json::type_error);
    EXPECT_THROW(cupText(c), json::type_error) << "broken text is refused, not stored replaced";
    // An answer replaces it, as writeJSON replaced it in the tree's text.
    c.name = bad;
    EXPECT_EQ(cupPublicText(c), publicTree(c).dump(-1, ' ', false, json::error_handler_t::replace));
  }
}

}  // namespace
}  // namespace vt::tournaments
