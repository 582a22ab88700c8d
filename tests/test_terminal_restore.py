"""The terminal is handed back exactly as it was found, whatever way the program ends."""

import os
import signal
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from terminal_session import Session, driver_path  # noqa: E402

PROMPT = "コマンド＝"


class TerminalRestored(unittest.TestCase):
    def start(self):
        session = Session([driver_path()])
        self.addCleanup(session.close)
        session.expect_text(PROMPT)
        session.expect_cursor_waiting()
        self.assertNotEqual(session.stty_after(), session.stty_before)  # raw mode meanwhile
        return session

    def assert_restored(self, session):
        self.assertEqual(session.stty_after(), session.stty_before)
        self.assertTrue(session.screen.modes_as_found(),
                        "region %r autowrap %r cursor %r shape %r" % (
                            (session.screen.top, session.screen.bottom), session.screen.autowrap,
                            session.screen.cursor_visible, session.screen.cursor_shape))

    def test_normal_end(self):
        session = self.start()
        session.send("<enter>")
        self.assertEqual(session.wait_exit(), 0)
        self.assert_restored(session)
        # The user's shell goes on below the last line.
        self.assertEqual(session.screen.line(3), "おわり")
        self.assertEqual(session.screen.cursor(), (4, 1))

    def test_end_in_insert_mode_gives_the_cursor_shape_back(self):
        session = self.start()
        session.send("<ins>")
        session.expect(lambda s: s.cursor_shape == 6, "the insert shape")
        session.signal(signal.SIGTERM)
        session.wait_exit()
        self.assert_restored(session)

    def test_ending_signals(self):
        for number in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT):
            with self.subTest(signal.Signals(number).name):
                session = self.start()
                session.signal(number)
                self.assertEqual(session.wait_exit(), -number)  # the signal ends it, as always
                self.assert_restored(session)

    def test_crash_signal(self):
        session = self.start()
        session.signal(signal.SIGSEGV)
        self.assertNotEqual(session.wait_exit(), 0)
        self.assert_restored(session)

    def test_fatal_report_and_break(self):
        for typed in ("err 53<enter>", "ab<c-c>"):
            with self.subTest(typed):
                session = self.start()
                session.send(typed)
                session.expect_text("何かキーを押してください")
                self.assertEqual(session.wait_exit(keep_pressing="q"), 0)
                self.assert_restored(session)

    def test_stop_key(self):
        session = self.start()
        session.send("<c-\\><enter>")
        self.assertEqual(session.wait_exit(), 0)
        self.assert_restored(session)


if __name__ == "__main__":
    unittest.main()
