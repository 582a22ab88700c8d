#include "conventions/console/line_editor.h"

#include <gtest/gtest.h>

#include <string>

#include "conventions/console/virtual_screen.h"
#include "platform/sjis_message.h"

namespace plenta {
namespace {

struct Typed {
  Text answer;
  int bells = 0;
  LineEditor::Outcome last = LineEditor::Outcome::kEditing;
};

// Feeds the keys until one ends the question.
Typed type_into(LineEditor& editor, const Text& keys) {
  Typed typed;
  for (const char key : keys) {
    typed.last = editor.feed(static_cast<unsigned char>(key));
    if (typed.last == LineEditor::Outcome::kRefused) ++typed.bells;
    if (typed.last == LineEditor::Outcome::kAccepted || typed.last == LineEditor::Outcome::kBreak) {
      break;
    }
  }
  typed.answer = editor.answer();
  return typed;
}

TEST(LineEditor, KeySequencesAndTheAnswersTheyGive) {
  struct Case {
    Text keys;  // before key_script
    Text answer;
    int bells = 0;
  };
  const Text a255 = repeat("a", 255);
  const Case cases[] = {
      {"abc<enter>", "abc"},
      {"<enter>", ""},
      // Typing overwrites by default; the insert key switches insert mode on and off.
      {"abc<left><left>x<enter>", "axc"},
      {"abc<left><left><ins>x<enter>", "axbc"},
      {"abc<left><left><ins><ins>x<enter>", "axc"},
      {"abc<home><ins>漢<enter>", sjis("漢abc")},
      // Overwriting replaces a whole character, whatever its width.
      {"漢字<home>x<enter>", sjis("x字")},
      {"abc<home>漢<enter>", sjis("漢bc")},
      {"漢字<left>x<enter>", sjis("漢x")},
      // Backspace and delete take double-byte characters whole; nothing at the edges.
      {"a漢<bs><enter>", "a"},
      {"漢a<left><bs><enter>", "a"},
      {"<bs>a<enter>", "a"},
      {"漢字<home><del><enter>", sjis("字")},
      {"ab<del><enter>", "ab"},
      // Cursor right moves over a character; at the end it appends a blank.
      {"漢字<home><right>x<enter>", sjis("漢x")},
      {"ab<right>c<enter>", "ab c"},
      {"<right><right><enter>", "  "},
      {"ab<left><right>c<enter>", "abc"},
      // Home, Ctrl+N / End.
      {"abc<home>x<end>y<enter>", "xbcy"},
      {"abc<home>x<0x0e>y<enter>", "xbcy"},
      // Ctrl+B: to the start of the previous word (letters, digits, double-byte).
      {"ab cd<c-b>x<enter>", "ab xd"},
      {"ab, 漢字<c-b><c-b>x<enter>", sjis("xb, 漢字")},
      {"ab  <c-b>x<enter>", "xb  "},
      {"a1.b2<c-b>x<enter>", "a1.x2"},
      {"<c-b>x<enter>", "x"},
      // Ctrl+F: to the start of the next word, or the end.
      {"ab, 漢字<home><c-f>x<enter>", sjis("ab, x字")},
      {"ab, 漢字<home><c-f><c-f>x<enter>", sjis("ab, 漢字x")},
      {"ab cd<home><right><c-f>x<enter>", "ab xd"},
      // Ctrl+E deletes to the end; Ctrl+U and ESC delete the whole answer.
      {"abcd<left><left><c-e>x<enter>", "abx"},
      {"abc<left><c-u>x<enter>", "x"},
      {"abc<left><esc>x<enter>", "x"},
      // TAB: blanks up to the next index that is a multiple of 8.
      {"<tab>x<enter>", "        x"},
      {"abc<tab>x<enter>", "abc     x"},
      {"abcdefgh<tab>x<enter>", "abcdefgh        x"},
      {"abcdefghij<home><tab><enter>", "        ij"},
      {"ab<home><ins><tab><enter>", "        ab"},
      // The 255-byte limit: the key is refused with the bell.
      {a255 + "b<enter>", a255, 1},
      {repeat("a", 254) + "漢<enter>", repeat("a", 254), 1},
      {a255 + "<right><enter>", a255, 1},
      {a255 + "<home>b<enter>", Text("b").append(repeat("a", 254))},
      {repeat("a", 254) + "<home>漢<enter>", sjis("漢") + repeat("a", 253)},
      {a255 + "<home>漢<enter>", a255, 1},
      {repeat("a", 250) + "<tab><enter>", repeat("a", 250) + "     ", 1},
      {a255 + "<home><ins>b<enter>", a255, 1},
      // Control codes entered as bytes; code 0 enters 0xFE.
      {"<0x01><0x04><0x0f><0x10><0x11><0x16><0x17><0x18><0x19><0x1a><enter>",
       "\x01\x04\x0f\x10\x11\x16\x17\x18\x19\x1a"},
      {"a<0x00>b<enter>",
       "a\xFE"
       "b"},
      // Bell only: 7, 12, up and down (and a stray Ctrl+S).
      {"a<0x07><0x0c><up><down><0x13>b<enter>", "ab", 5},
      // LF is ignored; Ctrl+T switches the function-key display only.
      {"a<lf>b<enter>", "ab"},
      {"a<c-t>b<enter>", "ab"},
      // Printable bytes beyond ASCII: one-byte katakana, 0x80, 0xA0, 0xFD-0xFF.
      {"ｱｲ<0x80><0xa0><0xfd><0xff><enter>", "\xB1\xB2\x80\xA0\xFD\xFF"},
      // A lead byte with no second byte after it is dropped with the bell.
      {"a<0x88><0x01><enter>", "a\x01", 1},
      {"a<0x88><enter>", "a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys.size() > 60 ? c.keys.substr(c.keys.size() - 40) : c.keys);
    LineEditor editor;
    const Typed typed = type_into(editor, key_script(c.keys));
    EXPECT_EQ(typed.last, LineEditor::Outcome::kAccepted);
    EXPECT_EQ(typed.answer, c.answer);
    EXPECT_EQ(typed.bells, c.bells);
  }
}

TEST(LineEditor, EnterPutsTheCursorAtTheEnd) {
  LineEditor editor;
  type_into(editor, key_script("abc<home><enter>"));
  EXPECT_EQ(editor.cursor(), 3u);
}

TEST(LineEditor, CtrlCIsTheBreak) {
  LineEditor editor;
  const Typed typed = type_into(editor, key_script("ab<c-c>cd<enter>"));
  EXPECT_EQ(typed.last, LineEditor::Outcome::kBreak);
  EXPECT_EQ(typed.answer, "ab");
}

TEST(LineEditor, CtrlTSwitchesTheFunctionKeyDisplay) {
  LineEditor editor;
  type_into(editor, key_script("<c-t>"));
  EXPECT_TRUE(editor.function_keys_shown());
  type_into(editor, key_script("<c-t>"));
  EXPECT_FALSE(editor.function_keys_shown());
}

TEST(LineEditor, WhichKeysSwitchInsertModeOff) {
  struct Case {
    const char* key;
    bool stays_on;
  };
  const Case cases[] = {
      {"<enter>", false}, {"<right>", false}, {"<left>", false}, {"<home>", false},
      {"<end>", false},   {"<c-b>", false},   {"<c-f>", false},  {"<c-e>", false},
      {"<c-u>", false},   {"<esc>", false},   {"<lf>", false},   {"<c-c>", false},
      {"<bs>", true},     {"<del>", true},    {"<tab>", true},   {"<c-t>", true},
      {"x", true},        {"漢", true},       {"<0x01>", true},  {"<up>", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    LineEditor editor;
    type_into(editor, key_script("abc<left><ins>"));
    ASSERT_TRUE(editor.insert_mode());
    type_into(editor, key_script(c.key));
    EXPECT_EQ(editor.insert_mode(), c.stays_on);
  }
}

}  // namespace
}  // namespace plenta
