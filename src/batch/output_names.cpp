/*
 * Works on path strings alone and never looks at the file system. split cuts an input into
 * directory, base and extension; extension_is_lower_case examines the last part, and output_place
 * puts the pieces together again with the new extension.
 */
#include "batch/output_names.h"

namespace plenta::batch {
namespace {

struct Split {
  std::string directory;  // with no trailing "/"; "" for none, "/" for the root
  std::string base;       // the last component without its extension
  std::string extension;  // from the "." on; "" for none
};

Split split(const std::string& input) {
  Split parts;
  const std::size_t slash = input.rfind('/');
  std::string name = input;
  if (slash != std::string::npos) {
    // A slash at position 0 is the root itself; cutting it off would turn "/4934.MBY" into a file
    // of the current directory.
    parts.directory = slash == 0 ? "/" : input.substr(0, slash);
    name = input.substr(slash + 1);
  }
  // Searches the last component only, so the "." in "v1.2/4934" is not found.
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) {
    parts.base = name;
  } else {
    parts.base = name.substr(0, dot);
    parts.extension = name.substr(dot);
  }
  return parts;
}

std::string joined(const std::string& directory, const std::string& name) {
  if (directory.empty()) return name;
  // Covers the root and a directory typed as "/tmp/", which would otherwise get a double slash.
  if (directory.back() == '/') return directory + name;
  return directory + "/" + name;
}

}  // namespace

bool extension_is_lower_case(const std::string& input) {
  const std::string extension = split(input).extension;
  // Stays false without any letter, so "4934.123" counts as not lower case.
  bool lower = false;
  for (char c : extension) {
    if (c >= 'A' && c <= 'Z') return false;
    if (c >= 'a' && c <= 'z') lower = true;
  }
  return lower;
}

OutputPlace output_place(const std::string& input, const std::optional<std::string>& directory,
                         const std::string& extension) {
  const Split parts = split(input);
  OutputPlace place;
  place.directory = directory ? *directory : parts.directory;
  place.name = parts.base + extension;
  place.path = joined(place.directory, place.name);
  return place;
}

}  // namespace plenta::batch
