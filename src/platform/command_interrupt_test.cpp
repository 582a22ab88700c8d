#include "platform/command_interrupt.h"

#include <gtest/gtest.h>

#include <csignal>

namespace plenta::platform {
namespace {

// The handler SIGINT had before the command, to see it put back.
volatile std::sig_atomic_t g_outside_calls = 0;
void outside_handler(int) { g_outside_calls = g_outside_calls + 1; }

class CommandInterruptTest : public ::testing::Test {
 protected:
  void SetUp() override { std::signal(SIGINT, outside_handler); }
  void TearDown() override {
    end_command_interrupts();
    std::signal(SIGINT, SIG_DFL);
    g_outside_calls = 0;
  }
};

TEST_F(CommandInterruptTest, CtrlCDuringACommandIsLatchedOnce) {
  begin_command_interrupts();
  EXPECT_FALSE(take_command_interrupt());
  std::raise(SIGINT);
  std::raise(SIGINT);
  EXPECT_TRUE(take_command_interrupt());
  EXPECT_FALSE(take_command_interrupt());  // two presses count once
  std::raise(SIGINT);
  end_command_interrupts();
  EXPECT_EQ(g_outside_calls, 0);
  // Outside the command SIGINT reaches its own handler again and latches nothing new.
  std::raise(SIGINT);
  EXPECT_EQ(g_outside_calls, 1);
  // The next command begins with the latch cleared.
  begin_command_interrupts();
  EXPECT_FALSE(take_command_interrupt());
}

TEST_F(CommandInterruptTest, IgnoredSigintStaysIgnored) {
  std::signal(SIGINT, SIG_IGN);
  begin_command_interrupts();
  std::raise(SIGINT);
  EXPECT_FALSE(take_command_interrupt());
  end_command_interrupts();
  struct sigaction now {};
  sigaction(SIGINT, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_IGN);
}

}  // namespace
}  // namespace plenta::platform
