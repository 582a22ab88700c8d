// ConsoleControl: what the program's control needs from the terminal besides drawing and keys.
//
// The traps (conventions/console/traps.h) take the console over at start-up, hand it back
// at the ending and around a command, and watch the keyboard for the STOP key and the
// Ctrl+S pause at each polling point. The real terminal (platform/terminal.h) implements
// this next to ConsoleDevice; the trap tests use a fake that presses keys on cue.
#pragma once

namespace plenta::platform {

class ConsoleControl {
 public:
  virtual ~ConsoleControl() = default;

  // Start-up: finds L, sets the text window to rows 1..L-1 with row L blank (the hidden
  // function-key line), hides the cursor, puts the keyboard in raw mode and takes the
  // STOP key over. The screen's contents stay as they are.
  virtual void take_over() = 0;

  // The ending: the terminal exactly as take_over found it (modes, window, cursor), the
  // keyboard and the STOP key the operating system's again.
  virtual void hand_back() = 0;

  // Around a command: release gives the terminal back as hand_back does, reclaim takes it
  // over again as take_over does. STOP presses made in between are not seen.
  virtual void release() = 0;
  virtual void reclaim() = 0;

  // Reads what has been typed, without waiting, into the keyboard buffer. True when the
  // STOP key has been pressed since the last call: several presses answer true once.
  virtual bool take_stop_presses() = 0;

  // True when keys can be typed at any time (the keyboard is the terminal): every
  // polling point then looks at take_stop_presses. False when the only STOP press can be
  // the signal (redirected input): a polling point looks only once stop_signal_raised
  // (platform/stop_signal.h) is set.
  virtual bool watches_keyboard() const { return true; }

  // While the keyboard is watched, how many polling points go by between two looks at
  // take_stop_presses (1: every one). A keyboard read less often than every polling
  // point says so here, and raises stop_signal_raised when it notes a STOP press or a
  // pause between looks, so that the next polling point looks all the same.
  virtual int polls_per_look() const { return 1; }

  // True when Ctrl+S has paused the program and no key has resumed it yet.
  virtual bool pause_pending() = 0;

  // Waits until a key ends the pause; that key is discarded (a cursor key does not end
  // it; a STOP press does, and stays noted for take_stop_presses).
  virtual void wait_for_resume() = 0;
};

}  // namespace plenta::platform
