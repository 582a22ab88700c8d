// Where the batch command writes each drawing: the input's name with its extension
// replaced, beside the input or in the output directory.
#pragma once

#include <optional>
#include <string>

namespace plenta::batch {

struct OutputPlace {
  std::string directory;  // "" for the current directory
  std::string name;       // the file name alone
  std::string path;       // directory/name (name alone in the current directory)
};

// The input's last component has its extension (from its last "." on, unless that "."
// is its first byte) replaced by `extension`:
//   ("maps/4934.MBY", none, ".DXF") -> "maps/4934.DXF"
//   ("maps/4934.MBY", "out", ".DXF") -> "out/4934.DXF"
//   ("4934", none, ".DXF") -> "4934.DXF"
//   (".mby", none, ".DXF") -> ".mby.DXF"
OutputPlace output_place(const std::string& input, const std::optional<std::string>& directory,
                         const std::string& extension);

// True when the input's extension has lower-case letters and no upper-case ones: the
// output's extension is then in lower case too. "4934.mby" -> true; "4934.MBY",
// "4934.Mby" and "4934" -> false.
bool extension_is_lower_case(const std::string& input);

}  // namespace plenta::batch
