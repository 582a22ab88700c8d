// TerminalOwner: the one keeper of the terminal's state as the program found it.
//
// A terminal left in raw mode, with a scrolling region or without its cursor is the worst
// thing this program could do to a user, so one object holds what must be given back
// and gives it back on every way out: the normal ending (hand_back), the destructor (an
// exit from anywhere), and the signals that end a process, where the handler restores
// the terminal with async-signal-safe calls only (tcsetattr, write) and then lets the
// signal end the process as it would have:
//   SIGHUP SIGINT SIGTERM SIGPIPE SIGALRM SIGUSR1 SIGUSR2 SIGXCPU SIGVTALRM SIGPROF
//   and the crash signals SIGSEGV SIGBUS SIGFPE SIGILL SIGABRT SIGTRAP SIGSYS.
// A signal ignored when the program started (nohup, a background job) stays ignored.
// SIGKILL and SIGSTOP cannot be caught; nothing can restore the terminal after them.
//
// SIGQUIT is the STOP key when it does not arrive as a key (Ctrl+\ while the keyboard
// is not in raw mode, or kill -QUIT): its handler only counts the press.
#pragma once

namespace plenta::platform {

class TerminalOwner {
 public:
  // Only one owner exists in a process: the signal handlers reach its state.
  TerminalOwner();
  ~TerminalOwner();
  TerminalOwner(const TerminalOwner&) = delete;
  TerminalOwner& operator=(const TerminalOwner&) = delete;

  // Installs the handlers of the signals above (once; later calls do nothing).
  void install_signal_handlers();
  // Puts back the dispositions the handlers replaced.
  void remove_signal_handlers();

  // Keyboard terminal `fd`: its modes are saved the first time, then raw mode is set.
  // From here on every way out restores the saved modes.
  void hold_keyboard(int fd);
  // The saved modes back on the keyboard (waiting for queued output first).
  void hand_back_keyboard();

  // The screen terminal `fd` is about to carry the program's modes (scrolling region,
  // autowrap off, cursor hidden); from here on every way out restores them.
  void hold_screen(int fd);
  // The cursor shape has been set too: the restore also asks for the default shape.
  void note_cursor_shape_changed();
  // Sends the restoring sequence: the whole screen scrolls again with the cursor where
  // it is, autowrap on, the cursor shown (and its shape the terminal's default).
  void hand_back_screen();

  // How many SIGQUIT presses have arrived since the program started; the caller keeps
  // the last count it saw.
  int quit_presses() const;
};

}  // namespace plenta::platform
