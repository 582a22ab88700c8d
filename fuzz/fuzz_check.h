// Fuzzing support: the check that stops a fuzz target when a property is broken, and
// the Shift_JIS character walk the targets judge texts by.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "conventions/text/text.h"

namespace plenta::fuzzing {

// A broken property is a finding: say which and abort, so that libFuzzer keeps the input
// and the replay program fails.
[[noreturn]] inline void property_broken(const char* what, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: property broken: %s\n", file, line, what);
  std::abort();
}

#define FUZZ_REQUIRE(condition)                                                            \
  do {                                                                                     \
    if (!(condition)) ::plenta::fuzzing::property_broken(#condition, __FILE__, __LINE__); \
  } while (false)

// The index of every character start of `text`, and its length at the end, reading a
// lead byte and the byte after it as one character; nothing when a lead byte is the last
// byte (a double-byte character split off its second byte).
//   character_starts("a\x8A\xBF" "b") -> {0, 1, 3, 4}
inline std::vector<std::size_t> character_starts(std::string_view text) {
  std::vector<std::size_t> starts;
  std::size_t i = 0;
  while (i < text.size()) {
    starts.push_back(i);
    i += is_lead_byte(static_cast<unsigned char>(text[i])) ? 2 : 1;
  }
  if (i != text.size()) return {};
  starts.push_back(i);
  return starts;
}

// No double-byte character of `text` lacks its second byte.
inline bool whole_characters(std::string_view text) { return !character_starts(text).empty(); }

}  // namespace plenta::fuzzing
