/*
 * Walks the line once, alternately skipping blanks and copying out the word that follows.
 */
#include "platform/command_words.h"

namespace plenta::platform {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::vector<std::string> command_words(std::string_view line) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && is_blank(line[i])) ++i;
    const std::size_t start = i;
    while (i < line.size() && !is_blank(line[i])) ++i;
    // After trailing blanks i equals start; without this test "DEL " would yield an empty second
    // word.
    if (i > start) words.emplace_back(line.substr(start, i - start));
  }
  return words;
}

}  // namespace plenta::platform
