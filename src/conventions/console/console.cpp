// The console's output operations: binding the device, clearing, printing items, the bell.
#include "conventions/console/console.h"

#include <algorithm>

#include "conventions/console/console_output.h"
#include "conventions/console/format_integer.h"
#include "conventions/files/system_devices.h"

namespace plenta {
namespace {

// What the system's devices SCRN:, CONS: and KYBD: are: this console's output and its
// keyboard, provided to the file layer while a device is attached.
class ConsoleForDevices final : public DeviceConsole {
 public:
  int read_key() override { return console_device().read_key(); }
  // The plenta:: qualifier is needed: the bare name would find this member function, which would
  // then call itself without end.
  void print_text(const Text& item) override { plenta::print_text(item); }
  void print_line() override { plenta::print_line(); }
  void beep() override { plenta::beep(); }
};

// Lives as long as the program because the file layer is given its address. It holds no device and
// looks up the attached one at each call, so one object serves whichever device is bound.
ConsoleForDevices console_for_devices;

}  // namespace

void attach_console(platform::ConsoleDevice& device) {
  the_console().attach(device);
  provide_device_console(&console_for_devices);
}

void detach_console(const platform::ConsoleDevice& device) {
  the_console().detach(device);
  // Detaching a device that is no longer the bound one changes nothing, so the file layer keeps
  // its console while another device is attached.
  if (!the_console().attached()) provide_device_console(nullptr);
}

platform::ConsoleDevice& console_device() { return the_console().device(); }

void show_console_cursor() {
  ConsoleOutput& console = the_console();
  console.show_cursor(console.row(), std::min(console.column(), kConsoleWidth), false);
}

void clear_screen() {
  ConsoleOutput& console = the_console();
  console.clear();
  console.flush();
}

void print_text(const Text& item) {
  ConsoleOutput& console = the_console();
  console.write_item(item);
  console.flush();
}

void print_progress(const Text& item) {
  ConsoleOutput& console = the_console();
  console.write_item(item);
  console.device().flush_soon();
}

void print_line(const Text& item) {
  ConsoleOutput& console = the_console();
  console.write_item(item);
  // An item of exactly 80 columns leaves column 81, and this single line end takes it to the next
  // row with no empty row between.
  console.line_end();
  console.flush();
}

void print_line(std::int16_t item) { print_line(format_integer(item)); }

void beep() {
  ConsoleOutput& console = the_console();
  console.bell();
  console.flush();
}

int console_column() { return the_console().column(); }

int console_row() { return the_console().row(); }

void set_console_cursor(int row, int column) {
  ConsoleOutput& console = the_console();
  if (!console.to_screen()) return;
  const int last = console.last_window_row();
  // With 25 screen rows the window ends at row 24. A cursor on row 25 is put on row 24, where the
  // line end scrolls the window and returns to column 1; place_cursor alone would clamp the row
  // and let the next output overwrite row 24.
  if (row > last) {
    console.place_cursor(last, column);
    console.line_end();
  } else {
    console.place_cursor(row, column);
  }
  console.flush();
}

}  // namespace plenta
