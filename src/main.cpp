// PLENTA: converts one VELKARA 25000 map boundary data file (.MBY) into a DXF drawing.
#include <cstdio>
#include <cstring>

#include "conventions/commands/output_hold.h"
#include "conventions/commands/work_file_hold.h"
#include "conventions/console/run_program.h"
#include "conventions/files/sequential_files.h"
#include "dialogue/dialogue.h"
#include "platform/terminal.h"

namespace {

constexpr const char* kUsage = "Usage: plenta [--help | --version]\n";

constexpr const char* kHelp =
    "Converts one VELKARA 25000 map boundary file (.MBY) into a DXF drawing, in a\n"
    "dialogue on the terminal (Japanese, Shift_JIS). Start it in the directory that holds\n"
    "the data file and DXFHEAD.TXT; it asks for the data file's name.\n"
    "\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n";

// The dialogue takes no arguments: these two answer at once and end, as every command
// line tool does; anything else is a usage error (status 2), the dialogue never started.
int answer_arguments(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::fputs("plenta " PROJECT_VERSION "\n", stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::fputs(kUsage, stdout);
    std::fputs(kHelp, stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  std::fprintf(stderr, "plenta: unknown argument '%s'\n", argv[1]);
  std::fputs(kUsage, stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) return answer_arguments(argc, argv);
  // The process's console. It lives to the process's end, so that an exit from anywhere
  // still hands the terminal back.
  static plenta::platform::Terminal terminal;
  // The ending closes the files, then lets the output and the work file go: another
  // program's job need not wait while this one shows a last message or waits for a key.
  return plenta::run_program(
      terminal,
      [] {
        plenta::close_all();
        plenta::release_output();
        plenta::release_work_file();
      },
      plenta::run_dialogue);
}
