// The system's own devices behind the prefixes SCRN:, CONS: and KYBD:: the console's
// screen for writing, its keyboard for reading.
//
// They are character devices to the file layer: capacity 1, 0x1A is data, the bytes of
// each write_line go out at its end. SCRN: is only written, KYBD: only read, CONS: both;
// the prefixes COM1:, COM2:, LPT1:-LPT3: and PIPE: name devices this system has not.
#pragma once

#include <string_view>

#include "conventions/files/full_name.h"
#include "conventions/text/text.h"

namespace plenta {

// The console as the devices see it. The file layer stands below the console, so the
// console provides this when it is attached (attach_console) and withdraws it when it is
// detached; a device used while none is provided aborts, as an unattached console does.
class DeviceConsole {
 public:
  // The next key typed as one byte, -1 when the keys have run out.
  virtual int read_key() = 0;
  // One text item on the console, a line end, the bell.
  virtual void print_text(const Text& item) = 0;
  virtual void print_line() = 0;
  virtual void beep() = 0;

 protected:
  ~DeviceConsole() = default;
};

// `console` serves the devices from here on; nullptr withdraws it.
void provide_device_console(DeviceConsole* console);

// Whether `device` can be opened for reading (open_input) or writing (open_append).
bool device_reads(DeviceName device);
bool device_writes(DeviceName device);

// The next key typed, as one byte; 0 bytes when the keys have run out (redirected
// input at its end).
int read_system_device(char* buffer, int size);

// Shows the bytes on the console: CR, LF or CR LF is one line end, BEL the bell, a
// double-byte character waits for its second byte, other control bytes are not shown.
void write_system_device(std::string_view bytes);

}  // namespace plenta
