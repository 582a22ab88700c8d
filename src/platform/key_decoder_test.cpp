/*
 * Feeds byte strings to a KeyDecoder one byte at a time and compares the events it appends with an
 * expected list, order included. The tables are grouped by kind of key and by codeset, and a fresh
 * decoder serves each case, so no state passes from one to the next. A table case must also leave
 * the decoder in its ground state, through its own bytes or through expire. The last test instead
 * keeps one decoder and looks at waiting between the bytes.
 */
#include "platform/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace plenta::platform {
namespace {

using Kind = KeyEvent::Kind;

// The default -1 is KeyEvent's own mark for no second byte, so key(0xB1) does not equal a pair
// that starts with 0xB1.
KeyEvent key(int code, int second = -1) { return KeyEvent{Kind::kKey, code, second}; }
const KeyEvent kStop{Kind::kStop};
const KeyEvent kPause{Kind::kPause};
const KeyEvent kRefused{Kind::kRefused};

struct Case {
  const char* name;
  std::string bytes;
  // Must be true for bytes that end inside a sequence or character, such as a lone ESC; otherwise
  // the check of waiting fails.
  bool expire;  // nothing follows the bytes in time
  std::vector<KeyEvent> events;
};

std::vector<KeyEvent> decode(KeyboardCodeset codeset, const Case& c) {
  KeyDecoder decoder(codeset);
  std::vector<KeyEvent> events;
  for (char byte : c.bytes) decoder.feed(static_cast<unsigned char>(byte), events);
  if (c.expire) decoder.expire(events);
  EXPECT_FALSE(decoder.waiting());
  return events;
}

// In "\033[1;5C" the final C alone decides, giving 28; in "\033[3;2~" the number is read up to the
// semicolon, so 3 gives 127. Sequences run together in one string show that each ends exactly at
// its final byte: a letter left over from a function key would appear as a key.
TEST(KeyDecoderTest, TerminalSequencesBecomeEditorCodes) {
  const Case cases[] = {
      {"right", "\033[C", false, {key(28)}},
      {"left", "\033[D", false, {key(29)}},
      {"up", "\033[A", false, {key(30)}},
      {"down", "\033[B", false, {key(31)}},
      {"arrows in application mode", "\033OC\033OD\033OA\033OB", false,
       {key(28), key(29), key(30), key(31)}},
      {"ctrl+right keeps the key", "\033[1;5C", false, {key(28)}},
      {"home", "\033[H\033OH\033[1~\033[7~", false, {key(11), key(11), key(11), key(11)}},
      {"end", "\033[F\033OF\033[4~\033[8~", false, {key(14), key(14), key(14), key(14)}},
      {"insert", "\033[2~", false, {key(18)}},
      {"delete", "\033[3~", false, {key(127)}},
      {"shift+delete", "\033[3;2~", false, {key(127)}},
      {"backspace as DEL", "\x7f", false, {key(8)}},
      {"backspace as BS", "\x08", false, {key(8)}},
      {"enter", "\r", false, {key(13)}},
      {"ctrl+j", "\n", false, {key(10)}},
      {"function keys enter nothing",
       "\033OP\033[15~\033[24~\033[1;2P\033[[A\033[5~\033[6~\033[Z", false, {}},
      {"keys around a function key", "a\033[17~b", false, {key('a'), key('b')}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decode(KeyboardCodeset::kUtf8, c), c.events);
  }
}

// An ESC is settled by what follows it. In "\033\033" the second ESC makes the first a key and
// opens a sequence of its own, which expire turns into the second 27. The over-long case has more
// than 16 parameter bytes, so its final C is swallowed and does not become 28.
TEST(KeyDecoderTest, EscapeAloneIsTheEscapeKey) {
  const Case cases[] = {
      {"lone ESC once its time is up", "\033", true, {key(27)}},
      {"two ESC keys", "\033\033", true, {key(27), key(27)}},
      {"ESC then a letter", "\033x", false, {key(27), key('x')}},
      {"ESC then an arrow", "\033\033[D", false, {key(27), key(29)}},
      {"a sequence cut off is dropped", "\033[1;", true, {}},
      {"a control byte ends a sequence", "\033[1\x01", false, {key(1)}},
      {"an over-long sequence is dropped", "\033[11111111111111111111C", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decode(KeyboardCodeset::kUtf8, c), c.events);
  }
}

// Code 0 is built with std::string(1, '\0') because a plain literal would end at the NUL and feed
// nothing. The literal after \x1c is split since a hex escape would take the b as one more digit.
TEST(KeyDecoderTest, ControlBytes) {
  const Case cases[] = {
      {"ctrl+\\ is the STOP key, never key 28", "\x1c", false, {kStop}},
      {"ctrl+s is the pause key", "\x13", false, {kPause}},
      {"ctrl+c is the break, a key", "\x03", false, {key(3)}},
      {"ctrl+@ is code 0", std::string(1, '\0'), false, {key(0)}},
      {"ctrl+q is a key without flow control", "\x11", false, {key(17)}},
      {"tab", "\t", false, {key(9)}},
      {"a STOP between keys", "a\x1c" "b", false, {key('a'), kStop, key('b')}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decode(KeyboardCodeset::kUtf8, c), c.events);
  }
}

// E3 announces two more bytes; once 82 and A2 are in, the conversion gives 83 41 as one event. The
// euro sign is refused only when complete, 0x80 at once because it cannot start a character. When
// "a" cuts a character short, the refusal comes first and "a" is still a key.
TEST(KeyDecoderTest, Utf8TypedBecomesShiftJis) {
  const Case cases[] = {
      {"katakana", "\xe3\x82\xa2", false, {key(0x83, 0x41)}},                // ア
      {"one-byte katakana", "\xef\xbd\xb1", false, {key(0xB1)}},           // ｱ
      {"full-width space", "\xe3\x80\x80", false, {key(0x81, 0x40)}},       // U+3000
      {"kanji", "\xe6\xbc\xa2", false, {key(0x8A, 0xBF)}},                 // 漢
      {"no Shift_JIS form", "\xe2\x82\xac", false, {kRefused}},            // €
      {"emoji", "\xf0\x9f\x98\x80", false, {kRefused}},
      {"stray continuation byte", "\x80" "a", false, {kRefused, key('a')}},
      {"cut short by a key", "\xe3\x82" "a", false, {kRefused, key('a')}},
      {"cut short by the clock", "\xe3\x82", true, {kRefused}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decode(KeyboardCodeset::kUtf8, c), c.events);
  }
}

// The byte after a lead byte is taken whatever its value, so 0x5C after 0x95 is no backslash key.
// 0xB1 is not a lead byte and comes out at once, while 0x83 waits until expire refuses it.
TEST(KeyDecoderTest, ShiftJisTerminalPassesBytes) {
  const Case cases[] = {
      {"a pair is one key", "\x83\x41", false, {key(0x83, 0x41)}},
      {"a second byte that looks like a backslash", "\x95\x5c", false, {key(0x95, 0x5C)}},
      {"one-byte katakana", "\xb1", false, {key(0xB1)}},
      {"a lone lead byte", "\x83", true, {kRefused}},
      {"arrows as anywhere", "\033[D", false, {key(29)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decode(KeyboardCodeset::kShiftJis, c), c.events);
  }
}

// Here the length of a character is not known from its first byte: the converter is asked again
// after each one, so B4 waits and B4 C1 gives 8A BF.
TEST(KeyDecoderTest, EucJpTerminalConvertsCharacters) {
  const TerminalCodeset euc("EUC-JP");
  const Case cases[] = {
      {"kanji", "\xb4\xc1", false, {key(0x8A, 0xBF)}},
      {"half-width katakana", "\x8e\xb1", false, {key(0xB1)}},
      {"ASCII and arrows as anywhere", "a\033[D", false, {key('a'), key(29)}},
      {"a character cut short", "\xb4", true, {kRefused}},
      {"a character cut by a key", "\xb4" "a", false, {kRefused, key('a')}},
      {"no Shift_JIS form (U+4E02)", "\x8f\xb0\xa1x", false, {kRefused, key('x')}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Built from the TerminalCodeset, which decode cannot do, hence the loop of its own. The
    // decoder keeps a pointer to euc, so euc must outlive it.
    KeyDecoder decoder(euc);
    std::vector<KeyEvent> events;
    for (char byte : c.bytes) decoder.feed(static_cast<unsigned char>(byte), events);
    if (c.expire) decoder.expire(events);
    EXPECT_FALSE(decoder.waiting());
    EXPECT_EQ(events, c.events);
  }
}

// A caller learns from waiting whether expire may still be due, so it must hold after ESC and
// after ESC [ and end with the final C.
TEST(KeyDecoderTest, WaitingOnlyInsideASequence) {
  KeyDecoder decoder(KeyboardCodeset::kUtf8);
  std::vector<KeyEvent> events;
  decoder.feed('a', events);
  EXPECT_FALSE(decoder.waiting());
  decoder.feed(0x1B, events);
  EXPECT_TRUE(decoder.waiting());
  decoder.feed('[', events);
  EXPECT_TRUE(decoder.waiting());
  decoder.feed('C', events);
  EXPECT_FALSE(decoder.waiting());
  EXPECT_EQ(events, (std::vector<KeyEvent>{key('a'), key(28)}));
}

}  // namespace
}  // namespace plenta::platform
