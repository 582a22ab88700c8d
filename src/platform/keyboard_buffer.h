// KeyboardBuffer: keys typed and not read yet, the STOP press noted, the Ctrl+S pause.
//
// The terminal feeds it the decoded key events as it reads them, at a question and at
// every polling point, so that keys typed while no question is open wait here for the
// next one. The STOP press and the pause key never enter the buffer.
#pragma once

#include <deque>
#include <optional>

#include "platform/key_decoder.h"

namespace plenta::platform {

class KeyboardBuffer {
 public:
  // Files one event. While paused, the next key ends the pause and is discarded; the
  // cursor keys (28-31) are discarded and leave the pause in place; a STOP press ends it
  // and is noted. Refused characters count as keys here (the bell is the terminal's).
  void accept(const KeyEvent& event);

  // The oldest buffered key; nullopt when none is waiting or while paused.
  std::optional<int> take_key();

  // Empties the buffer; a noted STOP press and a pause stay.
  void discard_keys() { keys_.clear(); }

  // True once for the STOP presses noted since the last call, however many.
  bool take_stop_press();

  bool paused() const { return paused_; }
  void end_pause() { paused_ = false; }

 private:
  std::deque<int> keys_;
  bool stop_pressed_ = false;
  bool paused_ = false;
};

}  // namespace plenta::platform
