// Black-box: the built executable started on a data folder whose disk is
// full, a small file system (tmpfs) made by the test in a mount namespace of
// its own and filled to the last byte. Where this machine lets no test make
// one (no unshare, no user namespaces), the test is skipped; the same
// refusals are shown in-process over the engine's own layer
// (core/full_disk_api_test.cpp).
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <optional>
#include <regex>
#include <set>
#include <string>

#include "core/messages.h"
#include "testing/process.h"
#include "testing/tempdir.h"

namespace vt {
namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;
using testing::Process;
using testing::TempDir;

const std::map<std::string, std::string> kNoDisplay = {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}};
constexpr auto kLimit = 60s;

// Run as: sh full.sh MOUNT DATA EXE PORT, or sh full.sh MOUNT probe. In a
// mount namespace of its own (where an ordinary account is root of a user
// namespace): a 4 MiB tmpfs at MOUNT holding a copy of DATA, filled; the
// program on it; once that one has stopped, the filler removed and the
// program again, on the same files.
const char* const kScript = R"sh(
if [ -z "$VT_IN_NAMESPACE" ]; then
  VT_IN_NAMESPACE=1 exec unshare --user --map-root-user --mount /bin/sh "$0" "$@"
fi
mount -t tmpfs -o size=4m tmpfs "$1" || exit 77
[ "$2" = probe ] && exit 0
cp -a "$2" "$1/data" || exit 78
dd if=/dev/zero of="$1/fill" bs=4096 2>/dev/null
echo "filled: $(df -k "$1" | tail -1)"
setpriv --pdeathsig KILL "$3" -no-browser -data "$1/data" -port "$4"
rm -f "$1/fill"
echo "freed"
exec "$3" -no-browser -data "$1/data" -port "$4"
)sh";

struct Answer {
  int status = 0;
  json body;
};

Answer call(int port, const std::string& method, const std::string& path, const json& body = nullptr) {
  httplib::Client c("127.0.0.1", port);
  c.set_read_timeout(30, 0);
  httplib::Result r =
      method == "GET" ? c.Get(path) : c.Post(path, body.is_null() ? "" : body.dump(), "application/json");
  if (!r) return {};
  return {r->status, json::parse(r->body, nullptr, false)};
}

// The port of the banner's line after the given number of banners.
std::optional<int> bannerPort(Process& p, size_t earlier) {
  std::optional<int> port;
  static const std::regex kLine(R"(  >> Open in your browser:  http://127\.0\.0\.1:(\d+)/\n)");
  p.waitUntilOutput(
      [&](const std::string& out) {
        auto lines = std::sregex_iterator(out.begin(), out.end(), kLine);
        for (size_t n = 0; lines != std::sregex_iterator(); ++lines, ++n)
          if (n == earlier) port = std::stoi((*lines)[1]);
        return port.has_value();
      },
      kLimit);
  return port;
}

// A shop's data folder as the program leaves it after a clean stop: the demo
// workspace chosen, with a customer of its own.
void prepareShop(const std::string& data) {
  Process p(VT_EXE_PATH, {"-no-browser", "-data", data, "-port", std::to_string(testing::freePortRun())}, kNoDisplay);
  std::optional<int> port = testing::waitForPort(p, kLimit);
  ASSERT_TRUE(port) << p.out() << p.err();
  ASSERT_EQ(call(*port, "POST", "/api/workspace/switch", {{"mode", "demo"}}).status, 200);
  ASSERT_EQ(call(*port, "POST", "/api/customers", {{"phone", "09121111111"}, {"name", "علی"}}).status, 200);
  p.signal(SIGTERM);
  ASSERT_EQ(p.wait(kLimit), 0) << p.out() << p.err();
}

std::set<std::string> customerNames(int port) {
  std::set<std::string> names;
  json list = call(port, "GET", "/api/customers").body;
  for (const json& c : list["items"]) names.insert(c["name"].get<std::string>());
  return names;
}

TEST(FullDisk, TheProgramStartsOnAFullDiskServesItsReadsAndRefusesWritesInPersian) {
  TempDir d;
  std::string script = d / "full.sh", mount = d / "mnt", data = d / "data";
  testing::writeText(script, kScript);
  std::filesystem::create_directories(mount);
  {
    Process probe("/bin/sh", {script, mount, "probe"});
    if (probe.wait(kLimit) != 0) GTEST_SKIP() << "this machine lets no test mount a file system: " << probe.err();
  }
  prepareShop(data);
  if (HasFatalFailure()) return;

  Process p("/bin/sh", {script, mount, data, VT_EXE_PATH, std::to_string(testing::freePortRun())}, kNoDisplay);
  std::optional<int> port = bannerPort(p, 0);
  ASSERT_TRUE(port) << p.out() << p.err();
  EXPECT_NE(p.out().find("filled:"), std::string::npos) << p.out();
  ASSERT_EQ(p.out().find("freed"), std::string::npos) << "the start on the full disk ended:\n" << p.out();

  // Read as it lies: the disk holds no room even for the engine's index of
  // the write-ahead log.
  Answer state = call(*port, "GET", "/api/state");
  EXPECT_EQ(state.status, 200) << state.body;
  EXPECT_EQ(state.body["storage"], "opened_full");
  Answer boot = call(*port, "GET", "/api/bootstrap");
  EXPECT_EQ(boot.status, 200) << boot.body;
  EXPECT_EQ(boot.body["storage"], "opened_full");
  EXPECT_FALSE(boot.body["products"].empty()) << boot.body;
  EXPECT_EQ(customerNames(*port), std::set<std::string>{"علی"});
  Answer refused = call(*port, "POST", "/api/customers", {{"phone", "09122222222"}, {"name", "رضا"}});
  EXPECT_EQ(refused.status, 507) << refused.body;
  EXPECT_EQ(refused.body["error"], msg::kOpenedFull);

  // Stopped, the space freed, started again on the same files: all is there
  // and the writes land.
  ASSERT_EQ(call(*port, "POST", "/api/system/shutdown").status, 200);
  port = bannerPort(p, 1);
  ASSERT_TRUE(port) << p.out() << p.err();
  EXPECT_NE(p.out().find("freed"), std::string::npos);
  EXPECT_TRUE(call(*port, "GET", "/api/state").body["storage"].is_null());
  EXPECT_EQ(call(*port, "POST", "/api/customers", {{"phone", "09122222222"}, {"name", "رضا"}}).status, 200);
  EXPECT_EQ(customerNames(*port), (std::set<std::string>{"علی", "رضا"}));
  p.signal(SIGTERM);
  EXPECT_EQ(p.wait(kLimit), 0) << p.out() << p.err();
}

}  // namespace
}  // namespace vt
