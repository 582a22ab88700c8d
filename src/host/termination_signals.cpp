/*
 * Turns asynchronous signals into one atomic number that ordinary code polls. The handler sets it
 * once and nothing resets it, so later signals leave it unchanged. Until latch_termination_signals
 * runs, signals keep their inherited actions; end_by_signal undoes the latch for one signal.
 */
#include "host/termination_signals.h"

#include <sys/resource.h>

#include <atomic>
#include <csignal>
#include <initializer_list>

namespace plenta::platform {
namespace {

// Lock-free, so that the handler may store it and every thread read it.
std::atomic<int> noted{0};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void note_signal(int signal_number) {
  int none = 0;
  // Succeeds only from 0: SIGINT (2) followed by SIGTERM (15) leaves 2.
  noted.compare_exchange_strong(none, signal_number);
}

constexpr int kLatched[] = {SIGHUP,  SIGINT,    SIGQUIT, SIGTERM, SIGUSR1,
                            SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU};

}  // namespace

void latch_termination_signals() {
  struct sigaction action {};
  action.sa_handler = note_signal;
  sigfillset(&action.sa_mask);
  // Restartable system calls resume after the handler, so a signal shows only when the note is
  // polled.
  action.sa_flags = SA_RESTART;
  for (const int signal_number : kLatched) {
    struct sigaction before {};
    if (sigaction(signal_number, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
    sigaction(signal_number, &action, nullptr);
  }
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  for (const int signal_number : {SIGPIPE, SIGXFSZ}) sigaction(signal_number, &ignore, nullptr);
}

int termination_signal() { return noted.load(); }

void end_by_signal(int signal_number) {
  const rlimit no_core{0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal_number, &action, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal_number);
  // A blocked signal would stay pending and raise would return. The default action is already
  // back, so one pending here no longer reaches note_signal.
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  std::raise(signal_number);
}

}  // namespace plenta::platform
