// TerminalOwner: the one keeper of the terminal's state as the program found it.
//
// A terminal left in raw mode, with a scrolling region or without its cursor is the worst
// thing this program could do to a user, so one object holds what must be given back
// and gives it back on every way out: the normal ending (hand_back), the destructor (an
// exit from anywhere), and the signals that end a process, where the handler restores
// the terminal with async-signal-safe calls only (tcsetattr, write) and then lets the
// signal end the process as it would have:
//   SIGHUP SIGINT SIGTERM SIGALRM SIGUSR1 SIGUSR2 SIGXCPU SIGVTALRM SIGPROF
//   and the crash signals SIGSEGV SIGBUS SIGFPE SIGILL SIGABRT SIGTRAP SIGSYS.
// A signal ignored when the program started (nohup, a background job) stays ignored.
// A SIGINT that the terminal itself sent (a Ctrl+C) while the keyboard is in raw mode is
// a late one of a command's Ctrl+C (the kernel may deliver it just after the mode
// changed back) and ends nothing; a SIGINT sent with kill still ends the program.
// SIGKILL and SIGSTOP cannot be caught; nothing can restore the terminal after them.
//
// Signals that are no ending the user meant do not end the program:
//   SIGPIPE   ignored: output to a standard output nobody reads any more fails with
//             EPIPE and is dropped (the terminal layer stops writing there)
//   SIGXFSZ   ignored: a write beyond the file-size limit fails with EFBIG, which the
//             file layer reports as a full disk
//   SIGTSTP   the terminal handed back as found, then the process stops as it would
//             have (the default action, raised again); on the continue it is taken
//             again, see SIGCONT. While screen bytes wait for their flush
//             (note_output_waiting) the stop is deferred to the next polling point,
//             which sends them first (take_stop_deferred, stop_now)
//   SIGCONT   latched (continued()): the terminal layer takes the terminal again at
//             the next point it looks at the keyboard or the screen; after a SIGSTOP,
//             which cannot be caught, the same
//   SIGWINCH  latched (resized()): a resized terminal has reset its scrolling region
// The latched signals also write a byte into a wake-up pipe (wake_fd()) so that a wait
// for a key returns for them.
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
  // The terminal `fd` of the standard output while the keys come from elsewhere (a
  // file): its modes are saved the first time, then its echo is switched off, so that
  // keys typed at it (the STOP key's "^\" among them) cannot move the program's output;
  // its signals stay, with NOFLSH, so that the STOP key's SIGQUIT flushes no output
  // queued for it. Every way out restores the saved modes, as for the keyboard.
  void hold_quiet_output(int fd);
  // The saved modes back on the keyboard (waiting for queued output first).
  void hand_back_keyboard();

  // The screen terminal `fd` is about to carry the program's modes (scrolling region,
  // autowrap off, cursor hidden); from here on every way out restores them.
  void hold_screen(int fd);
  // The cursor shape has been set too: the restore also asks for the default shape.
  void note_cursor_shape_changed();
  // The terminal reported at start-up that its autowrap was off: the restore leaves it
  // off. (Without a report the restore switches it on, the usual state of a terminal.)
  void note_autowrap_found_off();
  // Sends the restoring sequence: the whole screen scrolls again with the cursor where
  // it is, autowrap as found, the cursor shown (and its shape the terminal's default).
  void hand_back_screen();

  // How many SIGQUIT presses have arrived since the program started; the caller keeps
  // the last count it saw.
  int quit_presses() const;

  // Whether screen bytes are kept back for a later flush. A SIGTSTP that comes while
  // they are is noted (take_stop_deferred, true once) instead of stopping, so that they
  // go out before the terminal is handed back; stop_now then stops as the signal would
  // have.
  void note_output_waiting(bool waiting);
  bool stop_deferred() const;
  bool take_stop_deferred();
  void stop_now();

  // True once after a SIGCONT (the process went on after a stop), true once after a
  // SIGWINCH (the terminal changed its size); each clears its latch.
  bool take_continued();
  bool take_resized();
  // The reading end of the wake-up pipe (non-blocking; -1 when none could be made), and
  // the bytes in it thrown away.
  int wake_fd() const;
  void drain_wake_fd();
};

}  // namespace plenta::platform
