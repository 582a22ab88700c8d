/*
 * Compares, splits and checks Shift_JIS file names by DOS rules, as pure functions that keep no
 * state. The functions where a second byte could pass for a letter or a separator step by whole
 * characters. Pattern matching instead turns the name and the pattern into fixed 11-byte fields
 * and compares them position by position.
 */
#include "platform/dos_names.h"

#include <array>

#include "platform/sjis_char.h"

namespace plenta::platform {
namespace {

unsigned char at(std::string_view s, std::size_t i) { return static_cast<unsigned char>(s[i]); }

bool is_separator(unsigned char byte) { return byte == '\\' || byte == '/'; }

// The bytes a DOS directory entry cannot hold: those no name may hold, and the
// separators and wildcards, which a full name or a pattern may.
bool is_forbidden(unsigned char byte) {
  return is_forbidden_in_name(byte) || is_separator(byte) || byte == '*' || byte == '?';
}

// The 11 bytes of a directory entry's name field: "DXFHEAD.TXT" -> "DXFHEADTXT" laid
// out as "DXFHEAD " + "TXT". In a pattern a "*" fills the rest of its field with "?".
std::array<char, 11> entry_field(std::string_view name, bool pattern) {
  std::array<char, 11> field;
  field.fill(' ');
  // Handled first because the dot would otherwise be taken as the start of an extension: "." would
  // come out as all blanks.
  if (name == "." || name == "..") {
    for (std::size_t i = 0; i < name.size(); ++i) field[i] = '.';
    return field;
  }
  // A plain byte search is enough here: ".", "*" and "?" lie below 0x40, where no Shift_JIS second
  // byte falls.
  const std::size_t dot = name.find('.');
  const std::string_view base = name.substr(0, dot);
  const std::string_view extension = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
  auto fill = [&](std::string_view part, std::size_t from, std::size_t width) {
    // Bytes beyond the field's width are dropped, so a base of "ABCDEFGHIJ" is laid out as
    // "ABCDEFGH".
    for (std::size_t i = 0; i < part.size() && i < width; ++i) {
      if (pattern && part[i] == '*') {
        for (std::size_t j = i; j < width; ++j) field[from + j] = '?';
        return;
      }
      field[from + i] = part[i];
    }
  };
  fill(base, 0, kBaseBytes);
  fill(extension, kBaseBytes, kExtensionBytes);
  return field;
}

}  // namespace

std::string upper_case_letters(std::string_view name) {
  std::string result(name);
  for (std::size_t i = 0; i < result.size(); i += char_width_at(result, i)) {
    const unsigned char b = at(result, i);
    if (b >= 'a' && b <= 'z') result[i] = static_cast<char>(b - 0x20);
  }
  return result;
}

bool same_name_ignoring_case(std::string_view a, std::string_view b) {
  // Upper-casing never changes the length, so names of different sizes are told apart without
  // building two strings.
  return a.size() == b.size() && upper_case_letters(a) == upper_case_letters(b);
}

std::vector<std::string> split_components(std::string_view full_name) {
  std::vector<std::string> components;
  std::size_t i = 0;
  if (full_name.size() >= 2 && full_name[1] == ':') i = 2;
  // Just one root separator is skipped; a further one yields an empty component.
  if (i < full_name.size() && is_separator(at(full_name, i))) ++i;
  std::string current;
  while (i < full_name.size()) {
    const std::size_t n = char_width_at(full_name, i);
    if (n == 1 && is_separator(at(full_name, i))) {
      components.push_back(current);
      current.clear();
    } else {
      current.append(full_name.substr(i, n));
    }
    i += n;
  }
  // Pushed even when empty, so the result always has at least one component, also for an empty
  // name.
  components.push_back(current);
  return components;
}

bool is_short_name(std::string_view name) {
  if (name.empty() || name[0] == '.') return false;
  std::size_t base = 0;
  std::size_t extension = 0;
  bool in_extension = false;
  for (std::size_t i = 0; i < name.size();) {
    const unsigned char b = at(name, i);
    std::size_t n = 1;
    if (is_lead_byte(b)) {
      if (i + 1 >= name.size()) return false;  // a lead byte without its second byte
      // The second byte is counted but not tested, so 0x5C is accepted there. "ABCDEFG" plus one
      // kanji counts 7 + 2 = 9 and fails the base limit.
      n = 2;
    } else if (b == '.') {
      if (in_extension) return false;
      in_extension = true;
      ++i;
      continue;
    } else if (is_forbidden(b)) {
      return false;
    }
    (in_extension ? extension : base) += n;
    if (base > kBaseBytes || extension > kExtensionBytes) return false;
    i += n;
  }
  return !in_extension || extension > 0;
}

bool matches_pattern(std::string_view name, std::string_view pattern) {
  const std::array<char, 11> entry = entry_field(name, false);
  const std::array<char, 11> wanted = entry_field(pattern, true);
  for (std::size_t i = 0; i < entry.size(); ++i) {
    if (wanted[i] != '?' && wanted[i] != entry[i]) return false;
  }
  return true;
}

}  // namespace plenta::platform
