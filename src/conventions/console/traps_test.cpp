#include "conventions/console/traps.h"

#include <gtest/gtest.h>

#include "conventions/console/program_exit.h"
#include "conventions/console/trap_state.h"
#include "conventions/errors/raised_error.h"
#include "testing/fake_console_control.h"

namespace plenta {
namespace {

class TrapsTest : public ::testing::Test {
 protected:
  void SetUp() override { reset_traps(&control_); }
  void TearDown() override { reset_traps(nullptr); }

  // A STOP handler that counts its entries and returns (the real one ends the program).
  void arm_counting_stop_trap() {
    arm_stop_trap([this] { ++stop_entries_; });
    enable_stop_trap();
  }

  FakeConsoleControl control_;
  int stop_entries_ = 0;
};

TEST_F(TrapsTest, ArmedErrorEntersTheHandlerThenTheBodyStartsAgain) {
  int runs = 0;
  std::uint16_t seen = 0;
  ErrorTrapState seen_state = ErrorTrapState::kUnarmed;
  arm_error_trap([&] {
    seen = error_code();
    seen_state = error_trap_state();
    leave_error_handler();
  });
  run_under_error_trap([&] {
    if (++runs == 1) raise_error(53);
  });
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(seen, 53);
  EXPECT_EQ(seen_state, ErrorTrapState::kHandling);
  EXPECT_EQ(error_trap_state(), ErrorTrapState::kArmed);
  EXPECT_EQ(error_code(), 0);  // leave_error_handler cleared it
}

TEST_F(TrapsTest, ErrorWhileUnarmedLeavesForTheFatalReport) {
  try {
    run_under_error_trap([] { raise_error(62); });
    FAIL() << "the error was swallowed";
  } catch (const RaisedError& error) {
    EXPECT_EQ(error.code(), 62);
  }
  EXPECT_EQ(error_code(), 62);
}

TEST_F(TrapsTest, ErrorInsideTheHandlerLeavesForTheFatalReport) {
  int entries = 0;
  arm_error_trap([&] {
    ++entries;
    raise_error(53);  // list_files finding nothing while handling 53
  });
  EXPECT_THROW(run_under_error_trap([] { raise_error(53); }), RaisedError);
  EXPECT_EQ(entries, 1);
  EXPECT_EQ(error_code(), 53);
  EXPECT_EQ(error_trap_state(), ErrorTrapState::kHandling);
}

TEST_F(TrapsTest, ErrorAfterLeavingTheHandlingIsTrappedAgain) {
  int entries = 0;
  int runs = 0;
  arm_error_trap([&] {
    leave_error_handler();
    if (++entries == 1) raise_error(61);
  });
  run_under_error_trap([&] {
    if (++runs == 1) raise_error(76);
  });
  EXPECT_EQ(entries, 2);
  EXPECT_EQ(runs, 2);
}

TEST_F(TrapsTest, EndProgramFromTheHandlerClearsTheCode) {
  arm_error_trap([] { end_program(); });
  EXPECT_THROW(run_under_error_trap([] { raise_error(62); }), ProgramEnd);
  EXPECT_EQ(error_code(), 0);
}

TEST_F(TrapsTest, ArmingAgainKeepsAHandlingTrapHandling) {
  arm_error_trap([] {
    arm_error_trap([] {});
    EXPECT_EQ(error_trap_state(), ErrorTrapState::kHandling);
    leave_error_handler();
  });
  int runs = 0;
  run_under_error_trap([&] {
    if (++runs == 1) raise_error(5);
  });
  EXPECT_EQ(runs, 2);
}

TEST_F(TrapsTest, StopPressIsTakenAtThePollingPoint) {
  arm_counting_stop_trap();
  control_.presses = 1;
  EXPECT_EQ(stop_entries_, 0);  // noted, not acted on
  poll_traps();
  EXPECT_EQ(stop_entries_, 1);
}

// A keyboard read every Nth polling point is looked at there only; a signal or a key
// noted between looks (stop_signal_raised) makes the very next point look, and a
// latched press is taken at the very next point whatever the count.
TEST_F(TrapsTest, KeyboardLookedAtAtItsOwnPace) {
  control_.look_every = 4;
  reset_traps(&control_);
  arm_counting_stop_trap();
  control_.looks = 0;
  for (int i = 0; i < 12; ++i) poll_traps();
  EXPECT_EQ(control_.looks, 3);
  control_.presses = 1;
  poll_traps();
  poll_traps();
  EXPECT_EQ(stop_entries_, 0);  // not read yet
  poll_traps();
  poll_traps();
  EXPECT_EQ(stop_entries_, 1);  // taken at the 4th point, where the keyboard is read
  control_.presses = 1;
  platform::stop_signal_raised = 1;
  poll_traps();
  EXPECT_EQ(stop_entries_, 1);  // held: the handler was entered once
  EXPECT_EQ(platform::stop_signal_raised, 0);
  EXPECT_EQ(control_.looks, 5);
}

// Points that cannot look are passed together, up to the one that would.
TEST_F(TrapsTest, PassingPollingPointsStopsBeforeTheLook) {
  control_.look_every = 10;
  reset_traps(&control_);
  arm_counting_stop_trap();
  control_.looks = 0;
  EXPECT_EQ(pass_polling_points(4), 4);
  EXPECT_EQ(pass_polling_points(8), 5);  // the 10th would look
  EXPECT_EQ(pass_polling_points(8), 0);
  EXPECT_EQ(control_.looks, 0);
  control_.presses = 1;
  poll_traps();  // the look: the press taken
  EXPECT_EQ(control_.looks, 1);
  EXPECT_EQ(stop_entries_, 1);
  platform::stop_signal_raised = 1;
  EXPECT_EQ(pass_polling_points(3), 0);  // a signal: the next point looks
  poll_traps();
  EXPECT_EQ(control_.looks, 2);
  control_.look_every = 1;
  reset_traps(&control_);
  EXPECT_EQ(pass_polling_points(8), 0);  // every point looks
}

TEST_F(TrapsTest, PressesBeforeEnableAreLost) {
  arm_stop_trap([this] { ++stop_entries_; });
  control_.presses = 1;
  poll_traps();  // seen while the trap is off
  control_.presses = 1;  // made before enabling, still unread by the terminal
  enable_stop_trap();
  poll_traps();
  EXPECT_EQ(stop_entries_, 0);
}

TEST_F(TrapsTest, TwoPressesBeforeAPollingPointRunTheHandlerOnce) {
  arm_counting_stop_trap();
  control_.presses = 2;
  poll_traps();
  poll_traps();
  EXPECT_EQ(stop_entries_, 1);
}

TEST_F(TrapsTest, PressesAfterTheHandlerWasEnteredAreIgnored) {
  arm_stop_trap([this] {
    ++stop_entries_;
    control_.presses = 1;  // pressed again while the handler runs
    poll_traps();
  });
  enable_stop_trap();
  control_.presses = 1;
  poll_traps();
  control_.presses = 1;
  poll_traps();
  EXPECT_EQ(stop_entries_, 1);
}

TEST_F(TrapsTest, StopWaitsWhileTheErrorTrapIsHandling) {
  arm_counting_stop_trap();
  int runs = 0;
  arm_error_trap([&] {
    control_.presses = 1;
    poll_traps();  // the handler's own polling points do not take it
    EXPECT_EQ(stop_entries_, 0);
    leave_error_handler();
  });
  run_under_error_trap([&] {
    if (++runs == 1) raise_error(53);
    poll_traps();  // the first polling point after the handling takes it
  });
  EXPECT_EQ(stop_entries_, 1);
}

TEST_F(TrapsTest, NoStopHandlerOnceTheEndingHasBegun) {
  arm_counting_stop_trap();
  begin_ending();
  control_.presses = 1;
  poll_traps();
  EXPECT_EQ(stop_entries_, 0);
}

TEST_F(TrapsTest, PausePendingWaitsAtThePollingPoint) {
  control_.paused = true;
  poll_traps();
  EXPECT_EQ(control_.resumes, 1);
  poll_traps();
  EXPECT_EQ(control_.resumes, 1);
}

TEST_F(TrapsTest, CommandHandOverGoesToTheTerminal) {
  console_release();
  console_reclaim();
  EXPECT_EQ(control_.releases, 1);
  EXPECT_EQ(control_.reclaims, 1);
}

TEST_F(TrapsTest, ClosingHookSurvivesTheStartUpReset) {
  int closes = 0;
  set_closing_hook([&] { ++closes; });
  reset_traps(&control_);
  run_closing_hook();
  EXPECT_EQ(closes, 1);
  set_closing_hook({});
}

}  // namespace
}  // namespace plenta
