#include "core/sync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <shared_mutex>
#include <thread>
#include <vector>

namespace vt {
namespace {

TEST(RWLock, WaitingWriterGoesBeforeNewReaders) {
  RWLock mu;
  mu.lock_shared();  // a long request
  std::atomic<bool> writerIn{false}, lateReaderIn{false};
  std::thread writer([&] {
    std::unique_lock l(mu);
    writerIn = true;
    EXPECT_FALSE(lateReaderIn.load()) << "a reader that came after the writer got in first";
  });
  // Once the writer waits, new readers queue; nothing else turns them away.
  bool queued = false;
  for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
       !queued && std::chrono::steady_clock::now() < until;) {
    queued = !mu.try_lock_shared();
    if (!queued) {
      mu.unlock_shared();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  EXPECT_TRUE(queued) << "new readers must queue behind a waiting writer";
  std::thread lateReader([&] {
    std::shared_lock l(mu);
    lateReaderIn = true;
    EXPECT_TRUE(writerIn.load());
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_FALSE(writerIn.load());
  mu.unlock_shared();
  writer.join();
  lateReader.join();
  EXPECT_TRUE(lateReaderIn.load());
}

// Behind a long reader the bounded writer lets new readers in for most of its
// wait, holds them back only at its end, gives up, and lets them go again.
TEST(RWLock, ABoundedWriterGivesUpBehindALongReaderAndHoldsReadersOnlyAtTheEnd) {
  using namespace std::chrono;
  RWLock mu;
  mu.lock_shared();  // a download
  std::atomic<bool> gaveUp{false}, waiting{false};
  steady_clock::time_point start;
  std::thread writer([&] {
    start = steady_clock::now();
    waiting = true;
    gaveUp = !mu.try_lock_for(milliseconds(1000));
  });
  while (!waiting) std::this_thread::yield();
  std::this_thread::sleep_until(start + milliseconds(200));
  EXPECT_TRUE(mu.try_lock_shared()) << "early in the wait new readers still go first";
  mu.unlock_shared();
  // Looked at from the start of the last kInsist until the writer gives up,
  // so that a look that comes late on a busy machine still falls in it.
  std::this_thread::sleep_until(start + milliseconds(1000) - RWLock::kInsist);
  bool queued = false;
  while (!queued && !gaveUp) {
    queued = !mu.try_lock_shared();
    if (!queued) {
      mu.unlock_shared();
      std::this_thread::yield();
    }
  }
  EXPECT_TRUE(queued) << "at the end of the wait they queue";
  writer.join();
  EXPECT_TRUE(gaveUp.load());
  EXPECT_GE(steady_clock::now() - start, milliseconds(1000));
  EXPECT_TRUE(mu.try_lock_shared()) << "once it gave up, readers go again";
  mu.unlock_shared();
  mu.unlock_shared();

  // Short readers coming and going cannot keep it out.
  std::atomic<bool> stop{false};
  std::vector<std::thread> readers;
  for (int i = 0; i < 4; ++i)
    readers.emplace_back([&] {
      while (!stop) {
        std::shared_lock l(mu);
        std::this_thread::sleep_for(microseconds(300));
      }
    });
  EXPECT_TRUE(mu.try_lock_for(milliseconds(2000)));
  mu.unlock();
  stop = true;
  for (auto& t : readers) t.join();
}

// A request hands a read side to a task it starts (a backup behind its
// answer) while a writer already waits: the hand-over does not queue behind
// that writer, and the writer gets in only once both have let go.
TEST(RWLock, AReaderHandsASecondReadSideToATaskPastAWaitingWriter) {
  RWLock mu;
  std::shared_lock request(mu);
  std::atomic<bool> writerIn{false};
  std::thread writer([&] {
    std::unique_lock l(mu);
    writerIn = true;
  });
  while (mu.try_lock_shared()) {  // until the writer waits
    mu.unlock_shared();
    std::this_thread::yield();
  }
  mu.lock_shared_again();
  std::shared_lock task(mu, std::adopt_lock);
  request.unlock();
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_FALSE(writerIn.load()) << "the writer got in while the task still read";
  task.unlock();
  writer.join();
  EXPECT_TRUE(writerIn.load());
}

TEST(RWLock, ReadersShare) {
  RWLock mu;
  std::shared_lock a(mu);
  EXPECT_TRUE(mu.try_lock_shared());
  mu.unlock_shared();
  EXPECT_FALSE(mu.try_lock());
}

}  // namespace
}  // namespace vt
