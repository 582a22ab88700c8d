// PLENTA: converts one VELKARA 25000 map boundary data file (.MBY) into a DXF drawing.
#include "conventions/console/traps.h"
#include "conventions/files/sequential_files.h"
#include "conventions/files/work_file_hold.h"
#include "dialogue/dialogue.h"

int main() {
  // The ending closes the files, then lets the work file go: another program's job in
  // this directory need not wait while this one shows a last message or waits for a key.
  plenta::set_closing_hook([] {
    plenta::close_all();
    plenta::release_work_file();
  });
  return plenta::run_program(plenta::run_dialogue);
}
