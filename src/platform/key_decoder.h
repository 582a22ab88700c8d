// KeyDecoder: the bytes a terminal sends for each key, turned into the console's key codes.
//
// Fed one byte at a time as they arrive from the keyboard in raw mode. Ordinary bytes
// are keys of their own code (Ctrl+letters included). The special keys arrive as escape
// sequences and become the line editor's codes:
//
//   ESC [ C   ESC O C           -> 28  cursor right
//   ESC [ D   ESC O D           -> 29  cursor left
//   ESC [ A   ESC O A           -> 30  cursor up
//   ESC [ B   ESC O B           -> 31  cursor down
//   ESC [ H   ESC O H   ESC [ 1 ~   ESC [ 7 ~   -> 11  Home
//   ESC [ F   ESC O F   ESC [ 4 ~   ESC [ 8 ~   -> 14  End
//   ESC [ 2 ~                   -> 18  Insert
//   ESC [ 3 ~                   -> 127 Delete
//   0x7F  0x08                  -> 8   Backspace (terminals send either)
//   ESC, then nothing in time   -> 27  a lone ESC (expire tells it from a sequence)
//
// Modifiers (ESC [ 1 ; 5 C) leave the key as it is. Function keys (ESC O P, ESC [ 1 5 ~,
// ESC [ [ A ...) and every sequence not listed enter nothing. Two bytes are not keys:
// 0x1C (Ctrl+\) is the STOP key and 0x13 (Ctrl+S) the pause key; 28 comes only from the
// arrow. Bytes of 0x80 and above are characters of the terminal's codeset: UTF-8 is
// converted to Shift_JIS, whose one or two bytes arrive as keys (a character with no
// Shift_JIS form is refused); under a Shift_JIS terminal they pass unchanged; under any
// other codeset (EUC-JP ...) the bytes of a character are gathered until the
// terminal's converter (platform/encoding.h) makes one character of them.
#pragma once

#include <string>
#include <vector>

#include "platform/encoding.h"

namespace plenta::platform {

struct KeyEvent {
  enum class Kind {
    kKey,      // `code` 0-255 for the line editor; a double-byte character is one
               // key press with its lead byte in `code` and its second byte in `second`
    kStop,     // the STOP key
    kPause,    // Ctrl+S
    kRefused,  // a typed character that has no Shift_JIS form (the bell answers it)
  };
  Kind kind;
  int code = 0;
  int second = -1;

  friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
};

// What the terminal's locale says typed characters are.
enum class KeyboardCodeset { kUtf8, kShiftJis, kOther };

class KeyDecoder {
 public:
  explicit KeyDecoder(KeyboardCodeset codeset) : codeset_(codeset) {}
  // The terminal's codeset, which outlives the decoder.
  explicit KeyDecoder(const TerminalCodeset& codeset)
      : codeset_(codeset.kind() == TerminalCodeset::Kind::kShiftJis ? KeyboardCodeset::kShiftJis
                 : codeset.kind() == TerminalCodeset::Kind::kUtf8   ? KeyboardCodeset::kUtf8
                                                                    : KeyboardCodeset::kOther),
        other_(&codeset) {}

  // Takes the next byte; appends the events it completes to `out` (none while a
  // sequence or a character is incomplete).
  void feed(unsigned char byte, std::vector<KeyEvent>& out);

  // True while the bytes fed so far may still be the start of a longer sequence: the
  // caller waits a short while for more before calling expire.
  bool waiting() const { return state_ != State::kGround; }

  // Nothing followed in time: a lone ESC becomes key 27; a cut-off escape sequence is
  // dropped; a cut-off character is refused.
  void expire(std::vector<KeyEvent>& out);

 private:
  enum class State {
    kGround,
    kEscape,         // ESC seen
    kCsi,            // ESC [ and its parameter bytes
    kSs3,            // ESC O
    kLinuxFunction,  // ESC [ [ (the Linux console's F1-F5)
    kCharacter,      // inside a UTF-8 character or a Shift_JIS pair
  };

  void ground(unsigned char byte, std::vector<KeyEvent>& out);
  void finish_character(std::vector<KeyEvent>& out);
  void other_character(unsigned char byte, std::vector<KeyEvent>& out);

  KeyboardCodeset codeset_;
  const TerminalCodeset* other_ = nullptr;  // kOther's converter
  State state_ = State::kGround;
  std::string pending_;      // CSI parameter bytes, or the bytes of a character
  std::size_t awaited_ = 0;  // bytes still missing from the character
};

}  // namespace plenta::platform
