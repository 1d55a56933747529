// The binding at its edges, in the words a record brings: the integer rule of
// bodies and stored documents, ranged fields, null and the words of each
// refusal, and the one field that is left out while empty.
#include "platform/bind.h"

#include <gtest/gtest.h>

namespace vt {
namespace {

struct Plain {
  int64_t n = 7;
  std::vector<int64_t> list;
};
VT_RECORD(Plain, n, list)

const char* came(const json& j) { return j.is_number_float() ? "a point" : j.type_name(); }
constexpr bind::Texts kOwn{"the thing",         "a text",   "a yes or no",
                           "a count",           "a number", "a list",
                           "an object",         came,       "expected a count, got a point",
                           "beyond its bounds", false};
constexpr bind::Range kSmall{-3, 3};

struct Own {
  int64_t count = 0;
  int64_t wide = 0;
  std::string s;
  std::optional<Plain> inner;
  std::vector<std::string> words;
};
VT_RECORD_WITH(kOwn, Own, VT_RANGED(count, kSmall), VT_FIELD(wide), VT_FIELD(s), VT_OMITTED_EMPTY(inner),
               VT_FIELD(words))

TEST(Bind, ReadsInTheRecordsOwnWords) {
  using bind::From;
  struct Case {
    const char* text;
    From from;
    const char* want;  // the refusal, or the record written back
  };
  const Case kCases[] = {
      {R"({"count":3,"wide":-9})", From::body, R"({"count":3,"s":"","wide":-9,"words":[]})"},
      {R"({"count":-3})", From::body, R"({"count":-3,"s":"","wide":0,"words":[]})"},
      {R"({"count":4})", From::body, "field \"count\": beyond its bounds"},
      {R"({"count":-4})", From::stored, "field \"count\": beyond its bounds"},
      // One integer rule for bodies: a point makes a fraction, whole or not.
      {R"({"count":3.0})", From::body, "field \"count\": expected a count, got a point"},
      {R"({"count":1e0})", From::body, "field \"count\": expected a count, got a point"},
      {R"({"count":3.0})", From::stored, R"({"count":3,"s":"","wide":0,"words":[]})"},
      {R"({"count":2.5})", From::stored, "field \"count\": expected a count, got a point"},
      {R"({"count":4.0})", From::stored, "field \"count\": beyond its bounds"},
      {R"({"count":"3"})", From::stored, "field \"count\": expected a count, got string"},
      {R"({"wide":9223372036854775807})", From::body, R"({"count":0,"s":"","wide":9223372036854775807,"words":[]})"},
      {R"({"wide":9223372036854775808})", From::body, "field \"wide\": beyond its bounds"},
      {R"({"wide":1e19})", From::stored, "field \"wide\": beyond its bounds"},
      {R"({"wide":-9223372036854775808.0})", From::stored,
       R"({"count":0,"s":"","wide":-9223372036854775808,"words":[]})"},
      // Here a null is refused like any other wrong kind, but an optional's.
      {R"({"s":null})", From::body, "field \"s\": expected a text, got null"},
      {R"({"words":["a",null]})", From::body, "field \"words[1]\": expected a text, got null"},
      {R"({"inner":null,"s":"x"})", From::body, R"({"count":0,"s":"x","wide":0,"words":[]})"},
      // A record inside speaks its own words, and keeps a field on null.
      {R"({"inner":{"n":null,"list":[1]}})", From::body,
       R"({"count":0,"inner":{"list":[1],"n":7},"s":"","wide":0,"words":[]})"},
      {R"({"inner":{"n":1.0}})", From::body, "field \"inner.n\": expected an integer, got a fraction"},
      {R"({"inner":{"n":1.0}})", From::stored, R"({"count":0,"inner":{"list":[],"n":1},"s":"","wide":0,"words":[]})"},
      {R"({"inner":{"list":[1,null]}})", From::body, "field \"inner.list[1]\": expected a value, got null"},
      {R"({"inner":[]})", From::body, "field \"inner\": expected an object, got array"},
      {R"([1])", From::body, "the thing: expected an object, got array"},
  };
  for (const auto& c : kCases) {
    Own out;
    std::string got;
    try {
      strict(json::parse(c.text), out, "", bind::Reading{&bind::kHouse, c.from});
      got = json(out).dump();
    } catch (const BindError& e) {
      got = e.what();
    }
    EXPECT_EQ(got, c.want) << c.text << (c.from == From::body ? " (body)" : " (stored)");
  }
}

TEST(Bind, ARangedFieldReadLenientlyFallsBackAlone) {
  Own out;
  lenient(json::parse(R"({"count":9,"wide":5,"s":"x"})"), out);
  EXPECT_EQ(out.count, 0);
  EXPECT_EQ(out.wide, 5);
  EXPECT_EQ(out.s, "x");
  lenient(json::parse(R"({"count":-3})"), out);
  EXPECT_EQ(out.count, -3);
}

}  // namespace
}  // namespace vt
