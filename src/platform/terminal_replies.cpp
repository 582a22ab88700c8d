/*
 * Walks the buffer once and stops at each ESC, where match_reply decides whether an answer starts.
 * A mode answer goes on to note_decrqm, an attributes answer sets its flag, and whatever matches
 * neither is copied to the keys. The caller keeps the buffer between calls and appends to it, so
 * an answer cut off is matched again from its ESC.
 */
#include "platform/terminal_replies.h"

#include <cstddef>
#include <string_view>

namespace plenta::platform {
namespace {

enum class Match { kNone, kPartial, kDecrqm, kAttributes };

// What the bytes from an ESC on are: `length` is the answer's when it is one.
Match match_reply(std::string_view bytes, std::size_t& length) {
  static constexpr std::string_view kIntroducer = "\x1b[?";
  for (std::size_t i = 0; i < kIntroducer.size(); ++i) {
    if (i == bytes.size()) return Match::kPartial;
    if (bytes[i] != kIntroducer[i]) return Match::kNone;
  }
  std::size_t j = kIntroducer.size();
  while (j < bytes.size() && ((bytes[j] >= '0' && bytes[j] <= '9') || bytes[j] == ';')) ++j;
  if (j == bytes.size()) return Match::kPartial;
  if (bytes[j] == 'c') {
    length = j + 1;
    return Match::kAttributes;
  }
  if (bytes[j] != '$') return Match::kNone;
  if (j + 1 == bytes.size()) return Match::kPartial;
  if (bytes[j + 1] != 'y') return Match::kNone;
  length = j + 2;
  return Match::kDecrqm;
}

// "7;2" -> off; another mode or a state not known: nothing.
void note_decrqm(std::string_view parameters, TerminalReplies& replies) {
  // Exactly three bytes, so "17;2" and "7;12" change nothing.
  if (parameters.size() != 3 || parameters.substr(0, 2) != "7;") return;
  switch (parameters[2]) {
    case '1': case '3': replies.autowrap = true; break;
    case '2': case '4': replies.autowrap = false; break;
    default: break;
  }
}

}  // namespace

std::string take_terminal_replies(std::string& bytes, TerminalReplies& replies, bool last) {
  std::string keys;
  std::size_t i = 0;
  while (i < bytes.size()) {
    if (bytes[i] != '\x1b') {
      keys += bytes[i++];
      continue;
    }
    std::size_t length = 0;
    const Match match = match_reply(std::string_view(bytes).substr(i), length);
    if (match == Match::kPartial && !last) break;
    if (match == Match::kDecrqm) {
      // "\x1b[?7;2$y" has length 8: without the 3 introducer bytes and the "$y", 8 - 5 = 3 bytes
      // are left, "7;2".
      note_decrqm(std::string_view(bytes).substr(i + 3, length - 5), replies);
    } else if (match == Match::kAttributes) {
      replies.attributes = true;
    } else {
      // Only the ESC is passed on; an answer may still begin at a later byte.
      keys += bytes[i++];
      continue;
    }
    i += length;
  }
  if (last) {
    keys.append(bytes, i, std::string::npos);
    bytes.clear();
  } else {
    bytes.erase(0, i);
  }
  return keys;
}

}  // namespace plenta::platform
