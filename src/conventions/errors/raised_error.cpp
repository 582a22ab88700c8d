#include "conventions/errors/raised_error.h"

#include <cstdio>

namespace plenta {

const char* RaisedError::what() const noexcept {
  static thread_local char text[24];
  std::snprintf(text, sizeof text, "error %u", static_cast<unsigned>(code_));
  return text;
}

void raise_error(int code, SourcePlace where) {
  // The report shows an address in segment:offset form; the system has no real
  // addresses, so the segment names the source file (a hash) and the offset its line.
  std::uint32_t segment = 0x1000;
  for (const char* p = where.file_name(); *p != '\0'; ++p) {
    segment = (segment * 31u + static_cast<unsigned char>(*p)) & 0xFFFFu;
  }
  const std::uint32_t offset = where.line() & 0xFFFFu;
  throw RaisedError(static_cast<std::uint16_t>(code), (segment << 16) | offset);
}

}  // namespace plenta
