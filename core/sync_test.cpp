#include "core/sync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <shared_mutex>
#include <thread>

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
  while (!writer.joinable()) {
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(30));  // the writer now waits
  EXPECT_FALSE(mu.try_lock_shared()) << "new readers must queue behind a waiting writer";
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
