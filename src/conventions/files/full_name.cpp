#include "conventions/files/full_name.h"

#include <optional>
#include <string_view>
#include <vector>

#include "conventions/errors/raised_error.h"
#include "platform/dos_names.h"
#include "platform/file_system.h"
#include "platform/sjis_char.h"

namespace plenta {
namespace {

// The 8.3 limits, as counts of bytes compared with the parts built so far.
constexpr int kBaseBytes = static_cast<int>(platform::kBaseBytes);
constexpr int kExtensionBytes = static_cast<int>(platform::kExtensionBytes);

unsigned char at(const Text& s, std::size_t i) { return static_cast<unsigned char>(s[i]); }

bool is_separator(unsigned char b) { return b == '\\' || b == '/'; }

unsigned char upper_letter(unsigned char b) { return b >= 'a' && b <= 'z' ? static_cast<unsigned char>(b - 0x20) : b; }

DeviceName device_of(const Text& name) {
  if (name.size() < 5 || name[4] != ':') return DeviceName::kNone;
  Text prefix;
  for (std::size_t i = 0; i < 4; ++i) prefix += static_cast<char>(upper_letter(at(name, i)));
  if (prefix == "KYBD") return DeviceName::kKeyboard;
  if (prefix == "SCRN") return DeviceName::kScreen;
  if (prefix == "CONS") return DeviceName::kConsole;
  for (const char* other : {"COM1", "COM2", "LPT1", "LPT2", "LPT3", "PIPE"}) {
    if (prefix == other) return DeviceName::kOther;
  }
  return DeviceName::kNone;
}

// Builds the full name component by component. The first failure is kept as the
// builder's state: every step after it does nothing, and error() names its code.
class FullNameBuilder {
 public:
  // The drive and, for a relative name, "\" + the current directory + "\".
  void start(char drive, std::optional<Text> directory) {
    text_ += drive;
    text_ += ':';
    if (directory) {
      text_ += '\\';
      // The current directory's components, so that ".." can remove them: "WORK" ->
      // A:\WORK\ with one component.
      std::size_t i = 0;
      while (i < directory->size()) {
        completed_.push_back(text_.size());
        while (i < directory->size() && at(*directory, i) != '\\') {
          const std::size_t n = char_width_at(*directory, i);
          text_.append(*directory, i, n);
          i += n;
        }
        text_ += '\\';
        ++i;
      }
    }
    component_start_ = text_.size();
    if (text_.size() > kMaxFullNameLength) fail();
  }

  // The separator right after the drive: the name starts at the root.
  void root(char separator) {
    append(Text(1, separator));
    component_start_ = text_.size();
  }

  // One character: one byte, or a lead byte and the byte after it.
  void add(std::string_view ch) {
    if (failed()) return;
    const unsigned char b = static_cast<unsigned char>(ch[0]);
    if (ch.size() == 1) {
      if (platform::is_forbidden_in_name(b)) return fail();
      if (is_separator(b)) return end_component(static_cast<char>(b));
    }
    if (dots_ > 0) {
      // ".", ".." or nothing: .DXF, .X, ..X and ... are no names.
      if (ch.size() == 1 && b == '.' && dots_ == 1) {
        dots_ = 2;
        return;
      }
      return fail();
    }
    const bool first = text_.size() == component_start_ && !dropping_;
    if (ch.size() == 1 && b == '.') {
      if (first) {
        dots_ = 1;
        return;
      }
      if (in_extension_) return fail();  // MAP..DXF, and ABCDEFGHIJ.DXF after the inserted "."
      in_extension_ = true;
      return append(".");
    }
    const Text bytes = ch.size() == 1 ? Text(1, static_cast<char>(upper_letter(b))) : Text(ch);
    const int n = static_cast<int>(bytes.size());
    if (!in_extension_ && base_ + n > kBaseBytes) {
      // ABCDEFGHIJ -> ABCDEFGH.IJ; a double-byte character at the 8th and 9th bytes
      // moves whole behind the ".".
      in_extension_ = true;
      append(".");
      if (failed()) return;
    }
    if (in_extension_) {
      // A.DXFX -> A.DXF: once a character does not fit in 3 bytes, the rest of the
      // extension is dropped.
      if (dropping_ || extension_ + n > kExtensionBytes) {
        dropping_ = true;
        return;
      }
      extension_ += n;
    } else {
      base_ += n;
    }
    append(bytes);
    if (!failed() && ch.size() == 1 && (b == '*' || b == '?')) wildcard_ = true;
  }

  // The end of the name: the last component is complete.
  void finish() {
    if (!failed()) end_component(0);
  }

  bool failed() const { return error_ != 0; }
  // The code of the first failure (kBadFileName), 0 when none.
  int error() const { return error_; }
  FullName result() const { return {text_, wildcard_, DeviceName::kNone}; }

 private:
  void fail() {
    if (error_ == 0) error_ = kBadFileName;
  }

  // The bytes at the end of the name, or the failure when the name would grow too long.
  void append(const Text& bytes) {
    if (failed()) return;
    if (text_.size() + bytes.size() > static_cast<std::size_t>(kMaxFullNameLength)) return fail();
    text_ += bytes;
  }

  // Ends the current component at a separator (or at the end, separator 0).
  void end_component(char separator) {
    const int dots = dots_;
    dots_ = 0;
    base_ = 0;
    extension_ = 0;
    in_extension_ = false;
    dropping_ = false;
    if (dots == 1) return;  // "." is removed, its separator with it
    if (dots == 2) {
      // ".." removes the component before it; the root has none.
      if (completed_.empty()) return fail();
      text_.resize(completed_.back());
      completed_.pop_back();
      component_start_ = text_.size();
      return;
    }
    if (separator == 0) return;
    wildcard_ = false;  // a pattern only in the last component
    completed_.push_back(component_start_);
    append(Text(1, separator));
    component_start_ = text_.size();
  }

  Text text_;
  std::vector<std::size_t> completed_;  // where each complete component starts
  std::size_t component_start_ = 0;
  int base_ = 0;
  int extension_ = 0;
  int dots_ = 0;  // the component so far is "." (1) or ".." (2)
  bool in_extension_ = false;
  bool dropping_ = false;
  bool wildcard_ = false;
  int error_ = 0;
};

}  // namespace

FullNameOutcome try_full_name(const Text& name, NameUse use) {
  if (use == NameUse::kOpen) {
    if (name.empty()) return {{}, kBadFileNumber};
    const DeviceName device = device_of(name);
    if (device != DeviceName::kNone) {
      Text prefix;
      for (std::size_t i = 0; i < 5; ++i) prefix += static_cast<char>(upper_letter(at(name, i)));
      return {{prefix, false, device}, 0};
    }
  }
  platform::FileSystem& files = platform::file_system();
  std::size_t i = 0;
  char drive = files.current_drive();
  if (name.size() >= 2 && name[1] == ':') {
    drive = static_cast<char>(upper_letter(at(name, 0)));
    i = 2;
  }
  FullNameBuilder builder;
  const bool relative = i == name.size() || !is_separator(at(name, i));
  std::optional<Text> directory;
  if (relative) {
    directory = files.current_directory(drive);
    if (!directory) return {{}, kDeviceUnavailable};
  }
  builder.start(drive, directory);
  if (!relative) {
    builder.root(name[i]);
    ++i;
  }
  while (i < name.size() && !builder.failed()) {
    const std::size_t n = char_width_at(name, i);
    builder.add(std::string_view(name).substr(i, n));
    i += n;
  }
  builder.finish();
  if (builder.failed()) return {{}, builder.error()};
  return {builder.result(), 0};
}

std::optional<Text> disk_file_name(const Text& name) {
  const FullNameOutcome outcome = try_full_name(name, NameUse::kOpen);
  if (outcome.error != 0 || outcome.name.is_pattern ||
      outcome.name.device != DeviceName::kNone) {
    return std::nullopt;
  }
  return outcome.name.text;
}

FullName full_name(const Text& name, NameUse use) {
  FullNameOutcome outcome = try_full_name(name, use);
  if (outcome.error != 0) raise_error(outcome.error);
  return outcome.name;
}

}  // namespace plenta
