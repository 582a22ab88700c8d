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

# A job that cannot be done: after two bells and an empty line, what is wrong and what
# to do, then the instructions and the prompt again.
TEMPLATE_MISSING = "　　　DXFHEAD.TXTが見つかりません。"
TEMPLATE_EMPTY = "　　　DXFHEAD.TXTが空です。"
TEMPLATE_IS_DIRECTORY = "　　　DXFHEAD.TXTがディレクトリになっています。"
TEMPLATE_NOT_A_FILE = "　　　DXFHEAD.TXTがふつうのファイルではありません。"
TEMPLATE_UNREADABLE = "　　　DXFHEAD.TXTを読む許可がありません。"
# What to do, for a data file in the current directory and for one elsewhere: the
# template is always read from the directory the program was started in.
PUT_TEMPLATE_BESIDE_DATA = "　　　MBYﾌｧｲﾙと同じディレクトリに入れてください"
PUT_TEMPLATE_IN_START_DIRECTORY = "　　　DXFHEAD.TXTは起動したディレクトリに入れてください"
PUT_PROPER_TEMPLATE_BESIDE_DATA = "　　　正しいDXFHEAD.TXTをMBYﾌｧｲﾙと同じディレクトリに入れてください"
PUT_PROPER_TEMPLATE_IN_START_DIRECTORY = "　　　正しいDXFHEAD.TXTを起動したディレクトリに入れてください"
TEMPLATE_NOT_COPIED = [
    "　　　DXFHEAD.TXTを出力ファイルにコピーできませんでした。",
    "　　　ディスクの空きと出力先を確かめてください",
]
DIRECTORY_NAME_UNUSABLE = [
    "　　　起動したディレクトリの名前に使えない文字があります。",
    "　　　名前が英数字かシフトJISの文字だけのディレクトリから起動してください",
]
DIRECTORY_TOO_LONG = [
    "　　　起動したディレクトリのパス名が長すぎます。",
    "　　　もっと短いパス名のディレクトリから起動してください",
]
# A second program's job in the same directory, before it waits for the first.
WAITING_FOR_WORK_FILE = "　　　他の変換がSAGYO.MBYを使っています。終わるまで待ちます"
# A second program's job on the same output file, from any directory, before it waits.
WAITING_FOR_OUTPUT = "　　　他の変換が{}を書いています。終わるまで待ちます"
# An output name that would replace the data file, or that leads to no disk file.
OUTPUT_IS_DATA = [
    "　　　変換テキストファイルがVELKARAファイルと同じファイルです。",
    "　　　VELKARAファイルの名前を変えてから、もう一度入力してください",
]
OUTPUT_NOT_A_FILE = "　　　{}がふつうのファイルではありません。"
OUTPUT_IS_DIRECTORY = "　　　{}がディレクトリになっています。"
REMOVE_OUTPUT = "　　　{}を消すか移してから、もう一度入力してください"
# A current directory that cannot take the work file.
WORK_FILE_CANNOT_BE_MADE = [
    "　　　起動したディレクトリに作業ファイルを作れません。",
    "　　　書きこみのできるディレクトリから起動してください",
]
WRITE_PROTECTED = [
    "　　　ファイル･ディスクが書き込み禁止です。",
    "　　　書きこみのできるディレクトリから起動してください",
]
# A drawing whose name no longer leads to it when the job ends.
DRAWING_GONE = [
    "　　　書き出した{}が見つかりません。",
    "　　　変換中に消されたか移されました。もう一度変換してください",
]
# A name another user holds (a file or a symbolic link of theirs), at the output name or
# the work file's: never written, never removed.
FOREIGN_FILE = "　　　{}はほかのユーザーのファイルです。"
FOREIGN_OUTPUT = [FOREIGN_FILE.format("{}"), OUTPUT_IS_DATA[1]]
FOREIGN_WORK_FILE = [FOREIGN_FILE.format("SAGYO.MBY"), "　　　SAGYO.MBYが消されてから、もう一度入力してください"]
# The work file found replaced by another file once the data file was copied.
WORK_FILE_REPLACED = [
    "　　　作業ファイルSAGYO.MBYがほかのファイルに置きかえられました。",
    "　　　変換中に消されたか移されました。もう一度変換してください",
]
# The directory the program was started in, removed or moved away.
DIRECTORY_GONE = [
    "　　　起動したディレクトリが見つかりません。",
    "　　　消されたか移されました。ほかのディレクトリから起動してください",
]
# A directory whose names cannot be looked up (no read permission).
DIRECTORY_UNLISTED = [
    "　　　起動したディレクトリの中を読む許可がありません。",
    "　　　読みこみのできるディレクトリから起動してください",
]
