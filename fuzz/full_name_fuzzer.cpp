// Fuzz target: the full-name rules over arbitrary names.
//
// Input: a settings byte, then the name. Settings: bits 0-1 the current drive (A-D),
// bits 2-4 its current directory (the root, \WORK, \WORK\SUB, a deep one near the length
// limit, a double-byte one, or none, which makes a relative name fail with 68), bit 5
// the listing's rules instead of the opens'.
//
// Properties: the outcome is a full name or one of the codes 52 (an empty name to an
// open), 64 and 68 (a relative name on a drive without a current directory); a full
// name is at most 129 bytes, begins with the drive, ":" and a separator, and holds no
// "." or ".." component, no component beginning with ".", no base of more than 8 bytes
// or extension of more than 3, no small letter a-z, control byte or reserved character
// (each judged by whole characters: a second byte may be any byte), no double-byte
// character split unless the name ended with a lone lead byte; the full name of a
// full name is itself. A device name is its upper-cased five-byte prefix. Where the name
// is of single bytes alone, the outcome is the one an independent reading of the rules
// gives (full_name_model.cpp): the same code, the same full name.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "conventions/files/full_name.h"
#include "full_name_model.h"
#include "fuzz_check.h"
#include "memory_file_system.h"

namespace {

using namespace plenta;

const std::optional<std::string> kDirectories[] = {
    "",
    "WORK",
    "WORK\\SUB",
    "D0000001\\D0000002\\D0000003\\D0000004\\D0000005\\D0000006\\D0000007\\D0000008\\D0000009\\D0000010\\"
    "D0000011\\D0000012\\D000013",
    "\x8A\xBF\x8E\x9A\\\x95\x5C",  // two kanji, then 0x95 0x5C, whose second byte is a "\"
    std::nullopt,
    "WORK.DIR",
    "A",
};

bool separator(char c) { return c == '\\' || c == '/'; }

// The full name's components, cut at "\" and "/" that are not second bytes.
std::vector<std::string_view> components(std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  std::size_t i = 0;
  while (i < path.size()) {
    if (is_lead_byte(static_cast<unsigned char>(path[i]))) {
      i += 2;
      continue;
    }
    if (separator(path[i])) {
      parts.push_back(path.substr(start, i - start));
      start = i + 1;
    }
    ++i;
  }
  parts.push_back(path.substr(start));
  return parts;
}

void require_component(std::string_view part) {
  if (part.empty()) return;
  FUZZ_REQUIRE(part != "." && part != "..");
  FUZZ_REQUIRE(part[0] != '.');
  std::size_t base = 0;
  std::size_t extension = 0;
  bool in_extension = false;
  for (std::size_t i = 0; i < part.size();) {
    const auto byte = static_cast<unsigned char>(part[i]);
    // A lead byte that ends the name is a byte of its own.
    const std::size_t width = is_lead_byte(byte) && i + 1 < part.size() ? 2 : 1;
    if (width == 1) {
      FUZZ_REQUIRE(byte >= 0x20 && !(byte >= 'a' && byte <= 'z'));
      FUZZ_REQUIRE(std::string_view("\"+,:;<=>[]|").find(static_cast<char>(byte)) == std::string_view::npos);
      if (byte == '.') {
        FUZZ_REQUIRE(!in_extension);
        in_extension = true;
        i += 1;
        continue;
      }
    }
    (in_extension ? extension : base) += width;
    i += width;
  }
  FUZZ_REQUIRE(base <= 8);
  FUZZ_REQUIRE(extension <= 3);
}

void require_full_name(const FullName& full, const Text& name) {
  const Text& text = full.text;
  FUZZ_REQUIRE(text.size() <= static_cast<std::size_t>(kMaxFullNameLength));
  FUZZ_REQUIRE(text.size() >= 3 && text[1] == ':' && separator(text[2]));
  // A lead byte that ends the name stays a lone byte; no whole character is split.
  if (fuzzing::whole_characters(name)) FUZZ_REQUIRE(fuzzing::whole_characters(text));
  for (const std::string_view part : components(std::string_view(text).substr(3))) require_component(part);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::uint8_t settings = size > 0 ? data[0] : 0;
  const Text name = size > 1 ? Text(reinterpret_cast<const char*>(data + 1), size - 1) : Text();
  const char drive = static_cast<char>('A' + (settings & 3));
  const std::optional<std::string>& directory = kDirectories[(settings >> 2) & 7];
  const NameUse use = (settings & 0x20) != 0 ? NameUse::kListing : NameUse::kOpen;

  fuzzing::MemoryFileSystem files;
  files.set_current_drive(drive);
  files.set_current_directory(drive, directory);
  const platform::ScopedFileSystem installed(files);

  const FullNameOutcome outcome = try_full_name(name, use);
  const int code = outcome.error;
  if (const auto expected = fuzzing::model_full_name(name, use == NameUse::kOpen, drive,
                                                          [&](char d) { return files.current_directory(d); })) {
    FUZZ_REQUIRE(code == expected->error);
    if (code == 0) {
      FUZZ_REQUIRE((outcome.name.device != DeviceName::kNone) == expected->device);
      if (!expected->device) {
        FUZZ_REQUIRE(outcome.name.text == expected->text);
        FUZZ_REQUIRE(outcome.name.is_pattern == expected->pattern);
      }
    }
  }
  FUZZ_REQUIRE(code == 0 || code == 52 || code == 64 || code == 68);
  if (code == 52) FUZZ_REQUIRE(use == NameUse::kOpen && name.empty());
  if (code != 0) return 0;
  const FullName& full = outcome.name;
  if (full.device != DeviceName::kNone) {
    FUZZ_REQUIRE(use == NameUse::kOpen && full.text.size() == 5 && full.text[4] == ':');
    return 0;
  }
  require_full_name(full, name);
  const FullNameOutcome again = try_full_name(full.text, use);
  FUZZ_REQUIRE(again.error == 0);
  FUZZ_REQUIRE(again.name.text == full.text);
  FUZZ_REQUIRE(again.name.is_pattern == full.is_pattern);
  return 0;
}
