// Full names: a file name as the user or the job gives it, turned into the drive, the
// directory path from the root and 8.3 components, upper-cased.
//
// With current drive A and current directory \WORK:
//   4934.dxf         -> A:\WORK\4934.DXF
//   ..\X.DXF         -> A:\X.DXF
//   .\X.DXF          -> A:\WORK\X.DXF
//   B:\DATA\4934.DXF -> B:\DATA\4934.DXF
//   ABCDEFGHIJKLM    -> A:\WORK\ABCDEFGH.IJK   (a "." before the ninth byte, the
//                                               extension cut to 3 bytes)
//   MAP..DXF, .DXF, ABCDEFGHIJ.DXF, A+B.DXF -> error 64
#pragma once

#include <cstdint>
#include <optional>

#include "conventions/text/text.h"

namespace plenta {

// Who asks: the opens (an empty name is 52, a device prefix names a device) or the
// directory listing (an empty pattern is the current directory, no devices).
enum class NameUse : std::uint8_t { kOpen, kListing };

// The system's devices, named by a prefix of four letters and ":" ("SCRN:", "kybd:").
enum class DeviceName : std::uint8_t { kNone, kKeyboard, kScreen, kConsole, kOther };

struct FullName {
  Text text;                // "A:\WORK\4934.DXF"; for a device its prefix, "SCRN:"
  bool is_pattern = false;  // a "*" or "?" stands in the last component
  DeviceName device = DeviceName::kNone;
};

// The full name of `name` on the current drive and directory of the file services in
// force. Raises 52 (empty name to an open), 64 (a bad name, or longer than 129 bytes)
// and 68 (a relative name on a drive that has no current directory).
FullName full_name(const Text& name, NameUse use);

// The same without raising: `error` is the code full_name would raise, 0 when none.
struct FullNameOutcome {
  FullName name;
  int error = 0;
};
FullNameOutcome try_full_name(const Text& name, NameUse use);

// The full name of a disk file, or nothing for a name that names none: no valid full
// name, a pattern or a device. What the job's checks and the commands' file names use:
// "4934.mby" -> "C:\WORK\4934.MBY"; "*.MBY", "SCRN:", "A<B" -> nothing.
std::optional<Text> disk_file_name(const Text& name);

// The longest full name: "A:\" and 126 bytes.
inline constexpr int kMaxFullNameLength = 129;

}  // namespace plenta
