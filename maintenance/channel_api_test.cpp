// The update channel over HTTPS against a loopback stand-in with a throw-away
// authority and key: the manifest's fetch with its redirect rule and cap, and
// the installer's download checked against the manifest.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "core/app.h"
#include "core/crypto.h"
#include "core/files.h"
#include "core/util.h"
#include "maintenance/messages.h"
#include "maintenance/releases.h"
#include "testing/standins.h"
#include "testing/tempdir.h"

namespace vt::maintenance {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

// The app's clock is pinned to this instant, so a manifest dated relative to it stays current on
// whatever day the tests run.
constexpr int64_t kNowMs = 1767225600000;  // 2026-01-01 00:00 UTC

class Channel : public ::testing::Test {
 protected:
  testing::TestTLS tls;
  testing::SigningKey key;
  testing::StandIn standin{tls};
  testing::TempDir dir;
  App app;

  void SetUp() override {
    app.clock = [] { return kNowMs; };
    app.dataDir = dir.path();
    app.services.updateOrigin = standin.origin();
    app.services.updateKey = key.publicHex();
    app.services.trustedCA = tls.caPEM();
  }

  // Describes the given bytes truthfully: size and sha256 are computed from them, so a served body
  // that differs from them must fail the download's check. The dates are in seconds while kNowMs
  // is in milliseconds, hence the division: published 1767225540, expiring 1767229200, a window
  // that holds the pinned clock.
  json release(const std::string& installer) {
    crypto::SHA256 sha;
    sha.update(installer.data(), installer.size());
    return {{"version", "1.4.0"},
            {"filename", "Vyratolme-Setup-1.4.0-win64.exe"},
            {"sha256", crypto::hexOf(sha.digest())},
            {"size", installer.size()},
            {"notes", json::array()},
            {"published_at", kNowMs / 1000 - 60},
            {"expires_at", kNowMs / 1000 + 3600}};
  }
  // Signed with the key whose public half SetUp gave the App. The installer is a mere "x" because
  // the tests that use this envelope never download it.
  std::string manifest() { return testing::signedEnvelope(key, release("x").dump(), kUpdateSignPrefix); }

  // Serves each path from the table; a path missing answers 404.
  void serve(std::map<std::string, std::function<void(httplib::Response&)>> paths) {
    // The table is captured by value, since requests arrive after serve has returned and its
    // parameter is gone.
    standin.handle([paths](const httplib::Request& req, httplib::Response& res) {
      auto it = paths.find(req.path);
      if (it == paths.end()) res.status = 404;
      else it->second(res);
    });
  }
  static std::function<void(httplib::Response&)> body(const std::string& text) {
    return [text](httplib::Response& res) { res.set_content(text, "application/octet-stream"); };
  }
  // The Location goes out exactly as given, so a case can send an absolute address or a bare path.
  static std::function<void(httplib::Response&)> moved(const std::string& to, int status = 302) {
    return [to, status](httplib::Response& res) {
      res.status = status;
      res.set_header("Location", to);
    };
  }
  // Success gives an empty string, so one want column can hold both outcomes. Only Error is
  // caught; another exception fails the test.
  std::string fetchRefusal() {
    try {
      fetchUpdate(app);
      return "";
    } catch (const Error& e) {
      return e.what();
    }
  }
};

TEST_F(Channel, TheManifestIsFetchedAndChecked) {
  std::string m = manifest();
  serve({{"/updates/stable.json", body(m)}});
  UpdateRelease r = fetchUpdate(app);
  EXPECT_EQ(r.version, "1.4.0");
  // raw is the signed envelope byte for byte as served, not the release inside it.
  EXPECT_EQ(r.raw, m);
  auto seen = standin.received();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "GET");
  EXPECT_EQ(seen[0].target, "/updates/stable.json");
}

TEST_F(Channel, RedirectsStayOnTheChannelsHostOverHTTPSThreeTimesAtMost) {
  const std::string self = standin.origin();
  // The manifest's fetch puts its general message before the reason; the download reports the same
  // refusal as kRedirectRefused alone.
  const std::string refused = std::string(msg::kUpdateUnreachable) + msg::kRedirectRefused;
  std::string m = manifest();
  struct Case {
    const char* name;
    std::map<std::string, std::function<void(httplib::Response&)>> paths;
    std::string want;
  };
  const Case kCases[] = {
      {"one redirect", {{"/updates/stable.json", moved(self + "/a")}, {"/a", body(m)}}, ""},
      {"a relative one", {{"/updates/stable.json", moved("/a", 301)}, {"/a", body(m)}}, ""},
      {"three redirects",
       {{"/updates/stable.json", moved(self + "/a", 307)},
        {"/a", moved(self + "/b", 308)},
        {"/b", moved(self + "/c", 303)},
        {"/c", body(m)}},
       ""},
      {"a fourth redirect",
       {{"/updates/stable.json", moved(self + "/a")},
        {"/a", moved(self + "/b")},
        {"/b", moved(self + "/c")},
        {"/c", moved(self + "/d")},
        {"/d", body(m)}},
       refused},
      {"to another host",
       {{"/updates/stable.json", moved("https://localhost:" + std::to_string(standin.port()) + "/a")}, {"/a", body(m)}},
       refused},
      {"to another port", {{"/updates/stable.json", moved("https://127.0.0.1:1/a")}}, refused},
      {"to plain http",
       {{"/updates/stable.json", moved("http://127.0.0.1:" + std::to_string(standin.port()) + "/a")}, {"/a", body(m)}},
       refused},
      {"a redirect without a place",
       {{"/updates/stable.json", [](httplib::Response& res) { res.status = 302; }}},
       fillIn(msg::kUpdateStatus, {"۳۰۲"})},
      {"not found", {}, "سرور به‌روزرسانی پاسخ موفق نداد (۴۰۴)"},
      // Whole it would be a good manifest; its first MiB is not one.
      {"a manifest beyond 1 MiB",
       {{"/updates/stable.json", body("{\"pad\":\"" + std::string(1 << 20, 'x') + "\"," + m.substr(1))}},
       msg::kBadManifest},
      {"a manifest just within 1 MiB",
       {{"/updates/stable.json",
         body("{\"pad\":\"" + std::string((1 << 20) - m.size() - 9, 'x') + "\"," + m.substr(1))}},
       ""},
  };
  for (const auto& c : kCases) {
    serve(c.paths);
    EXPECT_EQ(fetchRefusal(), c.want) << c.name;
  }
  // The refused hop itself is never asked for.
  for (const auto& r : standin.received()) EXPECT_NE(r.target, "/d");
}

TEST_F(Channel, NoAddressNoContactAndOnlyTheTrustedAuthority) {
  serve({{"/updates/stable.json", body(manifest())}});
  // An origin is https, a host and optionally a port. A missing or plain scheme, an empty host, a
  // path, a query or a user name each make it a bad address.
  for (std::string origin : {"", "http://127.0.0.1:1", "https://", "https:///updates", "not an address",
                             "https://127.0.0.1:1/path", "https://127.0.0.1:1?x", "https://user@127.0.0.1:1"}) {
    app.services.updateOrigin = origin;
    EXPECT_EQ(fetchRefusal(), msg::kBadUpdateAddress) << origin;
  }
  EXPECT_TRUE(standin.received().empty());

  // The system's store does not know the test's authority.
  app.services.updateOrigin = standin.origin();
  app.services.trustedCA = "";
  std::string refused = fetchRefusal();
  // Only the opening is compared, as the reason after it is not fixed here.
  EXPECT_TRUE(refused.starts_with(msg::kUpdateUnreachable)) << refused;
  EXPECT_TRUE(standin.received().empty()) << "no request goes out over an unverified connection";
}

// The folder lies under the App's data directory, where sweepDownloads looks for it given the App
// alone.
class Download : public Channel {
 protected:
  std::string folder() { return dir / "updates"; }
  std::string target() { return folder() + "/Vyratolme-Setup-1.4.0-win64.exe"; }
  // Lists every entry, so a temporary file left behind breaks an exact comparison. The folder must
  // exist, or the iterator throws.
  std::set<std::string> files() {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(folder())) out.insert(e.path().filename().string());
    return out;
  }
};

TEST_F(Download, TheInstallerIsPutInPlaceOnlyWhenItsSizeAndDigestMatch) {
  const std::string installer(100000, 'I');
  // Filled by hand from the release's fields, so no manifest or signature plays a part in this
  // test.
  UpdateRelease r;
  json rel = release(installer);
  r.filename = rel["filename"];
  r.sha256 = rel["sha256"];
  r.size = rel["size"];

  std::string other = installer;
  // One changed byte keeps the size at 100000, which leaves only the digest to tell the two apart.
  other[5000] = 'J';
  struct Case {
    const char* name;
    std::function<void(httplib::Response&)> answer;
    std::string want;
  };
  const Case kCases[] = {
      {"one byte too many", body(installer + "I"), msg::kDownloadDiffers},
      {"one byte too few", body(installer.substr(1)), msg::kDownloadDiffers},
      {"other bytes of the same size", body(other), msg::kDownloadDiffers},
      {"not found", [](httplib::Response& res) { res.status = 404; }, msg::kDownloadFailed},
      {"moved to another host", moved("https://localhost:" + std::to_string(standin.port()) + "/x"),
       msg::kRedirectRefused},
  };
  makeDirs(folder(), 0700);
  // An older file under the target's name shows both rules: a failed download leaves it untouched,
  // and a good one replaces it.
  testing::writeText(target(), "the installer already here");
  for (const auto& c : kCases) {
    serve({{"/updates/" + r.filename, c.answer}});
    // Stays empty when nothing is thrown, so a bad download that was accepted fails the comparison
    // with want.
    std::string got;
    try {
      downloadUpdate(app, r, folder());
    } catch (const Error& e) {
      got = e.what();
    }
    EXPECT_EQ(got, c.want) << c.name;
    EXPECT_EQ(files(), std::set<std::string>{r.filename}) << c.name << ": no download left aside";
    EXPECT_EQ(readFile(target()), std::optional<std::string>("the installer already here")) << c.name;
  }

  // Runs after the refusals because success overwrites the older file they compare against.
  serve({{"/updates/" + r.filename, body(installer)}});
  EXPECT_EQ(downloadUpdate(app, r, folder()), target());
  EXPECT_EQ(readFile(target()), installer);
  EXPECT_EQ(files(), std::set<std::string>{r.filename});
  EXPECT_EQ(fs::status(folder()).permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST_F(Download, LeftoversOfACrashAreSweptAtStart) {
  makeDirs(folder(), 0700);
  // Both the "download-" prefix and the ".tmp" ending are needed for removal: "download-.tmp" goes
  // even with nothing between them, while "keep.tmp" lacks the prefix and stays, as does the
  // finished installer.
  for (const char* name : {"download-abc123.tmp", "download-.tmp", "keep.tmp", "Vyratolme-Setup-1.4.0-win64.exe"})
    testing::writeText(folder() + "/" + name, "x");
  sweepDownloads(app);
  EXPECT_EQ(files(), (std::set<std::string>{"keep.tmp", "Vyratolme-Setup-1.4.0-win64.exe"}));
}

}  // namespace
}  // namespace vt::maintenance
