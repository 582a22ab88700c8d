// console_driver: a small dialogue on the real terminal, for the terminal tests.
//
// It clears the screen, arms both traps as the dialogue does, and asks "コマンド＝"
// again and again, acting on each answer after a polling point:
//   (empty)      "おわり", then end_program
//   err N        raise_error(N); the error handler beeps and shows "handler code= N ",
//                then for 61 restarts at the prompt, for 53 fails again inside the
//                handler (the fatal report), for any other code ends the program
//   loop PATH    "looping", then polling points until the file PATH exists, "loop done"
//   marks N      N progress marks "o" with print_text, then a line end
//   cmd          a command's hand-over: console_release, "command output",
//                console_reclaim
//   anything     "answer=[...]" with the answer's bytes
// The STOP handler shows its two lines and ends the program.
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>

#include "conventions/console/console.h"
#include "conventions/console/traps.h"
#include "conventions/errors/raised_error.h"
#include "conventions/text/text.h"
#include "platform/sjis_message.h"

namespace {

using plenta::Text;
using plenta::sjis;

void on_error() {
  plenta::beep();
  const std::uint16_t code = plenta::error_code();
  plenta::print_text("handler code=");
  plenta::print_line(static_cast<std::int16_t>(code));
  if (code == 61) {
    plenta::print_line("restart");
    plenta::leave_error_handler();
    return;
  }
  if (code == 53) plenta::raise_error(53);
  plenta::end_program();
}

void on_stop() {
  plenta::print_line(sjis("STOPキーが押されました。"));
  plenta::print_line(sjis("処理を中断します"));
  plenta::end_program();
}

bool starts_with(const Text& text, const char* head, Text& rest) {
  const std::string prefix(head);
  if (text.compare(0, prefix.size(), prefix) != 0) return false;
  rest = text.substr(prefix.size());
  return true;
}

void loop_until(const Text& path) {
  plenta::print_line("looping");
  while (access(path.c_str(), F_OK) != 0) {
    plenta::poll_traps();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  plenta::poll_traps();
  plenta::print_line("loop done");
}

void act_on(const Text& answer) {
  Text rest;
  if (answer.empty()) {
    plenta::print_line(sjis("おわり"));
    plenta::end_program();
  } else if (starts_with(answer, "err ", rest)) {
    plenta::raise_error(std::atoi(rest.c_str()));
  } else if (starts_with(answer, "loop ", rest)) {
    loop_until(rest);
  } else if (starts_with(answer, "marks ", rest)) {
    for (int i = std::atoi(rest.c_str()); i > 0; --i) {
      plenta::poll_traps();
      plenta::print_text("o");
    }
    plenta::print_line();
  } else if (answer == "cmd") {
    plenta::console_release();
    plenta::print_line("command output");
    plenta::console_reclaim();
  } else {
    plenta::print_line("answer=[" + answer + "]");
  }
}

void dialogue() {
  plenta::clear_screen();
  plenta::arm_error_trap(on_error);
  plenta::arm_stop_trap(on_stop);
  plenta::enable_stop_trap();
  plenta::poll_traps();
  plenta::print_line("console driver");
  plenta::run_under_error_trap([] {
    for (;;) {
      plenta::poll_traps();
      const Text answer = plenta::ask_line(sjis("コマンド＝"));
      plenta::poll_traps();
      act_on(answer);
    }
  });
}

}  // namespace

int main() { return plenta::run_program(dialogue); }
