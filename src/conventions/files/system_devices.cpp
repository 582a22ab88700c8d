#include "conventions/files/system_devices.h"

#include <cstdio>
#include <cstdlib>

#include "platform/sjis_char.h"

namespace plenta {
namespace {

constexpr unsigned char kBel = 0x07;
constexpr unsigned char kLf = 0x0A;
constexpr unsigned char kCr = 0x0D;

// What the screen device keeps between bytes, which arrive one at a time: whether a CR
// came last (its LF is the same line end), and a lead byte waiting for its second byte.
struct ScreenDevice {
  bool after_cr = false;
  Text pending_lead;
};

ScreenDevice& screen_device() {
  static ScreenDevice state;
  return state;
}

DeviceConsole* provided = nullptr;

DeviceConsole& device_console() {
  if (provided == nullptr) {
    std::fputs("plenta: the console is used before it is attached\n", stderr);
    std::abort();
  }
  return *provided;
}

}  // namespace

void provide_device_console(DeviceConsole* console) { provided = console; }

bool device_reads(DeviceName device) { return device == DeviceName::kKeyboard || device == DeviceName::kConsole; }

bool device_writes(DeviceName device) { return device == DeviceName::kScreen || device == DeviceName::kConsole; }

int read_system_device(char* buffer, int size) {
  if (size < 1) return 0;
  const int key = device_console().read_key();
  if (key < 0) return 0;
  buffer[0] = static_cast<char>(key);
  return 1;
}

void write_system_device(std::string_view bytes) {
  ScreenDevice& screen = screen_device();
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    const bool after_cr = screen.after_cr;
    screen.after_cr = b == kCr;
    if (!screen.pending_lead.empty()) {
      Text character = screen.pending_lead;
      screen.pending_lead.clear();
      if (b >= 0x40) {
        device_console().print_text(character + c);
        continue;
      }
      device_console().print_text(character);  // no second byte came: the lead byte alone
    }
    if (b == kCr || (b == kLf && !after_cr)) {
      device_console().print_line();
    } else if (b == kLf) {
      // the LF of a CR LF: the line has ended already
    } else if (b == kBel) {
      device_console().beep();
    } else if (b < 0x20) {
      // not shown
    } else if (is_lead_byte(b)) {
      screen.pending_lead = Text(1, c);
    } else {
      device_console().print_text(Text(1, c));
    }
  }
}

}  // namespace plenta
