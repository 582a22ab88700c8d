// The DOS file-name rules the Linux file services need: comparing names without regard
// to the case of a-z, splitting a full name into components, telling which directory
// entries are 8.3 names, and matching them against a search pattern.
//
// Every name here is Shift_JIS bytes. A lead byte (0x81-0x9F, 0xE0-0xFC) and the byte
// after it are one character: the second byte of "ソ" (0x83 0x5C) is no separator and
// the second byte of "ア" in some kanji may be 0x61-0x7A, which is no letter.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace plenta::platform {

// a-z become A-Z; second bytes of double-byte characters and every other byte stay:
// "dxfhead.txt" -> "DXFHEAD.TXT", "\x83\x61" stays "\x83\x61".
std::string upper_case_letters(std::string_view name);

// Equal once a-z are upper-cased (characters, not bytes): ("4934.dxf", "4934.DXF") -> true.
bool same_name_ignoring_case(std::string_view a, std::string_view b);

// A full name "C:\WORK\4934.DXF" (or with "/" separators) split after its drive and
// root separator: {"WORK", "4934.DXF"}. A name ending in a separator ends in an empty
// component: "C:\WORK\" -> {"WORK", ""}; the root "C:\" -> {""}.
std::vector<std::string> split_components(std::string_view full_name);

// The 8.3 limits of a directory entry's name: 8 bytes of base, 3 of extension.
inline constexpr std::size_t kBaseBytes = 8;
inline constexpr std::size_t kExtensionBytes = 3;

// The bytes no name may hold anywhere, full name or pattern: the control bytes below
// 0x20 and " + , : ; < = > [ ] |. ('"' -> true, '.' -> false, '*' -> false.)
constexpr bool is_forbidden_in_name(unsigned char byte) {
  switch (byte) {
    case '"': case '+': case ',': case ':': case ';': case '<': case '=': case '>':
    case '[': case ']': case '|':
      return true;
    default:
      return byte < 0x20;
  }
}

// A name the DOS file system could hold: 1-8 bytes of base, optionally "." and 1-3
// bytes of extension, double-byte characters whole, no byte below 0x20, none of
// " * + , . / : ; < = > ? [ \ ] | in the parts, not starting with ".".
// "DXFHEAD.TXT" -> true, "LONGFILENAME.TXT" -> false, ".PROFILE" -> false, "X." -> false.
// Expects a-z already upper-cased; a lower-case letter is accepted too.
bool is_short_name(std::string_view name);

// Whether the directory entry `name` (upper-cased, or "." / "..") is found by the
// search pattern `pattern` (the last component of a full name). Both are laid out as
// the 8-byte base and 3-byte extension of a directory entry, padded with blanks; a "*"
// fills the rest of its field with "?"; a "?" matches any byte, the padding included.
// ("DXFHEAD.TXT", "*.*") -> true; ("README", "*") -> true; ("A.TXT", "*") -> false;
// ("A.TXT", "A?.TXT") -> true; ("..", "*.*") -> true.
bool matches_pattern(std::string_view name, std::string_view pattern);

}  // namespace plenta::platform
