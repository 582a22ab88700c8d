"""The dialogue's own texts, as the screen and the redirected transcripts show them, for
the tests of the whole program."""

RULE = "   ==========================================================="
BANNER = [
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
]
INSTRUCTIONS = [
    "", "",
    "  　　MBYﾌｧｲﾙとPLENTA.EXE、DXFHEAD.TXTを同じディレクトリに入れ",
    "  　　そこからPLENTA.EXEを起動してください",
    "", "",
    "　　　VELKARA 25000（海岸線・行政界）のファイル名",
    "",
    "　　　　　入力例　4934.MBY",
    "",
]
NAME_PROMPT = "      終了はリターンキー＝"
CONFIRM_PROMPT = "　　　これでいいですか？ (Y/N)"
PREPARATION = [
    "", "",
    "　　　　地図の範囲を計算中：処理中止＝STOPキー",
    "",
    "　　　　ハードディスクの電源を切らないでください。",
    "",
]
WRITING = "         ＤＸＦファイルの書き出し中"
WRITING_STOP_HINT = "         処理を中止するにはSTOPキーをおしてください。"
CONVERSION = ["", WRITING, "", WRITING_STOP_HINT, ""]
FINISHED = "　　　　　　処理が終りました。"
STOP_PRESSED = "STOPキーが押されました。"
STOP_LINES = [STOP_PRESSED, "処理を中断します"]
