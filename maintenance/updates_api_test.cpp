// The update status the client polls: answered without a login or the write
// lock, while a required update holds the rest of the API, and the first
// check marked done so that the client's splash ends.
#include <gtest/gtest.h>

#include <thread>

#include "core/version.h"
#include "maintenance/updates.h"
#include "testing/api.h"

namespace vt {
namespace {

using testing::Reply;

class Updates : public testing::ApiFixture {};

TEST_F(Updates, TheStatusBeforeAndAfterTheFirstCheck) {
  json before = get("/api/update/status").body();
  EXPECT_EQ(before, json({{"current", kVersion}, {"release", nullptr}, {"available", false}, {"required", false},
                          {"checking", true}, {"can_install", false}}));
  Reply checked = get("/api/update/check");
  EXPECT_EQ(checked.status, 200);
  EXPECT_EQ(checked["checking"], false);
  EXPECT_EQ(get("/api/update/status")["checking"], false);
}

TEST_F(Updates, AnsweredWithoutALoginAndWhileAnUpdateIsRequired) {
  addUser("مدیر", "admin", "1234");
  requireLogins(true);
  {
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
  EXPECT_EQ(get("/api/update/check").status, 200);
}

TEST(UpdateLoop, MarksTheFirstCheckDoneAndEndsWithTheStop) {
  App app;
  std::thread loop([&] { maintenance::updateLoop(app); });
  for (int i = 0; i < 200 && maintenance::updateStatusOf(app)["checking"] == true; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(maintenance::updateStatusOf(app)["checking"], false);
  app.stop.fire();
  loop.join();
}

}  // namespace
}  // namespace vt
