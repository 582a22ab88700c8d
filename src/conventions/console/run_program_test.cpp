/*
 * Runs the program's whole life through run_program_on and checks what it leaves on a virtual
 * screen, in the key queue and in the hand-over counts. Each test passes a dialogue that ends in
 * its own way: an error, the break, end_program or a plain return. The keys left show whether the
 * ending waited for one, which takes an outstanding error code, a keyboard and a screen together.
 */
#include <gtest/gtest.h>

#include <string>

#include "conventions/console/console.h"
#include "conventions/console/fake_console_control.h"
#include "conventions/console/fatal_report.h"
#include "conventions/console/trap_state.h"
#include "conventions/console/traps.h"
#include "conventions/console/virtual_screen.h"
#include "conventions/errors/raised_error.h"
#include "platform/sjis_message.h"

namespace plenta {
namespace {

constexpr std::uint32_t kWhere = 0x1A2B0042u;
const std::string kWhereLine = "line=[No line number]  module=PLENTA   at address 1A2B:0042";

class RunProgramTest : public ::testing::Test {
 protected:
  // The traps' state is static, so without this the next test would inherit a hook that captures
  // dead locals and a pointer to a destroyed control_.
  void TearDown() override {
    set_closing_hook({});
    reset_traps(nullptr);
  }

  int run(const std::function<void()>& dialogue) {
    return run_program_on(screen_, control_, dialogue);
  }

  VirtualScreen screen_;
  FakeConsoleControl control_;
};

TEST_F(RunProgramTest, FatalReportOnARedirectedOutputAndNoKeyWait) {
  screen_.redirect_output();
  screen_.redirect_input();
  screen_.type("x");
  EXPECT_EQ(run([] {
              print_text("abc");
              throw RaisedError(53, kWhere);
            }),
            0);
  // The report's own first line end closes the "abc" line, so no blank line stands between them.
  EXPECT_EQ(screen_.redirected_output(),
            "abc\r\n" + fatal_error_text(53) + "\r\n" + kWhereLine + "\r\n");
  EXPECT_EQ(screen_.keys_left(), 1);  // no key was waited for
  EXPECT_EQ(control_.take_overs, 1);
  EXPECT_EQ(control_.hand_backs, 1);
}

TEST_F(RunProgramTest, FatalReportOnTheScreenThenTheKeyWait) {
  screen_.type("zz");  // typed before the wait: emptied from the buffer
  screen_.type("q");   // the key that ends it
  EXPECT_EQ(run([] {
              print_line(sjis("ファイル名＝"));
              throw RaisedError(62, kWhere);
            }),
            0);
  EXPECT_EQ(screen_.text(), sjis("ファイル名＝") + "\n\n" + fatal_error_text(62) + "\n" +
                                kWhereLine + "\n\n" + sjis("何かキーを押してください") + "\n");
  EXPECT_EQ(screen_.keys_left(), 0);
  EXPECT_EQ(screen_.discards(), 1);
  // The terminal's cursor is left where the next output would go, below the message.
  EXPECT_TRUE(screen_.cursor_visible());
  // Row 1 holds the prompt, 2 is blank, 3 and 4 are the report, 5 is blank, 6 is the message, and
  // the line end after the key leads to row 7.
  EXPECT_EQ(screen_.cursor_row(), 7);
  EXPECT_EQ(screen_.cursor_column(), 1);
}

TEST_F(RunProgramTest, NoKeyWaitWhenOnlyTheInputIsRedirected) {
  screen_.redirect_input();
  screen_.type("q");
  run([] { throw RaisedError(5, kWhere); });
  EXPECT_EQ(screen_.keys_left(), 1);
  EXPECT_EQ(screen_.row(4), "");
}

TEST_F(RunProgramTest, FailureInsideTheErrorHandlerGetsTheReport) {
  screen_.type("q");
  int handled = 0;
  run([&] {
    arm_error_trap([&] {
      ++handled;
      // The trap is already Handling here, so run_under_error_trap rethrows this error to
      // run_program_on instead of entering the handler again.
      raise_error(53);  // list_files finding nothing while handling 53
    });
    run_under_error_trap([] { raise_error(53); });
  });
  EXPECT_EQ(handled, 1);
  EXPECT_EQ(screen_.row(2), fatal_error_text(53));
  EXPECT_EQ(screen_.row(5), sjis("何かキーを押してください"));
  EXPECT_EQ(screen_.keys_left(), 0);
}

TEST_F(RunProgramTest, TheBreakEndsWithTheKeyWait) {
  screen_.type("ab\x03zz");
  screen_.type("q");
  EXPECT_EQ(run([] { ask_line("> "); }), 0);
  // The break's code 256 is not 0, so the key wait follows. Its first line end only finishes the
  // "*Break*" line, hence no blank row before the message.
  EXPECT_EQ(screen_.text(), "> ab*Break*\n" + sjis("何かキーを押してください") + "\n");
  EXPECT_EQ(screen_.keys_left(), 0);
}

TEST_F(RunProgramTest, EndProgramHasNoKeyWait) {
  screen_.type("q");
  EXPECT_EQ(run([] {
              arm_error_trap([] {
                print_line("Code=");
                end_program();  // the unexpected-error ending clears the code
              });
              run_under_error_trap([] { raise_error(62); });
            }),
            0);
  EXPECT_EQ(screen_.text(), "Code=\n");
  EXPECT_EQ(screen_.keys_left(), 1);
  EXPECT_EQ(control_.hand_backs, 1);
}

TEST_F(RunProgramTest, ErrorWhileClosingIsReportedAndTheClosingGoesOn) {
  screen_.redirect_output();
  int calls = 0;
  set_closing_hook([&] {
    if (++calls == 1) throw RaisedError(61, kWhere);
  });
  EXPECT_EQ(run([] { end_program(); }), 0);
  // The first call throws and is reported; close_files then calls again, and the normal return of
  // the second call stops the loop.
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(screen_.redirected_output(),
            "\r\n" + fatal_error_text(61) + "\r\n" + kWhereLine + "\r\n");
}

TEST_F(RunProgramTest, StartUpResetsTheTraps) {
  arm_stop_trap([] { ADD_FAILURE() << "a STOP handler of an earlier run"; });
  enable_stop_trap();
  run([this] {
    EXPECT_EQ(error_trap_state(), ErrorTrapState::kUnarmed);
    control_.presses = 1;
    poll_traps();
  });
}

}  // namespace
}  // namespace plenta
