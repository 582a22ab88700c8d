"""The console on a real terminal: the screen's layout and the line editor's keys."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from terminal_session import Session, driver_path  # noqa: E402

PROMPT = "コマンド＝"


class ScreenLayout(unittest.TestCase):
    def run_answers(self, rows, count):
        session = Session([driver_path()], rows=rows)
        self.addCleanup(session.close)
        session.expect_text(PROMPT)
        for i in range(count):
            session.send("n%d<enter>" % i)
            session.expect_text("answer=[n%d]" % i)
        session.expect_cursor_waiting()
        return session

    def test_window_scrolls_above_a_blank_last_row(self):
        session = self.run_answers(25, 14)
        screen = session.screen
        self.assertEqual((screen.top, screen.bottom), (0, 23))  # rows 1..24 scroll
        self.assertFalse(screen.autowrap)
        lines = ["console driver"]
        for i in range(14):
            lines += [PROMPT + "n%d" % i, "answer=[n%d]" % i]
        lines.append(PROMPT)
        self.assertEqual([screen.line(r) for r in range(1, 25)], lines[-24:])
        self.assertEqual(screen.line(25), "")
        self.assertEqual(screen.cursor(), (24, 11))
        # Only sequences a VT terminal knows: none of the PC-9800's own.
        self.assertEqual(screen.unknown, [])
        self.assertNotIn(b"\x1b[>", bytes(session.raw))
        session.send("<enter>")
        self.assertEqual(session.wait_exit(), 0)

    def test_twenty_lines_on_a_terminal_of_twenty_two_rows(self):
        session = self.run_answers(22, 12)
        screen = session.screen
        self.assertEqual((screen.top, screen.bottom), (0, 18))
        self.assertEqual(screen.line(19), PROMPT)
        for row in (20, 21, 22):
            self.assertEqual(screen.line(row), "")
        session.send("<enter>")
        self.assertEqual(session.wait_exit(), 0)

    def test_a_tiny_terminal_still_works(self):
        session = Session([driver_path()], rows=6, cols=40)
        self.addCleanup(session.close)
        session.expect_text(PROMPT)
        for i in range(4):
            session.send("x%d<enter>" % i)
            session.expect_text("answer=[x%d]" % i)
        self.assertEqual(session.screen.line(6), "")
        session.send("<enter>")
        self.assertEqual(session.wait_exit(), 0)
        self.assertTrue(session.screen.modes_as_found())

    def test_progress_marks_fill_a_row_of_eighty_columns(self):
        session = Session([driver_path()])
        self.addCleanup(session.close)
        session.expect_text(PROMPT)
        session.send("marks 85<enter>")
        session.expect_text("o" * 5 + "\n" + PROMPT)
        self.assertEqual(session.screen.line(3), "o" * 80)
        session.send("<enter>")
        self.assertEqual(session.wait_exit(), 0)


class LineEditorOnTheTerminal(unittest.TestCase):
    def setUp(self):
        self.session = Session([driver_path()])
        self.addCleanup(self.session.close)
        self.session.expect_text(PROMPT)

    def tearDown(self):
        self.session.send("<enter>")
        self.assertEqual(self.session.wait_exit(), 0)

    def test_keys_give_the_answers(self):
        cases = [
            ("overwrite by default", "abc<left><left>X<enter>", "aXc"),
            ("insert key", "abc<home><ins>X<enter>", "Xabc"),
            ("delete key", "abc<home><del><enter>", "bc"),
            ("backspace", "abc<bs><bs>d<enter>", "ad"),
            ("end key", "abc<home><end>d<enter>", "abcd"),
            ("right at the end appends a blank", "ab<right>c<enter>", "ab c"),
            ("up and down enter nothing", "a<up><down>b<enter>", "ab"),
            ("function keys enter nothing", "a<f1><f5>b<enter>", "ab"),
            ("typed UTF-8 arrives as Shift_JIS", "漢字<bs>ｱ<enter>", "漢ｱ"),
            ("a double-byte character moved over whole", "漢字<left>x<enter>", "漢x"),
            ("ctrl+u empties", "abc<c-u>d<enter>", "d"),
        ]
        for name, typed, answer in cases:
            with self.subTest(name):
                self.session.send(typed)
                self.session.expect_text("answer=[%s]" % answer)

    def test_a_lone_escape_empties_the_answer(self):
        self.session.send("abc")
        self.session.expect_line(2, PROMPT + "abc")
        self.session.send("<esc>")
        self.session.expect_line(2, PROMPT)
        self.session.send("d<enter>")
        self.session.expect_text("answer=[d]")

    def test_cursor_shows_at_the_answers_end_in_its_shape(self):
        screen = self.session.screen
        self.session.send("ab")
        self.session.expect(lambda s: s.cursor() == (2, 13) and s.cursor_visible, "the cursor")
        self.session.send("<ins>")
        self.session.expect(lambda s: s.cursor_shape == 6, "the insert shape")
        self.session.send("<enter>")
        self.session.expect_text("answer=[ab]")
        self.session.expect(lambda s: s.cursor_visible and s.cursor() == (4, 11), "next question")
        self.assertEqual(screen.cursor_shape, 0)  # each question starts in overwrite mode

    def test_a_character_without_shift_jis_is_refused_with_the_bell(self):
        self.session.send("a€")
        self.session.expect(lambda s: s.bells == 1, "the bell")
        self.session.send("b<enter>")
        self.session.expect_text("answer=[ab]")


if __name__ == "__main__":
    unittest.main()
