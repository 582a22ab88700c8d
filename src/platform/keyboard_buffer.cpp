#include "platform/keyboard_buffer.h"

#include "platform/key_codes.h"

namespace plenta::platform {
namespace {

// The cursor keys do not end a pause, so that a user moving about does not resume it.
bool leaves_pause(int code) { return code >= kKeyRight && code <= kKeyDown; }

}  // namespace

void KeyboardBuffer::accept(const KeyEvent& event) {
  switch (event.kind) {
    case KeyEvent::Kind::kStop:
      stop_pressed_ = true;
      paused_ = false;
      return;
    case KeyEvent::Kind::kPause:
      paused_ = true;
      return;
    case KeyEvent::Kind::kRefused:
      paused_ = false;
      return;
    case KeyEvent::Kind::kKey:
      if (!paused_) {
        keys_.push_back(event.code);
        if (event.second >= 0) keys_.push_back(event.second);
      } else if (!leaves_pause(event.code)) {
        paused_ = false;
      }
      return;
  }
}

std::optional<int> KeyboardBuffer::take_key() {
  if (paused_ || keys_.empty()) return std::nullopt;
  const int code = keys_.front();
  keys_.pop_front();
  return code;
}

bool KeyboardBuffer::take_stop_press() {
  const bool pressed = stop_pressed_;
  stop_pressed_ = false;
  return pressed;
}

}  // namespace plenta::platform
