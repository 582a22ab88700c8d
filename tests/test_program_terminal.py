#!/usr/bin/python3
"""The real converter on a pseudo-terminal: the screens a person sees, the keys typed at
the prompts, the STOP key during the passes, the break and the ending's key wait. Each
run has its own scratch directory holding copies of the bundled files."""

import os
import re
import fcntl
import signal
import struct
import sys
import termios
import tempfile
import unicodedata
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from plenta_run import BINARY, EXAMPLES, Scratch  # noqa: E402
from terminal_session import Session  # noqa: E402
from held_calls import HeldCalls, wait_until  # noqa: E402

from dialogue_texts import (BANNER, CONFIRM_PROMPT, FINISHED, INSTRUCTIONS,  # noqa: E402
                           NAME_PROMPT, PREPARATION, STOP_LINES, STOP_PRESSED, WRITING,
                           WRITING_STOP_HINT)

KEY_WAIT = "何かキーを押してください"
TRAILER = b"SEQEND\r\n  8\r\nA\r\n  0\r\nENDSEC\r\n  0\r\nEOF\r\n"
TEMPLATE = (EXAMPLES / "DXFHEAD.TXT").read_bytes()
SAMPLE = (EXAMPLES / "4934.MBY").read_bytes()


# The terminal layer places the cursor after each wide character: what was printed is
# the output without its control sequences.
CONTROL_SEQUENCE = re.compile(rb"\x1b(\[[0-9;?>]*[ -/]*[@-~]|[78DM])")


def printed(session):
    return CONTROL_SEQUENCE.sub(b"", bytes(session.raw)).decode("utf-8", "replace")


def wait_for_first_mark(session, heading):
    """Waits until a progress mark follows `heading` on the screen, or the program ends."""
    def marks_begun(_):
        text = printed(session)
        at = text.find(heading)
        return (at >= 0 and "o" in text[at + len(heading):]) or session.proc.poll() is not None
    session.expect(marks_begun, "the first progress mark", timeout=120)


# A pass is held this many bytes into its reading of the work file: past its first
# progress marks, well before its end.
HOLD_INTO_PASS = 256 * 1024
HELD_COPIES = 40  # copies of the sample in a held job: 24 602 lines, 1.4 MB


def held_in_pass(calls, heading, data, preload_name="LD_PRELOAD"):
    """The environment that holds the pass whose heading ends with `heading` (the extent
    pass's PREPARATION[4], the conversion pass's WRITING_STOP_HINT) in a read of the work
    file made from `data`."""
    into = HOLD_INTO_PASS + (len(data) if heading == WRITING_STOP_HINT else 0)
    return calls.hold("read", "SAGYO.MBY", into, preload_name)


def press_while_held(calls, session, heading, press, landed):
    """Once the pass is held after its first marks: `press`, then until `landed` (a key
    waiting in the terminal's input, a signal's handler run, `typed` and `handled`)
    or the program's end; then the pass goes on to its next polling point."""
    calls.wait_holding(session.proc)
    wait_for_first_mark(session, heading)
    press(session)
    wait_until(lambda: landed(calls, session) or session.proc.poll() is not None, "the press to land")
    calls.release()


def typed(_, session):
    """The key is in the terminal's input, for the program's next look."""
    return struct.unpack("i", fcntl.ioctl(session.slave, termios.FIONREAD, b"\0\0\0\0"))[0] > 0


def handled(calls, _):
    return (calls.path / "signalled").exists()


def columns(text):
    return sum(2 if unicodedata.east_asian_width(ch) in "WF" else 1 for ch in text)


def repeated_sample(times):
    """The sample's first two lines, then the rest of it `times` over: every copy starts
    with a mesh record of the same block, so the extent stays the sample's and each copy
    adds the sample's entities again."""
    first, second, rest = SAMPLE.split(b"\r\n", 2)
    return first + b"\r\n" + second + b"\r\n" + rest * times


def sample_entities():
    """What the conversion pass writes for one copy of the sample: its DXF between the
    template and the trailer."""
    with Scratch("4934.MBY", "DXFHEAD.TXT") as scratch:
        scratch.run(b"4934.mby\r\ny\r\n")
        drawing = scratch.read("4934.DXF")
    assert drawing.startswith(TEMPLATE) and drawing.endswith(TRAILER)
    return drawing[len(TEMPLATE):-len(TRAILER)]


def screen_rows(session, first, last):
    return [session.screen.line(r) for r in range(first, last + 1)]


class ProgramOnTerminal(unittest.TestCase):
    def start(self, *example_names, rows=25, env=None):
        scratch = Scratch(*example_names)
        self.addCleanup(scratch.__exit__, None, None, None)
        session = Session([str(BINARY)], rows=rows, cwd=scratch.path, env=env)
        self.addCleanup(session.close)
        return scratch, session

    def wait_question(self, session, prompt, timeout=60):
        """Until the editor waits for a key right after `prompt`, alone on its row."""
        def waiting(screen):
            row, column = screen.cursor()
            return screen.cursor_visible and screen.line(row) == prompt and \
                column == columns(prompt) + 1
        session.expect(waiting, "the question %r" % prompt, timeout)
        return session.screen.cursor()[0]

    def assert_ended_by_itself(self, session, timeout=60):
        """Exit status 0 with no key pressed, no key wait shown, the terminal as found."""
        self.assertEqual(session.wait_exit(timeout=timeout), 0)
        self.assertNotIn(KEY_WAIT, session.screen.text())
        self.assert_terminal_restored(session)

    def assert_terminal_restored(self, session):
        self.assertEqual(session.stty_after(), session.stty_before)
        self.assertTrue(session.screen.modes_as_found())


class DialogueScreens(ProgramOnTerminal):
    def test_first_prompt(self):
        # (terminal rows, L): the text window is rows 1..L-1; on 20 rows the banner's
        # first lines have scrolled away.
        for terminal_rows, last_row in ((25, 25), (22, 20)):
            with self.subTest(rows=terminal_rows):
                _, session = self.start("4934.MBY", "DXFHEAD.TXT", rows=terminal_rows)
                screen = session.screen
                for cells in screen.cells:  # what was there before: the clear must blank it
                    cells[:] = ["#"] * screen.cols
                row = self.wait_question(session, NAME_PROMPT)
                window = last_row - 1
                shown = (BANNER + INSTRUCTIONS + [NAME_PROMPT])[-window:]
                shown += [""] * (window - len(shown))
                self.assertEqual(screen_rows(session, 1, last_row), shown + [""])
                self.assertEqual(row, min(23, window))
                self.assertEqual((screen.top, screen.bottom), (0, window - 1))
                self.assertIsNone(session.proc.poll())
                session.send("<enter>")
                self.assert_ended_by_itself(session)

    def test_conversion_typed_at_the_keyboard(self):
        scratch, session = self.start("4934.MBY", "DXFHEAD.TXT")
        self.wait_question(session, NAME_PROMPT)
        session.send("4934.mby<enter>")
        row = self.wait_question(session, CONFIRM_PROMPT)
        self.assertEqual(screen_rows(session, row - 3, row - 1),
                         ["　　　VELKARAファイル名　　＝4934.MBY",
                          "　　　変換テキストファイル名＝4934.DXF", ""])
        session.send("y<enter>")
        self.assert_ended_by_itself(session)
        # The sample's 617 lines: the extent pass marks its turns 199, 399 and 599, the
        # conversion pass its turns 49, 99, ..., 599.
        self.assertEqual(screen_rows(session, 1, 25), PREPARATION + [
            "ooo", "", WRITING, "", WRITING_STOP_HINT, "", "o" * 12, "",
            FINISHED, "", "            4934.DXF が作られました"] + [""] * 8)
        self.assertEqual(scratch.names(), ["4934.DXF", "4934.MBY", "DXFHEAD.TXT"])
        drawing = scratch.read("4934.DXF")
        self.assertTrue(drawing.startswith(TEMPLATE))
        self.assertTrue(drawing.endswith(TRAILER))

    def test_missing_data_file_lists_the_directory_and_asks_again(self):
        scratch, session = self.start("4934.MBY", "DXFHEAD.TXT")
        self.wait_question(session, NAME_PROMPT)
        session.send("nosuch.mby<enter>")
        self.wait_question(session, CONFIRM_PROMPT)
        session.send("y<enter>")
        row = self.wait_question(session, NAME_PROMPT)
        screen = session.screen
        self.assertEqual(screen.bells, 2)
        listed = screen_rows(session, 1, row).index(scratch.dos_directory()) + 1
        # The work file's opening fails right after the first copy: the template has
        # not been copied to NOSUCH.DXF.
        self.assertEqual(screen_rows(session, listed + 1, listed + 2), [
            "        .   <DIR>         ..  <DIR> 4934    .MBY      DXFHEAD .TXT", ""])
        self.assertRegex(screen.line(listed + 3), r"^ \d+ バイトが未使用です$")
        self.assertEqual(screen_rows(session, listed + 4, row), [
            "",
            "　　　VELKARAファイル名NOSUCH.MBYが見つかりません。",
            "　　　再入力してください"] + INSTRUCTIONS + [NAME_PROMPT])
        session.send("<enter>")
        session.expect_text(NAME_PROMPT + "\n\n　*******　終了します　******")
        self.assert_ended_by_itself(session)
        self.assertEqual(scratch.names(), ["4934.MBY", "DXFHEAD.TXT"])

    def test_line_editor_at_the_name_prompt(self):
        # (keys, what the row shows then, the cursor's index in the answer, the key that
        # completes 4934.mby): overwrite is the default; the insert key inserts.
        cases = [
            ("4934.mbx<left>", "4934.mbx", 7, "y"),
            ("934.mby<home><ins>", "934.mby", 0, "4"),
        ]
        for typed, echo, index, last_key in cases:
            with self.subTest(typed):
                _, session = self.start("4934.MBY", "DXFHEAD.TXT")
                row = self.wait_question(session, NAME_PROMPT)
                session.send(typed)
                cursor = (row, columns(NAME_PROMPT) + index + 1)
                session.expect(lambda s: s.line(row) == NAME_PROMPT + echo and
                               s.cursor() == cursor and s.cursor_visible, "the edited answer")
                session.send(last_key)
                session.expect_line(row, NAME_PROMPT + "4934.mby")
                session.send("<enter>")
                self.wait_question(session, CONFIRM_PROMPT)
                session.expect_text("　　　VELKARAファイル名　　＝4934.MBY\n")
                session.send("n<enter>")
                self.wait_question(session, NAME_PROMPT)
                session.send("<enter>")
                self.assert_ended_by_itself(session)


class StopAndBreakAtQuestions(ProgramOnTerminal):
    def test_stop_while_a_question_waits_acts_after_enter(self):
        # (keys before the question, its prompt, keys typed there with the STOP key among
        # them, what the row shows): the answer is never used, so no job starts.
        cases = [
            ("", NAME_PROMPT, "4934<c-\\>.mby", "4934.mby"),
            ("4934.mby<enter>", CONFIRM_PROMPT, "<c-\\>y", "y"),
        ]
        for before, prompt, typed, echo in cases:
            with self.subTest(prompt):
                scratch, session = self.start("4934.MBY", "DXFHEAD.TXT")
                untouched = scratch.snapshot()
                self.wait_question(session, NAME_PROMPT)
                if before:
                    session.send(before)
                row = self.wait_question(session, prompt)
                session.send(typed)
                session.expect_line(row, prompt + echo)  # the keys after STOP were read
                self.assertNotIn("STOP", session.screen.text())
                self.assertIsNone(session.proc.poll())
                session.send("<enter>")
                session.expect_text("\n".join([prompt + echo] + STOP_LINES))
                self.assert_ended_by_itself(session)
                self.assertEqual(session.screen.text().count(CONFIRM_PROMPT), 1 if before else 0)
                self.assertNotIn(PREPARATION[2], session.screen.text())
                self.assertEqual(scratch.snapshot(), untouched)

    def test_break_at_the_name_prompt_waits_for_a_key(self):
        scratch, session = self.start("4934.MBY", "DXFHEAD.TXT")
        untouched = scratch.snapshot()
        self.wait_question(session, NAME_PROMPT)
        session.send("49<c-c>")
        session.expect_text(NAME_PROMPT + "49*Break*\n" + KEY_WAIT)
        self.assertIsNone(session.proc.poll())
        self.assertEqual(session.wait_exit(keep_pressing="q"), 0)
        self.assert_terminal_restored(session)
        self.assertEqual(scratch.snapshot(), untouched)


class UnexpectedError(ProgramOnTerminal):
    def test_empty_data_file_reports_code_62_and_ends(self):
        # The unexpected-error report ends through the ordinary ending, whose error code
        # is 0: no key wait follows it.
        scratch, session = self.start("DXFHEAD.TXT")
        scratch.write("EMPTY.MBY", b"")
        self.wait_question(session, NAME_PROMPT)
        session.send("empty.mby<enter>")
        self.wait_question(session, CONFIRM_PROMPT)
        session.send("y<enter>")
        self.assert_ended_by_itself(session)
        self.assertEqual(screen_rows(session, 1, 25),
                         PREPARATION + ["　　　予期しないエラーです  Code= 62"] + [""] * 18)
        self.assertEqual(session.screen.bells, 2)
        self.assertEqual(scratch.names(), ["DXFHEAD.TXT", "EMPTY.DXF", "EMPTY.MBY", "SAGYO.MBY"])
        self.assertEqual(scratch.read("EMPTY.DXF"), TEMPLATE)
        self.assertEqual(scratch.read("SAGYO.MBY"), b"")


class StopDuringThePasses(ProgramOnTerminal):
    """The pass is held in a read of the work file after its first progress marks (the
    preload library of tests/programs/held_calls.cpp); the press is made and handled
    there, then the pass goes on to its next polling point."""

    @classmethod
    def setUpClass(cls):
        cls.entities = sample_entities()

    def stop_during(self, last_line_before_marks, press, landed=typed):
        data = repeated_sample(HELD_COPIES)
        calls = HeldCalls(self)
        scratch, session = self.start("DXFHEAD.TXT", env=held_in_pass(calls, last_line_before_marks, data))
        scratch.write("BIG.MBY", data)
        self.wait_question(session, NAME_PROMPT)
        session.send("big.mby<enter>")
        self.wait_question(session, CONFIRM_PROMPT)
        session.send("y<enter>")
        press_while_held(calls, session, last_line_before_marks, press, landed)
        self.assertEqual(session.wait_exit(timeout=120), 0)
        self.assertTrue(self.stopped_after_marks(session, last_line_before_marks), session.screen.text())
        return scratch, session, data

    def stopped_after_marks(self, session, last_line_before_marks):
        """True when the first STOP line continues a row of marks of the pass that
        follows `last_line_before_marks`. The console wraps at 80 columns, so the marks
        and the STOP line may run over several rows: rows filled to the edge (a double-byte
        character that does not fit leaves the 80th column blank) are read as one line."""
        screen = session.screen
        lines, current = [], ""
        for r in range(1, screen.rows + 1):
            current += screen.line(r)
            if columns(screen.line(r)) < 79:
                lines.append(current)
                current = ""
        lines.append(current)
        at = [i for i, line in enumerate(lines) if line.endswith(STOP_PRESSED)]
        if len(at) != 1 or at[0] + 1 >= len(lines) or lines[at[0] + 1] != STOP_LINES[1]:
            return False
        if not re.fullmatch("o+", lines[at[0]][:-len(STOP_PRESSED)]):
            return False
        later = {PREPARATION[4]: WRITING, WRITING_STOP_HINT: FINISHED}[last_line_before_marks]
        return later not in printed(session)

    def check_stopped_job(self, scratch, session, data):
        self.assertNotIn(KEY_WAIT, session.screen.text())
        self.assert_terminal_restored(session)
        self.assertEqual(scratch.names(), ["BIG.DXF", "BIG.MBY", "DXFHEAD.TXT", "SAGYO.MBY"])
        self.assertEqual(scratch.read("SAGYO.MBY"), data)
        drawing = scratch.read("BIG.DXF")
        self.assertTrue(drawing.startswith(TEMPLATE))
        return drawing[len(TEMPLATE):]

    def test_stop_key_during_the_extent_pass(self):
        scratch, session, data = self.stop_during(PREPARATION[4], lambda s: s.send("<c-\\>"))
        self.assertEqual(self.check_stopped_job(scratch, session, data), b"")

    def test_stop_during_the_conversion_pass(self):
        for how, press, landed in (("STOP key", lambda s: s.send("<c-\\>"), typed),
                                   ("SIGQUIT", lambda s: s.signal(signal.SIGQUIT), handled)):
            with self.subTest(how):
                scratch, session, data = self.stop_during(WRITING_STOP_HINT, press, landed)
                written = self.check_stopped_job(scratch, session, data)
                # The entities so far, cut after a whole line (the last block is written
                # at the closing) and with no trailer.
                self.assertTrue(written.endswith(b"\r\n"))
                whole = self.entities * (len(written) // len(self.entities) + 1)
                self.assertTrue(whole.startswith(written))
                self.assertNotIn(b"ENDSEC", written)


class PlainTerminal(ProgramOnTerminal):
    def test_terminal_that_cannot_place_the_cursor_gets_plain_lines(self):
        # TERM dumb, empty or unknown: not one control sequence, the text in the locale's
        # codeset, the answers typed as the terminal's own line editing delivers them,
        # and the terminal's modes never touched.
        for term in ("dumb", "", "no-such-terminal"):
            with self.subTest(term=term):
                scratch, session = self.start("4934.MBY", "DXFHEAD.TXT", env={"TERM": term})
                session.expect(lambda _: bytes(session.raw).decode("utf-8", "replace").endswith(NAME_PROMPT),
                               "the name prompt as a plain line")
                session.send("4934.mby<enter>")
                session.expect(lambda _: bytes(session.raw).decode("utf-8", "replace").endswith(CONFIRM_PROMPT),
                               "the confirmation as a plain line")
                session.send("y<enter>")
                self.assertEqual(session.wait_exit(timeout=60), 0)
                raw = bytes(session.raw)
                self.assertNotIn(b"\x1b", raw)
                text = raw.decode("utf-8")
                self.assertIn("\r\n".join(BANNER) + "\r\n", text)
                self.assertIn(NAME_PROMPT + "4934.mby\r\n", text)  # the terminal's own echo
                self.assertIn("            4934.DXF が作られました\r\n", text)
                self.assertNotIn(KEY_WAIT, text)
                self.assertEqual(session.stty_after(), session.stty_before)
                self.assertTrue(scratch.read("4934.DXF").endswith(TRAILER))


class OutputInAFile(ProgramOnTerminal):
    def test_conversion_typed_at_the_keyboard_with_the_output_in_a_file(self):
        # What the same keys give with both streams redirected: the file must hold it to
        # the byte.
        keys = b"4934.mby\r\ny\r\n"
        with Scratch("4934.MBY", "DXFHEAD.TXT") as piped:
            transcript = piped.run(keys)
            drawing = piped.read("4934.DXF")
        scratch = Scratch("4934.MBY", "DXFHEAD.TXT")
        self.addCleanup(scratch.__exit__, None, None, None)
        output = tempfile.TemporaryFile()
        self.addCleanup(output.close)
        session = Session([str(BINARY)], cwd=scratch.path, stdout=output)
        self.addCleanup(session.close)
        # The terminal shows the questions alone, each on its own row, as they are typed.
        session.expect(lambda screen: screen.line(1) == NAME_PROMPT and
                       screen.cursor() == (1, columns(NAME_PROMPT) + 1), "the name's question")
        session.send("4934.mbx<left><del>y")
        session.expect_line(1, NAME_PROMPT + "4934.mby")
        session.send("<enter>")
        session.expect_line(2, CONFIRM_PROMPT)
        session.send("y<enter>")
        self.assertEqual(session.wait_exit(timeout=60), 0)
        self.assertEqual(screen_rows(session, 1, 3),
                         [NAME_PROMPT + "4934.mby", CONFIRM_PROMPT + "y", ""])
        output.seek(0)
        self.assertEqual(output.read(), transcript)
        self.assertEqual(scratch.read("4934.DXF"), drawing)
        self.assert_terminal_restored(session)


if __name__ == "__main__":
    unittest.main()
