// The seams to the system that a test can hold without the system's help.
#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"
#include "testing/tempdir.h"

namespace vt::platform {
namespace {

// The data folder's lock: its file says nothing of an earlier holder once it
// is taken, and only its holder notes through it.
TEST(FolderLock, IsEmptiedWhenTakenAndNotedByItsHolderAlone) {
  testing::TempDir d;
  std::string path = d / "held.lock";
  testing::writeText(path, "7777\n");  // what a holder that has ended noted
  EXPECT_FALSE(noteInLock(path, "1\n")) << "not held by this process";
  EXPECT_EQ(testing::readText(path), "7777\n");

  ASSERT_TRUE(lockForLife(path));
  EXPECT_EQ(testing::readText(path), "") << "the earlier holder's port may be another program's by now";
  EXPECT_FALSE(lockForLife(path)) << "held once";
  EXPECT_TRUE(noteInLock(path, "65535\n"));
  EXPECT_EQ(testing::readText(path), "65535\n");
  EXPECT_TRUE(noteInLock(path, "80\n"));
  EXPECT_EQ(testing::readText(path), "80\n") << "a note replaces the last one whole";
}

}  // namespace
}  // namespace vt::platform
