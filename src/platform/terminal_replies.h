// TerminalReplies: the terminal's answers to the start-up's questions, told apart from keys.
//
// At start-up the program asks the terminal whether its autowrap is on (DECRQM,
// ESC [ ? 7 $ p), then for its attributes (DA1, ESC [ c), which nearly every terminal
// answers: a terminal that knows DECRQM answers it before DA1, so once the attributes
// have come no other answer is awaited. The answers arrive among the keys typed:
//   ESC [ ? 7 ; Ps $ y    autowrap: Ps 1 or 3 on, 2 or 4 off, 0 not known
//   ESC [ ? Pn ; ... c    the attributes
// Every other byte is a key, in its order.
#pragma once

#include <optional>
#include <string>

namespace plenta::platform {

struct TerminalReplies {
  std::optional<bool> autowrap;  // from the DECRQM answer, when it gave one
  bool attributes = false;       // the DA1 answer has come
};

// Takes the complete answers out of `bytes` into `replies` and gives the bytes before
// and between them that are keys. An answer's beginning at the end of `bytes` stays
// there for the bytes still to come, unless `last` (no more will come: it is keys).
//   "a\x1b[?7;2$y\x1b[?1;2cb" -> "ab", autowrap off, attributes seen, bytes ""
//   "a\x1b[?7"                -> "a", bytes "\x1b[?7" (last: "a\x1b[?7", bytes "")
std::string take_terminal_replies(std::string& bytes, TerminalReplies& replies, bool last);

}  // namespace plenta::platform
