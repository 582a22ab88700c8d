#!/usr/bin/python3
"""The whole program on redirected standard streams: byte-exact Shift_JIS transcripts and
the files left behind."""
import fcntl
import os
import pwd
import re
import shutil
import resource
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import dialogue_texts as texts  # noqa: E402
from plenta_run import (BINARY, CRLF, EXAMPLES, Scratch, lines, mask_free_space,  # noqa: E402
                        read_to_end, read_until, sjis)

BEL = b"\x07"
BANNER = lines(*texts.BANNER)
INSTRUCTIONS = lines(*texts.INSTRUCTIONS)
NAME_PROMPT = sjis(texts.NAME_PROMPT)
CONFIRM_PROMPT = sjis(texts.CONFIRM_PROMPT)
ENDING = lines("", "　*******　終了します　******")


def asked(answer: bytes) -> bytes:
    """The name prompt, the answer echoed after it, and the line end after Enter."""
    return INSTRUCTIONS + NAME_PROMPT + answer + CRLF


def confirmation(input_name: str, output_name: str, answer: bytes) -> bytes:
    return (lines("") + sjis("　　　VELKARAファイル名　　＝") + sjis(input_name) + CRLF
            + sjis("　　　変換テキストファイル名＝") + sjis(output_name) + CRLF + lines("")
            + CONFIRM_PROMPT + answer + CRLF)


def ended() -> bytes:
    return asked(b"") + ENDING


class EndingTest(unittest.TestCase):
    def test_empty_answer_and_blanks_only_end_at_once_touching_nothing(self):
        for keys, echo in ((b"\r\n", b""), (b"   \r\n", b"   "), (b"\n", b"")):
            with self.subTest(keys=keys), Scratch("4934.MBY", "DXFHEAD.TXT") as scratch:
                before = scratch.snapshot()
                out = scratch.run(keys)
                self.assertEqual(out, BANNER + asked(echo) + ENDING)
                self.assertEqual(scratch.snapshot(), before)


class NameCheckTest(unittest.TestCase):
    def test_name_without_mby_rings_twice_and_asks_again(self):
        with Scratch("4934.MBY", "DXFHEAD.TXT") as scratch:
            before = scratch.snapshot()
            out = scratch.run(b"4934.dat\r\n\r\n")
            self.assertEqual(out, BANNER + asked(b"4934.dat") + BEL + BEL
                             + lines("", "　　　ファイル名が異常です:（拡張子がMBYではありません）", "")
                             + ended())
            self.assertEqual(scratch.snapshot(), before)

    def test_confirmation_other_than_y_goes_back_with_nothing_copied(self):
        for answer in (b"YES", b"n", b""):
            with self.subTest(answer=answer), Scratch("4934.MBY", "DXFHEAD.TXT") as scratch:
                before = scratch.snapshot()
                out = scratch.run(b"4934.mby\r\n" + answer + b"\r\n\r\n")
                expected_echo = answer
                self.assertEqual(out, BANNER + asked(b"4934.mby")
                                 + confirmation("4934.MBY", "4934.DXF", expected_echo) + ended())
                self.assertEqual(scratch.snapshot(), before)




COPIED = lines("        1 個のファイルをコピーしました")
NOT_FOUND = lines("ファイルが見つかりません")
CANNOT_CREATE = lines("コピー先のファイルが作成できません")
SAME_FILE = lines("同じファイルにはコピーできません")
EXTENT_SCREEN = lines(*texts.PREPARATION)
CONVERSION_SCREEN = lines(*texts.CONVERSION)


def completed(output_name: str) -> bytes:
    return (lines("", "", texts.FINISHED, "")
            + sjis("            ") + sjis(output_name) + sjis(" が作られました") + CRLF + lines("", ""))


def passes(extent_marks: int, conversion_marks: int) -> bytes:
    """Both passes' screens with their rows of progress marks; the conversion pass leaves
    its row open, and the completion report's first empty line ends it."""
    return (EXTENT_SCREEN + b"o" * extent_marks + CRLF + CONVERSION_SCREEN
            + b"o" * conversion_marks)


def unexpected(code: int) -> bytes:
    return BEL + BEL + sjis("　　　予期しないエラーです  Code=") + f" {code} ".encode() + CRLF


def listing(scratch: Scratch, entries: list) -> bytes:
    """The directory line, 18-column entries four to a row, the free-space line."""
    out = sjis(scratch.dos_directory()) + CRLF
    for i, entry in enumerate(entries):
        out += sjis(entry)
        if i % 4 == 3:
            out += CRLF
    out += CRLF + b" <free> " + sjis("バイトが未使用です") + CRLF
    return out


def not_found(scratch: Scratch, input_name: str, entries: list) -> bytes:
    return (BEL + BEL + listing(scratch, entries) + lines("")
            + sjis("　　　VELKARAファイル名") + sjis(input_name) + sjis("が見つかりません。") + CRLF
            + lines("　　　再入力してください"))


DOT_ENTRIES = ["        .   <DIR> ", "        ..  <DIR> "]

# The sample: 617 lines, marks at loop turns 199, 399, 599 of the extent pass and every
# 50th from 49 of the conversion pass.
SAMPLE_MARKS = (3, 12)


class ConversionTest(unittest.TestCase):
    def test_sample_converts_and_the_work_file_is_gone(self):
        for keys, answer in ((b"4934.mby\r\nY\r\n", b"Y"), (b"4934.mby\nY\n", b"Y"),
                             (b"4934.mby\ry\r", b"y")):
            with self.subTest(keys=keys), Scratch("4934.MBY", "DXFHEAD.TXT") as scratch:
                out = scratch.run(keys)
                self.assertEqual(out, BANNER + asked(b"4934.mby")
                                 + confirmation("4934.MBY", "4934.DXF", answer)
                                 + COPIED + COPIED + passes(*SAMPLE_MARKS) + completed("4934.DXF"))
                self.assertEqual(scratch.names(), ["4934.DXF", "4934.MBY", "DXFHEAD.TXT"])
                dxf = scratch.read("4934.DXF")
                self.assertTrue(dxf.startswith(scratch.read("DXFHEAD.TXT") + b"POLYLINE\r\n"))
                self.assertTrue(dxf.endswith(b"SEQEND\r\n  8\r\nA\r\n  0\r\nENDSEC\r\n  0\r\nEOF\r\n"))

    def test_drawing_is_the_template_followed_by_the_entities(self):
        # One primary square (scale 100, origin row 49, column 34); a mesh record puts the
        # vertices in square column 5, row 2: x 2500, y 10000 maps to (525, 300).
        data = (b"H 4934\r\nM 493425\r\nL   1 " + b" " * 43 + b"     2\r\n"
                b" 2500100000    0\r\n")
        expected = (b"POLYLINE\r\n  8\r\nA\r\n  6\r\nDIVIDE\r\n 62\r\n     1\r\n 66\r\n     1\r\n  0\r\n"
                    b"VERTEX\r\n  8\r\nA\r\n 10\r\n 525\r\n 20\r\n 300\r\n  0\r\n"
                    b"VERTEX\r\n  8\r\nA\r\n 10\r\n 500\r\n 20\r\n 200\r\n  0\r\n"
                    b"SEQEND\r\n  8\r\nA\r\n  0\r\n"
                    b"SEQEND\r\n  8\r\nA\r\n  0\r\nENDSEC\r\n  0\r\nEOF\r\n")
        with Scratch("DXFHEAD.TXT") as scratch:
            scratch.write("T.MBY", data)
            out = scratch.run(b"t.mby\r\ny\r\n")
            self.assertEqual(out, BANNER + asked(b"t.mby") + confirmation("T.MBY", "T.DXF", b"y")
                             + COPIED + COPIED + passes(0, 0) + completed("T.DXF"))
            self.assertEqual(scratch.read("T.DXF"), scratch.read("DXFHEAD.TXT") + expected)
            self.assertNotIn("SAGYO.MBY", scratch.names())

    def test_names_with_a_directory_and_in_kanji(self):
        with Scratch("4934.MBY", "DXFHEAD.TXT") as scratch:
            (scratch.path / "sub").mkdir()
            (scratch.path / "sub" / "t.mby").write_bytes(scratch.read("4934.MBY"))
            out = scratch.run(b"sub\\t.mby\r\ny\r\n")
            self.assertTrue(out.endswith(completed("SUB\\T.DXF")))
            self.assertEqual(sorted(p.name for p in (scratch.path / "sub").iterdir()), ["T.DXF", "t.mby"])
            self.assertNotIn("SAGYO.MBY", scratch.names())
        with Scratch("4934.MBY", "DXFHEAD.TXT") as scratch:
            (scratch.path / "地図.mby").write_bytes(scratch.read("4934.MBY"))
            out = scratch.run(sjis("地図.mby") + b"\r\ny\r\n")
            self.assertIn(sjis("　　　変換テキストファイル名＝地図.DXF"), out)
            self.assertTrue(out.endswith(completed("地図.DXF")))
            self.assertIn("地図.DXF", scratch.names())

    def test_one_thread_inside_the_conversion_pass(self):
        # The pass waits at a full one-page pipe after some of its marks, its drawing's
        # blocks made and written on the way: the process has its one thread there.
        with Scratch("DXFHEAD.TXT") as scratch:
            program, reader = held_at_a_full_pipe(self, scratch, 300000)
            tasks = os.listdir("/proc/%d/task" % program.pid)
            held = os.read(reader, 4096)
            while os.read(reader, 65536):
                pass
            os.close(reader)
            self.assertEqual(program.wait(timeout=120), 0)
            self.assertEqual(tasks, [str(program.pid)])
            # What the pipe held ends with marks of the conversion pass: the program was
            # inside it when its threads were listed.
            self.assertRegex(held, re.escape(lines(*texts.CONVERSION)) + rb"(o|\r\n)*o\Z")


class FailureTest(unittest.TestCase):
    def test_missing_data_file_lists_asks_again_and_then_converts(self):
        # The failed first copy shows at once: the template is not copied to NONE.DXF.
        with Scratch("4934.MBY", "DXFHEAD.TXT") as scratch:
            out = mask_free_space(scratch.run(b"none.mby\r\ny\r\n4934.mby\r\ny\r\n"))
            entries = DOT_ENTRIES + ["4934    .MBY      ", "DXFHEAD .TXT      "]
            self.assertEqual(out, BANNER + asked(b"none.mby")
                             + confirmation("NONE.MBY", "NONE.DXF", b"y")
                             + NOT_FOUND + not_found(scratch, "NONE.MBY", entries)
                             + asked(b"4934.mby") + confirmation("4934.MBY", "4934.DXF", b"y")
                             + COPIED + COPIED + passes(*SAMPLE_MARKS) + completed("4934.DXF"))

    def test_empty_data_file_is_reported_with_code_62_and_the_end(self):
        with Scratch("DXFHEAD.TXT") as scratch:
            scratch.write("EMPTY.MBY", b"")
            out = scratch.run(b"empty.mby\r\ny\r\n")
            self.assertEqual(out, BANNER + asked(b"empty.mby")
                             + confirmation("EMPTY.MBY", "EMPTY.DXF", b"y")
                             + COPIED + COPIED + EXTENT_SCREEN + unexpected(62))
            self.assertEqual(scratch.read("EMPTY.DXF"), scratch.read("DXFHEAD.TXT"))

    def test_names_the_copy_or_the_open_cannot_take(self):
        # MAP.MBYX: the copy finds MAP.MBY under the 8.3 rules, but MAP..DXF is no file name.
        with Scratch("DXFHEAD.TXT") as scratch:
            scratch.write("MAP.MBY", b"H 4934\r\n")
            out = scratch.run(b"map.mbyx\r\ny\r\n")
            self.assertEqual(out, BANNER + asked(b"map.mbyx")
                             + confirmation("MAP.MBYX", "MAP..DXF", b"y")
                             + COPIED + CANNOT_CREATE + unexpected(64))
        # .MBY and ABCDEFGHIJ.MBY: the copy cannot take the data file's name either, and
        # the job ends there, before the template's copy.
        for answer, output_name in ((b".mby", ".DXF"), (b"abcdefghij.mby", "ABCDEFGHIJ.DXF")):
            with self.subTest(answer=answer), Scratch("DXFHEAD.TXT") as scratch:
                out = mask_free_space(scratch.run(answer + b"\r\ny\r\n\r\n"))
                input_name = answer.decode().upper()
                self.assertEqual(out, BANNER + asked(answer)
                                 + confirmation(input_name, output_name, b"y")
                                 + NOT_FOUND
                                 + not_found(scratch, input_name, DOT_ENTRIES + ["DXFHEAD .TXT      "])
                                 + ended())

    def test_full_disk_explains_restarts_and_a_second_job_works(self):
        def limit_file_size():
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (60000, 60000))

        with Scratch("4934.MBY", "DXFHEAD.TXT") as scratch:
            scratch.write("SMALL.MBY", b"H 4934\r\nM 493400\r\nL   5 " + b" " * 43 + b"     1\r\n"
                          b"    0    0\r\n")
            out = scratch.run(b"4934.mby\r\ny\r\nsmall.mby\r\ny\r\n", preexec_fn=limit_file_size)
            first_job = (BANNER + asked(b"4934.mby") + confirmation("4934.MBY", "4934.DXF", b"y")
                         + COPIED + COPIED + EXTENT_SCREEN + b"ooo" + CRLF + CONVERSION_SCREEN)
            self.assertTrue(out.startswith(first_job))
            marks, rest = out[len(first_job):].split(BEL + BEL, 1)
            self.assertRegex(marks, rb"^o*$")
            self.assertEqual(rest, lines("　　　ディスク容量がたりません。",
                                         "　　　変換には普通500kbくらいの空きが必要です。")
                             + asked(b"small.mby") + confirmation("SMALL.MBY", "SMALL.DXF", b"y")
                             + COPIED + COPIED + passes(0, 0) + completed("SMALL.DXF"))
            partial = scratch.read("4934.DXF")
            self.assertEqual(len(partial), 60000)
            self.assertTrue(partial.startswith(scratch.read("DXFHEAD.TXT") + b"POLYLINE\r\n"))
            self.assertTrue(scratch.read("SMALL.DXF").endswith(b"EOF\r\n"))


class SafeguardTest(unittest.TestCase):
    """A job never converts the wrong data, never writes a drawing without a header and
    never loses the user's data file."""

    def test_leftover_work_file_is_not_converted_for_a_missing_data_file(self):
        with Scratch("4934.MBY", "DXFHEAD.TXT") as scratch:
            scratch.write("SAGYO.MBY", scratch.read("4934.MBY"))
            out = mask_free_space(scratch.run(b"none.mby\r\ny\r\n\r\n"))
            entries = DOT_ENTRIES + ["4934    .MBY      ", "DXFHEAD .TXT      "]
            self.assertEqual(out, BANNER + asked(b"none.mby")
                             + confirmation("NONE.MBY", "NONE.DXF", b"y")
                             + NOT_FOUND + not_found(scratch, "NONE.MBY", entries) + ended())
            self.assertEqual(scratch.names(), ["4934.MBY", "DXFHEAD.TXT"])

    def test_missing_template_stops_before_any_file_changes(self):
        with Scratch("4934.MBY") as scratch:
            scratch.write("SAGYO.MBY", b"left by an earlier job\r\n")
            before = scratch.snapshot()
            out = scratch.run(b"4934.mby\r\ny\r\n\r\n")
            self.assertEqual(out, BANNER + asked(b"4934.mby")
                             + confirmation("4934.MBY", "4934.DXF", b"y")
                             + BEL + BEL + lines("", "　　　DXFHEAD.TXTが見つかりません。",
                                                 "　　　MBYﾌｧｲﾙと同じディレクトリに入れてください")
                             + ended())
            self.assertEqual(scratch.snapshot(), before)

    def test_data_file_named_like_the_work_file_is_kept(self):
        for answer in (b"sagyo.mby", b".\\SAGYO.MBY"):
            with self.subTest(answer=answer), Scratch("4934.MBY", "DXFHEAD.TXT") as scratch:
                scratch.write("SAGYO.MBY", scratch.read("4934.MBY"))
                out = scratch.run(answer + b"\r\ny\r\n")
                input_name = answer.decode().upper()
                output_name = input_name[:-4] + ".DXF"
                self.assertEqual(out, BANNER + asked(answer)
                                 + confirmation(input_name, output_name, b"y")
                                 + SAME_FILE + COPIED + passes(*SAMPLE_MARKS) + completed(output_name))
                self.assertEqual(scratch.read("SAGYO.MBY"), scratch.read("4934.MBY"))
                self.assertTrue(scratch.read("SAGYO.DXF").endswith(b"EOF\r\n"))

    def test_answers_naming_the_work_file_in_any_spelling_never_lose_it(self):
        # The copy's command line is split at blanks: a quoted leading blank or a second
        # word still make it read SAGYO.MBY, so it is never removed as a leftover first.
        # An output name the template's copy would read otherwise (" SAGYO.DXF" is
        # copied as SAGYO.DXF) is not copied at all. The line editor turns a tab into
        # blanks up to the next tab stop (the answer starts in column 25).
        not_copied = BEL + BEL + lines("", *texts.TEMPLATE_NOT_COPIED) + ended()
        cases = [
            (b'" SAGYO.MBY"', b'" SAGYO.MBY"', " SAGYO.MBY", " SAGYO.DXF", SAME_FILE + not_copied),
            (b'"\tsagyo.mby"', b'"       sagyo.mby"', "       SAGYO.MBY", "       SAGYO.DXF",
             SAME_FILE + not_copied),
            (b"SAGYO.MBY\t", b"SAGYO.MBY       ", "SAGYO.MBY", "SAGYO.DXF",
             SAME_FILE + COPIED + passes(*SAMPLE_MARKS) + completed("SAGYO.DXF")),
            (b"SAGYO.MBY X", b"SAGYO.MBY X", "SAGYO.MBY X", "SAGYO.M.DXF",
             lines("パラメータが多すぎます") + CANNOT_CREATE + unexpected(64)),
            (b".\\sagyo.mby", b".\\sagyo.mby", ".\\SAGYO.MBY", ".\\SAGYO.DXF",
             SAME_FILE + COPIED + passes(*SAMPLE_MARKS) + completed(".\\SAGYO.DXF")),
        ]
        for keys, echo, input_name, output_name, after in cases:
            with self.subTest(answer=keys), Scratch("4934.MBY", "DXFHEAD.TXT") as scratch:
                scratch.write("SAGYO.MBY", scratch.read("4934.MBY"))
                out = scratch.run(keys + b"\r\ny\r\n\r\n")
                self.assertEqual(out, BANNER + asked(echo)
                                 + confirmation(input_name, output_name, b"y") + after)
                self.assertEqual(scratch.read("SAGYO.MBY"), scratch.read("4934.MBY"))
                if after.endswith(ended()):
                    self.assertEqual(scratch.names(), ["4934.MBY", "DXFHEAD.TXT", "SAGYO.MBY"])

    def test_an_output_name_the_copy_reads_otherwise_leaves_an_earlier_drawing(self):
        # " 4934.MBY": the template's copy would have replaced 4934.DXF.
        with Scratch("4934.MBY", "DXFHEAD.TXT") as scratch:
            scratch.write("4934.DXF", b"an earlier drawing\r\n")
            before = scratch.snapshot()
            out = scratch.run(b'" 4934.mby"\r\ny\r\n\r\n')
            self.assertEqual(out, BANNER + asked(b'" 4934.mby"')
                             + confirmation(" 4934.MBY", " 4934.DXF", b"y") + COPIED
                             + BEL + BEL + lines("", *texts.TEMPLATE_NOT_COPIED) + ended())
            self.assertEqual(scratch.snapshot(), before)

    def test_an_earlier_drawing_survives_a_missing_data_file(self):
        with Scratch("DXFHEAD.TXT") as scratch:
            scratch.write("4934.DXF", b"an earlier drawing\r\n")
            scratch.write("SAGYO.MBY", b"left by an interrupted job\r\n")
            out = mask_free_space(scratch.run(b"4934.mby\r\ny\r\n\r\n"))
            entries = DOT_ENTRIES + ["4934    .DXF      ", "DXFHEAD .TXT      "]
            self.assertEqual(out, BANNER + asked(b"4934.mby")
                             + confirmation("4934.MBY", "4934.DXF", b"y")
                             + NOT_FOUND + not_found(scratch, "4934.MBY", entries) + ended())
            self.assertEqual(scratch.read("4934.DXF"), b"an earlier drawing\r\n")
            self.assertEqual(scratch.names(), ["4934.DXF", "DXFHEAD.TXT"])

    def test_template_copy_that_fails_part_way_stops_before_the_passes(self):
        def limit_file_size():
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (60000, 60000))

        with Scratch("DXFHEAD.TXT") as scratch:
            scratch.write("DXFHEAD.TXT", scratch.read("DXFHEAD.TXT") * 60)  # 82,500 bytes
            scratch.write("T.MBY", b"H 4934\r\nM 493400\r\n")
            before = scratch.snapshot()
            out = scratch.run(b"t.mby\r\ny\r\n\r\n", preexec_fn=limit_file_size)
            self.assertEqual(out, BANNER + asked(b"t.mby") + confirmation("T.MBY", "T.DXF", b"y")
                             + COPIED + lines("ディスクの空き領域が足りません")
                             + BEL + BEL + lines("", *texts.TEMPLATE_NOT_COPIED) + ended())
            self.assertEqual(scratch.snapshot(), before)

    def test_unusable_template_is_named_for_what_is_wrong_with_it(self):
        def empty(path):
            path.write_bytes(b"")

        def directory(path):
            path.mkdir()

        def fifo(path):
            os.mkfifo(path)

        def unreadable(path):
            path.write_bytes(b"  0\r\nSECTION\r\n")
            path.chmod(0)

        cases = [(None, texts.TEMPLATE_MISSING, False), (empty, texts.TEMPLATE_EMPTY, True),
                 (directory, texts.TEMPLATE_IS_DIRECTORY, True),
                 (fifo, texts.TEMPLATE_NOT_A_FILE, True), (unreadable, texts.TEMPLATE_UNREADABLE, True)]
        answers = [  # the data file beside the template, or elsewhere
            (b"4934.mby", "4934.MBY", "4934.DXF", texts.PUT_TEMPLATE_BESIDE_DATA,
             texts.PUT_PROPER_TEMPLATE_BESIDE_DATA),
            (b"sub\\t.mby", "SUB\\T.MBY", "SUB\\T.DXF", texts.PUT_TEMPLATE_IN_START_DIRECTORY,
             texts.PUT_PROPER_TEMPLATE_IN_START_DIRECTORY),
        ]
        for make, why, proper in cases:
            for answer, input_name, output_name, put, put_proper in answers:
                with self.subTest(why=why, answer=answer), Scratch("4934.MBY") as scratch:
                    (scratch.path / "sub").mkdir()
                    (scratch.path / "sub" / "T.MBY").write_bytes(scratch.read("4934.MBY"))
                    scratch.write("SAGYO.MBY", b"left by an earlier job\r\n")
                    if make:
                        make(scratch.path / "DXFHEAD.TXT")
                    preexec_fn, binary = None, BINARY
                    if make is unreadable and os.geteuid() == 0:
                        preexec_fn, binary = as_nobody(scratch, self)
                        if preexec_fn is None:
                            self.skipTest("no unprivileged user to run as")
                    before = sorted(p.name for p in scratch.path.rglob("*"))
                    out = scratch.run(answer + b"\r\ny\r\n\r\n", preexec_fn=preexec_fn, binary=binary)
                    self.assertEqual(out, BANNER + asked(answer)
                                     + confirmation(input_name, output_name, b"y")
                                     + BEL + BEL + lines("", why, put_proper if proper else put)
                                     + ended())
                    self.assertEqual(sorted(p.name for p in scratch.path.rglob("*")), before)
                    self.assertEqual(scratch.read("SAGYO.MBY"), b"left by an earlier job\r\n")

    def test_current_directory_that_can_hold_no_job_is_named_once(self):
        with Scratch() as scratch:
            # A name with no Shift_JIS form; a path so long that DXFHEAD.TXT in it passes
            # 129 bytes, and one byte shorter, where it just fits and the job runs.
            room = 129 - len(scratch.dos_directory() + "\\" + "\\DXFHEAD.TXT")
            cases = [("café", texts.DIRECTORY_NAME_UNUSABLE),
                     ("D" * (room + 1), texts.DIRECTORY_TOO_LONG), ("D" * room, None)]
            for name, message in cases:
                with self.subTest(directory=name):
                    directory = scratch.path / name
                    directory.mkdir()
                    for example in ("4934.MBY", "DXFHEAD.TXT"):
                        shutil.copy(EXAMPLES / example, directory / example)
                    done = subprocess.run([str(BINARY)], cwd=directory, input=b"4934.mby\r\ny\r\n\r\n",
                                          capture_output=True, timeout=60)
                    self.assertEqual(done.returncode, 0)
                    prefix = BANNER + asked(b"4934.mby") + confirmation("4934.MBY", "4934.DXF", b"y")
                    if message is None:
                        self.assertEqual(done.stdout, prefix + COPIED + COPIED + passes(*SAMPLE_MARKS)
                                         + completed("4934.DXF"))
                    else:
                        self.assertEqual(done.stdout, prefix + BEL + BEL + lines("", *message) + ended())
                        self.assertEqual(sorted(p.name for p in directory.iterdir()),
                                         ["4934.MBY", "DXFHEAD.TXT"])


def as_nobody(scratch: Scratch, test):
    """For a test run as root: the scratch directory opened to all, the function that
    makes the program's process the unprivileged user nobody, and the program copied where
    nobody may run it (the build tree may be in a directory only its owner can enter, as
    root's home is). (None, None) when there is no such user."""
    try:
        nobody = pwd.getpwnam("nobody")
    except KeyError:
        return None, None
    scratch.path.chmod(0o777)
    for path in scratch.path.rglob("*"):
        if path.is_dir():
            path.chmod(0o777)
        elif path.name != "DXFHEAD.TXT":
            path.chmod(0o666)
    reachable = tempfile.TemporaryDirectory(prefix="plenta-bin")
    test.addCleanup(reachable.cleanup)
    os.chmod(reachable.name, 0o755)
    binary = shutil.copy(BINARY, os.path.join(reachable.name, BINARY.name))
    os.chmod(binary, 0o755)

    def drop():
        os.setgid(nobody.pw_gid)
        os.setuid(nobody.pw_uid)
    return drop, binary


def big_data_file(coordinate_lines: int) -> bytes:
    """One square, one class-5 line record with a count never reached, many coordinate lines."""
    row = b"".join(b"%5d%5d" % (1000 * k, 500 * k) for k in range(1, 8)) + b"\r\n"
    return b"H 4934\r\nM 493400\r\nL   5 " + b" " * 43 + b"     0\r\n" + row * coordinate_lines


def held_at_a_full_pipe(test, scratch, coordinate_lines: int):
    """The job on a big BIG.MBY with its output into a one-page pipe that nobody reads:
    the progress marks fill it, and the program then waits inside a pass. The program and
    the pipe's reading end, once the pipe is full."""
    scratch.write("BIG.MBY", big_data_file(coordinate_lines))
    reader, writer = os.pipe()
    fcntl.fcntl(reader, F_SETPIPE_SZ, 4096)
    program = subprocess.Popen([str(BINARY)], cwd=scratch.path, stdin=subprocess.PIPE, stdout=writer)
    os.close(writer)
    program.stdin.write(b"big.mby\r\ny\r\n")
    program.stdin.close()
    deadline = time.monotonic() + 60
    while pending_bytes(reader) < 4096:
        test.assertLess(time.monotonic(), deadline, "the output pipe never filled")
        test.assertIsNone(program.poll(), "the job ended before the pipe filled")
        time.sleep(0.01)
    return program, reader


class StopKeyTest(unittest.TestCase):
    """The STOP key as SIGQUIT with redirected standard streams."""

    STOPPED = lines(*texts.STOP_LINES)

    def test_stop_during_a_pass_ends_the_job_keeping_the_work_file(self):
        with Scratch("DXFHEAD.TXT") as scratch:
            # The press is certain to land inside a pass.
            program, reader = held_at_a_full_pipe(self, scratch, 200000)
            program.send_signal(signal.SIGQUIT)
            out = read_to_end(reader)
            os.close(reader)
            self.assertEqual(program.wait(timeout=60), 0)
            self.assertRegex(out, rb"o" + re.escape(self.STOPPED) + rb"\Z")
            self.assertIn(b"\r\n" + sjis("　　　　地図の範囲を計算中"), out)
            self.assertEqual(scratch.read("SAGYO.MBY"), scratch.read("BIG.MBY"))
            drawing = scratch.read("BIG.DXF")
            self.assertTrue(drawing.startswith(scratch.read("DXFHEAD.TXT")))
            self.assertNotIn(b"ENDSEC\r\n  0\r\nEOF", drawing)

    def test_stop_while_a_question_waits_acts_after_enter(self):
        # Started with SIGQUIT ignored, as a shell without job control starts a background
        # job: the signal is still the STOP key.
        with Scratch("4934.MBY", "DXFHEAD.TXT") as scratch:
            program = subprocess.Popen([str(BINARY)], cwd=scratch.path, stdin=subprocess.PIPE,
                                       stdout=subprocess.PIPE,
                                       preexec_fn=lambda: signal.signal(signal.SIGQUIT, signal.SIG_IGN))
            out = read_until(program.stdout.fileno(), NAME_PROMPT, what="the prompt")
            self.assertTrue(out.endswith(NAME_PROMPT), out)
            program.send_signal(signal.SIGQUIT)
            program.stdin.write(b"4934.mby\r\n")
            program.stdin.close()
            out += read_to_end(program.stdout.fileno())
            program.stdout.close()
            self.assertEqual(program.wait(timeout=60), 0)
            self.assertEqual(out, BANNER + asked(b"4934.mby") + self.STOPPED)
            self.assertEqual(scratch.names(), ["4934.MBY", "DXFHEAD.TXT"])


F_SETPIPE_SZ = 1031


def pending_bytes(fd: int) -> int:
    return struct.unpack("i", fcntl.ioctl(fd, termios.FIONREAD, b"\0\0\0\0"))[0]


if __name__ == "__main__":
    unittest.main()
