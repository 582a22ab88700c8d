#include "platform/work_file_lock.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "testing/test_fixtures.h"

namespace plenta::platform {
namespace {

// Two work files of one directory stand for two programs: the write lock belongs to
// the open file, so two opens exclude each other within one process as between two.
TEST(OwnWorkFile, OneHolderAtATimeUntilReleased) {
  const ScopedTempDir dir;
  OwnWorkFile first(dir.path());
  OwnWorkFile second(dir.path());
  EXPECT_EQ(first.try_hold({}), LockAttempt::kHeld);
  EXPECT_EQ(first.try_hold({}), LockAttempt::kHeld);  // holding it already
  EXPECT_EQ(second.try_hold({}), LockAttempt::kBusy);
  first.release();
  first.release();  // nothing held: nothing happens
  // The first job's file is left (a job stopped before its delete): the next one that
  // takes the work file makes its own.
  EXPECT_EQ(second.try_hold({}), LockAttempt::kHeld);
  EXPECT_NE(second.held(), std::nullopt);
  EXPECT_EQ(first.try_hold({}), LockAttempt::kBusy);
  second.remove_held();
  EXPECT_FALSE(dir.exists("SAGYO.MBY"));
  second.release();
  EXPECT_EQ(first.try_hold({}), LockAttempt::kHeld);
}

TEST(OwnWorkFile, EndsWithItsHolder) {
  const ScopedTempDir dir;
  OwnWorkFile other(dir.path());
  {
    OwnWorkFile holder(dir.path());
    ASSERT_EQ(holder.try_hold({}), LockAttempt::kHeld);
    EXPECT_EQ(other.try_hold({}), LockAttempt::kBusy);
  }
  EXPECT_EQ(other.try_hold({}), LockAttempt::kHeld);
}

TEST(OwnWorkFile, LeftoverIsReplacedByAnEmptyFileOfItsOwnUnderItsOwnSpelling) {
  const ScopedTempDir dir;
  dir.write_file("SAGYO.MBY", "left by an earlier job\r\n");
  dir.write_file("sagyo.mby", "the user's own\r\n");
  dir.write_file("notes.txt", "notes\r\n");
  OwnWorkFile work(dir.path());
  const mode_t umask_was = ::umask(0);
  const LockAttempt attempt = work.try_hold({0640, false});
  ::umask(umask_was);
  ASSERT_EQ(attempt, LockAttempt::kHeld);
  EXPECT_EQ(dir.read_file("SAGYO.MBY"), "");
  struct stat st;
  ASSERT_EQ(::stat(dir.host("SAGYO.MBY").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(dir.read_file("sagyo.mby"), "the user's own\r\n");
  work.release();
  // A link of the user's own is replaced, never written through.
  ASSERT_EQ(::unlink(dir.host("SAGYO.MBY").c_str()), 0);
  dir.make_symlink("SAGYO.MBY", "notes.txt");
  ASSERT_EQ(work.try_hold({}), LockAttempt::kHeld);
  EXPECT_EQ(dir.read_file("notes.txt"), "notes\r\n");
  ASSERT_EQ(::lstat(dir.host("SAGYO.MBY").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
}

TEST(OwnWorkFile, DataFileThatIsTheWorkFileIsHeldAsItIs) {
  const ScopedTempDir dir;
  OwnWorkFile work(dir.path());
  EXPECT_EQ(work.try_hold({0600, true}), LockAttempt::kUnavailable);  // nothing to hold
  EXPECT_FALSE(dir.exists("SAGYO.MBY"));
  dir.write_file("SAGYO.MBY", "H 4934\r\n");
  ASSERT_EQ(work.try_hold({0600, true}), LockAttempt::kHeld);
  EXPECT_EQ(dir.read_file("SAGYO.MBY"), "H 4934\r\n");
  work.remove_held();  // not asked of a kept file by the job; it is the held file
  EXPECT_FALSE(dir.exists("SAGYO.MBY"));
}

TEST(OwnWorkFile, NamesThatCannotBeTheWorkFileAreAnswered) {
  const ScopedTempDir dir;
  dir.make_directory("d/SAGYO.MBY");
  EXPECT_EQ(OwnWorkFile(dir.host("d")).try_hold({}), LockAttempt::kDirectory);
  dir.make_directory("f");
  dir.make_fifo("f/SAGYO.MBY");
  EXPECT_EQ(OwnWorkFile(dir.host("f")).try_hold({}), LockAttempt::kNotAFile);
  EXPECT_TRUE(dir.is_fifo("f/SAGYO.MBY"));
  EXPECT_EQ(OwnWorkFile(dir.host("missing")).try_hold({}), LockAttempt::kUnavailable);
}

TEST(OwnWorkFile, RemovesOnlyTheFileItHolds) {
  const ScopedTempDir dir;
  OwnWorkFile work(dir.path());
  ASSERT_EQ(work.try_hold({}), LockAttempt::kHeld);
  // Another file put in its place meanwhile stays.
  ASSERT_EQ(::rename(dir.host("SAGYO.MBY").c_str(), dir.host("MOVED").c_str()), 0);
  dir.write_file("SAGYO.MBY", "another\r\n");
  work.remove_held();
  EXPECT_EQ(dir.read_file("SAGYO.MBY"), "another\r\n");
}

}  // namespace
}  // namespace plenta::platform
