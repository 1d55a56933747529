// The fast reader of stored JSON against the binding's readers of the tree,
// over a record of every kind of field: what it reads is what the tree's
// reader reads, and every field the record declares is read, so a field added
// to a record cannot be dropped by the fast path alone.
#include "platform/bind_fast.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "testing/every_field.h"

namespace vt::bind {
namespace {

struct Inner {
  std::string name;
  int64_t count = 0;
  friend bool operator==(const Inner&, const Inner&) = default;
};
VT_RECORD(Inner, name, count)

inline constexpr Range kSmall{-1000, 1000};

struct Kinds {
  std::string text;
  bool flag = false;
  int64_t whole = 0;
  int32_t narrow = 0;
  int64_t ranged = 0;
  double number = 0;
  std::optional<int64_t> maybe;
  std::vector<std::string> list;
  std::array<int64_t, 3> fixed{};
  Inner inner;
  std::vector<Inner> inners;
  std::optional<Inner> lone;
  std::string renamed;          // sent as "other_name"
  std::vector<int64_t> sparse;  // left out while empty
  friend bool operator==(const Kinds&, const Kinds&) = default;
};
VT_RECORD_WITH(kHouse, Kinds, VT_FIELD(text), VT_FIELD(flag), VT_FIELD(whole), VT_FIELD(narrow),
               VT_RANGED(ranged, kSmall), VT_FIELD(number), VT_FIELD(maybe), VT_FIELD(list), VT_FIELD(fixed),
               VT_FIELD(inner), VT_FIELD(inners), VT_FIELD(lone), VT_FIELD_AS("other_name", renamed),
               VT_OMITTED_EMPTY(sparse))

using fast::Policy;

template <Policy P>
std::optional<Kinds> fastRead(const std::string& text) {
  simdjson::dom::parser parser;
  Kinds k;
  if (!fast::readText<P>(parser, text, k)) return std::nullopt;
  return k;
}

TEST(FastReader, ReadsEveryDeclaredField) {
  const Kinds full = testing::everyField<Kinds>();
  const json tree = full;
  // Every declared field is written, under its key.
  EXPECT_EQ(tree.size(), std::tuple_size_v<std::remove_cvref_t<decltype(vtFields(&full).list)>>) << tree.dump();
  EXPECT_TRUE(tree.contains("other_name"));
  EXPECT_FALSE(tree.contains("renamed"));
  for (Policy p : {Policy::strict, Policy::lenient}) {
    SCOPED_TRACE(p == Policy::strict ? "strict" : "lenient");
    auto got = p == Policy::strict ? fastRead<Policy::strict>(tree.dump()) : fastRead<Policy::lenient>(tree.dump());
    ASSERT_TRUE(got.has_value());
    EXPECT_TRUE(*got == full) << json(*got).dump();
  }
  Kinds empty;
  EXPECT_FALSE(json(empty).contains("sparse")) << "an empty list the record leaves out";
}

TEST(FastReader, ReadsAsTheTreesReadersRead) {
  const std::string kTexts[] = {
      "{}",
      R"({"text":"a\"b\\c\n","flag":true,"whole":-9223372036854775808,"narrow":2147483647})",
      R"({"narrow":2147483648})",
      R"({"narrow":-2147483649})",
      R"({"whole":9223372036854775808})",
      R"({"whole":18446744073709551615})",
      R"({"whole":4.0,"narrow":2.5,"ranged":1e3})",
      R"({"ranged":1000,"number":-0.5})",
      R"({"ranged":1001})",
      R"({"ranged":-1001})",
      R"({"number":3,"maybe":null,"lone":null})",
      R"({"number":"3","maybe":"x","lone":[]})",
      R"({"maybe":7,"lone":{"name":"n","count":2,"extra":1}})",
      R"({"list":["a","b"],"fixed":[1,2,3],"inners":[{"name":"x"},{"count":4}]})",
      R"({"list":["a",null],"fixed":[1,2],"inners":[1,{"count":"4"}]})",
      R"({"fixed":[1,2,3,4]})",
      R"({"fixed":{"0":1}})",
      R"({"inner":{"name":"a"},"inner":{"count":2}})",
      R"({"text":"a","text":"b"})",
      R"({"renamed":"x","other_name":"y"})",
      R"({"sparse":[],"unknown":{"deep":[1,[2]]}})",
      R"({"text":null,"flag":null,"whole":null})",
      R"({"text":7,"flag":"true","whole":true,"list":"a","inner":[]})",
      R"([])",
      R"("text")",
      R"(null)",
  };
  for (const std::string& text : kTexts) {
    SCOPED_TRACE(text);
    json tree = json::parse(text);
    // Strictly, as a stored document is read: where the fast reader reads, it
    // reads what the tree's reader reads, and where that refuses, it leaves
    // the text to it.
    Kinds slow;
    bool refused = false;
    try {
      strict(tree, slow, "", Reading{&kHouse, From::stored});
    } catch (const BindError&) {
      refused = true;
    }
    if (auto got = fastRead<Policy::strict>(text)) {
      EXPECT_FALSE(refused) << "read where the tree refuses";
      EXPECT_TRUE(*got == slow) << json(*got).dump() << " against " << json(slow).dump();
    }
    // Leniently, always, as the lenient reader of the tree.
    Kinds loose;
    lenient(tree, loose);
    auto got = fastRead<Policy::lenient>(text);
    ASSERT_TRUE(got.has_value());
    EXPECT_TRUE(*got == loose) << json(*got).dump() << " against " << json(loose).dump();
  }
}

}  // namespace
}  // namespace vt::bind
