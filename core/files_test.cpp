#include "core/files.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <thread>

namespace vt {
namespace {

// A pipe takes a few pages at a time, so a write larger than it comes back
// short and the rest must follow; what the reader gets is every byte, in order.
TEST(WriteAll, WritesEveryByteThroughShortWrites) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  std::string data(1 << 20, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 131 % 251);
  std::string got;
  std::thread reader([&] { readAllFD(fds[0], got); });
  bool ok = writeAll(fds[1], data.data(), data.size());
  ::close(fds[1]);
  reader.join();
  ::close(fds[0]);
  EXPECT_TRUE(ok);
  EXPECT_EQ(got.size(), data.size());
  EXPECT_TRUE(got == data);
}

TEST(WriteAll, FailsWithErrnoWhereNothingIsTaken) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ::close(fds[1]);
  errno = 0;
  EXPECT_FALSE(writeAll(fds[1], "x", 1));
  EXPECT_EQ(errno, EBADF);
  ::close(fds[0]);
  EXPECT_TRUE(writeAll(-1, "", 0)) << "nothing to write is written";
}

}  // namespace
}  // namespace vt
