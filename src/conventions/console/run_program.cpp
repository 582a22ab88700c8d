// The program's life: the start-up, the fatal error report, the break and the ending.
#include <algorithm>
#include <chrono>
#include <thread>

#include "conventions/console/console.h"
#include "conventions/console/fatal_report.h"
#include "conventions/console/program_exit.h"
#include "conventions/console/trap_state.h"
#include "conventions/console/traps.h"
#include "conventions/errors/raised_error.h"
#include "platform/console_control.h"
#include "platform/console_device.h"
#include "platform/sjis_message.h"
#include "platform/terminal.h"

namespace plenta {
namespace {

// The ending's key wait pauses before it empties the keyboard buffer, so that a key
// already on its way (the Enter of the last answer, typed twice) cannot skip the
// message unread.
constexpr auto kKeyWaitPause = std::chrono::milliseconds(300);

// Every file number 1-255 may be open; the closing hook is called at most once more
// than that before the ending gives up on the files.
constexpr int kMaxClosingCalls = 256;

// A line end, the error's message, a line end, where it happened, a line end.
void write_fatal_report(const RaisedError& error) {
  print_line();
  print_line(fatal_error_text(error.code()));
  print_line(fatal_location_text(error.location()));
}

// Every open file closed; an error while closing gets its fatal report and stays
// outstanding, and the closing goes on with the other files.
void close_files() {
  for (int call = 0; call < kMaxClosingCalls; ++call) {
    try {
      run_closing_hook();
      return;
    } catch (const RaisedError& error) {
      set_error_code(error.code());
      write_fatal_report(error);
    }
  }
}

// "何かキーを押してください", then one key, not shown.
void wait_for_a_key(platform::ConsoleDevice& device) {
  print_line();
  print_text(sjis("何かキーを押してください"));
  std::this_thread::sleep_for(kKeyWaitPause);
  device.discard_keys();
  device.read_key();
  print_line();
}

// The terminal's cursor where the console's next output would go, shown: the user's
// shell goes on from there. (Column 81, the line-full state, shows in column 80.)
void show_cursor_at_console(platform::ConsoleDevice& device) {
  if (device.output_is_screen()) {
    device.show_cursor(console_row(), std::min(console_column(), kConsoleWidth), false);
  }
  device.flush();
}

void end_the_program(platform::ConsoleDevice& device, platform::ConsoleControl& control) {
  begin_ending();
  close_files();
  if (error_code() != 0 && device.input_is_keyboard() && device.output_is_screen()) {
    wait_for_a_key(device);
  }
  show_cursor_at_console(device);
  control.hand_back();
}

}  // namespace

int run_program_on(platform::ConsoleDevice& device, platform::ConsoleControl& control,
                   const std::function<void()>& dialogue) {
  // The start-up. The operating system's version check has nothing to refuse here: the
  // platform is always new enough.
  reset_traps(&control);
  control.take_over();
  attach_console(device);
  try {
    dialogue();
    set_error_code(0);  // a dialogue that returns ends as end_program does
  } catch (const ProgramEnd&) {
    // end_program has set the code to 0.
  } catch (const RaisedError& error) {
    set_error_code(error.code());
    write_fatal_report(error);
  } catch (const BreakPressed&) {
    set_error_code(kBreakCode);  // "*Break*" is on the console already
  }
  end_the_program(device, control);
  return 0;
}

int run_program(const std::function<void()>& dialogue) {
  // Lives to the process's end, so that an exit from anywhere still hands it back.
  static platform::Terminal terminal;
  return run_program_on(terminal, terminal, dialogue);
}

}  // namespace plenta
