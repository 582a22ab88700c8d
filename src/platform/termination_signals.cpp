#include "platform/termination_signals.h"

#include <csignal>
#include <initializer_list>

namespace plenta::platform {
namespace {

volatile std::sig_atomic_t noted = 0;

extern "C" void note_signal(int signal_number) { noted = signal_number; }

}  // namespace

void latch_termination_signals() {
  struct sigaction action {};
  action.sa_handler = note_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int signal_number : {SIGINT, SIGTERM}) sigaction(signal_number, &action, nullptr);
  // A write past the file-size limit (ulimit -f) then fails with EFBIG, a full disk,
  // instead of killing the command with its temporary files left behind.
  struct sigaction ignored {};
  ignored.sa_handler = SIG_IGN;
  sigemptyset(&ignored.sa_mask);
  sigaction(SIGXFSZ, &ignored, nullptr);
}

int termination_signal() { return noted; }

void end_by_signal(int signal_number) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal_number, &action, nullptr);
  std::raise(signal_number);
}

}  // namespace plenta::platform
