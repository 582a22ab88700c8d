#!/usr/bin/python3
"""The real converter on a pseudo-terminal under each signal a multi-tasking system may
send it, at the moments the other terminal tests leave out: at a question, in the
extent pass, in the conversion pass and while a command runs. Whatever the signal, the
terminal is handed back as it was found and the files are left consistent: the work file
a whole copy of the data file, the drawing a prefix of the whole one (the whole one when
the job goes on). The exit status is 0 on every path the program takes, the signal's own
for a signal from outside that ends it.

Pairs tested elsewhere are not repeated here: SIGTERM, SIGHUP, SIGINT and SIGSEGV at a
question (test_terminal_restore), SIGTSTP/SIGCONT and SIGWINCH at a question, Ctrl+C while
a command runs (test_program_signals), the STOP key and SIGQUIT in the conversion pass and
the STOP key in the extent pass (test_program_terminal), SIGPIPE and SIGXFSZ met by the
program's own output (test_signals_e2e)."""

import os
import signal
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from plenta_run import BINARY, Scratch  # noqa: E402
from terminal_session import Session  # noqa: E402
import test_program_signals  # noqa: E402  (its test cases run there, not here)
from test_program_terminal import (HELD_COPIES, KEY_WAIT, TEMPLATE, TRAILER,  # noqa: E402
                                   ProgramOnTerminal, handled, held_in_pass, press_while_held,
                                   printed, repeated_sample, sample_entities)
from test_program_signals import JOB_CONTROL, process_state  # noqa: E402
from held_calls import HeldCalls, wait_until  # noqa: E402

from dialogue_texts import (CONFIRM_PROMPT, FINISHED, NAME_PROMPT, PREPARATION,  # noqa: E402
                           STOP_LINES, STOP_PRESSED, WRITING, WRITING_STOP_HINT)

# The last line each pass's heading prints before its progress marks, and a line that
# only the step after the pass prints.
PASSES = {
    "extent pass": (PREPARATION[4], WRITING),
    "conversion pass": (WRITING_STOP_HINT, FINISHED),
}

# What a signal does to the job: "ends" (by the signal), "stops" (the STOP handler),
# "pauses" (stopped, then continued), "goes on" (nothing changes).
IN_A_PASS = [
    (signal.SIGTERM, "ends"),
    (signal.SIGHUP, "ends"),
    (signal.SIGINT, "ends"),
    (signal.SIGSEGV, "ends"),
    (signal.SIGABRT, "ends"),
    (signal.SIGQUIT, "stops"),
    (signal.SIGTSTP, "pauses"),
    (signal.SIGWINCH, "goes on"),
    (signal.SIGPIPE, "goes on"),
    (signal.SIGXFSZ, "goes on"),
]
COVERED = {(signal.SIGQUIT, "conversion pass")}

AT_A_QUESTION = [
    (signal.SIGQUIT, "stops"),
    (signal.SIGABRT, "ends"),
    (signal.SIGPIPE, "goes on"),
    (signal.SIGXFSZ, "goes on"),
]


class SignalMatrix(ProgramOnTerminal):
    @classmethod
    def setUpClass(cls):
        cls.entities = sample_entities()

    def drawing_of(self, copies):
        return TEMPLATE + self.entities * copies + TRAILER

    def start_as_job(self, *example_names, env=None):
        """The converter as a shell's foreground job, so that SIGTSTP stops it; the
        scratch directory, the session and the converter's process id. `env`: the
        environment of the converter alone (the preload library's for it)."""
        scratch = Scratch(*example_names)
        self.addCleanup(scratch.__exit__, None, None, None)
        job = tempfile.TemporaryDirectory()
        self.addCleanup(job.cleanup)
        pid_file = os.path.join(job.name, "pid")
        session = Session(["/usr/bin/python3", JOB_CONTROL, pid_file, str(BINARY)], cwd=scratch.path,
                          env=env)
        self.addCleanup(session.close)
        wait_until(lambda: os.path.exists(pid_file), "the job's start")
        with open(pid_file) as f:
            pid = int(f.read())
        self.addCleanup(test_program_signals.StopAndContinue.kill_left_over, pid)
        return scratch, session, pid

    def pause_and_continue(self, session, pid):
        """After SIGTSTP (the stop made in its handler, or at the pass's next polling point
        when screen output waits): the terminal handed back while the job is stopped;
        SIGCONT: it goes on."""
        wait_until(lambda: process_state(pid) == "T", "the stop")
        session.expect(lambda s: s.modes_as_found(), "the screen handed back")
        self.assertEqual(session.stty_after(), session.stty_before)
        os.kill(pid, signal.SIGCONT)

    def check_outcome(self, outcome, number, status, session, scratch, data, copies):
        self.assertNotIn(KEY_WAIT, session.screen.text())
        self.assert_terminal_restored(session)
        if outcome in ("ends", "stops"):
            expected = -number if outcome == "ends" else 0
            if number == signal.SIGSEGV and "AddressSanitizer" in session.stderr_text():
                expected = 1  # the sanitizer's build keeps SIGSEGV for its own report
            self.assertEqual(status, expected, session.stderr_text())
            # The STOP line continues the row of marks, and may wrap onto the next row.
            self.assertEqual(STOP_PRESSED in session.screen.text().replace("\n", ""), outcome == "stops")
            self.assertEqual(scratch.names(), ["BIG.DXF", "BIG.MBY", "DXFHEAD.TXT", "SAGYO.MBY"])
            self.assertEqual(scratch.read("SAGYO.MBY"), data)
            drawing = scratch.read("BIG.DXF")
            self.assertTrue(drawing.startswith(TEMPLATE))
            self.assertTrue(self.drawing_of(copies).startswith(drawing))
            self.assertFalse(drawing.endswith(TRAILER))
        else:
            self.assertEqual(status, 0, session.stderr_text())
            self.assertIn("            BIG.DXF が作られました", session.screen.text())
            self.assertEqual(scratch.names(), ["BIG.DXF", "BIG.MBY", "DXFHEAD.TXT"])
            self.assertEqual(scratch.read("BIG.DXF"), self.drawing_of(copies))

    def signal_in_pass(self, number, outcome, pass_name):
        """One job of a large data file, its pass held in a read of the work file after
        its first progress mark; the signal is sent there and, where the program has a
        handler for it, handled before the pass goes on."""
        heading, later = PASSES[pass_name]
        data = repeated_sample(HELD_COPIES)
        calls = HeldCalls(self)
        if outcome == "pauses":
            scratch, session, pid = self.start_as_job(
                "DXFHEAD.TXT", env=held_in_pass(calls, heading, data, "PLENTA_JOB_PRELOAD"))
        else:
            scratch, session = self.start("DXFHEAD.TXT", env=held_in_pass(calls, heading, data))
            pid = session.proc.pid
        scratch.write("BIG.MBY", data)
        self.wait_question(session, NAME_PROMPT)
        session.send("big.mby<enter>")
        self.wait_question(session, CONFIRM_PROMPT)
        session.send("y<enter>")

        if number == signal.SIGWINCH:
            press = lambda s: s.resize(30, 80)  # the kernel sends it  # noqa: E731
        else:
            press = lambda s: os.kill(pid, number)  # noqa: E731
        # An ignored signal is dropped as it is sent: nothing to wait for. SIGTSTP stops the
        # program inside its handler, unless screen output waits for the next polling point.
        if number in (signal.SIGPIPE, signal.SIGXFSZ):
            landed = lambda c, s: True  # noqa: E731
        elif outcome == "pauses":
            landed = lambda c, s: handled(c, s) or process_state(pid) == "T"  # noqa: E731
        else:
            landed = handled
        press_while_held(calls, session, heading, press, landed)
        if outcome == "pauses":
            self.pause_and_continue(session, pid)
        status = session.wait_exit(timeout=120)
        if outcome in ("ends", "stops"):
            self.assertNotIn(later, printed(session))
        self.check_outcome(outcome, number, status, session, scratch, data, HELD_COPIES)

    def test_signals_in_each_pass(self):
        for pass_name in PASSES:
            for number, outcome in IN_A_PASS:
                if (number, pass_name) in COVERED:
                    continue
                with self.subTest(signal=signal.Signals(number).name, moment=pass_name):
                    self.signal_in_pass(number, outcome, pass_name)

    def test_signals_at_the_name_prompt(self):
        """A signal while the name is asked for: SIGQUIT is the STOP key, taken once the
        answer is given; SIGABRT ends the program at once; SIGPIPE and SIGXFSZ change
        nothing, and the answer typed after them is converted."""
        for number, outcome in AT_A_QUESTION:
            with self.subTest(signal=signal.Signals(number).name):
                scratch, session = self.start("4934.MBY", "DXFHEAD.TXT")
                untouched = scratch.snapshot()
                row = self.wait_question(session, NAME_PROMPT)
                session.signal(number)
                if outcome == "ends":
                    self.assertEqual(session.wait_exit(), -number)
                    self.assert_terminal_restored(session)
                    self.assertEqual(scratch.snapshot(), untouched)
                    continue
                session.send("4934.mby")
                session.expect_line(row, NAME_PROMPT + "4934.mby")  # read after the signal
                self.assertNotIn("STOP", session.screen.text())
                self.assertIsNone(session.proc.poll())
                session.send("<enter>")
                if outcome == "stops":
                    session.expect_text("\n".join([NAME_PROMPT + "4934.mby"] + STOP_LINES))
                    self.assert_ended_by_itself(session)
                    self.assertNotIn(CONFIRM_PROMPT, session.screen.text())
                    self.assertEqual(scratch.snapshot(), untouched)
                else:
                    self.wait_question(session, CONFIRM_PROMPT)
                    session.send("y<enter>")
                    self.assert_ended_by_itself(session)
                    self.assertIn("            4934.DXF が作られました", session.screen.text())
                    self.assertEqual(scratch.read("4934.DXF"), self.drawing_of(1))
                    self.assertNotIn("SAGYO.MBY", scratch.names())

    def test_sigint_from_outside_while_a_command_runs(self):
        """SIGINT sent by another process while the data file is copied stops the copy
        alone, as Ctrl+C does: the half work file is removed, the job takes the not-found
        path and asks again, and the program is not ended."""
        scratch, session = test_program_signals.CtrlCDuringACommand.copy_with_ctrl_c(
            self, press=lambda s: s.signal(signal.SIGINT))
        test_program_signals.CtrlCDuringACommand.assert_copy_stopped_and_asked_again(
            self, session, scratch, scratch.read("BIG.MBY"))


if __name__ == "__main__":
    unittest.main()
