/*
 * Drives a fresh KeyboardBuffer in each test with hand-made events and checks the keys, the noted
 * STOP press and the pause that result. Events go in through accept() and keys come back through
 * take_key(), often by way of drain(), which empties the buffer. No terminal or decoder takes
 * part.
 */
#include "platform/keyboard_buffer.h"

#include <gtest/gtest.h>

#include <vector>

namespace plenta::platform {
namespace {

using Kind = KeyEvent::Kind;

// The default second of -1 makes a one-byte key, since accept() buffers a second byte only from 0
// up.
KeyEvent key(int code, int second = -1) { return KeyEvent{Kind::kKey, code, second}; }
const KeyEvent kStop{Kind::kStop};
const KeyEvent kPause{Kind::kPause};

// A pause also gives nullopt and ends the loop, so an empty result shows an empty buffer only when
// unpaused.
std::vector<int> drain(KeyboardBuffer& buffer) {
  std::vector<int> keys;
  while (std::optional<int> k = buffer.take_key()) keys.push_back(*k);
  return keys;
}

TEST(KeyboardBufferTest, KeysWaitInOrderAndDoubleByteCharactersAsTwoBytes) {
  KeyboardBuffer buffer;
  buffer.accept(key('a'));
  buffer.accept(key(0x83, 0x41));
  buffer.accept(key(13));
  EXPECT_EQ(drain(buffer), (std::vector<int>{'a', 0x83, 0x41, 13}));
}

TEST(KeyboardBufferTest, StopPressesAreNotKeysAndCountOnce) {
  KeyboardBuffer buffer;
  buffer.accept(key('a'));
  buffer.accept(kStop);
  buffer.accept(kStop);
  EXPECT_TRUE(buffer.take_stop_press());
  EXPECT_FALSE(buffer.take_stop_press());
  EXPECT_EQ(drain(buffer), std::vector<int>{'a'});
}

TEST(KeyboardBufferTest, PauseHoldsKeysUntilTheNextKeyWhichIsDiscarded) {
  KeyboardBuffer buffer;
  buffer.accept(key('a'));
  buffer.accept(kPause);
  EXPECT_TRUE(buffer.paused());
  EXPECT_EQ(buffer.take_key(), std::nullopt);  // the key before the pause waits
  buffer.accept(key(0x83, 0x41));              // resumes, both bytes discarded
  EXPECT_FALSE(buffer.paused());
  buffer.accept(key('b'));
  EXPECT_EQ(drain(buffer), (std::vector<int>{'a', 'b'}));
}

TEST(KeyboardBufferTest, CursorKeysAndPauseAgainLeaveThePause) {
  KeyboardBuffer buffer;
  buffer.accept(kPause);
  for (int code : {28, 29, 30, 31}) {
    SCOPED_TRACE(code);
    buffer.accept(key(code));
    EXPECT_TRUE(buffer.paused());
  }
  // A repeated pause key sets the flag again rather than toggling it.
  buffer.accept(kPause);
  EXPECT_TRUE(buffer.paused());
  buffer.accept(key(13));
  EXPECT_FALSE(buffer.paused());
  EXPECT_EQ(drain(buffer), std::vector<int>{});
}

TEST(KeyboardBufferTest, StopEndsAPauseAndStaysNoted) {
  KeyboardBuffer buffer;
  buffer.accept(kPause);
  buffer.accept(kStop);
  EXPECT_FALSE(buffer.paused());
  EXPECT_TRUE(buffer.take_stop_press());
}

TEST(KeyboardBufferTest, DiscardEmptiesKeysButKeepsStopAndPause) {
  KeyboardBuffer buffer;
  buffer.accept(key('a'));
  buffer.accept(kStop);
  // Comes after the STOP press, which would otherwise end the pause.
  buffer.accept(kPause);
  buffer.discard_keys();
  EXPECT_TRUE(buffer.paused());
  // Without this the next check would pass even with 'a' still buffered.
  buffer.end_pause();
  EXPECT_EQ(buffer.take_key(), std::nullopt);
  EXPECT_TRUE(buffer.take_stop_press());
}

}  // namespace
}  // namespace plenta::platform
