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

TEST(RWLock, ReadersShare) {
  RWLock mu;
  std::shared_lock a(mu);
  EXPECT_TRUE(mu.try_lock_shared());
  mu.unlock_shared();
  EXPECT_FALSE(mu.try_lock());
}

}  // namespace
}  // namespace vt
