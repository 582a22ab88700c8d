// The two ways out of the program's flow that are not numbered errors.
//
// Both are thrown and caught only by the program's own control (traps.h); they do not
// derive from std::exception so that no handler of ordinary failures can swallow them.
#pragma once

namespace plenta {

// Thrown by end_program: the steps in progress are abandoned and the ending follows.
struct ProgramEnd {};

// Thrown by ask_line after Ctrl+C (the break): "*Break*" is already on the console and
// the keyboard buffer emptied; the program ends with the break's code outstanding.
struct BreakPressed {};

// The code of the break, outside the trappable codes 1-255.
inline constexpr int kBreakCode = 256;

}  // namespace plenta
