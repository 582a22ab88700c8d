#include "conventions/console/traps.h"

#include <algorithm>
#include <cassert>
#include <utility>

#include "conventions/console/console.h"
#include "conventions/console/console_output.h"
#include "conventions/console/program_exit.h"
#include "conventions/console/trap_state.h"
#include "conventions/errors/raised_error.h"

namespace plenta {
namespace {

struct Traps {
  platform::ConsoleControl* control = nullptr;

  ErrorTrapState state = ErrorTrapState::kUnarmed;
  TrapHandler error_handler;
  std::uint16_t code = 0;

  TrapHandler stop_handler;
  bool stop_on = false;
  bool latched = false;  // a press not taken yet; more presses count once
  bool held = false;     // the handler has been entered; presses are ignored
  bool ending = false;

  std::function<void()> close_all_files;
};

Traps& traps() {
  static Traps state;
  return state;
}

// More polling points than any job has: with nothing to watch, the count runs out only
// to be set again.
constexpr int kNoLook = 1 << 30;

// When the next polling point looks: at once while a press waits to be taken, at the
// keyboard's own pace while one is watched, else only when a signal says so.
void update_polling(const Traps& t) {
  if (t.latched) {
    trap_polling::polls_left = 1;
  } else if (t.control != nullptr && t.control->watches_keyboard()) {
    trap_polling::polls_left = std::max(t.control->polls_per_look(), 1);
  } else {
    trap_polling::polls_left = kNoLook;
  }
}

// What the screen still holds goes out before a handler writes its lines.
void flush_console() {
  ConsoleOutput& console = the_console();
  if (console.attached()) console.flush();
}

// A STOP press counts when the trap is on and not held: before enable_stop_trap it is
// lost, while the handler runs it is ignored, and while one is latched it is the same.
void note_stop_press(Traps& t) {
  if (t.stop_on && !t.held) t.latched = true;
  update_polling(t);
}

}  // namespace

int trap_polling::polls_left = kNoLook;

void reset_traps(platform::ConsoleControl* control) {
  Traps& t = traps();
  std::function<void()> hook = std::move(t.close_all_files);
  t = Traps{};
  t.control = control;
  t.close_all_files = std::move(hook);
  update_polling(t);
}

platform::ConsoleControl* console_control() { return traps().control; }

ErrorTrapState error_trap_state() { return traps().state; }

void set_error_code(std::uint16_t code) { traps().code = code; }

void begin_ending() { traps().ending = true; }

void run_closing_hook() {
  if (traps().close_all_files) traps().close_all_files();
}

void arm_error_trap(TrapHandler handler) {
  Traps& t = traps();
  t.error_handler = std::move(handler);
  if (t.state == ErrorTrapState::kUnarmed) t.state = ErrorTrapState::kArmed;
}

void run_under_error_trap(const std::function<void()>& body) {
  bool enter_handler = false;
  for (;;) {
    try {
      if (enter_handler) {
        // The handler runs inside the try as well: an error it raises while the trap
        // is Handling goes on to the fatal report, one raised after it has left the
        // handling (Armed again) enters the handler anew.
        enter_handler = false;
        TrapHandler handler = traps().error_handler;
        handler();
        assert(traps().state == ErrorTrapState::kArmed);
        // The handler returned after leave_error_handler: the body starts again from
        // its first step (the dialogue's prompt).
      }
      body();
      return;
    } catch (const RaisedError& error) {
      Traps& t = traps();
      t.code = error.code();
      if (t.state != ErrorTrapState::kArmed || !t.error_handler) throw;
      flush_console();
      t.state = ErrorTrapState::kHandling;
      enter_handler = true;
    }
  }
}

std::uint16_t error_code() { return traps().code; }

void leave_error_handler() {
  Traps& t = traps();
  assert(t.state == ErrorTrapState::kHandling);
  t.code = 0;
  t.state = ErrorTrapState::kArmed;
}

void arm_stop_trap(TrapHandler handler) { traps().stop_handler = std::move(handler); }

void enable_stop_trap() {
  Traps& t = traps();
  if (t.control) t.control->take_stop_presses();  // presses before now are lost
  t.stop_on = true;
  update_polling(t);
}

void trap_polling::poll() {
  Traps& t = traps();
  platform::stop_signal_raised = 0;  // a press after this raises it again
  if (t.control) {
    if (t.control->take_stop_presses()) note_stop_press(t);
    if (t.control->pause_pending()) {
      t.control->wait_for_resume();
      if (t.control->take_stop_presses()) note_stop_press(t);
    }
  }
  if (t.latched && !t.held && t.state != ErrorTrapState::kHandling && !t.ending &&
      t.stop_handler) {
    t.latched = false;
    update_polling(t);
    t.held = true;
    flush_console();
    TrapHandler handler = t.stop_handler;
    handler();
    return;
  }
  update_polling(t);
}

void console_release() {
  platform::ConsoleControl* control = traps().control;
  if (control == nullptr) return;
  // The cursor shown where the system's output stands, for the command to go on from.
  ConsoleOutput& console = the_console();
  if (console.attached() && console.to_screen()) {
    show_console_cursor();
    console.flush();
  }
  control->release();
}

// The built-in commands write through the console, so the console's cursor is already
// where their output ended and below the window's last row it never is: taking the
// terminal over again is all that is left to do.
void console_reclaim() {
  if (platform::ConsoleControl* control = traps().control) control->reclaim();
}

void end_program() {
  traps().code = 0;
  throw ProgramEnd{};
}

void set_closing_hook(std::function<void()> close_all_files) {
  traps().close_all_files = std::move(close_all_files);
}

}  // namespace plenta
