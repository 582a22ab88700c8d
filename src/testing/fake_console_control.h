// FakeConsoleControl: a terminal's control side for tests, with STOP presses and Ctrl+S
// made by hand and the hand-overs counted.
#pragma once

#include "platform/console_control.h"

namespace plenta {

class FakeConsoleControl : public platform::ConsoleControl {
 public:
  void take_over() override { ++take_overs; }
  void hand_back() override { ++hand_backs; }
  void release() override { ++releases; }
  void reclaim() override { ++reclaims; }
  bool take_stop_presses() override {
    ++looks;
    const bool pressed = presses > 0;
    presses = 0;
    return pressed;
  }
  int polls_per_look() const override { return look_every; }
  bool pause_pending() override { return paused; }
  void wait_for_resume() override {
    ++resumes;
    paused = false;
  }

  int presses = 0;  // STOP presses not yet read
  int look_every = 1;  // polls_per_look
  bool paused = false;
  int take_overs = 0;
  int hand_backs = 0;
  int releases = 0;
  int reclaims = 0;
  int resumes = 0;
  int looks = 0;  // calls of take_stop_presses
};

}  // namespace plenta
