/*
 * Takes a name through stages that return at the first outcome that applies: names it declines,
 * devices, drive and directory, then components cut to eight and three bytes. The order of the
 * stages therefore decides which code a name with several faults gets. Nothing is kept between
 * calls, and the caller's callback is asked for a directory only when no separator follows the
 * optional drive.
 */
#include "full_name_model.h"

#include <string_view>
#include <vector>

namespace plenta::fuzzing {
namespace {

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool separator(char c) { return c == '\\' || c == '/'; }

bool refused(char c) {
  return static_cast<unsigned char>(c) < 0x20 || std::string_view("\"+,:;<=>[]|").find(c) != std::string_view::npos;
}

constexpr std::size_t kLongest = 129;

ModelFullName failure(int code) { return {code, false, false, ""}; }

}  // namespace

std::optional<ModelFullName> model_full_name(
    const Text& name, bool for_open, char drive,
    const std::function<std::optional<std::string>(char)>& directory_of) {
  for (const char c : name) {
    if (static_cast<unsigned char>(c) > 0x7F) return std::nullopt;
  }
  if (for_open && name.empty()) return failure(52);
  // Bytes after the colon are ignored, so "com1:x" is the device COM1. When not opening, the same
  // name runs on to the component loop, where the colon gives 64.
  if (for_open && name.size() >= 5 && name[4] == ':') {
    std::string device;
    for (std::size_t i = 0; i < 4; ++i) device += upper(name[i]);
    for (const char* known : {"KYBD", "SCRN", "CONS", "COM1", "COM2", "LPT1", "LPT2", "LPT3", "PIPE"}) {
      if (device == known) return ModelFullName{0, true, false, ""};
    }
  }
  std::string rest = name;
  char letter = drive;
  if (rest.size() >= 2 && rest[1] == ':') {
    letter = upper(rest[0]);
    rest.erase(0, 2);
  }
  std::string text = std::string(1, letter) + ":";
  if (rest.empty() || !separator(rest[0])) {
    const std::optional<std::string> directory = directory_of(letter);
    if (!directory) return failure(68);
    // The directory comes without outer separators: "WORK" gives "A:\WORK\", and an empty one (the
    // root) gives "A:\" without a second separator.
    text += "\\" + *directory;
    if (!directory->empty()) text += "\\";
  }
  // The components and the separators between them, as typed.
  std::vector<std::string> components(1);
  std::vector<char> separators;
  for (const char c : rest) {
    if (separator(c)) {
      separators.push_back(c);
      components.emplace_back();
    } else {
      components.back() += c;
    }
  }
  bool pattern = false;
  for (std::size_t i = 0; i < components.size(); ++i) {
    const std::string& typed = components[i];
    if (typed == "." || typed == "..") return std::nullopt;
    if (!typed.empty() && typed[0] == '.') return failure(64);
    std::string base;
    std::string extension;
    bool in_extension = false;
    for (const char c : typed) {
      if (refused(c)) return failure(64);
      if (c == '.') {
        if (in_extension) return failure(64);
        in_extension = true;
        continue;
      }
      // The byte that overflows the base falls through into the extension. A later dot then counts
      // as a second one: "ABCDEFGH.X" passes, "ABCDEFGHI.X" gives 64.
      if (!in_extension && base.size() == 8) in_extension = true;
      if (!in_extension) {
        base += upper(c);
      } else if (extension.size() < 3) {
        extension += upper(c);
      }
    }
    const std::string made = in_extension ? base + "." + extension : base;
    // A wildcard dropped with the bytes past the extension makes no pattern.
    if (i + 1 == components.size()) pattern = made.find_first_of("*?") != std::string::npos;
    text += made;
    if (i < separators.size()) text += separators[i];
  }
  // Measured on the finished text, so the drive and current directory count too; exactly 129 bytes
  // still pass.
  if (text.size() > kLongest) return failure(64);
  return ModelFullName{0, false, pattern, text};
}

}  // namespace plenta::fuzzing
