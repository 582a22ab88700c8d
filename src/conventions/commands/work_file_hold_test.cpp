/*
 * Checks the waiting loop of hold_work_file without a real lock or real time passing. A scripted
 * lock is installed in place of the platform's, gives out prepared answers and counts the calls,
 * so each test can compare tries, pauses and announcements exactly. The fixture connects the traps
 * to a fake console, through which a STOP press can be made in the middle of a wait.
 */
#include "conventions/commands/work_file_hold.h"

#include <gtest/gtest.h>

#include <vector>

#include "conventions/console/program_exit.h"
#include "conventions/console/trap_state.h"
#include "conventions/console/traps.h"
#include "platform/work_file_lock.h"
#include "testing/fake_console_control.h"

namespace plenta {
namespace {

// Answers the tries from a script; counts pauses and releases.
class ScriptedLock : public platform::WorkFileLock {
 public:
  explicit ScriptedLock(std::vector<platform::LockAttempt> answers) : answers_(std::move(answers)) {}

  platform::LockAttempt try_hold(const platform::WorkFileTerms&) override {
    ++tries;
    const platform::LockAttempt answer = answers_.at(next_);
    // The last answer is repeated, so a script of a single kBusy stays busy for good. A script
    // needs at least one answer, or at() throws.
    if (next_ + 1 < answers_.size()) ++next_;
    return answer;
  }
  void release() override { ++releases; }
  void pause() override {
    ++pauses;
    // Called after the count goes up, so a hook that tests for `pauses == 2` acts during the
    // second pause.
    if (on_pause) on_pause();
  }

  int tries = 0;
  int pauses = 0;
  int releases = 0;
  std::function<void()> on_pause;

 private:
  std::vector<platform::LockAttempt> answers_;
  std::size_t next_ = 0;
};

using platform::LockAttempt;

class WorkFileHoldTest : public ::testing::Test {
 protected:
  void SetUp() override { reset_traps(&control_); }
  // Runs while control_ still exists, so the traps are given null before the fake console is
  // destroyed.
  void TearDown() override { reset_traps(nullptr); }

  FakeConsoleControl control_;
  int announcements_ = 0;
  std::function<void()> announce_ = [this] { ++announcements_; };
};

TEST_F(WorkFileHoldTest, FreeWorkFileIsHeldAtOnceWithoutAWord) {
  ScriptedLock lock({LockAttempt::kHeld});
  const platform::ScopedWorkFileLock installed(lock);
  hold_work_file({}, announce_);
  EXPECT_EQ(lock.tries, 1);
  EXPECT_EQ(lock.pauses, 0);
  EXPECT_EQ(announcements_, 0);
  release_work_file();
  EXPECT_EQ(lock.releases, 1);
}

TEST_F(WorkFileHoldTest, BusyWorkFileIsAnnouncedOnceAndTriedAgainAfterEachPause) {
  // Three busy answers give three pauses, and the fourth try holds; only the first busy answer
  // announces.
  ScriptedLock lock({LockAttempt::kBusy, LockAttempt::kBusy, LockAttempt::kBusy, LockAttempt::kHeld});
  const platform::ScopedWorkFileLock installed(lock);
  hold_work_file({}, announce_);
  EXPECT_EQ(lock.tries, 4);
  EXPECT_EQ(lock.pauses, 3);
  EXPECT_EQ(announcements_, 1);
}

TEST_F(WorkFileHoldTest, DirectoryWithoutLocksGoesOnAsTheOnlyJob) {
  ScriptedLock lock({LockAttempt::kUnavailable});
  const platform::ScopedWorkFileLock installed(lock);
  EXPECT_EQ(hold_work_file({}, announce_), LockAttempt::kUnavailable);
  EXPECT_EQ(lock.tries, 1);
  EXPECT_EQ(announcements_, 0);
}

TEST_F(WorkFileHoldTest, NameThatCannotBeTheJobsIsAnsweredAtOnce) {
  for (const LockAttempt refusal : {LockAttempt::kForeign, LockAttempt::kDirectory, LockAttempt::kNotAFile}) {
    // A new lock for each refusal starts the counts at 0, while announcements_ runs on over all
    // three rounds and is checked after the loop.
    ScriptedLock lock({refusal});
    const platform::ScopedWorkFileLock installed(lock);
    EXPECT_EQ(hold_work_file({}, announce_), refusal);
    EXPECT_EQ(lock.tries, 1);
    EXPECT_EQ(lock.pauses, 0);
  }
  EXPECT_EQ(announcements_, 0);
}

TEST_F(WorkFileHoldTest, StopPressWhileWaitingEndsTheWaitThroughTheStopHandler) {
  ScriptedLock lock({LockAttempt::kBusy});
  const platform::ScopedWorkFileLock installed(lock);
  int stops = 0;
  arm_stop_trap([&] {
    ++stops;
    end_program();
  });
  enable_stop_trap();
  // The press is made during the second pause, after two tries. The poll that opens the third
  // round runs the handler, and end_program leaves hold_work_file by throwing ProgramEnd before a
  // third try.
  lock.on_pause = [&] {
    if (lock.pauses == 2) control_.presses = 1;
  };
  EXPECT_THROW(hold_work_file({}, announce_), ProgramEnd);
  EXPECT_EQ(stops, 1);
  EXPECT_EQ(lock.tries, 2);  // no try after the press
  EXPECT_EQ(announcements_, 1);
}

}  // namespace
}  // namespace plenta
