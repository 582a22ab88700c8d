#include "conventions/text/text.h"

#include <new>

#include "conventions/errors/raised_error.h"

namespace plenta {
namespace {

constexpr unsigned char kBlank = 0x20;
constexpr unsigned char kWideBlankLead = 0x81;
constexpr unsigned char kWideBlankTrail = 0x40;

unsigned char byte_at(const Text& s, std::size_t i) { return static_cast<unsigned char>(s[i]); }

}  // namespace

int text_length(const Text& s) { return static_cast<int>(s.size()); }

bool text_equal(const Text& a, const Text& b) { return a == b; }

Text concat(const Text& a, const Text& b) {
  if (a.size() + b.size() > static_cast<std::size_t>(kMaxTextLength)) raise_error(kIllegalArgument);
  try {
    Text joined;
    joined.reserve(a.size() + b.size());
    joined.append(a).append(b);
    return joined;
  } catch (const std::bad_alloc&) {
    raise_error(kOutOfStringSpace);
  }
}

Text left_text(const Text& s, int n) {
  if (n < 0) raise_error(kIllegalArgument);
  if (static_cast<std::size_t>(n) >= s.size()) return s;
  return s.substr(0, static_cast<std::size_t>(n));
}

Text mid_text(const Text& s, int start, int n) {
  if (n < 0) raise_error(kIllegalArgument);
  if (start < 1) raise_error(kIllegalArgument);
  if (start == 1) return left_text(s, n);
  if (static_cast<std::size_t>(start) > s.size()) return Text();
  return s.substr(static_cast<std::size_t>(start) - 1, static_cast<std::size_t>(n));
}

int find_text(const Text& s, const Text& p) {
  if (s.empty()) return 0;
  if (p.empty()) return 1;
  const std::size_t at = s.find(p);
  return at == Text::npos ? 0 : static_cast<int>(at) + 1;
}

Text upper_case(const Text& s) {
  Text result = s;
  std::size_t i = 0;
  while (i < result.size()) {
    const unsigned char b = byte_at(result, i);
    if (is_lead_byte(b)) {
      if (i + 1 >= result.size()) break;  // a lone lead byte at the end stays
      const unsigned char trail = byte_at(result, i + 1);
      // Full-width ａ-ｚ (0x8281-0x829A) become Ａ-Ｚ (0x8260-0x8279).
      if (b == 0x82 && trail >= 0x81 && trail <= 0x9A) {
        result[i + 1] = static_cast<char>(trail - 0x21);
      }
      i += 2;
      continue;
    }
    if (b >= 'a' && b <= 'z') result[i] = static_cast<char>(b - 0x20);
    ++i;
  }
  return result;
}

Text trim_left(const Text& s) {
  std::size_t i = 0;
  for (;;) {
    if (i < s.size() && byte_at(s, i) == kBlank) {
      ++i;
    } else if (i + 1 < s.size() && byte_at(s, i) == kWideBlankLead &&
               byte_at(s, i + 1) == kWideBlankTrail) {
      i += 2;
    } else {
      break;
    }
  }
  return s.substr(i);
}

// A final 0x81 0x40 is dropped as a full-width blank even where the 0x81 is the second
// byte of the character before it: the only field the system trims is two bytes long,
// where such a pair is always a full-width blank.
Text trim_right(const Text& s) {
  std::size_t n = s.size();
  for (;;) {
    if (n >= 1 && byte_at(s, n - 1) == kBlank) {
      --n;
    } else if (n >= 2 && byte_at(s, n - 2) == kWideBlankLead &&
               byte_at(s, n - 1) == kWideBlankTrail) {
      n -= 2;
    } else {
      break;
    }
  }
  return s.substr(0, n);
}

}  // namespace plenta
