// PLENTA: converts one VELKARA 25000 map boundary data file (.MBY) into a DXF drawing.
#include "conventions/commands/output_hold.h"
#include "conventions/commands/work_file_hold.h"
#include "conventions/console/run_program.h"
#include "conventions/files/sequential_files.h"
#include "dialogue/dialogue.h"
#include "platform/terminal.h"

int main() {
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
