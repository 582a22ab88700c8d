/*
 * Asks for a data file name, derives the drawing's name from it and starts a job once the user
 * agrees, then asks again. The traps are armed before the banner, and the prompt loop runs under
 * the error trap. Both names reach the job through the shared dialogue_names(), not as arguments.
 */
#include "dialogue/dialogue.h"

#include "conventions/console/console.h"
#include "conventions/console/traps.h"
#include "dialogue/dialogue_names.h"
#include "dialogue/handlers.h"
#include "dialogue/job_run.h"
#include "platform/sjis_message.h"

namespace plenta {
namespace {

// Every printed line is a polling point: a STOP press latched meanwhile is taken here.
void say(const Text& line) {
  poll_traps();
  print_line(line);
}

void show_banner() {
  const Text rule = sjis("   ===========================================================");
  say(rule);
  say(sjis("      VELKARA 25000 （海岸線・行政界）"));
  say(sjis("　　　　　　　 ＤＸＦファイル　出力ユーティリテイ v.0.1"));
  say(sjis("　　　　　　　　　　　　 PLENTA プロジェクト 版"));
  say(rule);
  say(Text());
  say(sjis("　　　海岸線・行政界をグラフィックソフトで使えるようになります"));
  say(Text());
  say(sjis("　　　VELKARAを用いた成果物の公表にはKESTRAVの承認が必要です"));
  say(Text());
  say(sjis("　　　承認の申請はKESTRAVの担当窓口へお問い合わせください"));
  say(sjis("　　　（連絡先はKESTRAVの公式の案内でご確認ください）"));
}

void show_instructions() {
  say(Text());
  say(Text());
  say(sjis("  　　MBYﾌｧｲﾙとPLENTA.EXE、DXFHEAD.TXTを同じディレクトリに入れ"));
  say(sjis("  　　そこからPLENTA.EXEを起動してください"));
  say(Text());
  say(Text());
  say(sjis("　　　VELKARA 25000（海岸線・行政界）のファイル名"));
  say(Text());
  say(sjis("　　　　　入力例　4934.MBY"));
  say(Text());
}

// One turn of the prompt: true when the user confirmed a name for the job.
bool ask_for_name() {
  DialogueNames& names = dialogue_names();
  show_instructions();

  poll_traps();
  names.input_name = ask_line(sjis("      終了はリターンキー＝"));
  poll_traps();
  if (text_length(names.input_name) == 0) {
    say(Text());
    say(sjis("　*******　終了します　******"));
    poll_traps();
    // Control does not come back from here, so an empty name never reaches the check below.
    end_program();
  }
  poll_traps();
  // Upper-casing comes before the extension check, so 4934.mby is accepted as 4934.MBY.
  names.input_name = upper_case(names.input_name);

  poll_traps();
  if (find_text(names.input_name, ".MBY") > 0) {
    // The last four bytes are dropped whatever they are: MAP.MBYX gives MAP..DXF.
    poll_traps();
    // The match above guarantees at least four bytes, so the length cannot go negative: 4934.MBY
    // has 8, the left 4 give 4934.DXF.
    names.output_name = concat(
        left_text(names.input_name, text_length(names.input_name) - 4), ".DXF");
    say(Text());
    poll_traps();
    print_text(sjis("　　　VELKARAファイル名　　＝"));
    print_line(names.input_name);
    poll_traps();
    print_text(sjis("　　　変換テキストファイル名＝"));
    print_line(names.output_name);
    say(Text());
    poll_traps();
    const Text confirmation = ask_line(sjis("　　　これでいいですか？ (Y/N)"));
    poll_traps();
    // Any other answer, an empty one included, counts as no, and run_prompt asks for a new name.
    return text_equal(confirmation, "Y") || text_equal(confirmation, "y");
  }

  poll_traps();
  beep();
  beep();
  say(Text());
  say(sjis("　　　ファイル名が異常です:（拡張子がMBYではありません）"));
  say(Text());
  return false;
}

}  // namespace

void run_prompt() {
  for (;;) {
    poll_traps();
    if (!ask_for_name()) continue;
    poll_traps();
    run_job();
  }
}

void run_dialogue() {
  poll_traps();
  clear_screen();
  poll_traps();
  // Both handlers are set before the STOP trap is enabled and before the banner, whose lines are
  // polling points.
  arm_error_trap(handle_error);
  arm_stop_trap(handle_stop);
  enable_stop_trap();
  show_banner();
  // Only the prompt is passed here, so a restart after an error does not repeat the banner.
  run_under_error_trap(run_prompt);
}

}  // namespace plenta
