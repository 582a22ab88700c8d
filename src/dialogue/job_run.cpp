#include "dialogue/job_run.h"

#include "conventions/console/console.h"
#include "conventions/console/traps.h"
#include "conventions/files/commands.h"
#include "conventions/files/file_checks.h"
#include "conventions/files/sequential_files.h"
#include "dialogue/dialogue_names.h"
#include "dxf/conversion_pass.h"
#include "dxf/entity_stream.h"
#include "mapdata/extent_pass.h"

namespace plenta {
namespace {

constexpr int kWorkFileNumber = 1;
constexpr int kOutputFileNumber = 2;
const Text kWorkFile = "SAGYO.MBY";
const Text kTemplate = "DXFHEAD.TXT";

void say(const Text& line) {
  poll_traps();
  print_line(line);
}

// Without the template the output would be entities without a header, announced as a
// finished drawing: stop before anything is copied and let the user put it in place.
bool template_missing() {
  poll_traps();
  if (file_exists(kTemplate)) return false;
  poll_traps();
  beep();
  beep();
  say(Text());
  say(sjis("　　　DXFHEAD.TXTが見つかりません。"));
  say(sjis("　　　MBYﾌｧｲﾙと同じディレクトリに入れてください"));
  return true;
}

void prepare(const DialogueNames& names, bool data_is_work_file) {
  // A work file left by an interrupted job must never be converted in place of a data
  // file that does not exist: with it gone, a failed copy shows as "not found".
  if (!data_is_work_file) {
    poll_traps();
    remove_file_quietly(kWorkFile);
  }
  poll_traps();
  run_command(concat(concat("COPY ", names.input_name), " SAGYO.MBY"));
  poll_traps();
  run_command(concat("COPY DXFHEAD.TXT ", names.output_name));
  poll_traps();
  open_input(kWorkFile, kWorkFileNumber);
  poll_traps();
  open_append(names.output_name, kOutputFileNumber);

  poll_traps();
  clear_screen();
  say(Text());
  say(Text());
  say(sjis("　　　　地図の範囲を計算中：処理中止＝STOPキー"));
  say(Text());
  say(sjis("　　　　ハードディスクの電源を切らないでください。"));
  say(Text());
}

void run_passes() {
  poll_traps();
  const GridPlacement placement = measure_extent(kWorkFileNumber);
  poll_traps();
  rewind(kWorkFileNumber);
  say(Text());
  say(sjis("         ＤＸＦファイルの書き出し中"));
  say(Text());
  say(sjis("         処理を中止するにはSTOPキーをおしてください。"));
  say(Text());
  poll_traps();
  convert_records(kWorkFileNumber, kOutputFileNumber, placement);
  poll_traps();
  write_trailer(kOutputFileNumber);
}

void complete(const DialogueNames& names, bool data_is_work_file) {
  poll_traps();
  close_all();
  // When the user's own data file is the work file, deleting it would lose the data.
  if (!data_is_work_file) {
    poll_traps();
    run_command("del sagyo.mby");
  }
  say(Text());
  say(Text());
  say(sjis("　　　　　　処理が終りました。"));
  say(Text());
  poll_traps();
  print_text("            ");
  print_text(names.output_name);
  print_line(sjis(" が作られました"));
  say(Text());
  say(Text());
  poll_traps();
  end_program();
}

}  // namespace

void run_job() {
  const DialogueNames& names = dialogue_names();
  if (template_missing()) return;
  const bool data_is_work_file = names_same_file(names.input_name, kWorkFile);
  prepare(names, data_is_work_file);
  run_passes();
  complete(names, data_is_work_file);
}

}  // namespace plenta
