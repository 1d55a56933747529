// Release manifests without a server: the version order, and each rule of
// the signed manifest in the order it is checked, with its text.
#include "maintenance/releases.h"

#include <gtest/gtest.h>

#include <functional>

#include "core/crypto.h"
#include "core/update.h"
#include "maintenance/messages.h"
#include "testing/standins.h"

namespace vt::maintenance {
namespace {

using json = nlohmann::json;

// Runs the version comparison, the release decoder and the Base64 coder on inputs made in place,
// with no App, network or real clock. The Manifest tests share one path: goodRelease gives a
// release that passes, the test edits it, the fixture's key signs it, and the decoder judges it at
// a fixed time. A refusal therefore comes from the edit and not from the signature or the day the
// test runs. Envelopes whose payload and signature disagree are put together by hand instead. The
// Base64 table pins down the strictness on which the refusal of badly encoded envelopes rests.
TEST(Versions, NewerComparesThreeNumbersAndNothingMalformed) {
  struct Case {
    const char* a;
    const char* b;
    bool newer;
  };
  // A malformed side makes the answer false whichever side it is on: "1.3" and "1.2.0" give false
  // in both orders. A part may have five digits at most, so "123456.0.0" is not newer than
  // "1.0.0". Parts compare as numbers, which puts 1.10.0 above 1.9.9 and makes "00001.0.0" equal
  // to "1.0.0".
  const Case kCases[] = {
      {"1.10.0", "1.9.9", true},
      {"1.9.9", "1.10.0", false},
      {"1.3.4", "1.3.4", false},
      {"1.3.5", "1.3.4", true},
      {"2.0.0", "1.99999.99999", true},
      {"1.4.0", "1.3.99", true},
      {"00001.0.0", "1.0.0", false},
      {"1.0.0", "00001.0.0", false},
      {"1.0.1", "00001.0.0", true},
      {"1.3", "1.2.0", false},
      {"1.2.0", "1.3", false},
      {"1.3.a", "1.2.0", false},
      {"1.2.0", "1.3.a", false},
      {"123456.0.0", "1.0.0", false},
      {"1.0.0.0", "0.0.1", false},
      {"", "0.0.0", false},
      {"1..0", "0.0.0", false},
      {" 1.0.0", "0.0.0", false},
      {"99999.99999.99999", "99999.99999.99998", true},
  };
  for (const auto& c : kCases) EXPECT_EQ(newerVersion(c.a, c.b), c.newer) << c.a << " vs " << c.b;
}

// Fixed, so the time limits can be tested to the exact second.
constexpr int64_t kNow = 1767225600;  // 2026-01-01 00:00 UTC

// The baseline the tests spoil one field at a time, so it must itself pass every rule. It has no
// min_version, which shows that the field may be left out. The size 1000 is also the text the
// tampering test looks for in the dump; no field that sorts before it may contain those digits.
json goodRelease() {
  return {{"version", "1.4.0"},
          {"filename", "Vyratolme-Setup-1.4.0-win64.exe"},
          {"sha256", std::string(64, 'a')},
          {"size", 1000},
          {"notes", {"سریع‌تر"}},
          {"published_at", kNow - 60},
          {"expires_at", kNow + 86400}};
}

// GoogleTest builds a new fixture for each test, so no test sees the key object of another.
class Manifest : public ::testing::Test {
 protected:
  testing::SigningKey key;
  // Signs whatever it is given, valid or not, so a spoiled release still gets past the signature
  // check and reaches the rule under test.
  std::string envelope(const json& release, std::string_view prefix = kUpdateSignPrefix) {
    return testing::signedEnvelope(key, release.dump(), prefix);
  }
  // The decoder's text for a body, "" when it is taken.
  std::string refusal(const std::string& body, int64_t now = kNow) {
    try {
      // The release itself is dropped; only whether decoding throws matters here. An exception
      // that is not an Error is not caught and fails the test.
      decodeUpdate(body, key.publicHex(), now);
      return "";
    } catch (const Error& e) {
      return e.what();
    }
  }
};

TEST_F(Manifest, AGoodOneGivesItsReleaseAndItsWholeBody) {
  json r = goodRelease();
  r["min_version"] = "1.3.0";
  std::string body = envelope(r);
  UpdateRelease got = decodeUpdate(body, key.publicHex(), kNow);
  EXPECT_EQ(got.version, "1.4.0");
  EXPECT_EQ(got.min_version, "1.3.0");
  EXPECT_EQ(got.filename, "Vyratolme-Setup-1.4.0-win64.exe");
  EXPECT_EQ(got.size, 1000);
  EXPECT_EQ(got.notes, std::vector<std::string>{"سریع‌تر"});
  EXPECT_EQ(got.published_at, kNow - 60);
  // The raw text is the signed envelope, not the payload inside it, so it can be decoded and its
  // signature checked again later.
  EXPECT_EQ(got.raw, body);
}

TEST_F(Manifest, EachRuleRefusesWithItsText) {
  using Edit = std::function<void(json&)>;
  struct Case {
    const char* name;
    Edit edit;
    std::string want;  // "" for taken
  };
  // The limits are tried on both sides. A publication time up to and including 300 s ahead is
  // taken and 301 s is refused, while an expiry equal to now already counts as expired. Wrong
  // types are refused with a text that names the field, not with one of the fixed messages.
  const Case kCases[] = {
      {"another version in the file name", [](json& r) { r["filename"] = "Vyratolme-Setup-1.4.1-win64.exe"; },
       msg::kBadRelease},
      {"a file name of another pattern", [](json& r) { r["filename"] = "setup.exe"; }, msg::kBadRelease},
      {"a malformed version",
       [](json& r) {
         // The file name follows the version, so the two agree and only the malformed version is
         // left to refuse.
         r["version"] = "1.4";
         r["filename"] = "Vyratolme-Setup-1.4-win64.exe";
       },
       msg::kBadRelease},
      {"size 0", [](json& r) { r["size"] = 0; }, msg::kBadRelease},
      {"size -1", [](json& r) { r["size"] = -1; }, msg::kBadRelease},
      {"size 128 MiB", [](json& r) { r["size"] = kMaxInstallerSize; }, ""},
      {"size 128 MiB and one byte", [](json& r) { r["size"] = kMaxInstallerSize + 1; }, msg::kBadRelease},
      {"a digest of 63 characters", [](json& r) { r["sha256"] = std::string(63, 'a'); }, msg::kBadRelease},
      {"a digest of 65 characters", [](json& r) { r["sha256"] = std::string(65, 'a'); }, msg::kBadRelease},
      {"a digest that is not hexadecimal", [](json& r) { r["sha256"] = std::string(63, 'a') + "g"; }, msg::kBadRelease},
      {"a digest in capitals", [](json& r) { r["sha256"] = std::string(64, 'F'); }, ""},
      {"published 299 s ahead", [](json& r) { r["published_at"] = kNow + 299; }, ""},
      {"published 300 s ahead", [](json& r) { r["published_at"] = kNow + 300; }, ""},
      {"published 301 s ahead", [](json& r) { r["published_at"] = kNow + 301; }, msg::kManifestExpired},
      {"expiring now", [](json& r) { r["expires_at"] = kNow; }, msg::kManifestExpired},
      {"expiring a second from now", [](json& r) { r["expires_at"] = kNow + 1; }, ""},
      {"expired", [](json& r) { r["expires_at"] = kNow - 1; }, msg::kManifestExpired},
      {"expiring when published",
       [](json& r) {
         // 100 s ahead is within the 300 s allowed and the expiry is still to come, so only the
         // rule that expiry must come after publication can refuse this.
         r["published_at"] = kNow + 100;
         r["expires_at"] = kNow + 100;
       },
       msg::kManifestExpired},
      {"min_version equal", [](json& r) { r["min_version"] = "1.4.0"; }, ""},
      {"min_version lower", [](json& r) { r["min_version"] = "1.3.99"; }, ""},
      {"min_version higher", [](json& r) { r["min_version"] = "1.4.1"; }, msg::kBadMinVersion},
      {"min_version malformed", [](json& r) { r["min_version"] = "2.0"; }, msg::kBadMinVersion},
      {"min_version empty", [](json& r) { r["min_version"] = ""; }, ""},
      {"the release checked before its time",
       [](json& r) {
         // Two faults at once: the text that comes back tells which rule was checked first.
         r["size"] = 0;
         r["expires_at"] = kNow;
       },
       msg::kBadRelease},
      {"its time before its minimum",
       [](json& r) {
         r["min_version"] = "9.0.0";
         r["expires_at"] = kNow;
       },
       msg::kManifestExpired},
      {"a size that is text", [](json& r) { r["size"] = "1000"; },
       "release: field \"size\": expected an integer, got string"},
      {"notes that are not text", [](json& r) { r["notes"] = {1}; },
       "release: field \"notes[0]\": expected a string, got number"},
  };
  for (const auto& c : kCases) {
    // Made afresh for each case, so one edit cannot leak into the next.
    json r = goodRelease();
    c.edit(r);
    EXPECT_EQ(refusal(envelope(r)), c.want) << c.name;
  }
}

TEST_F(Manifest, TheSignatureCoversThePrefixAndThePayload) {
  std::string payload = goodRelease().dump();
  // Takes the payload and the signature separately, so a case can pair a payload with a signature
  // made over other bytes.
  auto body = [](const std::string& p, const std::string& sig) {
    return json{{"payload", crypto::encodeBase64(p)}, {"signature", crypto::encodeBase64(sig)}}.dump();
  };
  std::string tampered = payload;
  // The first "1000" in the dump is the size. With 1001 the release still keeps every rule, so the
  // signature alone can refuse it.
  tampered.replace(tampered.find("1000"), 4, "1001");
  testing::SigningKey other;
  struct Case {
    const char* name;
    std::string body;
    std::string key;
    std::string want;
  };
  // In hexadecimal, two characters make a byte: substr(2) leaves the key one byte short, and "zz"
  // in front restores the length but not the digits.
  const std::string pub = key.publicHex();
  // An envelope that cannot be read gives kBadManifest, and one that can be read but not verified
  // gives kBadSignature. "{}" falls in the second group, so absent fields get as far as the
  // signature check. "YWI=" is a valid payload, which leaves the "*" as the fault in its case.
  const Case kCases[] = {
      {"signed with the prefix", body(payload, key.sign(std::string(kUpdateSignPrefix) + payload)), pub, ""},
      {"signed without the prefix", body(payload, key.sign(payload)), pub, msg::kBadSignature},
      {"signed after another prefix", body(payload, key.sign("VYRATOLME-UPDATE-V2\n" + payload)), pub,
       msg::kBadSignature},
      {"a payload changed after signing", body(tampered, key.sign(std::string(kUpdateSignPrefix) + payload)), pub,
       msg::kBadSignature},
      {"another key's signature", body(payload, other.sign(std::string(kUpdateSignPrefix) + payload)), pub,
       msg::kBadSignature},
      {"a key of 31 bytes", body(payload, key.sign(std::string(kUpdateSignPrefix) + payload)), pub.substr(2),
       msg::kBadSignature},
      {"no key at all", body(payload, key.sign(std::string(kUpdateSignPrefix) + payload)), "", msg::kBadSignature},
      {"a key that is not hexadecimal", body(payload, key.sign(std::string(kUpdateSignPrefix) + payload)),
       "zz" + pub.substr(2), msg::kBadSignature},
      {"a signature cut short", body(payload, key.sign(std::string(kUpdateSignPrefix) + payload).substr(1)), pub,
       msg::kBadSignature},
      {"not JSON", "<html>", pub, msg::kBadManifest},
      {"JSON but not an object", "[1,2]", pub, msg::kBadManifest},
      {"a payload that is a number", R"({"payload":5,"signature":""})", pub, msg::kBadManifest},
      {"a payload that is not Base64", R"({"payload":"ab$d","signature":""})", pub, msg::kBadManifest},
      {"a payload without its fill", R"({"payload":"YWI","signature":""})", pub, msg::kBadManifest},
      {"a signature that is not Base64", R"({"payload":"YWI=","signature":"*"})", pub, msg::kBadManifest},
      {"nothing signed", R"({})", pub, msg::kBadSignature},
  };
  for (const auto& c : kCases) {
    // The refusal helper always uses the fixture's key, and here the key varies by case, so the
    // catch is written out.
    std::string got;
    try {
      decodeUpdate(c.body, c.key, kNow);
    } catch (const Error& e) {
      got = e.what();
    }
    EXPECT_EQ(got, c.want) << c.name;
  }
}

TEST_F(Manifest, AStoredReleaseIsJudgedAtItsOwnPublication) {
  json r = goodRelease();
  r["min_version"] = "1.4.0";
  std::string body = envelope(r);
  // A year after it expired, on a clock that is far off: still the same release.
  EXPECT_THROW(decodeUpdate(body, key.publicHex(), kNow + 366 * 86400), Error);
  UpdateRelease stored = decodeCachedUpdate(body, key.publicHex());
  EXPECT_EQ(stored.version, "1.4.0");
  EXPECT_EQ(stored.min_version, "1.4.0");
  EXPECT_EQ(stored.raw, body);
  // Its signature and rules are checked all the same.
  testing::SigningKey other;
  EXPECT_THROW(decodeCachedUpdate(body, other.publicHex()), Error);
  json bad = goodRelease();
  // Signed with the right key, so it is the size rule that refuses it, even for a stored release.
  bad["size"] = 0;
  EXPECT_THROW(decodeCachedUpdate(envelope(bad), key.publicHex()), Error);
  EXPECT_THROW(decodeCachedUpdate("{", key.publicHex()), Error);
}

TEST(Base64, StrictInBothAlphabets) {
  struct Case {
    const char* text;
    bool url;
    const char* bytes;  // nullptr: refused
  };
  // The plain form demands its "=" fill and the URL form refuses it; neither takes the other's two
  // special characters. "+/+/" is the values 62, 63, 62, 63, whose 24 bits are the bytes fb ff bf.
  // A lone "Y" carries 6 bits, too few for a byte.
  const Case kCases[] = {
      {"", false, ""},
      {"YQ==", false, "a"},
      {"YWI=", false, "ab"},
      {"YWJj", false, "abc"},
      {"YQ", false, nullptr},
      {"YQ=", false, nullptr},
      {"Y===", false, nullptr},
      {"YQ==YQ==", false, nullptr},
      {"YW Jj", false, nullptr},
      {"YWJj\n", false, nullptr},
      {"-_-_", false, nullptr},
      {"+/+/", false, "\xfb\xff\xbf"},
      {"YQ", true, "a"},
      {"YWI", true, "ab"},
      {"YQ==", true, nullptr},
      {"+/+/", true, nullptr},
      {"-_-_", true, "\xfb\xff\xbf"},
      {"Y", true, nullptr},
  };
  for (const auto& c : kCases) {
    // An empty optional means refused, which keeps a refusal apart from "" decoding to an empty
    // string.
    std::optional<std::string> got;
    try {
      got = c.url ? crypto::decodeBase64URL(c.text) : crypto::decodeBase64(c.text);
    } catch (const Error&) {
    }
    if (c.bytes) EXPECT_EQ(got, std::optional<std::string>(c.bytes)) << c.text;
    else EXPECT_FALSE(got) << c.text;
  }
  // The length 3 is given because the bytes start with a zero, where a plain C string would end.
  // The lengths 0, 1, 3 and 100 cover whole groups of three and a single byte left over.
  for (std::string bytes : {std::string(""), std::string("a"), std::string("\0\xff\x10", 3), std::string(100, 'z')}) {
    EXPECT_EQ(crypto::decodeBase64(crypto::encodeBase64(bytes)), bytes);
    EXPECT_EQ(crypto::decodeBase64URL(crypto::encodeBase64URL(bytes)), bytes);
  }
}

}  // namespace
}  // namespace vt::maintenance
