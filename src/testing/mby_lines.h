// The lines of a map boundary file as the passes' tests write them: a line record of a
// class and a count, and a coordinate line of whole-number vertex slots.
#pragma once

#include <initializer_list>
#include <string>
#include <utility>

#include "conventions/text/text.h"

namespace plenta::testing {

// A line record: the class in columns 5-6, the count in columns 50-55.
//   line_record(" 1", "     9") -> "L  1 1" + 43 blanks + "     9"
inline Text line_record(const Text& class_code, const Text& count) {
  return "L  1" + class_code + Text(43, ' ') + count;
}

// A coordinate line of whole-number slots, each x and y right-aligned in five columns:
//   coordinates({{2500, 10000}}) -> " 250010000"
inline Text coordinates(std::initializer_list<std::pair<int, int>> slots) {
  Text line;
  for (const auto& [x, y] : slots) {
    for (int value : {x, y}) {
      const std::string digits = std::to_string(value);
      line += Text(5 - digits.size(), ' ') + digits;
    }
  }
  return line;
}

}  // namespace plenta::testing
