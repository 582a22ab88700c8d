// Uint128: the compiler's 128-bit unsigned integer, for the exact products of number text.
#pragma once

namespace plenta {

// __extension__ keeps -Wpedantic quiet: the type is a GCC and Clang extension.
__extension__ typedef unsigned __int128 Uint128;

}  // namespace plenta
