// LineEditor: the one-line editor of a question, a state machine fed one key code at a time.
//
// It holds the answer (0 to 255 Shift_JIS bytes), the cursor index and the insert mode;
// it knows nothing of the screen (AnswerDisplay shows it). A double-byte character is
// entered, moved over and deleted whole: its lead byte and its second byte arrive as two
// keys and are entered together.
//
//   abc <left> <left> x <enter>         -> "axc"        typing overwrites
//   abc <left> <left> <ins> x <enter>   -> "axbc"       insert mode
//   ab <tab> c <enter>                  -> "ab      c"  blanks up to index 8
//
// Key codes (named in platform/key_codes.h): 13 Enter, 8 backspace, 127 delete, 28/29
// right/left, 11 home, 14 (Ctrl+N) end, 2/6 (Ctrl+B/Ctrl+F) word left/right, 5 (Ctrl+E)
// delete to the end, 21 (Ctrl+U) and 27 (ESC) delete all, 9 tab, 18 insert, 20 (Ctrl+T)
// function-key display, 10 ignored, 3 (Ctrl+C) the break. 1, 4, 15-17 and 22-26 are
// entered as bytes, 0 enters 0xFE; 7, 12, 30, 31 (up, down) only sound the bell. 19
// (Ctrl+S) is the pause key and is taken by the keyboard before the editor; should it
// arrive, it only sounds the bell.
#pragma once

#include <cstddef>

#include "conventions/text/text.h"
#include "platform/key_codes.h"

namespace plenta {

class LineEditor {
 public:
  // What a key did: the answer goes on being edited, the key was refused (sound the
  // bell; the answer may still have changed, as when a tab meets the limit), the answer
  // was accepted, or the break was pressed.
  enum class Outcome { kEditing, kRefused, kAccepted, kBreak };

  // The longest answer, in bytes.
  static constexpr std::size_t kMaxAnswer = 255;

  // Takes one key code, 0-255.
  Outcome feed(int key);

  const Text& answer() const { return answer_; }
  // The cursor index, 0 to the answer's length, always at the start of a character.
  std::size_t cursor() const { return cursor_; }
  bool insert_mode() const { return insert_mode_; }
  // The function-key display on row L, switched by Ctrl+T (the program's own
  // function-key line stays blank either way).
  bool function_keys_shown() const { return function_keys_shown_; }

 private:
  Outcome feed_key(int key);
  // Enters one character (one or two bytes) at the cursor, by the insert mode.
  Outcome enter(const Text& character);
  Outcome tab();
  Outcome move_right();
  void erase_before_cursor();
  void erase_at_cursor();
  void word_left();
  void word_right();

  std::size_t width_at(std::size_t index) const;
  std::size_t start_before(std::size_t index) const;
  bool word_character_at(std::size_t index) const;

  Text answer_;
  std::size_t cursor_ = 0;
  bool insert_mode_ = false;
  bool function_keys_shown_ = false;
  int pending_lead_ = -1;  // a lead byte waiting for its second byte
};

}  // namespace plenta
