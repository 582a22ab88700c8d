#!/usr/bin/python3
"""The whole program on redirected standard streams: byte-exact Shift_JIS transcripts and
the files left behind."""
import resource
import signal
import sys
import unittest

sys.path.insert(0, __import__("os").path.dirname(__file__))
from plenta_run import CRLF, Scratch, lines, mask_free_space, sjis  # noqa: E402

BEL = b"\x07"
RULE = "   ==========================================================="
BANNER = lines(
    RULE,
    "      VELKARA 25000 （海岸線・行政界）",
    "　　　　　　　 ＤＸＦファイル　出力ユーティリテイ v.0.1",
    "　　　　　　　　　　　　 PLENTA プロジェクト 版",
    RULE,
    "",
    "　　　海岸線・行政界をグラフィックソフトで使えるようになります",
    "",
    "　　　VELKARAを用いた成果物の公表にはKESTRAVの承認が必要です",
    "",
    "　　　承認の申請はKESTRAVの担当窓口へお問い合わせください",
    "　　　（連絡先はKESTRAVの公式の案内でご確認ください）",
)
INSTRUCTIONS = lines(
    "", "",
    "  　　MBYﾌｧｲﾙとPLENTA.EXE、DXFHEAD.TXTを同じディレクトリに入れ",
    "  　　そこからPLENTA.EXEを起動してください",
    "", "",
    "　　　VELKARA 25000（海岸線・行政界）のファイル名",
    "",
    "　　　　　入力例　4934.MBY",
    "",
)
NAME_PROMPT = sjis("      終了はリターンキー＝")
CONFIRM_PROMPT = sjis("　　　これでいいですか？ (Y/N)")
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


if __name__ == "__main__":
    unittest.main()
