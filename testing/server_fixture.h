#pragma once
// The server in-process on a fresh data folder and a free port, wired like the
// program, with a real HTTP client and a clock the test can move.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <memory>
#include <thread>

#include "core/app.h"
#include "core/router.h"
#include "core/server.h"
#include "testing/tempdir.h"

namespace vt::testing {

class ServerFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Builds the App over the fixture's folder, wired like the program and then
  // by wireApp, and serves it with the program's route table plus whatever
  // addRoutes adds.
  void startServer();
  void stopServer();
  virtual void addRoutes(Router&) {}
  // Runs after the program's wiring and before the database opens: a test's
  // own hooks on its own App.
  virtual void wireApp(App&) {}
  // Runs before the App is built (e.g. to write workspace.json).
  virtual void prepareDataDir() {}

  httplib::Client client();
  std::string url(const std::string& path) const;

  // The clock every "now" of the App reads, in Unix ms; tests move it.
  std::atomic<int64_t> clockMs{1767225600000};  // 2026-01-01 00:00 UTC

  TempDir dir;
  std::unique_ptr<App> app;
  std::unique_ptr<HttpServer> http;
  int port = 0;

 private:
  std::thread serveThread_;
};

}  // namespace vt::testing
