#include "dialogue/handlers.h"

#include <cstdint>

#include "conventions/console/console.h"
#include "conventions/console/traps.h"
#include "conventions/errors/error_codes.h"
#include "conventions/commands/list_files.h"
#include "conventions/commands/output_hold.h"
#include "conventions/files/sequential_files.h"
#include "conventions/commands/work_file_hold.h"
#include "dialogue/dialogue_names.h"
#include "dialogue/say.h"
#include "platform/sjis_message.h"

namespace plenta {
namespace {

// Back to the file-name prompt: the failed job's files are closed, its holds on its
// output and the work file let go (only once they are closed, so that another program's job starts on none
// of them; the next job here takes it again) and the trap is armed again; the
// instructions (not the banner) are shown anew by the prompt.
void restart() {
  poll_traps();
  close_all();
  poll_traps();
  release_output();
  release_work_file();
  poll_traps();
  leave_error_handler();
}

}  // namespace

void handle_error() {
  const Text& input_name = dialogue_names().input_name;
  poll_traps();
  beep();
  beep();
  poll_traps();
  const std::uint16_t code = error_code();

  poll_traps();
  switch (code) {
    case kFileNotFound:  // the copy of the data file failed, so the work file is missing
      poll_traps();
      list_files("*.*");
      say(Text());
      poll_traps();
      print_text(sjis("　　　VELKARAファイル名"));
      print_text(input_name);
      print_line(sjis("が見つかりません。"));
      say(sjis("　　　再入力してください"));
      restart();
      return;
    case kPathNotFound:  // a directory of the output name does not exist
      poll_traps();
      list_files("*.*");
      poll_traps();
      print_text(sjis("　　　VELKARAファイルの"));
      print_text(input_name);
      print_line(sjis("パスが見つかりません。"));
      say(sjis("　　　再入力してください"));
      say(sjis("　　　変換途中なら、ディスク容量がたらない可能性があります。"));
      restart();
      return;
    case kDiskFull:  // the disk filled while the drawing was written or closed
      say(sjis("　　　ディスク容量がたりません。"));
      say(sjis("　　　変換には普通500kbくらいの空きが必要です。"));
      restart();
      return;
    default:
      poll_traps();
      print_text(sjis("　　　予期しないエラーです  Code="));
      print_line(static_cast<std::int16_t>(code));
      poll_traps();
      close_all();
      poll_traps();
      end_program();
  }
}

void handle_stop() {
  say(sjis("STOPキーが押されました。"));
  say(sjis("処理を中断します"));
  poll_traps();
  close_all();
  poll_traps();
  end_program();
}

}  // namespace plenta
