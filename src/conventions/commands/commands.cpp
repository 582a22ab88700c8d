// run_command: a command line handed to the built-in command interpreter, with the
// console handed back to the user's settings while it runs.
#include "conventions/commands/commands.h"

#include <string>
#include <vector>

#include "conventions/console/console.h"
#include "conventions/console/traps.h"
#include "conventions/errors/raised_error.h"
#include "conventions/files/full_name.h"
#include "platform/command_interpreter.h"
#include "platform/command_interrupt.h"
#include "platform/command_words.h"
#include "platform/file_system.h"

namespace plenta {
namespace {

std::optional<platform::FileIdentity> copy_made;

// The longest command line: its tail ("/C " + line) must fit in 127 bytes.
constexpr std::size_t kMaxCommandLine = 124;

// The command tail: a length byte counting "/C " and the line, then the bytes and a CR.
// "DEL SAGYO.MBY" -> "\x10/C DEL SAGYO.MBY\r"; "" -> "\x00\r" (no command).
std::string command_tail(const Text& command_line) {
  if (command_line.empty()) return std::string(1, '\0') + '\r';
  std::string tail(1, static_cast<char>(3 + command_line.size()));
  tail += "/C ";
  tail += command_line;
  tail += '\r';
  return tail;
}

// The console is taken back on every way out of the command.
class ConsoleHandOver {
 public:
  ConsoleHandOver() { console_release(); }
  ~ConsoleHandOver() { console_reclaim(); }
  ConsoleHandOver(const ConsoleHandOver&) = delete;
  ConsoleHandOver& operator=(const ConsoleHandOver&) = delete;
};

}  // namespace

void run_command(const Text& command_line) {
  copy_made.reset();
  if (command_line.size() > kMaxCommandLine) raise_error(kIllegalArgument);
  const std::string tail = command_tail(command_line);
  // The interpreter's lines are shown once the console is the system's again, so they
  // are drawn by the system's own rules at the cursor it keeps.
  std::vector<Text> lines;
  // Ctrl+C while the command has the console stops that command alone (a copy removes
  // what it had written); the job goes on with its next step.
  platform::InterpreterHost host{platform::file_system(), disk_file_name,
                                 [&lines](const std::string& line) { lines.push_back(line); },
                                 platform::take_command_interrupt,
                                 [](const platform::FileIdentity& made) { copy_made = made; }};
  {
    const ConsoleHandOver hand_over;
    platform::run_interpreter(tail, host);
  }
  for (const Text& line : lines) print_line(line);
}

std::optional<platform::FileIdentity> last_copy_made() { return copy_made; }

std::vector<Text> command_arguments(const Text& command_line) {
  std::vector<Text> words = platform::command_words(command_line);
  if (!words.empty()) words.erase(words.begin());
  return words;
}

}  // namespace plenta
