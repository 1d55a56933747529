/*
 * Checks which interface addresses become network URLs, the exact start-up banner, and how
 * App::close behaves while a request is running. The address and banner tests work on fixed
 * values, so the machine's own interfaces do not affect them. The close test opens a real database
 * in a temporary folder and uses two threads to show that concurrent callers wait for the same
 * shutdown.
 */
#include "core/app.h"

#include <gtest/gtest.h>

#include <thread>

#include "core/startup.h"
#include "testing/tempdir.h"

namespace vt {
namespace {

TEST(LanURLs, KeepsIPv4AndMappedAddressesOnly) {
  struct Case {
    std::vector<unsigned char> ip;
    const char* want;
  };
  // The fourth address has 255, 255 in the right place but does not start with ten zero bytes, so
  // it must not pass as IPv4-mapped.
  const Case kCases[] = {
      {{192, 168, 1, 20}, "192.168.1.20"},
      {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 255, 10, 0, 0, 7}, "10.0.0.7"},
      {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, ""},  // ::1
      {{0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 255, 255, 10, 0, 0, 7}, ""},
      {{1, 2, 3}, ""},
  };
  for (const auto& c : kCases) EXPECT_EQ(ipv4Text(c.ip), c.want) << c.want;
}

TEST(LanURLs, EmptyWithoutLan) {
  App app;
  app.port = 7777;
  EXPECT_TRUE(app.lanURLs().empty());
}

TEST(LanURLs, OnlyReachableIPv4Addresses) {
  using A = platform::InterfaceAddress;
  std::vector<A> addresses = {
      A{{192, 168, 1, 20}, false, true},
      A{{127, 0, 0, 1}, true, true},                                           // loopback
      A{{127, 0, 1, 1}, false, true},                                          // 127/8 though not flagged
      A{{10, 0, 0, 9}, false, false},                                          // no netmask
      A{{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 255, 10, 0, 0, 7}, false, true},   // IPv4-mapped
      A{{0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, false, true},  // IPv6
  };
  EXPECT_EQ(lanURLsOf(addresses, 7777),
            (std::vector<std::string>{"http://192.168.1.20:7777/", "http://10.0.0.7:7777/"}));
}

TEST(Banner, ExactLines) {
  std::string got = bannerText("http://127.0.0.1:7778/", "/d", {"http://10.0.0.2:7778/"});
  std::string want =
      "  QUORVANTE | www.quorvante.com\n"
      "\n"
      "\n"
      "  Zaro Vid Izazure v1.3.4\n"
      "\n"
      "  >> Open in your browser:  http://127.0.0.1:7778/\n"
      "  >> On your network:       http://10.0.0.2:7778/\n"
      "  >> Data folder:           /d\n"
      "\n"
      "  Keep this window open (you can minimize it). Close it to stop the program.\n"
      "\n";
  // The whole text is compared, so any change to the banner's wording, spacing or version has to
  // be made here too.
  EXPECT_EQ(got, want);
  EXPECT_EQ(bannerText("u", "/d", {}).find("On your network"), std::string::npos);
}

TEST(App, CloseRunsOnceAndWaitsForReaders) {
  testing::TempDir d;
  auto app = newApp(d.path(), 7777, false, false);
  // The test thread plays a running request: while it holds the read side, close cannot get past
  // its lock.
  app->mu.lock_shared();
  std::atomic<int> done{0};
  std::thread a([&] {
    app->close();
    done++;
  });
  std::thread b([&] {
    app->close();
    done++;
  });
  // The stop is fired first; then close waits for the write side, which
  // holds new readers back.
  EXPECT_TRUE(app->stop.waitFor(std::chrono::seconds(60)));
  bool waiting = false;
  // stop fires before close asks for the lock, so the writer may not be queued yet and the test
  // has to poll. A successful try takes a second read hold, which must be released or close would
  // never finish. The deadline makes a missing writer a failed check, not an endless loop.
  for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
       !waiting && std::chrono::steady_clock::now() < until;) {
    waiting = !app->mu.try_lock_shared();
    if (!waiting) {
      app->mu.unlock_shared();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  EXPECT_TRUE(waiting) << "close takes the write side";
  EXPECT_EQ(done.load(), 0) << "close must wait for the request holding the read side";
  // Must come before the joins, since both threads are blocked until this hold is gone.
  app->mu.unlock_shared();
  a.join();
  b.join();
  EXPECT_EQ(done.load(), 2);
  app->close();  // a later call returns at once
}

}  // namespace
}  // namespace vt
