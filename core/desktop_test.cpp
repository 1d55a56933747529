/*
 * Checks the size rule, the readiness wait, the watcher and the message fallback with no server
 * and no real sleeping. Script takes the network's place by handing out queued answers and
 * counting the pings, and FakeClock moves time only when the wait sleeps. The tables can therefore
 * demand exact ping counts as well as results.
 */
#include "core/desktop.h"

#include <gtest/gtest.h>

#include <deque>

namespace vt {
namespace {

using namespace std::chrono_literals;

TEST(DesktopWindow, SizeRule) {
  struct Case {
    platform::Rect area;
    WindowSize want;
  };
  // Each row gives left, top, right and bottom, then the size and its minimums. For 1366x728 the
  // width, 1334 after the margin, is capped at 1280, while the height of 696 stays under its cap.
  const Case kCases[] = {
      {{0, 0, 1920, 1040}, {1280, 820, 480, 360}},
      {{0, 0, 1366, 728}, {1280, 696, 480, 360}},
      {{0, 0, 800, 600}, {768, 568, 480, 360}},
      {{0, 0, 300, 250}, {268, 240, 268, 240}},
      {{0, 0, 0, 0}, {960, 640, 480, 360}},
      {{100, 50, 100, 700}, {960, 640, 480, 360}},  // no width
      {{0, 0, 200, 100}, {240, 240, 240, 240}},
      {{1920, 0, 3840, 1080}, {1280, 820, 480, 360}},  // a work area that does not start at 0
  };
  for (const auto& c : kCases) {
    WindowSize got = windowSize(c.area);
    std::string name = std::to_string(c.area.right - c.area.left) + "x" + std::to_string(c.area.bottom - c.area.top);
    EXPECT_EQ(got.width, c.want.width) << name;
    EXPECT_EQ(got.height, c.want.height) << name;
    EXPECT_EQ(got.minWidth, c.want.minWidth) << name;
    EXPECT_EQ(got.minHeight, c.want.minHeight) << name;
  }
}

// A pinger that plays a script of answers (nullopt: transport failure).
struct Script {
  // One answer is taken per ping; once the queue is empty, further pings are transport failures.
  // The pinger points back to this Script, which must outlive it.
  std::deque<std::optional<PingAnswer>> answers;
  int calls = 0;
  Pinger pinger() {
    return [this](const std::string& url) {
      EXPECT_EQ(url, "http://127.0.0.1:7777/");
      ++calls;
      if (answers.empty()) return std::optional<PingAnswer>();
      auto a = answers.front();
      answers.pop_front();
      return a;
    };
  }
};

// A clock that moves only when the waits sleep.
struct FakeClock {
  std::chrono::steady_clock::time_point t{};
  WaitClock clock() {
    return {[this] { return t; }, [this](std::chrono::milliseconds d) { t += d; }};
  }
};

const PingAnswer kOurs{200, R"({"app":"vyra-tolme","version":"9.9.9"})"};

TEST(DesktopWindow, ReadinessWait) {
  struct Case {
    const char* name;
    std::vector<std::optional<PingAnswer>> answers;
    bool ready;
    // A wait that never succeeds pings at 0, 100 and so on up to 9,900 ms. The next sleep brings
    // the clock exactly to the 10 s limit, which ends the loop at 100 pings.
    int calls;  // pings made
  };
  const Case kCases[] = {
      {"at once", {kOurs}, true, 1},
      {"after two failures", {std::nullopt, std::nullopt, kOurs}, true, 3},
      {"status is not looked at", {PingAnswer{503, R"({"app":"vyra-tolme"})"}}, true, 1},
      {"another program", {PingAnswer{200, R"({"app":"other"})"}}, false, 100},
      {"not a JSON object", {PingAnswer{200, "<html>vyra-tolme</html>"}}, false, 100},
      {"nothing answers", {}, false, 100},
  };
  for (const auto& c : kCases) {
    Script s;
    // Where a failing case has an answer, it is repeated below up to 200 entries, more than the
    // 100 pings made, so the queue never runs dry and turns into transport failures.
    s.answers.assign(c.answers.begin(), c.answers.end());
    // Another program keeps answering the same way.
    if (!c.ready && !c.answers.empty())
      while (s.answers.size() < 200) s.answers.push_back(c.answers.front());
    FakeClock fc;
    EXPECT_EQ(waitLocalReady("http://127.0.0.1:7777/", 10s, s.pinger(), fc.clock()), c.ready) << c.name;
    // 100 ms between tries, 10 s in all: the hundredth try is the last.
    EXPECT_EQ(s.calls, c.calls) << c.name;
  }
}

TEST(DesktopWindow, Watcher) {
  struct Case {
    const char* name;
    std::vector<std::optional<PingAnswer>> answers;
    // Also the number of pings allowed before the stop: with 2, ticks 0 and 1 each lead to a ping
    // and the third tick stops. The 100 of the other rows is never reached.
    int ticksBeforeStop;  // the stop signal fires at this tick
    bool closes;
    int calls;
  };
  const PingAnswer k426{426, R"({"error":"x","update_required":true})"};
  const PingAnswer k500{500, "oops"};
  // In the second row the failure count runs 1, 2, 0, 1, 2, 3, so the sixth ping closes the
  // window. In the third it falls back to 0 twice and reaches 3 at the ninth.
  const Case kCases[] = {
      {"three failures close", {std::nullopt, std::nullopt, std::nullopt}, 100, true, 3},
      {"an answer resets the count",
       {std::nullopt, std::nullopt, kOurs, std::nullopt, std::nullopt, std::nullopt},
       100,
       true,
       6},
      {"426 and 500 count as alive",
       {std::nullopt, std::nullopt, k426, std::nullopt, std::nullopt, k500, std::nullopt, std::nullopt, std::nullopt},
       100,
       true,
       9},
      {"stop ends it", {kOurs, kOurs}, 2, false, 2},
  };
  for (const auto& c : kCases) {
    Script s;
    s.answers.assign(c.answers.begin(), c.answers.end());
    int ticks = 0;
    bool closes = watchServer("http://127.0.0.1:7777/", s.pinger(), [&] { return ticks++ >= c.ticksBeforeStop; });
    EXPECT_EQ(closes, c.closes) << c.name;
    EXPECT_EQ(s.calls, c.calls) << c.name;
  }
}

TEST(DesktopWindow, WithoutAWindowSystemMessagesGoToTheLog) {
  // The test run has no display: no box can be shown.
  ::testing::internal::CaptureStdout();
  int id = desktopMessage(desktopmsg::kNoDisplay, platform::kMsgError);
  std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(id, platform::kButtonOK);
  EXPECT_NE(out.find(desktopmsg::kNoDisplay), std::string::npos);
  // This call comes after the capture has ended, so only its returned button is checked.
  EXPECT_EQ(desktopMessage("?", platform::kMsgQuestion), platform::kButtonNo) << "an unasked question is not a yes";
}

}  // namespace
}  // namespace vt
