// The full name of a name of single bytes (no byte above 0x7F), worked out from the
// full-name rules alone and sharing no code with full_name.cpp: the oracle that the
// full_name target holds every outcome to where it speaks.
//
//   "x.dxf" on drive A in \WORK      -> A:\WORK\X.DXF
//   "ABCDEFGHIJKLM"                  -> A:\WORK\ABCDEFGH.IJK   (the ninth byte starts the extension)
//   "A.DXFX"                         -> A:\WORK\A.DXF          (an extension keeps 3 bytes)
//   "A+B.DXF", "MAP..DXF", ".DXF"    -> 64
//   "X" on a drive with no current directory -> 68
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "conventions/text/text.h"

namespace plenta::fuzzing {

struct ModelFullName {
  int error = 0;  // 52, 64, 68, or 0 with the name below
  bool device = false;
  bool pattern = false;
  std::string text;
};

// nullopt where the model does not speak: a byte above 0x7F, a component "." or "..".
// `drive`: the current drive; `directory_of`: a drive's current directory (nullopt: none).
std::optional<ModelFullName> model_full_name(
    const Text& name, bool for_open, char drive,
    const std::function<std::optional<std::string>(char)>& directory_of);

}  // namespace plenta::fuzzing
