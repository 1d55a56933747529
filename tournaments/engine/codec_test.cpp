// The reader without a tree against the tree's reader: over every text below,
// where it reads a document it is the one the tree reads, and where it does
// not the tree decides. A document as this house writes it is always read
// without the tree.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "tournaments/engine/engine.h"
#include "tournaments/engine/every_field_cup.h"
#include "testing/every_field.h"

namespace vt::tournaments::engine {
namespace {

// A document with every field set, its texts the odd ones a shop types, and
// numbers at the ends of their range.
Cup full() {
  Cup c = everyField();
  c.name = "جام «پاییز» 🎮";
  c.game = "quote \" back\\slash";
  c.platform = "tab\tline\nfeed\x01";
  c.prize = "یک‌میلیون \u2028";
  for (CupEntry& e : c.entries) e.note = "\xEF\xBF\xBD";
  CupMatch m = c.matches.at(0);
  m.scheduled_at = -1000;
  m.started_at = std::numeric_limits<int64_t>::max();
  m.ended_at = std::numeric_limits<int64_t>::min();
  m.submitted_by.clear();
  m.confirmed_by.clear();
  c.matches = {m, m};
  c.matches[1].id = "M0002";
  c.matches[1].result.reset();
  c.started_at = c.ended_at = 0;
  c.runner_up.clear();
  c.third.clear();
  c.fourth.clear();
  c.tie_order = {{"0", {"e2", "e1"}}, {"extra", {}}, {"", {"e1"}}};
  c.payments.at(0).amount = -150000;
  return c;
}

std::string textOf(const Cup& c) { return cupToJSON(c).dump(); }

// The text with its first `from` replaced by `to`.
std::string edited(std::string text, const std::string& from, const std::string& to) {
  size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

TEST(CupFastReader, ReadsAsTheTreeReads) {
  const std::string canonical = textOf(full());
  Cup played = full();
  played.matches.clear();
  played.audit.clear();
  played.shared_third.reset();
  played.stations.reset();
  struct Case {
    const char* name;
    std::string text;
    bool fast;  // a text as this house writes documents: read without the tree
  };
  const Case kCases[] = {
      {"every field", canonical, true},
      {"the defaults", textOf(Cup{}), true},
      {"no matches, no audit, empty optionals", textOf(played), true},
      {"an empty object", "{}", true},
      {"a few keys", R"({"id":4,"name":"x","stations":null,"shared_third":null})", true},
      {"blanks between", "{ \"id\" : 4 , \"matches\" : [ ] } ", true},
      {"blanks before, line feeds and tabs", " {\n\t\"id\": 4\r\n}\n", false},
      {"an escaped back slash before a u", R"({"name":"\\ud800"})", false},
      {"a NUL escaped", R"({"name":"a\u0000b\u001f"})", true},
      {"escapes", R"({"name":"\u0041\u00e9\u06cc\/\"\\\b\f\n\r\t","id":1})", true},
      {"an escaped surrogate pair", R"({"name":"\ud83c\udfae"})", false},
      {"an escaped key", R"({"na\u006de":"x"})", true},
      {"a null result", edited(canonical, R"("result":{)", R"("result":null,"x":{)"), false},
      {"a null result alone", R"({"matches":[{"id":"M1","result":null}]})", true},
      {"minus zero", R"({"id":-0})", true},
      {"an int at its edges", R"({"draw_version":-2147483648,"rules":{"capacity":2147483647}})", true},
      {"an int past its range", R"({"draw_version":2147483648})", false},
      {"an int64 past its range", R"({"id":9223372036854775808})", false},
      {"a whole number with a point", R"({"id":4.0})", false},
      {"an exponent", R"({"id":4e0})", false},
      {"a fraction", R"({"id":4.5})", false},
      {"a text for a number", R"({"id":"4"})", false},
      {"null for a text", R"({"name":null})", false},
      {"null in a list", R"({"stations":[1,null]})", false},
      {"null in the tie order", R"({"tie_order":{"1":null}})", false},
      {"a list for an object", R"({"rules":[]})", false},
      {"a key it does not know", edited(canonical, R"("champion":)", R"("colour":"red","champion":)"), false},
      {"a key it does not know, deep", R"({"x":[[[[[[[[[[[[1]]]]]]]]]]]]})", false},
      {"a key twice", R"({"name":"a","name":"b"})", false},
      {"a record twice", R"({"rules":{"fee":1},"rules":{"minutes":2}})", false},
      {"a tie order key twice", R"({"tie_order":{"1":["a"],"1":["b"]}})", false},
      {"a lone surrogate", R"({"name":"\ud800"})", false},
      {"a raw control character", "{\"name\":\"a\x01\"}", false},
      {"broken UTF-8", "{\"name\":\"a\xC3\"}", false},
      {"a byte order mark", "\xEF\xBB\xBF{\"id\":1}", false},
      {"text after the document", R"({"id":1} {})", false},
      {"a cut document", canonical.substr(0, canonical.size() / 2), false},
      {"empty", "", false},
      {"a list", "[]", false},
      {"null", "null", false},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.name);
    Cup fast;
    bool read = cupFromTextFast(k.text, fast);
    if (k.fast) {
      EXPECT_TRUE(read) << "read without the tree";
    }
    json tree = json::parse(k.text, nullptr, false);
    Cup slow;
    std::optional<CupErr> err = tree.is_discarded() ? std::optional<CupErr>(CupErr{}) : cupFromJSON(tree, slow);
    if (!read) continue;
    ASSERT_FALSE(err.has_value()) << "read without the tree where the tree refuses: " << (err ? err->message : "");
    EXPECT_TRUE(fast == slow);
    EXPECT_EQ(textOf(fast), textOf(slow));
  }
  Cup back;
  ASSERT_TRUE(cupFromTextFast(canonical, back));
  EXPECT_TRUE(back == full());
}

// Every field the document declares, at every level, is read without the
// tree from the text its writer dumps: a field added to a record of the
// document is read without a word more.
TEST(CupFastReader, ReadsEveryDeclaredField) {
  const Cup c = testing::everyField<Cup>();
  ASSERT_TRUE(c.shared_third && c.stations && !c.matches.empty() && c.matches[0].result);
  Cup back;
  ASSERT_TRUE(cupFromTextFast(textOf(c), back)) << textOf(c).substr(0, 200);
  EXPECT_TRUE(back == c);
  EXPECT_EQ(textOf(back), textOf(c));
}

// A refusal leaves the document it was given as it was.
TEST(CupFastReader, ARefusalLeavesItsTarget) {
  Cup c = full();
  EXPECT_FALSE(cupFromTextFast(R"({"name":"x","id":"4"})", c));
  EXPECT_TRUE(c == full());
}

}  // namespace
}  // namespace vt::tournaments::engine
