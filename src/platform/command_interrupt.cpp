#include "platform/command_interrupt.h"

#include <csignal>

namespace plenta::platform {
namespace {

// Set by the handler only; taken (read and cleared) by the command.
volatile std::sig_atomic_t g_interrupted = 0;

struct sigaction g_outside;
bool g_caught = false;

void on_interrupt(int) { g_interrupted = 1; }

}  // namespace

bool take_command_interrupt() {
  if (!g_interrupted) return false;
  g_interrupted = 0;
  return true;
}

void begin_command_interrupts() {
  g_interrupted = 0;
  if (g_caught) return;
  struct sigaction current {};
  sigaction(SIGINT, nullptr, &current);
  if ((current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == SIG_IGN) return;
  // SA_RESTART: the command's reads and writes go on; it looks at the latch between
  // its blocks.
  struct sigaction latch {};
  sigemptyset(&latch.sa_mask);
  latch.sa_handler = on_interrupt;
  latch.sa_flags = SA_RESTART;
  sigaction(SIGINT, &latch, &g_outside);
  g_caught = true;
}

void end_command_interrupts() {
  if (!g_caught) return;
  sigaction(SIGINT, &g_outside, nullptr);
  g_caught = false;
}

}  // namespace plenta::platform
