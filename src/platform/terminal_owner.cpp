#include "platform/terminal_owner.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cassert>
#include <cerrno>
#include <csignal>
#include <cstddef>

#include "platform/stop_signal.h"
#include "platform/system_calls.h"

namespace plenta::platform {

volatile std::sig_atomic_t stop_signal_raised = 0;

namespace {

// The screen as the program found it. Of its modes the terminal is asked for autowrap
// only (a user may have switched it off); for the rest the usual state of a shell's
// terminal is the one found:
//   ESC 7        save the cursor position (ESC [ r below moves the cursor home)
//   ESC [ r      the scrolling region is the whole screen again
//   ESC 8        the cursor back where it was
//   ESC [ ? 7 h  autowrap on (ESC [ ? 7 l when it was found off)
//   ESC [ ? 25 h the cursor shown
constexpr char kScreenRestore[] = "\0337\033[r\0338\033[?7h\033[?25h";
constexpr char kScreenRestoreNoWrap[] = "\0337\033[r\0338\033[?7l\033[?25h";
//   ESC [ 0 SP q the cursor shape the terminal's user chose
constexpr char kShapeRestore[] = "\033[0 q";

constexpr int kEndingSignals[] = {SIGHUP,  SIGINT,  SIGTERM,   SIGALRM, SIGUSR1,
                                  SIGUSR2, SIGXCPU, SIGVTALRM, SIGPROF, SIGSEGV,
                                  SIGBUS,  SIGFPE,  SIGILL,    SIGABRT, SIGTRAP,
                                  SIGSYS};
constexpr std::size_t kEndingCount = sizeof kEndingSignals / sizeof kEndingSignals[0];

// The signals with a handler or a disposition of the program's own besides the endings.
constexpr int kOtherSignals[] = {SIGQUIT, SIGPIPE, SIGXFSZ, SIGTSTP, SIGCONT, SIGWINCH};
constexpr std::size_t kOtherCount = sizeof kOtherSignals / sizeof kOtherSignals[0];

// The terminal's state as the signal handlers reach it: everything a handler reads is
// set before the flag that guards it. One record, because the handlers can be handed no
// object; TerminalOwner is its only user outside them.
struct SignalTimeState {
  struct termios keyboard_modes;  // as found
  bool keyboard_modes_saved = false;
  int keyboard_fd = -1;
  int screen_fd = -1;
  volatile sig_atomic_t keyboard_held = 0;
  volatile sig_atomic_t screen_held = 0;
  volatile sig_atomic_t shape_changed = 0;
  volatile sig_atomic_t quit_presses = 0;
  volatile sig_atomic_t autowrap_found_off = 0;
  volatile sig_atomic_t continued = 0;
  volatile sig_atomic_t resized = 0;
  volatile sig_atomic_t output_waiting = 0;  // screen bytes kept for the next flush
  volatile sig_atomic_t stop_deferred = 0;   // a SIGTSTP waits for them to go out
  int wake_pipe[2] = {-1, -1};
  bool owner_exists = false;
  // The dispositions the handlers replaced, put back by remove_signal_handlers and by
  // an ending signal's handler.
  struct sigaction previous[kEndingCount];
  bool replaced[kEndingCount] = {};
  struct sigaction previous_other[kOtherCount];
  bool other_replaced[kOtherCount] = {};
  bool installed = false;
};

SignalTimeState signal_time;

// Async-signal-safe: the screen's modes back, once.
void restore_terminal_screen() {
  if (!signal_time.screen_held) return;
  if (signal_time.autowrap_found_off) {
    write_all(signal_time.screen_fd, kScreenRestoreNoWrap, sizeof kScreenRestoreNoWrap - 1);
  } else {
    write_all(signal_time.screen_fd, kScreenRestore, sizeof kScreenRestore - 1);
  }
  if (signal_time.shape_changed) {
    write_all(signal_time.screen_fd, kShapeRestore, sizeof kShapeRestore - 1);
  }
  signal_time.shape_changed = 0;
  signal_time.screen_held = 0;
}

// Async-signal-safe: the screen's and the keyboard's modes back, each once.
void restore_terminal(int keyboard_when) {
  const int saved_errno = errno;
  restore_terminal_screen();
  if (signal_time.keyboard_held) {
    tcsetattr(signal_time.keyboard_fd, keyboard_when, &signal_time.keyboard_modes);
    signal_time.keyboard_held = 0;
  }
  errno = saved_errno;
}

// A Ctrl+C that the terminal turned into SIGINT while a command ran can arrive a moment
// after the keyboard is raw again: the kernel may send it after the mode has changed
// under it. From the terminal (SI_KERNEL) while the keyboard takes no signal from keys,
// it was the command's, and the command is over: it ends nothing.
bool late_ctrl_c(int signal_number, const siginfo_t* info) {
  if (signal_number != SIGINT || info == nullptr || info->si_code != SI_KERNEL) return false;
  if (!signal_time.keyboard_held) return false;
  struct termios now;
  if (tcgetattr(signal_time.keyboard_fd, &now) != 0) return false;
  return (now.c_lflag & ISIG) == 0;
}

void on_ending_signal(int signal_number, siginfo_t* info, void*) {
  const int saved_errno = errno;
  if (late_ctrl_c(signal_number, info)) {
    errno = saved_errno;
    return;
  }
  restore_terminal(TCSANOW);
  // Let the signal do what it would have done without this program's handler: the
  // disposition found at start-up, the signal raised again. It is blocked while this
  // handler runs and arrives as soon as the handler returns (a fault re-executes the
  // faulting instruction and arrives the same way).
  for (std::size_t i = 0; i < kEndingCount; ++i) {
    if (kEndingSignals[i] == signal_number) sigaction(signal_number, &signal_time.previous[i], nullptr);
  }
  raise(signal_number);
}

void on_quit_signal(int) {
  signal_time.quit_presses = signal_time.quit_presses + 1;
  stop_signal_raised = 1;
}

// Async-signal-safe: a wait for a key returns (the byte is read and dropped there).
void wake_up() {
  if (signal_time.wake_pipe[1] < 0) return;
  const int saved_errno = errno;
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = write(signal_time.wake_pipe[1], &byte, 1);  // full: awake
  errno = saved_errno;
}

// The terminal as found, then the stop the signal asked for: its default action, raised
// again while it is blocked and taking effect when it is unblocked. The process goes on
// from here after the continue, or at once where the kernel drops the stop (a process
// group with no parent in the session to continue it): either way the terminal is to
// be taken again, as after a SIGCONT.
void on_stop_signal(int) {
  const int saved_errno = errno;
  // Screen bytes kept back for the next flush would appear only after the continue:
  // the stop waits for the next polling point, which sends them and stops then
  // (TerminalOwner::stop_now). Bytes are kept only while a pass runs, whose polling
  // points follow one another closely.
  if (signal_time.output_waiting) {
    signal_time.stop_deferred = 1;
    stop_signal_raised = 1;
    wake_up();
    errno = saved_errno;
    return;
  }
  restore_terminal(TCSANOW);
  struct sigaction stop {};
  sigemptyset(&stop.sa_mask);
  stop.sa_handler = SIG_DFL;
  struct sigaction mine {};
  sigaction(SIGTSTP, &stop, &mine);
  raise(SIGTSTP);
  sigset_t just_stop;
  sigemptyset(&just_stop);
  sigaddset(&just_stop, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &just_stop, nullptr);
  sigaction(SIGTSTP, &mine, nullptr);
  signal_time.continued = 1;
  stop_signal_raised = 1;
  wake_up();
  errno = saved_errno;
}

void on_continue_signal(int) {
  signal_time.continued = 1;
  stop_signal_raised = 1;  // a polling point with no keyboard to watch looks too
  wake_up();
}

void on_resize_signal(int) {
  signal_time.resized = 1;
  stop_signal_raised = 1;
  wake_up();
}

void make_wake_pipe() {
  if (signal_time.wake_pipe[0] >= 0) return;
  if (pipe2(signal_time.wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) signal_time.wake_pipe[0] = signal_time.wake_pipe[1] = -1;
}

bool ignored_at_start(int signal_number, struct sigaction& previous) {
  sigaction(signal_number, nullptr, &previous);
  return (previous.sa_flags & SA_SIGINFO) == 0 && previous.sa_handler == SIG_IGN;
}

}  // namespace

TerminalOwner::TerminalOwner() {
  assert(!signal_time.owner_exists);
  signal_time.owner_exists = true;
}

TerminalOwner::~TerminalOwner() {
  restore_terminal(TCSADRAIN);
  remove_signal_handlers();
  signal_time.owner_exists = false;
}

void TerminalOwner::install_signal_handlers() {
  if (signal_time.installed) return;
  signal_time.installed = true;
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_sigaction = on_ending_signal;
  action.sa_flags = SA_SIGINFO;
  for (std::size_t i = 0; i < kEndingCount; ++i) {
    if (ignored_at_start(kEndingSignals[i], signal_time.previous[i])) continue;
    sigaction(kEndingSignals[i], &action, nullptr);
    signal_time.replaced[i] = true;
  }
  make_wake_pipe();
  // SA_RESTART: a STOP press, a continue or a resize interrupts no file operation; a
  // wait for a key (poll) still wakes up for them. SIGQUIT is the STOP key even where
  // the program was started with it ignored (a background job of a shell without job
  // control): a press only latches the STOP trap, it never ends the program on its
  // own. SIGTSTP ignored at start (a shell without job control) stays ignored.
  for (std::size_t i = 0; i < kOtherCount; ++i) {
    const int number = kOtherSignals[i];
    struct sigaction other {};
    sigemptyset(&other.sa_mask);
    other.sa_flags = SA_RESTART;
    switch (number) {
      case SIGQUIT: other.sa_handler = on_quit_signal; break;
      case SIGPIPE: case SIGXFSZ: other.sa_handler = SIG_IGN; break;
      case SIGTSTP:
        if (ignored_at_start(number, signal_time.previous_other[i])) continue;
        other.sa_handler = on_stop_signal;
        break;
      case SIGCONT: other.sa_handler = on_continue_signal; break;
      default: other.sa_handler = on_resize_signal; break;
    }
    sigaction(number, &other, &signal_time.previous_other[i]);
    signal_time.other_replaced[i] = true;
  }
}

void TerminalOwner::remove_signal_handlers() {
  if (!signal_time.installed) return;
  for (std::size_t i = 0; i < kEndingCount; ++i) {
    if (signal_time.replaced[i]) sigaction(kEndingSignals[i], &signal_time.previous[i], nullptr);
    signal_time.replaced[i] = false;
  }
  for (std::size_t i = 0; i < kOtherCount; ++i) {
    if (signal_time.other_replaced[i]) sigaction(kOtherSignals[i], &signal_time.previous_other[i], nullptr);
    signal_time.other_replaced[i] = false;
  }
  signal_time.installed = false;
}

void TerminalOwner::hold_keyboard(int fd) {
  if (!signal_time.keyboard_modes_saved) {
    if (tcgetattr(fd, &signal_time.keyboard_modes) != 0) return;
    signal_time.keyboard_modes_saved = true;
    signal_time.keyboard_fd = fd;
  }
  struct termios raw = signal_time.keyboard_modes;
  // Input: no break signal (BRKINT), no CR to LF or LF to CR (ICRNL, INLCR) and no CR
  // dropped (IGNCR), so Enter arrives as 13 and Ctrl+J as 10; no parity check (INPCK),
  // no eighth bit stripped (ISTRIP), no start/stop flow control (IXON, IXOFF), so
  // Ctrl+S is the pause key and Ctrl+Q a key.
  raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INLCR | IGNCR | INPCK | ISTRIP |
                                         IXON | IXOFF);
  // Output: no post-processing; the screen is driven by cursor addressing alone.
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  // Control: eight-bit characters (Shift_JIS and UTF-8 bytes).
  raw.c_cflag |= CS8;
  // Local: no echo (ECHO), bytes as they arrive rather than lines (ICANON), no Ctrl+V
  // literal-next (IEXTEN), and no signals from keys (ISIG): Ctrl+C is the byte 3 and
  // Ctrl+\ the byte 0x1C, both read as keys.
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN | ISIG);
  // A read returns as soon as one byte is there, with no timer.
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  // Held before the change, so that a signal in between restores harmlessly; the fence
  // keeps the saved modes written before the flag that lets a handler read them.
  std::atomic_signal_fence(std::memory_order_seq_cst);
  signal_time.keyboard_held = 1;
  tcsetattr(fd, TCSADRAIN, &raw);
}

void TerminalOwner::hold_quiet_output(int fd) {
  if (!signal_time.keyboard_modes_saved) {
    if (tcgetattr(fd, &signal_time.keyboard_modes) != 0) return;
    signal_time.keyboard_modes_saved = true;
    signal_time.keyboard_fd = fd;
  }
  struct termios quiet = signal_time.keyboard_modes;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);
  quiet.c_lflag |= NOFLSH;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  signal_time.keyboard_held = 1;
  tcsetattr(fd, TCSADRAIN, &quiet);
}

void TerminalOwner::hand_back_keyboard() {
  if (!signal_time.keyboard_held) return;
  tcsetattr(signal_time.keyboard_fd, TCSADRAIN, &signal_time.keyboard_modes);
  signal_time.keyboard_held = 0;
}

void TerminalOwner::hold_screen(int fd) {
  signal_time.screen_fd = fd;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  signal_time.screen_held = 1;
}

void TerminalOwner::note_cursor_shape_changed() { signal_time.shape_changed = 1; }

void TerminalOwner::note_autowrap_found_off() { signal_time.autowrap_found_off = 1; }

void TerminalOwner::hand_back_screen() {
  if (!signal_time.screen_held) return;
  restore_terminal_screen();
}

int TerminalOwner::quit_presses() const { return signal_time.quit_presses; }

void TerminalOwner::note_output_waiting(bool waiting) { signal_time.output_waiting = waiting ? 1 : 0; }

bool TerminalOwner::stop_deferred() const { return signal_time.stop_deferred != 0; }

bool TerminalOwner::take_stop_deferred() {
  if (!signal_time.stop_deferred) return false;
  signal_time.stop_deferred = 0;
  return true;
}

void TerminalOwner::stop_now() {
  signal_time.output_waiting = 0;
  raise(SIGTSTP);
}

bool TerminalOwner::take_continued() {
  if (!signal_time.continued) return false;
  signal_time.continued = 0;
  return true;
}

bool TerminalOwner::take_resized() {
  if (!signal_time.resized) return false;
  signal_time.resized = 0;
  return true;
}

int TerminalOwner::wake_fd() const { return signal_time.wake_pipe[0]; }

void TerminalOwner::drain_wake_fd() {
  if (signal_time.wake_pipe[0] < 0) return;
  char bytes[64];
  while (read(signal_time.wake_pipe[0], bytes, sizeof bytes) > 0) {
  }
}

}  // namespace plenta::platform
