// PLENTA: converts one VELKARA 25000 map boundary data file (.MBY) into a DXF drawing.
#include "conventions/console/traps.h"
#include "conventions/files/sequential_files.h"
#include "dialogue/dialogue.h"

int main() {
  plenta::set_closing_hook(plenta::close_all);
  return plenta::run_program(plenta::run_dialogue);
}
