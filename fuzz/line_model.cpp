/*
 * Works out the expected lines in one forward pass: the text is cut at its end mark first, then
 * each turn of the outer loop builds one line, and a line that grows too long stops the pass with
 * the earlier lines kept.
 */
#include "line_model.h"

#include <algorithm>

namespace plenta::fuzzing {
namespace {

// The text ends at the first 0x1A of a disk file.
std::string_view readable_text(std::string_view bytes, bool device) {
  if (device) return bytes;
  return bytes.substr(0, std::min(bytes.find('\x1A'), bytes.size()));
}

}  // namespace

ModelLines model_lines(std::string_view bytes, bool device) {
  const std::string_view text = readable_text(bytes, device);
  ModelLines model;
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n) {
    Text line;
    bool too_long = false;
    auto add = [&](char c) {
      // Tested before the append, so 32,766 bytes pass and the next one sets the flag.
      if (line.size() >= kLongestLine) too_long = true;
      line += c;
    };
    while (i < n && !too_long) {
      const char c = text[i++];
      if (c == '\r') {
        if (i < n && text[i] == '\n') ++i;
        break;
      }
      if (c == '\n') {
        add(c);
        while (!too_long && i < n && text[i] == '\n') add(text[i++]);
        // Takes one CR only: in "A\n\r\r\n" the first is data and the second ends the line.
        if (!too_long && i < n && text[i] == '\r') add(text[i++]);
      } else if (c != '\0') {
        add(c);
      }
    }
    if (too_long) {
      model.failure = 5;
      return model;
    }
    model.lines.push_back(std::move(line));
  }
  return model;
}

}  // namespace plenta::fuzzing
