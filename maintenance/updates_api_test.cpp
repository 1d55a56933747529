// The update policy over HTTP against a loopback stand-in of the channel: the
// status and the check with its throttle, a required release holding the API
// and kept across a restart, the requirement never lowered, and the
// installation's steps with a platform seam that passes its check and records
// the installer's command line.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "core/config.h"
#include "core/crypto.h"
#include "core/files.h"
#include "core/messages.h"
#include "core/util.h"
#include "core/version.h"
#include "maintenance/backups.h"
#include "maintenance/messages.h"
#include "maintenance/updates.h"
#include "testing/api.h"
#include "testing/standins.h"

namespace vt {
namespace {

namespace fs = std::filesystem;
namespace msg = maintenance::msg;
using testing::Reply;

// Runs the real update code against a loopback channel. A test builds a manifest with release(),
// publishes it with offer(), moves the clock with later() where the throttle matters, then asks
// the routes and compares the answer, the stored file and the number of manifest fetches. The
// channel, the signing key and the installer bytes live in the fixture, so they outlast a stop and
// start of the server within a test.
class Updates : public testing::ApiFixture {
 protected:
  testing::TestTLS tls;
  testing::SigningKey key;
  testing::StandIn channel{tls};
  std::string installer = std::string(5000, 'I');

  // The App gets the public half of the key that offer() signs with, and the certificate authority
  // of the channel's TLS, so verification runs for real instead of being switched off.
  void wireApp(App& a) override {
    a.services.updateOrigin = channel.origin();
    a.services.updateKey = key.publicHex();
    a.services.trustedCA = tls.caPEM();
  }

  // Size and digest are taken from the installer bytes as they are at this call, and both times
  // from the test clock. A test that changes the installer afterwards gets a manifest that no
  // longer matches, and one that moves the clock must do so before building the release.
  json release(const std::string& version, const std::string& minVersion = "") {
    crypto::SHA256 sha;
    sha.update(installer.data(), installer.size());
    json r = {{"version", version},
              {"filename", "Vyratolme-Setup-" + version + "-win64.exe"},
              {"sha256", crypto::hexOf(sha.digest())},
              {"size", installer.size()},
              {"notes", {"بهبود سرعت"}},
              {"published_at", clockMs / 1000 - 60},
              {"expires_at", clockMs / 1000 + 86400}};
    if (!minVersion.empty()) r["min_version"] = minVersion;
    return r;
  }
  // The channel offers this release (its manifest, and its installer).
  std::string offer(const json& r) {
    std::string manifest = testing::signedEnvelope(key, r.dump(), maintenance::kUpdateSignPrefix);
    std::string file = "/updates/" + r["filename"].get<std::string>();
    // The handler takes copies of the manifest and the installer, so later changes to the
    // fixture's installer do not reach it until the next offer. It also takes the place of the
    // handler set before.
    channel.handle([manifest, file, bytes = installer](const httplib::Request& req, httplib::Response& res) {
      if (req.path == "/updates/stable.json") res.set_content(manifest, "application/json");
      else if (req.path == file) res.set_content(bytes, "application/octet-stream");
      else res.status = 404;
    });
    // Returned so that a test can compare the stored requirement with the envelope byte for byte.
    return manifest;
  }
  // Counts requests for the manifest only. An installer download does not add to it, and a request
  // answered with an error status does.
  size_t fetches() {
    size_t n = 0;
    for (const auto& r : channel.received()) n += r.target == "/updates/stable.json";
    return n;
  }
  std::string requiredFile() { return dir / "required-update.json"; }
  // Moves the test clock, not real time. A negative value sets it back.
  void later(int seconds) { clockMs += seconds * 1000; }
};

TEST_F(Updates, TheStatusBeforeAndAfterTheFirstCheck) {
  json before = get("/api/update/status").body();
  EXPECT_EQ(before, json({{"current", kVersion},
                          {"release", nullptr},
                          {"available", false},
                          {"required", false},
                          {"checking", true},
                          {"can_install", false}}));
  offer(release("1.4.0"));
  Reply checked = get("/api/update/check");
  ASSERT_EQ(checked.status, 200) << checked.text;
  EXPECT_EQ(checked["checking"], false);
  EXPECT_EQ(checked["available"], true);
  EXPECT_EQ(checked["required"], false);
  EXPECT_EQ(checked["release"]["version"], "1.4.0");
  // releaseJSON writes min_version only when there is one, so a client tells an optional release
  // by the missing key.
  EXPECT_FALSE(checked["release"].contains("min_version")) << "left out when empty";
  EXPECT_EQ(get("/api/update/status").body(), checked.body());
  // rememberUpdate returns on an empty minimum before it reaches the write.
  EXPECT_FALSE(fs::exists(requiredFile())) << "an optional release is not stored";
}

TEST_F(Updates, WithoutAChannelTheCheckFailsAtOnceAndEndsTheSplash) {
  betweenRequests([&] { app->services.updateOrigin = ""; });
  Reply checked = get("/api/update/check");
  EXPECT_EQ(checked.status, 400);
  EXPECT_EQ(checked["error"], msg::kBadUpdateAddress);
  // refreshUpdatePolicy marks the first check done before it throws the kept error again, so a
  // failed check ends the checking state just as a good one does.
  EXPECT_EQ(get("/api/update/status")["checking"], false);
  EXPECT_TRUE(channel.received().empty());
}

TEST_F(Updates, AnsweredWithoutALoginAndWhileAnUpdateIsRequired) {
  addUser("مدیر", "admin", "1234");
  requireLogins(true);
  {
    // The release is put in memory directly, with no file and no fetch. The lock has to be gone
    // before the next request: the status route takes the same mutex, and the test would wait for
    // an answer that cannot come.
    std::lock_guard l(app->updateMu);
    UpdateRelease r;
    r.min_version = "9.0.0";
    r.version = "9.1.0";
    r.filename = "Vyratolme-Setup-9.1.0-win64.exe";
    r.notes = {"یک"};
    app->requiredUpdate = r;
    app->latestUpdate = r;
  }
  EXPECT_EQ(get("/api/customers").status, 426);
  json s = get("/api/update/status").body();
  EXPECT_EQ(s["required"], true);
  EXPECT_EQ(s["available"], true);
  EXPECT_EQ(s["release"]["version"], "9.1.0");
  EXPECT_EQ(s["release"]["min_version"], "9.0.0");
  EXPECT_FALSE(s["release"].contains("raw"));
  offer(release("9.1.0", "9.0.0"));
  // The offered minimum equals the held one, 9.0.0, so the requirement stays as it is, and the
  // check still answers while the other routes are held.
  EXPECT_EQ(get("/api/update/check").status, 200);
}

TEST_F(Updates, ARequiredReleaseHoldsTheAPIFromTheCheckAndAfterARestart) {
  std::string manifest = offer(release("1.4.0", "1.3.5"));
  ASSERT_EQ(get("/api/update/check")["required"], true);
  EXPECT_EQ(readFile(requiredFile()), manifest) << "the envelope as it came";
  struct stat st {};
  ASSERT_EQ(::stat(requiredFile().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_FALSE(fs::exists(requiredFile() + ".tmp"));

  // Only 426 against any other status is compared, so an exempt path may still answer with an
  // error of its own. The near misses /api/pingx, /api/authx and /api/updates show that an
  // exemption does not reach names that merely begin alike, while /api/auth/nothing is let through
  // with no such route needed.
  auto gate = [&](const char* when) {
    struct Case {
      const char* method;
      const char* path;
      bool held;
    };
    const Case kCases[] = {
        {"GET", "/api/customers", true},
        {"GET", "/api/state", true},
        {"GET", "/api/bootstrap", true},
        {"POST", "/api/workspace/switch", true},
        {"GET", "/api/backups/x.db", true},
        {"POST", "/api/backups/restore", true},
        {"GET", "/api/no-such-route", true},
        {"GET", "/api/pingx", true},
        {"GET", "/api/authx", true},
        {"GET", "/api/updates", true},
        {"GET", "/api/ping", false},
        {"GET", "/api/auth/me", false},
        {"POST", "/api/auth/logout", false},
        {"GET", "/api/update/status", false},
        {"GET", "/api/system/shutdown", false},
        {"GET", "/api/auth/nothing", false},
    };
    for (const auto& c : kCases) {
      Reply r = call(c.method, c.path);
      EXPECT_EQ(r.status == 426, c.held) << when << ": " << c.method << " " << c.path << " " << r.status;
      if (c.held) {
        EXPECT_EQ(r.text, R"({"error":")" + std::string(vt::msg::kUpdateRequired) +
                              R"(","update_required":true})"
                              "\n")
            << when << ": " << c.path;
      }
    }
  };
  gate("after the check");

  size_t before = fetches();
  // From here the channel can give no release, so a requirement seen after the restart can only
  // come from the stored file, which loadUpdatePolicy verifies again and takes as both the
  // required and the latest release.
  channel.handle([](const httplib::Request&, httplib::Response& res) { res.status = 503; });
  stopServer();
  startServer();
  gate("after a restart");
  EXPECT_EQ(get("/api/update/status")["required"], true);
  EXPECT_EQ(get("/api/update/status")["release"]["version"], "1.4.0");
  EXPECT_EQ(fetches(), before) << "held before any fetch";
}

TEST_F(Updates, LaterReleasesNeverLowerTheRequirement) {
  std::string first = offer(release("1.4.0", "1.3.5"));
  ASSERT_EQ(get("/api/update/check").status, 200);
  struct Step {
    const char* name;
    json offered;
    std::string latest;
    bool replacesFile;
  };
  // The rows build on each other, each starting from what the one before left. Against the held
  // minimum 1.3.5, the minimums 1.3.4 and 1.3.5 are not newer, so the file stays; 1.4.0 is newer
  // and replaces it. The latest release moves on its own: 1.4.5 is older than the held 1.5.2 and
  // is passed over.
  const Step kSteps[] = {
      {"a newer release without a minimum", release("1.5.0"), "1.5.0", false},
      {"a lower minimum", release("1.5.1", "1.3.4"), "1.5.1", false},
      {"the same minimum", release("1.5.2", "1.3.5"), "1.5.2", false},
      {"an older release", release("1.4.5"), "1.5.2", false},
      {"a higher minimum", release("1.6.0", "1.4.0"), "1.6.0", true},
  };
  std::string stored = first;
  for (const auto& s : kSteps) {
    // One second past the 30 second throttle; without it the check would answer with the previous
    // row's status and fetch nothing.
    later(31);
    std::string m = offer(s.offered);
    Reply r = get("/api/update/check");
    ASSERT_EQ(r.status, 200) << s.name << ": " << r.text;
    EXPECT_EQ(r["required"], true) << s.name;
    EXPECT_EQ(r["release"]["version"], s.latest) << s.name;
    if (s.replacesFile) stored = m;
    EXPECT_EQ(readFile(requiredFile()), stored) << s.name;
  }
  // Held to the end of the test, so no request that reads the update state may follow.
  std::lock_guard l(app->updateMu);
  EXPECT_EQ(app->requiredUpdate->min_version, "1.4.0");
}

// With nothing held yet, the minimum is stored whatever its value, but a server that is exactly at
// the minimum already meets it.
TEST_F(Updates, AMinimumEqualToOursIsKeptButHoldsNothing) {
  std::string m = offer(release("1.4.0", kVersion));
  Reply r = get("/api/update/check");
  ASSERT_EQ(r.status, 200) << r.text;
  EXPECT_EQ(r["required"], false);
  EXPECT_EQ(readFile(requiredFile()), m);
  EXPECT_EQ(get("/api/customers").status, 200);
}

TEST_F(Updates, ChecksWithinThirtySecondsFetchNothing) {
  channel.handle([](const httplib::Request&, httplib::Response& res) { res.status = 500; });
  Reply failed = get("/api/update/check");
  EXPECT_EQ(failed.status, 400);
  EXPECT_EQ(failed["error"], fillIn(msg::kUpdateStatus, {"۵۰۰"}));
  offer(release("1.4.0"));
  // Ten seconds after the failed attempt the check returns early, without an error and without
  // moving the time of the last attempt. The 21 seconds added next therefore make 31 since the
  // first attempt, enough for a fetch; counted from the throttled call they would not be.
  later(10);
  Reply throttled = get("/api/update/check");
  EXPECT_EQ(throttled.status, 200) << "the status as it stands, even after a failure";
  EXPECT_EQ(throttled["release"], nullptr);
  EXPECT_EQ(fetches(), 1u);
  later(21);
  EXPECT_EQ(get("/api/update/check")["release"]["version"], "1.4.0");
  EXPECT_EQ(fetches(), 2u);
  // A clock set back is no reason to wait.
  later(-3600);
  // Built after the clock was set back, so its publishing and expiry times follow the new clock.
  // The time since the last attempt is now negative, which the throttle does not count as recent.
  offer(release("1.4.1"));
  EXPECT_EQ(get("/api/update/check")["release"]["version"], "1.4.1");
  EXPECT_EQ(fetches(), 3u);
}

TEST_F(Updates, TheLoopChecksAtOnceAndEndsWithTheStop) {
  offer(release("1.4.0"));
  std::thread loop([&] { maintenance::updateLoop(*app); });
  for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
       get("/api/update/status")["checking"] == true && std::chrono::steady_clock::now() < until;)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // The release is remembered before the first check is marked done, so once checking turns false
  // the version is already there to read.
  EXPECT_EQ(get("/api/update/status")["release"]["version"], "1.4.0");
  // The loop refreshes before its first wait and then waits 900 seconds; the stop cuts that wait
  // short, which is why one fetch is all there is and the join returns.
  app->stop.fire();
  loop.join();
  EXPECT_EQ(fetches(), 1u);
}

// A build without a channel: the first check fails at once, so the client's
// splash ends without waiting on anything.
TEST(UpdateLoop, MarksTheFirstCheckDoneAndEndsWithTheStop) {
  App app;
  std::thread loop([&] { maintenance::updateLoop(app); });
  for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
       maintenance::updateStatusOf(app)["checking"] == true && std::chrono::steady_clock::now() < until;)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(maintenance::updateStatusOf(app)["checking"], false);
  app.stop.fire();
  loop.join();
}

TEST(UpdateInstall, TheInstallersCommandLine) {
  using V = std::vector<std::string>;
  EXPECT_EQ(maintenance::installerArguments("/data", 7777, false, "/opt/v"),
            (V{"/S", "/UPDATE", "/DATA=/data", "/PORT=7777", "/D=/opt/v"}));
  // Folders with spaces go in as single arguments without quotes, and the program folder stays
  // last even when /LAN is added.
  EXPECT_EQ(maintenance::installerArguments("C:\\Data Folder", 7790, true, "C:\\Program Files\\V"),
            (V{"/S", "/UPDATE", "/DATA=C:\\Data Folder", "/PORT=7790", "/LAN", "/D=C:\\Program Files\\V"}));
}

// The installation with the platform's check passed and its start recorded.
class Install : public Updates {
 protected:
  // The start is recorded on a server thread and read by the test, hence the mutex.
  struct Started {
    std::mutex m;
    std::string program;
    std::vector<std::string> args;
    int count = 0;
  };
  std::shared_ptr<Started> started = std::make_shared<Started>();
  // Shared, because the detached shutdown task holds a copy of the hook and may run it 1.2 seconds
  // later, when the test and its fixture are already gone.
  std::shared_ptr<std::atomic<int64_t>> stoppedAt = std::make_shared<std::atomic<int64_t>>(0);

  // Only the platform's two steps are replaced; fetch and download stay the real ones and go to
  // the channel.
  void wireApp(App& a) override {
    Updates::wireApp(a);
    auto& steps = maintenance::updateSteps(a);
    steps.canInstall = [] { return true; };
    steps.start = [s = started](const std::string& program, const std::vector<std::string>& args) {
      std::lock_guard l(s->m);
      s->program = program;
      s->args = args;
      ++s->count;
    };
  }
  void SetUp() override {
    Updates::SetUp();
    // The hook notes the time instead of stopping anything, so the test can go on asking the
    // server. Without a hook the installation is refused.
    betweenRequests([&] { app->shutdown = [at = stoppedAt] { *at = steadyMs(); }; });
  }
  // The shutdown delay is slept in real time, so it is measured on the steady clock and not on the
  // movable test clock.
  static int64_t steadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
  int64_t pausedPlay() {
    json tariff = post("/api/tariffs",
                       {{"name", "ساعتی"}, {"plans", {{{"id", "a"}, {"label", "یک"}, {"price", 60000}}}}})["tariff"];
    json station = post("/api/stations", {{"name", "پلی ۱"}, {"kind", "ps5"}, {"tariff_id", tariff["id"]}})["station"];
    json play = post("/api/sessions", {{"station_id", station["id"]}, {"plan_id", "a"}})["session"];
    int64_t id = play["id"];
    EXPECT_EQ(post("/api/sessions/" + std::to_string(id) + "/pause").status, 200);
    return id;
  }
  int backups(const std::string& kind) {
    int n = 0;
    for (const auto& b : maintenance::listBackupFiles(*app)) n += b.name.ends_with("-" + kind + ".db");
    return n;
  }
};

TEST_F(Install, RefusedOnLinuxWithoutTheSeamAndWithoutARestart) {
  auto& steps = maintenance::updateSteps(*app);
  // A fresh UpdateSteps carries the platform's own check, which puts back what wireApp replaced.
  betweenRequests([&] { steps.canInstall = maintenance::UpdateSteps{}.canInstall; });
  EXPECT_EQ(get("/api/update/status")["can_install"], false);
  Reply r = post("/api/update/install");
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(r["error"], msg::kInstallWindowsOnly);
  betweenRequests([&] { steps.canInstall = [] { return true; }; });
  EXPECT_EQ(get("/api/update/status")["can_install"], true);
  betweenRequests([&] { app->shutdown = nullptr; });
  r = post("/api/update/install");
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(r["error"], msg::kNoRestart);
  EXPECT_EQ(fetches(), 0u) << "refused before the channel is asked";
}

// An installation holds the shop while it asks the channel, downloads and
// copies: a restore or a switch that gives up behind it says so.
TEST_F(Install, ARestoreOrASwitchBehindAnInstallationSaysSo) {
  std::string mode = app->mode;
  // The first event tells the test that the installation is inside its fetch, the second keeps it
  // there until both rival requests have been answered.
  auto entered = std::make_shared<Event>(), release = std::make_shared<Event>();
  auto& steps = maintenance::updateSteps(*app);
  betweenRequests([&] {
    steps.fetch = [entered, release](App&) -> UpdateRelease {
      entered->fire();
      release->wait();
      throw Error("no release this time");
    };
  });
  std::thread installer([&] { EXPECT_EQ(post("/api/update/install").status, 400); });
  ASSERT_TRUE(entered->waitFor(std::chrono::seconds(60))) << "the installation never asked the channel";
  Reply restore = post("/api/backups/restore", {{"name", "x.db"}});
  EXPECT_EQ(restore.status, 409) << restore.text;
  EXPECT_EQ(restore["error"], msg::kInstalling);
  Reply sw = post("/api/workspace/switch", {{"mode", "demo"}});
  EXPECT_EQ(sw.status, 409) << sw.text;
  EXPECT_EQ(sw["error"], msg::kInstalling);
  // Lets the fetch throw its Error, which the installation turns into the 400 that the thread
  // expects.
  release->fire();
  installer.join();
  EXPECT_EQ(app->mode, mode);
  EXPECT_EQ(backups("pre-restore"), 0);
}

TEST_F(Install, APausedPlayHoldsAnOptionalReleaseButNotARequiredOne) {
  pausedPlay();
  offer(release("1.4.0"));
  Reply optional = post("/api/update/install");
  EXPECT_EQ(optional.status, 409);
  EXPECT_EQ(optional["error"], msg::kSettlePlaysFirst);
  // The idle check comes before the fetch, so a live play refuses an optional release without
  // asking the channel.
  EXPECT_EQ(fetches(), 0u);
  EXPECT_EQ(started->count, 0);

  offer(release("1.4.0", "1.4.0"));
  ASSERT_EQ(get("/api/update/check")["required"], true);
  // Taken before the request, so the measured span covers the whole delay and cannot come out
  // shorter than it.
  int64_t asked = steadyMs();
  Reply required = post("/api/update/install");
  ASSERT_EQ(required.status, 200) << required.text;
  EXPECT_EQ(required.text, "{\"ok\":true,\"restarting\":true,\"version\":\"1.4.0\"}\n");
  {
    std::lock_guard l(started->m);
    EXPECT_EQ(started->count, 1);
    EXPECT_EQ(started->program, dir / "updates/Vyratolme-Setup-1.4.0-win64.exe");
    EXPECT_EQ(started->args, (std::vector<std::string>{"/S", "/UPDATE", "/DATA=" + dir.path(),
                                                       "/PORT=" + std::to_string(port), "/D=" + exeDir()}));
  }
  EXPECT_EQ(readFile(started->program), installer);
  EXPECT_EQ(backups("pre-update"), 1);
  EXPECT_TRUE(betweenRequests([&] { return app->updatePending.load(); }));

  // Writes are refused from now on; the server is stopped 1.2 s after the start.
  Reply again = post("/api/update/install");
  EXPECT_EQ(again.status, 409);
  // The refusal has the general text for writes during an update, not the installation's own, so
  // it comes before the handler's check of the same flag.
  EXPECT_EQ(again["error"], vt::msg::kUpdating);
  EXPECT_EQ(post("/api/auth/lock")["error"], vt::msg::kUpdating) << "a write the gate lets through";
  for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
       *stoppedAt == 0 && std::chrono::steady_clock::now() < until;)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_GE(*stoppedAt - asked, 1200);
  EXPECT_EQ(started->count, 1);
}

TEST_F(Install, TheNetworkFlagGoesBeforeTheProgramFolder) {
  betweenRequests([&] { app->cfg.lan = true; });
  offer(release("1.4.0"));
  ASSERT_EQ(post("/api/update/install").status, 200);
  std::lock_guard l(started->m);
  ASSERT_EQ(started->args.size(), 6u);
  EXPECT_EQ(started->args[4], "/LAN");
  EXPECT_EQ(started->args[5], "/D=" + exeDir());
}

TEST_F(Install, TheFetchedReleaseMustBeNewerAndNotBelowTheMinimum) {
  offer(release(kVersion));
  Reply same = post("/api/update/install");
  EXPECT_EQ(same.status, 400);
  EXPECT_EQ(same["error"], msg::kNothingNewer);

  offer(release("1.4.0", "1.4.0"));
  ASSERT_EQ(get("/api/update/check")["required"], true);
  // 1.3.9 is newer than the running version, so the held minimum 1.4.0 alone refuses it. No clock
  // step is needed, as the installation fetches directly and past the throttle.
  offer(release("1.3.9"));
  Reply below = post("/api/update/install");
  EXPECT_EQ(below.status, 400);
  EXPECT_EQ(below["error"], msg::kServerBelowMinimum);
  {
    std::lock_guard l(app->updateMu);
    EXPECT_EQ(app->latestUpdate->version, "1.4.0") << "the installation's fetch changes no held release";
  }

  channel.handle([](const httplib::Request&, httplib::Response& res) { res.status = 502; });
  Reply unreachable = post("/api/update/install");
  EXPECT_EQ(unreachable.status, 400);
  EXPECT_EQ(unreachable["error"], fillIn(msg::kUpdateStatus, {"۵۰۲"}));
  EXPECT_EQ(started->count, 0);
  EXPECT_EQ(backups("pre-update"), 0);
  EXPECT_FALSE(betweenRequests([&] { return app->updatePending.load(); }));
  EXPECT_EQ(*stoppedAt, 0);
}

TEST_F(Install, AFailedDownloadOrStartLeavesTheProgramIdle) {
  json r = release("1.4.0");
  offer(r);
  // The manifest still states 5000 bytes and their digest while the channel now sends 5001, so the
  // download fails before any safety copy is made.
  installer += "!";  // the channel's bytes no longer match the manifest
  std::string manifest = testing::signedEnvelope(key, r.dump(), maintenance::kUpdateSignPrefix);
  channel.handle([manifest, bytes = installer](const httplib::Request& req, httplib::Response& res) {
    if (req.path == "/updates/stable.json") res.set_content(manifest, "application/json");
    else res.set_content(bytes, "application/octet-stream");
  });
  Reply broken = post("/api/update/install");
  EXPECT_EQ(broken.status, 400);
  EXPECT_EQ(broken["error"], msg::kDownloadDiffers);
  EXPECT_EQ(backups("pre-update"), 0);

  // Back to the bytes the manifest was built from, so the same release downloads and the failure
  // moves on to the start.
  installer.pop_back();
  offer(r);
  betweenRequests([&] {
    maintenance::updateSteps(*app).start = [](const std::string&, const std::vector<std::string>&) {
      throw std::runtime_error("start: no such program");
    };
  });
  Reply failed = post("/api/update/install");
  // A failed start is the server's error, a 500 with the general text in front, where a failed
  // fetch or download is a 400 with its text alone.
  EXPECT_EQ(failed.status, 500);
  EXPECT_EQ(failed["error"], std::string(vt::msg::kServerError) + msg::kInstallerFailed + "start: no such program");
  EXPECT_EQ(backups("pre-update"), 1) << "the safety copy stays";
  // The flag is set only after the start returns, so a start that throws leaves writes open, as
  // the new customer below shows.
  EXPECT_FALSE(betweenRequests([&] { return app->updatePending.load(); }));
  EXPECT_EQ(post("/api/customers", {{"phone", "09120000001"}, {"name", "سارا"}}).status, 200);
}

}  // namespace
}  // namespace vt
