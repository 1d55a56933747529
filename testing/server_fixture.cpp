/*
 * Runs the whole server inside the test process. Set-up builds the App, binds a port, mounts the
 * routes and serves on a background thread; teardown goes the other way. Both threads use app and
 * http, so these exist before the thread starts and are destroyed only after it is joined.
 */
#include "testing/server_fixture.h"

#include "app/wiring.h"
#include "core/routes.h"
#include "core/startup.h"
#include "core/static_files.h"

namespace vt::testing {

void ServerFixture::SetUp() { startServer(); }

void ServerFixture::TearDown() { stopServer(); }

void ServerFixture::startServer() {
  prepareDataDir();
  app = newApp(dir.path(), 0, false, false, [this](App& a) {
    a.clock = [this] { return clockMs.load(); };
    wire(a);
    wireApp(a);
  });
  // As the program starts: the stored required update before the port.
  app->hooks.loadUpdatePolicy(*app);
  http = std::make_unique<HttpServer>();
  // The port kept is the one bindFirstFree returns: freePort() has already let its socket go, so
  // the number asked for may be taken by now.
  port = http->bindFirstFree("127.0.0.1", freePort());
  app->port = port;
  auto router = buildRouter(*app);
  addRoutes(*router);
  mount(*app, http->raw(), router, staticHandler(app->webDir));
  installShutdownHook(*app, *http);
  serveThread_ = std::thread([this] { http->serve(); });
  while (!http->running()) std::this_thread::yield();
}

void ServerFixture::stopServer() {
  // A test may stop the server itself; TearDown then finds http null and does nothing.
  if (!http) return;
  http->stop(std::chrono::seconds(3));
  if (serveThread_.joinable()) serveThread_.join();
  http->waitConnections();
  app->close();
  http.reset();
  app.reset();
}

httplib::Client ServerFixture::client() {
  httplib::Client c("127.0.0.1", port);
  c.set_connection_timeout(5, 0);
  c.set_read_timeout(30, 0);
  return c;
}

std::string ServerFixture::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port) + path;
}

}  // namespace vt::testing
