#include "core/app.h"

#include <chrono>
#include <cstdio>

#include "core/errors.h"
#include "core/files.h"
#include "platform/platform.h"

namespace vt {

int64_t nowMs(const App& app) {
  if (app.clock) return app.clock();
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

void App::close() {
  std::call_once(closeOnce, [this] {
    stop.fire();
    std::unique_lock lock(mu);
  });
}

void App::openDatabase() {}

std::string ipv4Text(const std::vector<unsigned char>& ip) {
  const unsigned char* b = nullptr;
  if (ip.size() == 4) {
    b = ip.data();
  } else if (ip.size() == 16) {
    for (int i = 0; i < 10; ++i)
      if (ip[i] != 0) return "";
    if (ip[10] != 255 || ip[11] != 255) return "";
    b = ip.data() + 12;
  } else {
    return "";
  }
  char buf[16];
  std::snprintf(buf, sizeof buf, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
  return buf;
}

std::vector<std::string> App::lanURLs() const {
  std::vector<std::string> out;
  if (!cfg.lan) return out;
  for (const auto& a : platform::interfaceAddresses()) {
    if (!a.hasNetmask || a.loopback) continue;
    std::string text = ipv4Text(a.ip);
    if (text.empty() || text.rfind("127.", 0) == 0) continue;
    out.push_back("http://" + text + ":" + std::to_string(port) + "/");
  }
  return out;
}

std::unique_ptr<App> newApp(const std::string& dataDir, int port, bool lan, bool openBrowser) {
  if (!makeDirs(dataDir, 0700)) throw Error("mkdir " + dataDir + ": cannot create folder");
  auto app = std::make_unique<App>();
  app->rootDir = dataDir;
  app->environment = "welcome";
  app->dataDir = dataDir;
  app->dbPath = dataDir + "/vyratolme.db";
  app->cfg = Config{port, lan, openBrowser};
  app->started = nowMs(*app);
  app->openDatabase();
  return app;
}

}  // namespace vt
