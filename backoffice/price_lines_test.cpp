// The fast reader of stored price lines against the lenient reader of the
// parsed document, over texts as the program writes them and texts it never
// writes: every number form, escapes, nesting, broken UTF-8 and broken JSON.
#include "backoffice/price_lines.h"

#include <gtest/gtest.h>

#include "core/api.h"
#include "core/json_writer.h"
#include "testing/every_field.h"

namespace vt::backoffice {
namespace {

std::vector<floor::Line> viaDocument(const std::string& text) {
  std::vector<floor::Line> out;
  if (auto parsed = parseStored(text)) {
    using bind::lenient;
    lenient(*parsed, out);
  }
  return out;
}

std::string nested(int depth, const std::string& inner) {
  return std::string(static_cast<size_t>(depth), '[') + inner + std::string(static_cast<size_t>(depth), ']');
}

TEST(PriceLinesReader, ReadsWhatTheLenientReaderReads) {
  const std::string kLine =
      R"({"amount":60000,"ended_at":1700003600000,"normal_seconds":3600,"plan_label":"۱ دسته","price":60000,)"
      R"("seconds":3600,"special_price":0,"special_seconds":0,"started_at":1700000000000,"station_name":"PS5 ۲"})";
  const std::string kCases[] = {
      // As the program writes them.
      "[" + kLine + "]",
      "[" + kLine + "," + kLine + "]",
      "[]",
      // Numbers in every form a field may hold.
      R"([{"seconds":-0,"amount":-0.0,"price":1E3,"special_price":2.5e1,"normal_seconds":0.5}])",
      R"([{"seconds":9223372036854775807,"amount":-9223372036854775808,"price":9223372036854775808}])",
      R"([{"seconds":18446744073709551615,"amount":18446744073709551616,"price":-9223372036854775809}])",
      R"([{"seconds":99999999999999999999999,"amount":1e300,"price":-1e300,"special_price":1e-400}])",
      R"([{"seconds":9.2233720368547758e18,"amount":-9.2233720368547758e18,"price":123456789012345678}])",
      R"([{"seconds":1e400}])",
      R"([{"seconds":-1e400,"amount":3}])",
      R"([{"seconds":01}])",
      R"([{"seconds":1.}])",
      R"([{"seconds":.5}])",
      R"([{"seconds":+1}])",
      R"([{"seconds":0x10}])",
      R"([{"seconds":NaN}])",
      R"([{"seconds":Infinity}])",
      // Wrong kinds, nulls, duplicates, unknown members.
      R"([{"seconds":"12","amount":true,"price":null,"plan_label":7,"station_name":false}])",
      R"([{"seconds":5,"seconds":6,"plan_label":"x","plan_label":{"a":1},"amount":[1],"amount":2}])",
      R"([{"seconds":{"seconds":9},"amount":[1,{"amount":2}],"plan_label":["y"]},{"amount":4}])",
      R"([1,"x",null,true,[{"seconds":3}],{},{"unknown":{"deep":[1,2,3]},"amount":8}])",
      // Escapes, in values and in keys.
      R"([{"plan_label":"a\"b\\c\/d\b\f\n\r\t","station_name":"\u0041\u00e9\u06F1\ud83c\udfae"}])",
      R"([{"\u0073econds":7,"plan_\u006cabel":"k"}])",
      R"([{"plan_label":"\u0000x"}])",
      R"([{"plan_label":"\ud800"}])",
      R"([{"plan_label":"\udc00"}])",
      R"([{"plan_label":"\ud800\u0041"}])",
      R"([{"plan_label":"\x41"}])",
      R"([{"plan_label":"\u12"}])",
      "[{\"plan_label\":\"tab\tin\"}]",
      std::string("[{\"plan_label\":\"nul") + '\0' + "in\"}]",
      // Broken UTF-8.
      "[{\"plan_label\":\"\xC3\x28\"}]",
      "[{\"plan_label\":\"\xED\xA0\x80\"}]",
      "[{\"plan_label\":\"\xF4\x90\x80\x80\"}]",
      "[{\"plan_label\":\"\xC0\xAF\"}]",
      "[{\"plan_label\":\"ok\"},\xFF]",
      // Not a list, not JSON, or JSON with something after it.
      R"({"seconds":1})",
      R"("lines")",
      "12",
      "null",
      R"([{"seconds":1}] trailing)",
      R"([{"seconds":1}][])",
      R"([{"seconds":1})",
      R"([{"seconds":1},])",
      R"([{"seconds":1,}])",
      R"([{"seconds" 1}])",
      R"([{seconds:1}])",
      R"(['x'])",
      "[tru]",
      "[truex]",
      "[nul]",
      "",
      "   ",
      " \t\r\n[ { \"seconds\" : 4 } ]\n ",
      "\xEF\xBB\xBF[{\"seconds\":2}]",
      "[{\"seconds\":2}]\xEF\xBB\xBF",
      // Nesting, about the fast reader's depth and the bound of every stored text.
      "[" + nested(6, "1") + ",{\"amount\":2}]",
      "[" + nested(7, "1") + ",{\"amount\":2}]",
      "[{\"amount\":" + nested(6, "") + ",\"seconds\":3}]",
      "[{\"amount\":" + nested(7, "") + ",\"seconds\":3}]",
      nested(255, ""),
      nested(256, ""),
      nested(257, ""),
      "[" + nested(254, "") + ",{\"amount\":2}]",
      "[" + nested(255, "") + ",{\"amount\":2}]",
      "[" + nested(300, "") + ",{\"amount\":2}]",
  };
  PriceLinesReader reader;
  std::vector<floor::Line> got;
  for (const auto& text : kCases) {
    reader.read(text, got);
    EXPECT_EQ(json(got), json(viaDocument(text))) << text.substr(0, 120);
    EXPECT_EQ(json(storedLines(text)), json(viaDocument(text))) << text.substr(0, 120);
  }
}

// Every field the line declares is read, by the fast path and by the careful
// one alike, from the text the bill's writer stores: a field added to the
// line is read without a word more, rather than dropped by a reader that
// lists the fields it knows.
TEST(PriceLinesReader, ReadsEveryFieldOfTheLine) {
  std::vector<floor::Line> lines{testing::everyField<floor::Line>(), testing::everyField<floor::Line>(100)};
  const std::string text = jw::text(lines);
  PriceLinesReader reader;
  std::vector<floor::Line> got;
  ASSERT_TRUE(reader.readFast(text, got)) << "a text as the house writes it is read fast";
  EXPECT_EQ(json(got), json(lines));
  // Nested deeper than the fast reader goes, the text is the careful reader's.
  std::string deep = text;
  deep.insert(deep.size() - 2, ",\"deep\":" + nested(9, ""));
  ASSERT_FALSE(reader.readFast(deep, got));
  reader.read(deep, got);
  EXPECT_EQ(json(got), json(lines));
  EXPECT_EQ(json(got), json(viaDocument(deep)));
}

// A reader reused over many texts leaves nothing of one in the next.
TEST(PriceLinesReader, KeepsNothingBetweenTexts) {
  PriceLinesReader reader;
  std::vector<floor::Line> got;
  reader.read(R"([{"plan_label":"long","seconds":1},{"amount":2},{"amount":3}])", got);
  ASSERT_EQ(got.size(), 3u);
  reader.read(R"([{"amount":5}])", got);
  EXPECT_EQ(json(got), json(viaDocument(R"([{"amount":5}])")));
  reader.read("[{broken", got);
  EXPECT_TRUE(got.empty());
  std::string big = "[";
  for (int i = 0; i < 3000; ++i)
    big += std::string(i ? "," : "") + R"({"plan_label":"p)" + std::to_string(i) + R"(","amount":)" +
           std::to_string(i) + "}";
  big += "]";
  reader.read(big, got);
  EXPECT_EQ(json(got), json(viaDocument(big)));
  reader.read("[]", got);
  EXPECT_TRUE(got.empty());
}

}  // namespace
}  // namespace vt::backoffice
