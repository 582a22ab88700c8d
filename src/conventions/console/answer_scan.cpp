#include "conventions/console/answer_scan.h"

#include <cstddef>

#include "platform/sjis_char.h"

namespace plenta {
namespace {

constexpr char kQuote = '"';
constexpr char kComma = ',';

// The answer read one character at a time, a double-byte character as one.
class Characters {
 public:
  explicit Characters(const Text& text) : text_(text) {}

  bool at_end() const { return at_ == text_.size(); }
  std::size_t position() const { return at_; }
  std::size_t width() const {
    return char_width_at(text_, at_);
  }
  // The current character is the one-byte character `c` (never the second byte of a
  // double-byte one).
  bool is(char c) const { return !at_end() && width() == 1 && text_[at_] == c; }
  bool is_full_width_space() const {
    return !at_end() && width() == 2 && text_[at_] == '\x81' && text_[at_ + 1] == '\x40';
  }
  void next() { at_ += width(); }

 private:
  const Text& text_;
  std::size_t at_ = 0;
};

// The blanks skipped before a value and after its closing quote.
void skip_blanks(Characters& chars) {
  while (chars.is(' ') || chars.is('\t') || chars.is('\n') || chars.is_full_width_space()) {
    chars.next();
  }
}

}  // namespace

std::optional<Text> scan_answer(const Text& answer) {
  Characters chars(answer);
  skip_blanks(chars);

  if (chars.is(kQuote)) {
    chars.next();
    const std::size_t start = chars.position();
    while (!chars.at_end() && !chars.is(kQuote)) chars.next();
    const Text value = answer.substr(start, chars.position() - start);
    if (chars.at_end()) return value;  // no closing quote: the rest, blanks and all
    chars.next();
    skip_blanks(chars);
    if (!chars.at_end()) return std::nullopt;
    return value;
  }

  // The value ends at a comma or at the end; its length without trailing blanks is
  // noted after each character that is not a space or a full-width space.
  const std::size_t start = chars.position();
  std::size_t kept_end = start;
  while (!chars.at_end() && !chars.is(kComma)) {
    const bool blank = chars.is(' ') || chars.is_full_width_space();
    chars.next();
    if (!blank) kept_end = chars.position();
  }
  if (!chars.at_end()) return std::nullopt;  // a comma: the answer holds more than one value
  return answer.substr(start, kept_end - start);
}

}  // namespace plenta
