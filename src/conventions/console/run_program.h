// run_program: the program's life on its terminal, from the start-up to the ending.
#pragma once

#include <functional>

namespace plenta {

namespace platform {
class ConsoleControl;
class ConsoleDevice;
class Terminal;
}  // namespace platform

// The whole life of the program on `terminal`, which main builds and keeps to the
// process's end: start-up (console taken over), `dialogue`, the fatal error report or
// the break when they end it, the ending, which calls `close_all_files` as the closing
// hook (set_closing_hook). Returns the exit status, 0.
int run_program(platform::Terminal& terminal, std::function<void()> close_all_files,
                const std::function<void()>& dialogue);

// run_program on the devices given, with the closing hook as set: the console draws on
// `device`, the traps watch and hand over `control` (the real terminal is both; tests
// give a virtual screen and a fake keyboard).
int run_program_on(platform::ConsoleDevice& device, platform::ConsoleControl& control,
                   const std::function<void()>& dialogue);

}  // namespace plenta
