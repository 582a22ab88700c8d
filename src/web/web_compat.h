// What the C++ library of Debian's emscripten lacks of C++20 and the converter uses,
// given to every file of the page's build (and to no other build): std::bit_cast, which
// the compiler has as a builtin.
#pragma once

#include <bit>

#if !defined(__cpp_lib_bit_cast)
namespace std {
template <class To, class From>
constexpr To bit_cast(const From& from) noexcept {
  return __builtin_bit_cast(To, from);
}
}  // namespace std
#endif
