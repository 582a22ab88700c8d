/*
 * Decides from a terminal's name whether it can place the cursor. The name selects a file under
 * each directory in turn, whose bytes are parsed just far enough to reach one string capability's
 * offset. The first file that parses settles the answer, even when that answer is no. Unreadable
 * or malformed files are passed over, and the name's prefix decides only when no file has
 * answered.
 */
#include "platform/terminal_kind.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string_view>

namespace plenta::platform {
namespace {

// The compiled description's magic numbers: 16-bit numbers, and 32-bit ones.
constexpr int kMagic = 0432;
constexpr int kMagic32 = 01036;
// The place of "cup" (cursor address) among the string capabilities.
constexpr std::size_t kCursorAddress = 10;

int short_at(const std::string& bytes, std::size_t at) {
  const auto low = static_cast<unsigned char>(bytes[at]);
  const auto high = static_cast<unsigned char>(bytes[at + 1]);
  // The cast to short restores the sign: bytes FF FF give 65535, then -1. The caller must ensure
  // that at + 1 is inside the string.
  return static_cast<short>(low | (high << 8));
}

// Whether the compiled description has cursor addressing; nullopt when the bytes are no
// description.
std::optional<bool> has_cursor_address(const std::string& bytes) {
  if (bytes.size() < 12) return std::nullopt;
  const int magic = short_at(bytes, 0);
  if (magic != kMagic && magic != kMagic32) return std::nullopt;
  const int names = short_at(bytes, 2);
  const int booleans = short_at(bytes, 4);
  const int numbers = short_at(bytes, 6);
  const int strings = short_at(bytes, 8);
  if (names < 0 || booleans < 0 || numbers < 0 || strings < 0) return std::nullopt;
  std::size_t at = 12 + static_cast<std::size_t>(names) + static_cast<std::size_t>(booleans);
  // The numbers start at an even offset: with 6 name bytes and 1 boolean, 12 + 6 + 1 = 19 becomes
  // 20. With no numbers, the cursor entry is then at 20 + 20 = 40.
  if (at % 2 != 0) ++at;
  at += static_cast<std::size_t>(numbers) * (magic == kMagic32 ? 4 : 2);
  // A table too short for the entry is a definite no, so the family list is not consulted.
  if (static_cast<std::size_t>(strings) <= kCursorAddress) return false;
  at += kCursorAddress * 2;
  if (at + 2 > bytes.size()) return std::nullopt;
  return short_at(bytes, at) >= 0;  // -1: absent, -2: cancelled
}

std::optional<std::string> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool in_a_family_with_cursor_addressing(std::string_view term) {
  static const char* const kFamilies[] = {"xterm", "screen", "tmux", "linux", "vt1", "vt2", "vt3", "vt4", "vt5",
                                          "rxvt", "konsole", "gnome", "putty", "alacritty", "kitty", "foot",
                                          "wezterm", "mlterm", "ansi", "cygwin", "mintty", "st-"};
  for (const char* family : kFamilies) {
    if (term.substr(0, std::strlen(family)) == family) return true;
  }
  // Matched whole, since "st" as a prefix would accept any name starting with those letters.
  return term == "st";
}

}  // namespace

bool terminal_addresses_cursor(const char* term, const std::vector<std::string>& directories) {
  if (term == nullptr || *term == '\0' || std::strchr(term, '/') != nullptr) return false;
  const std::string name = term;
  if (name == "dumb") return false;
  char hex[3];
  // The cast keeps a byte above 7F from being sign-extended into more than two digits; 'n' gives
  // "6e".
  std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(name[0]));
  for (const std::string& directory : directories) {
    for (const std::string& letter : {std::string(1, name[0]), std::string(hex)}) {
      const std::optional<std::string> bytes = read_file(directory + "/" + letter + "/" + name);
      if (!bytes) continue;
      // Tests whether there is an answer, not whether it is true: a false returns here too.
      if (const std::optional<bool> answer = has_cursor_address(*bytes)) return *answer;
    }
  }
  return in_a_family_with_cursor_addressing(name);
}

std::vector<std::string> terminfo_directories() {
  std::vector<std::string> directories;
  if (const char* own = std::getenv("TERMINFO"); own != nullptr && *own != '\0') directories.emplace_back(own);
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    directories.push_back(std::string(home) + "/.terminfo");
  }
  if (const char* list = std::getenv("TERMINFO_DIRS"); list != nullptr) {
    std::string_view rest = list;
    while (!rest.empty()) {
      const std::size_t colon = rest.find(':');
      // Without a colon, substr takes all that remains. "/a::/b" yields "/a" and "/b", the empty
      // entry being skipped.
      const std::string_view entry = rest.substr(0, colon);
      if (!entry.empty()) directories.emplace_back(entry);
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  for (const char* system : {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo", "/usr/lib/terminfo"}) {
    directories.emplace_back(system);
  }
  return directories;
}

}  // namespace plenta::platform
