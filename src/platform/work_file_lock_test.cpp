#include "platform/work_file_lock.h"

#include <gtest/gtest.h>

#include "platform/test_fixtures.h"

namespace plenta::platform {
namespace {

// Two locks on one directory stand for two programs: flock(2) locks belong to the open
// directory, so they exclude each other within one process as between two.
TEST(DirectoryLock, OneHolderAtATimeUntilReleased) {
  const ScopedTempDir dir;
  DirectoryLock first(dir.path());
  DirectoryLock second(dir.path());
  EXPECT_EQ(first.try_hold(), LockAttempt::kHeld);
  EXPECT_EQ(first.try_hold(), LockAttempt::kHeld);  // holding it already
  EXPECT_EQ(second.try_hold(), LockAttempt::kBusy);
  first.release();
  first.release();  // nothing held: nothing happens
  EXPECT_EQ(second.try_hold(), LockAttempt::kHeld);
  EXPECT_EQ(first.try_hold(), LockAttempt::kBusy);
  second.release();
  // A job started again after a release takes it again.
  EXPECT_EQ(first.try_hold(), LockAttempt::kHeld);
}

TEST(DirectoryLock, EndsWithItsHolder) {
  const ScopedTempDir dir;
  DirectoryLock other(dir.path());
  {
    DirectoryLock holder(dir.path());
    ASSERT_EQ(holder.try_hold(), LockAttempt::kHeld);
    EXPECT_EQ(other.try_hold(), LockAttempt::kBusy);
  }
  EXPECT_EQ(other.try_hold(), LockAttempt::kHeld);
}

TEST(DirectoryLock, EachDirectoryIsHeldApart) {
  const ScopedTempDir dir;
  DirectoryLock one(dir.make_directory("one"));
  DirectoryLock two(dir.make_directory("two"));
  EXPECT_EQ(one.try_hold(), LockAttempt::kHeld);
  EXPECT_EQ(two.try_hold(), LockAttempt::kHeld);
  one.release();
  two.release();
}

TEST(DirectoryLock, DirectoryThatCannotBeOpenedIsUnavailable) {
  const ScopedTempDir dir;
  dir.write_file("plain", "");
  EXPECT_EQ(DirectoryLock(dir.host("missing")).try_hold(), LockAttempt::kUnavailable);
  EXPECT_EQ(DirectoryLock(dir.host("plain")).try_hold(), LockAttempt::kUnavailable);
}

}  // namespace
}  // namespace plenta::platform
