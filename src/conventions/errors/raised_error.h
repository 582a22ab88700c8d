// RaisedError: the numbered failure that an operation raises instead of returning.
//
// An operation completes or raises exactly one code through raise_error, and control
// never comes back to it. Only the error trap (traps.h) and the program's ending catch
// a RaisedError; nothing else in the system inspects or swallows one. This module stands
// on nothing but the standard library, so every layer can raise: raise_error(kDiskFull).
#pragma once

#include <cstdint>
#include <exception>
#if __has_include(<source_location>)
#include <source_location>
#endif

#include "conventions/errors/error_codes.h"

namespace plenta {

// Where raise_error was called. Clang before 15 has the builtins but not the library
// type (the fuzzing build is made with it), and the C++ library of Debian's emscripten
// has not even the header (the web page's build): a stand-in with the same two members.
#ifdef __cpp_lib_source_location
using SourcePlace = std::source_location;
#else
struct SourcePlace {
  static constexpr SourcePlace current(const char* file = __builtin_FILE(), unsigned line = __builtin_LINE()) {
    return SourcePlace{file, line};
  }
  constexpr const char* file_name() const { return file_; }
  constexpr unsigned line() const { return line_; }

 private:
  constexpr SourcePlace(const char* file, unsigned line) : file_(file), line_(line) {}
  const char* file_;
  unsigned line_;
};
#endif

class RaisedError : public std::exception {
 public:
  RaisedError(std::uint16_t code, std::uint32_t location) noexcept
      : code_(code), location_(location) {}

  // The error code, 1 to 255 for the operations of the system (53: file not found ...).
  std::uint16_t code() const noexcept { return code_; }

  // Where the failed step was called, as segment:offset for the fatal error report.
  std::uint32_t location() const noexcept { return location_; }

  const char* what() const noexcept override;

 private:
  std::uint16_t code_;
  std::uint32_t location_;
};

// Raises error `code` at the caller's place; never returns.
[[noreturn]] void raise_error(int code, SourcePlace where = SourcePlace::current());

}  // namespace plenta
