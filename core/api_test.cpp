/*
 * Feeds JSON text through readJSON into a record whose fields hold known starting values, then
 * checks either what the body changed or that it was refused with status 400. The read helper
 * builds a fresh App and request context for each call and turns a thrown ApiError into a status
 * and message the tests can compare. No database is opened. Compile-time checks beside the record
 * hold that it can be written as JSON but not read through get.
 */
#include "core/api.h"

#include <gtest/gtest.h>

namespace vt {
namespace {

// Several fields start away from zero or empty, so a field that was kept can be told from one that
// was reset: after {"a":null}, a is still 7.
struct Target {
  int64_t a = 7;
  int b = 8;
  double d = 0.5;
  bool f = false;
  std::string s = "keep";
  std::vector<int64_t> list;
  std::optional<int64_t> o;
};
VT_RECORD(Target, a, b, d, f, s, list, o)

// Records convert only through the binders: nothing lets get<Target>() read
// outside data with nlohmann's silent conversions.
template <class T>
concept ReadableByGet = requires(const json& j) {
  j.template get<T>();
};
template <class T>
concept Writable = requires(json& j, const T& t) {
  j = t;
};
static_assert(!ReadableByGet<Target>);
static_assert(Writable<Target>);
static_assert(ReadableByGet<int64_t>, "the check itself can say yes");

struct BodyRead {
  int status = 0;  // 0: accepted
  std::string message;
  Target t;
};

// Fields bind in the order VT_RECORD lists them, so a refused body may already have changed
// earlier ones: {"a":5,"b":"x"} leaves a at 5. After a refusal only status and message mean
// anything.
BodyRead read(const std::string& body, bool readFailed = false) {
  App app;
  httplib::Request req;
  httplib::Response res;
  Ctx c{app, req, res, {}, std::nullopt, {body, readFailed, ""}, nullptr, {}, std::nullopt};
  BodyRead out;
  try {
    readJSON(c, out.t);
  } catch (const ApiError& e) {
    out.status = e.status();
    out.message = e.what();
  }
  return out;
}

TEST(ReadJSON, Kinds) {
  struct Case {
    std::string body;
    bool accepted;
    int64_t a;  // the field a afterwards, when accepted
  };
  // Whole values written as 5.0 or 1e3 are refused because they parse as floating point.
  // 9223372036854775808 parses as unsigned and exceeds the int64_t maximum by one, while
  // 3000000000 fits a but not the int b, whose maximum is 2147483647.
  const Case kCases[] = {
      {"", true, 7},
      {" \n\t ", true, 7},
      {"null", true, 7},
      {"{}", true, 7},
      {"{\"a\":5}", true, 5},
      {"{\"a\":-5,\"unknown\":[1,2]}", true, -5},
      {"{\"a\":null}", true, 7},
      {"{\"a\":9223372036854775807}", true, INT64_MAX},
      {"{\"a\":1.5}", false, 0},
      {"{\"a\":5.0}", false, 0},
      {"{\"a\":1e3}", false, 0},
      {"{\"a\":\"5\"}", false, 0},
      {"{\"a\":true}", false, 0},
      {"{\"a\":9223372036854775808}", false, 0},
      {"{\"a\":-9223372036854775809}", false, 0},
      {"{\"b\":3000000000}", false, 0},
      {"{\"d\":3}", true, 7},
      {"{\"f\":1}", false, 0},
      {"{\"s\":5}", false, 0},
      {"{\"list\":[1,2.5]}", false, 0},
      {"{\"list\":{}}", false, 0},
      {"{\"list\":[1,null]}", false, 0},  // a null element is refused, not read as 0
      {"[1]", false, 0},
      {"5", false, 0},
      {"{\"a\":1} x", false, 0},
      {"{\"a\":1}{\"a\":2}", false, 0},
      {"{\"a\":", false, 0},
  };
  for (const auto& c : kCases) {
    BodyRead got = read(c.body);
    if (c.accepted) {
      EXPECT_EQ(got.status, 0) << c.body << ": " << got.message;
      EXPECT_EQ(got.t.a, c.a) << c.body;
    } else {
      EXPECT_EQ(got.status, 400) << c.body;
      EXPECT_EQ(got.message.rfind(msg::kBadBody, 0), 0u) << c.body << ": " << got.message;
    }
  }
}

TEST(ReadJSON, FillsEveryKindAndKeepsWhatIsLeftOut) {
  BodyRead got = read(R"({"b":-3,"d":2.25,"f":true,"list":[4,5],"o":9})");
  ASSERT_EQ(got.status, 0) << got.message;
  EXPECT_EQ(got.t.a, 7);
  EXPECT_EQ(got.t.b, -3);
  EXPECT_EQ(got.t.d, 2.25);
  EXPECT_TRUE(got.t.f);
  EXPECT_EQ(got.t.s, "keep");
  EXPECT_EQ(got.t.list, (std::vector<int64_t>{4, 5}));
  EXPECT_EQ(got.t.o, std::optional<int64_t>(9));
}

TEST(ReadJSON, UnreadableAndTooDeepBodies) {
  // The text itself is valid JSON, so only the readFailed flag can cause this refusal.
  BodyRead failed = read("{\"a\":1}", true);
  EXPECT_EQ(failed.status, 400);
  EXPECT_EQ(failed.message, msg::kReadFailed);

  // Deep enough to overflow a recursive parser's stack; refused, not crashed.
  std::string deep = std::string(200000, '[') + std::string(200000, ']');
  BodyRead d = read(deep);
  EXPECT_EQ(d.status, 400);
  // 100 levels stay under kMaxJSONDepth, which is 256. The target is a plain json value because a
  // Target would refuse any array, whatever its depth.
  std::string ok = std::string(100, '[') + std::string(100, ']');
  json j;
  App app;
  httplib::Request req;
  httplib::Response res;
  Ctx c{app, req, res, {}, std::nullopt, {ok, false, ""}, nullptr, {}, std::nullopt};
  readJSON(c, j);
  EXPECT_TRUE(j.is_array());
  // Brackets inside strings do not count as nesting.
  BodyRead s = read("{\"s\":\"" + std::string(20000, '[') + "\"}");
  EXPECT_EQ(s.status, 0) << s.message;
}

}  // namespace
}  // namespace vt
