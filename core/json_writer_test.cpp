// The streaming writer against the tree's dump: every value the answers can
// hold, the odd ones first (whole and tiny doubles, the integer edges, control
// characters and every kind of broken UTF-8), must come out byte for byte as
// writeJSON sends its tree.
#include "core/json_writer.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "platform/bind.h"
#include "core/http.h"
#include "testing/every_field.h"

namespace vt {
namespace {

// Fields declared out of their sorted order, one of every kind the writer puts.
struct Row {
  int64_t zeta = 0;
  std::string alpha;
  std::optional<int64_t> mid;
  double ratio = 0;
  bool on = false;
  std::vector<int64_t> list;
  json extra;
  uint64_t big = 0;
};
VT_RECORD(Row, zeta, alpha, mid, ratio, on, list, extra, big)

// A record holding records, with an optional it leaves out while empty.
struct Outer {
  std::optional<std::string> note;
  Row row;
  std::vector<Row> rows;
  std::optional<Row> maybe;
};
VT_RECORD_WITH(::vt::bind::kHouse, Outer, VT_OMITTED_EMPTY(note), VT_FIELD(row), VT_FIELD(rows), VT_FIELD(maybe))

// The other forms of a declaration: a key other than the member's name, a
// list left out while empty, a list of fixed length, a member held, not sent.
struct Shaped {
  std::vector<int64_t> items;
  std::vector<Row> price_lines;  // sent as "lines"
  std::array<std::array<int64_t, 3>, 2> table{};
  std::string held;
  std::string lines;  // its stored form: held, not sent
};
VT_RECORD_WITH(::vt::bind::kHouse, Shaped, VT_OMITTED_EMPTY(items), VT_OMITTED_EMPTY_AS("lines", price_lines),
               VT_FIELD(table))

// A projection of a record, written only, its texts viewing the record's.
struct Face {
  std::string_view alpha;
  int64_t zeta = 0;
  std::optional<int64_t> mid;
};
VT_WRITTEN(Face, zeta, alpha, mid)
Face faceOf(const Row& r) { return {r.alpha, r.zeta, r.mid}; }

// Written from their field lists, not through their trees.
static_assert(jw::Recorded<Row> && jw::Recorded<Outer> && jw::Recorded<Shaped> && jw::Recorded<Face>);

TEST(JSONWriter, ValuesAsTheTreeDumpsThem) {
  const double kInf = std::numeric_limits<double>::infinity();
  const json kCases[] = {
      nullptr,
      true,
      false,
      0,
      -1,
      std::numeric_limits<int64_t>::min(),
      std::numeric_limits<int64_t>::max(),
      std::numeric_limits<uint64_t>::max(),
      0.0,
      -0.0,
      2.0,
      -7.0,
      0.1,
      1.5,
      -2.25e-7,
      1e300,
      5e-324,
      9.2e18,
      9.3e18,
      1e19,
      123456789012.5,
      std::nan(""),
      kInf,
      -kInf,
      "",
      "plain",
      "PS5 ۱ کنار پنجره",
      "quote \" backslash \\ slash / tab \t newline \n cr \r bell \b ff \f",
      std::string("nul \0 inside", 12),
      "\x01\x1f\x7f",
      "emoji 🎮 and 𐍈",
      "broken \xc3",  // cut short
      "overlong \xc0\x80 and \xe0\x80\x80",
      "surrogate \xed\xa0\x80",
      "past the range \xf4\x90\x80\x80 and \xf5\x80",
      "stray \x80 continuation",
      "mixed ok ۱ then \xff then ok",
      json::array(),
      json::object(),
      json::array({1, 2.0, "x", nullptr, json::array({json::object()})}),
      json{{"z", 1}, {"a", {{"y", 2.0}, {"b", "\n"}}}, {"", 0}, {"\xd9\x85", 1}, {"A", 2}, {"ab", 3}, {"a\x01", 4}},
      json{{"broken \xc3 key", 1}},
  };
  for (const json& v : kCases) {
    std::string want = dumpJSON(v);
    EXPECT_EQ(jw::text(v), want) << want;
  }
}

TEST(JSONWriter, RecordsAsTheirTrees) {
  Row empty;
  Row full{-3, "a \"b\" ۱", 42, 2.5, true, {3, 1, 2}, json{{"k", 1.0}, {"a", json::array()}}, 18446744073709551615u};
  Row whole{1, "", std::nullopt, 3.0, false, {}, nullptr, 0};
  for (const Row& r : {empty, full, whole}) {
    std::string want = dumpJSON(json(r));
    EXPECT_EQ(jw::text(r), want) << want;
    // A list of records and a record in a map, as answers hold them.
    std::vector<Row> rows{r, r};
    EXPECT_EQ(jw::text(rows), dumpJSON(json(rows)));
    std::map<std::string, Row> byName{{"b", r}, {"a", r}};
    EXPECT_EQ(jw::text(byName), dumpJSON(json(byName)));
    for (const Outer& o : {Outer{std::nullopt, r, {}, std::nullopt}, Outer{"", r, {r, empty}, r}}) {
      std::string nested = dumpJSON(json(o));
      EXPECT_EQ(jw::text(o), nested) << nested;
    }
  }
}

TEST(JSONWriter, EveryFormOfADeclaration) {
  Shaped empty;
  Shaped full = testing::everyField<Shaped>();
  ASSERT_FALSE(full.items.empty());
  for (const Shaped& v : {empty, full}) {
    std::string want = dumpJSON(json(v));
    EXPECT_EQ(jw::text(v), want);
    json tree = json::parse(want);
    EXPECT_FALSE(tree.contains("held") || tree.contains("price_lines"));
    EXPECT_EQ(tree.contains("lines"), !v.price_lines.empty());
    EXPECT_EQ(tree.contains("items"), !v.items.empty());
  }
  EXPECT_EQ(json(full)["table"], json(full.table));
  EXPECT_EQ(json(full)["lines"], json(full.price_lines)) << "the field's value, not the held member of that name";

  const Row row = testing::everyField<Row>();
  Row broken = row;
  broken.alpha = "cut \xC3 here";
  for (const Row& r : {Row{}, row, broken})
    EXPECT_EQ(jw::text(faceOf(r)), dumpJSON(json{{"alpha", r.alpha}, {"zeta", r.zeta}, {"mid", r.mid}}));
}

// Every field a record declares is written, the one set last as well as the
// first: the record's own tree and its text hold them all.
TEST(JSONWriter, EveryDeclaredFieldIsWritten) {
  const Outer o = testing::everyField<Outer>();
  json tree = json::parse(jw::text(o));
  EXPECT_EQ(tree, json(o));
  EXPECT_EQ(tree.size(), std::tuple_size_v<std::remove_cvref_t<decltype(vtFields(&o).list)>>);
  EXPECT_EQ(tree["row"].size(), std::tuple_size_v<std::remove_cvref_t<decltype(vtFields(&o.row).list)>>);
}

// A record with members added after it, as the board writes a station with
// its play: the members fall among the fields in sorted order, and one of a
// field's name replaces the field, as assigning it into the tree does.
TEST(JSONWriter, RecordWithExtraMembers) {
  Row r{7, "x", 1, 0.5, true, {1}, json::object(), 2};
  const jw::Extra<Row> extras[] = {
      {"alpha", [](jw::Writer& w) { w.string("replaced"); }},
      {"b_between", [](jw::Writer& w) { w.null(); }},
      {"zz_last",
       [](jw::Writer& w) {
         jw::put(w, std::vector<int64_t>{1, 2});
       }},
  };
  std::string text;
  jw::Writer w(text);
  jw::recordWith(w, r, extras);
  json tree = r;
  tree["alpha"] = "replaced";
  tree["b_between"] = nullptr;
  tree["zz_last"] = {1, 2};
  EXPECT_EQ(text, dumpJSON(tree));
}

// A written part inside a small tree goes out as it was written.
TEST(JSONWriter, WrittenLeavesInATree) {
  std::vector<Row> rows{Row{1, "a", 3, 0.25, true, {1}, nullptr, 0}, Row{2, "b", std::nullopt, 2.0, false, {}, {}, 9}};
  json tree{{"rows", jw::rawLeaf(jw::text(rows))}, {"count", 2}, {"empty", jw::rawLeaf("[]")}};
  json plain{{"rows", rows}, {"count", 2}, {"empty", json::array()}};
  EXPECT_EQ(jw::text(tree), dumpJSON(plain));
}

}  // namespace
}  // namespace vt
