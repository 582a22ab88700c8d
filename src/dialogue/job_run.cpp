#include "dialogue/job_run.h"

#include <optional>
#include <vector>

#include "conventions/console/console.h"
#include "conventions/console/traps.h"
#include "conventions/commands/commands.h"
#include "conventions/commands/output_hold.h"
#include "conventions/errors/error_codes.h"
#include "conventions/files/file_checks.h"
#include "conventions/files/full_name.h"
#include "conventions/files/sequential_files.h"
#include "conventions/commands/work_file_hold.h"
#include "dialogue/conversion_pass.h"
#include "dialogue/dialogue_names.h"
#include "dialogue/extent_pass.h"
#include "dialogue/say.h"
#include "platform/sjis_message.h"

namespace plenta {
namespace {

constexpr int kWorkFileNumber = 1;
constexpr int kOutputFileNumber = 2;
const Text kWorkFile = "SAGYO.MBY";
const Text kTemplate = "DXFHEAD.TXT";

// A job that cannot go on: two bells, an empty line and the two lines saying why; the
// dialogue then asks again.
void refuse(const Text& why, const Text& what_to_do) {
  poll_traps();
  beep();
  beep();
  say(Text());
  say(why);
  say(what_to_do);
}

// The job's files are all in the current directory. One that has no name the system
// can use (a character with no Shift_JIS form), or so long a name that DXFHEAD.TXT in it
// would pass 129 bytes, can hold no job: say so before anything is touched.
bool current_directory_unusable() {
  poll_traps();
  switch (try_full_name(kTemplate, NameUse::kOpen).error) {
    case 0:
      return false;
    case 64:
      refuse(sjis("　　　起動したディレクトリのパス名が長すぎます。"),
             sjis("　　　もっと短いパス名のディレクトリから起動してください"));
      return true;
    default:
      refuse(sjis("　　　起動したディレクトリの名前に使えない文字があります。"),
             sjis("　　　名前が英数字かシフトJISの文字だけのディレクトリから起動してください"));
      return true;
  }
}

// Whether the data file lies in the current directory, where the template is read from.
bool data_beside_template(const Text& input_name) {
  const FullNameOutcome data = try_full_name(input_name, NameUse::kOpen);
  const FullNameOutcome header = try_full_name(kTemplate, NameUse::kOpen);
  if (data.error != 0 || header.error != 0 || data.name.device != DeviceName::kNone) return false;
  const std::size_t data_end = data.name.text.rfind('\\');
  const std::size_t header_end = header.name.text.rfind('\\');
  return data_end == header_end &&
         data.name.text.compare(0, data_end, header.name.text, 0, header_end) == 0;
}

// Without a usable template the output would be entities without a header, announced
// as a finished drawing: stop before anything is copied and let the user put it in
// place. A FIFO of that name is never opened.
bool template_unusable(const Text& input_name) {
  poll_traps();
  const FileCondition condition = file_condition(kTemplate);
  if (condition == FileCondition::kReadable) return false;
  poll_traps();
  const bool beside = data_beside_template(input_name);
  if (condition == FileCondition::kMissing || condition == FileCondition::kNoPath ||
      condition == FileCondition::kNoName) {
    refuse(sjis("　　　DXFHEAD.TXTが見つかりません。"),
           beside ? sjis("　　　MBYﾌｧｲﾙと同じディレクトリに入れてください")
                  : sjis("　　　DXFHEAD.TXTは起動したディレクトリに入れてください"));
    return true;
  }
  Text why;
  switch (condition) {
    case FileCondition::kEmpty:
      why = sjis("　　　DXFHEAD.TXTが空です。");
      break;
    case FileCondition::kDirectory:
      why = sjis("　　　DXFHEAD.TXTがディレクトリになっています。");
      break;
    case FileCondition::kNotAFile:
      why = sjis("　　　DXFHEAD.TXTがふつうのファイルではありません。");
      break;
    default:
      why = sjis("　　　DXFHEAD.TXTを読む許可がありません。");
      break;
  }
  refuse(why, beside ? sjis("　　　正しいDXFHEAD.TXTをMBYﾌｧｲﾙと同じディレクトリに入れてください")
                     : sjis("　　　正しいDXFHEAD.TXTを起動したディレクトリに入れてください"));
  return true;
}

// An output that would replace the data file, or that no drawing can be written to: say
// so before anything is copied. A symbolic link of the output name is no reason: the
// job replaces it by a file of its own.
bool output_unusable(const DialogueNames& names) {
  poll_traps();
  if (names_same_file(names.input_name, names.output_name)) {
    refuse(sjis("　　　変換テキストファイルがVELKARAファイルと同じファイルです。"),
           sjis("　　　VELKARAファイルの名前を変えてから、もう一度入力してください"));
    return true;
  }
  poll_traps();
  const FileCondition condition = file_condition(names.output_name);
  if (condition != FileCondition::kDirectory && condition != FileCondition::kNotAFile) return false;
  poll_traps();
  if (names_symbolic_link(names.output_name)) return false;
  refuse(concat(concat(sjis("　　　"), names.output_name),
                condition == FileCondition::kDirectory ? sjis("がディレクトリになっています。")
                                                       : sjis("がふつうのファイルではありません。")),
         concat(concat(sjis("　　　"), names.output_name), sjis("を消すか移してから、もう一度入力してください")));
  return true;
}

// A current directory where the work file cannot be made would show as a data file
// not found: say what is wrong instead.
bool work_directory_unwritable() {
  poll_traps();
  switch (creation_refusal(kWorkFile)) {
    case kWriteProtected:
      refuse(sjis("　　　ファイル･ディスクが書き込み禁止です。"),
             sjis("　　　書きこみのできるディレクトリから起動してください"));
      return true;
    case kPathAccessError:
      refuse(sjis("　　　起動したディレクトリに作業ファイルを作れません。"),
             sjis("　　　書きこみのできるディレクトリから起動してください"));
      return true;
    default:
      return false;
  }
}

// Whether the user's data file is the work file itself. Decided on the words the
// interpreter will read from the copy's command line: every word between COPY and the
// destination could be the one it takes for its source, and a work file that is read
// must not be removed as a leftover first.
bool copy_reads_work_file(const Text& copy_line) {
  const std::vector<Text> arguments = command_arguments(copy_line);
  for (std::size_t i = 0; i + 1 < arguments.size(); ++i) {
    if (names_same_file(arguments[i], kWorkFile)) return true;
  }
  return false;
}

// Whether the template's copy writes the output file itself: an output name with blanks
// or tabs in it would make the command write another file, or none.
bool copy_writes_output(const Text& copy_line, const Text& output_name) {
  const std::vector<Text> arguments = command_arguments(copy_line);
  return arguments.size() == 2 && arguments[0] == kTemplate && arguments[1] == output_name;
}

// The template did not become the output file: the job ends before the passes, leaving
// the output name as it found it (an earlier drawing untouched, no file where there was
// none) and none of its own work file, and the dialogue asks again.
void template_copy_failed(bool data_is_work_file) {
  poll_traps();
  close_all();
  if (!data_is_work_file) {
    poll_traps();
    remove_file_quietly(kWorkFile);
  }
  poll_traps();
  release_output(true);
  release_work_file();
  refuse(sjis("　　　DXFHEAD.TXTを出力ファイルにコピーできませんでした。"),
         sjis("　　　ディスクの空きと出力先を確かめてください"));
}

// What the preparation hands on: whether the job goes on to its passes, and the file
// its drawing is written to (none for one of the system's devices).
struct Prepared {
  bool ready = false;
  std::optional<platform::FileIdentity> output;
};

// No copy of the template was made. An output name that no file can have (a bad name, a
// directory that does not exist) is reported as its opening reports it; one of the
// system's devices takes the drawing as it is. True when the job goes on (a device).
bool open_output_without_copy(const Text& output_name) {
  const FileCondition condition = file_condition(output_name);
  if (condition != FileCondition::kNoPath && condition != FileCondition::kNoName) return false;
  poll_traps();
  open_append(output_name, kOutputFileNumber);
  return try_full_name(output_name, NameUse::kOpen).name.device != DeviceName::kNone;
}

Prepared prepare(const DialogueNames& names, bool data_is_work_file) {
  // A work file left by an interrupted job must never be converted in place of a data
  // file that does not exist: with it gone, a failed copy shows as "not found".
  if (!data_is_work_file) {
    poll_traps();
    remove_file_quietly(kWorkFile);
  }
  poll_traps();
  run_command(concat(concat("COPY ", names.input_name), " SAGYO.MBY"));
  // The work file is opened before the template is copied: a failed first copy shows
  // here, before anything of the user's (an earlier drawing) has been replaced.
  poll_traps();
  open_input(kWorkFile, kWorkFileNumber);
  poll_traps();
  const Text template_copy = concat("COPY DXFHEAD.TXT ", names.output_name);
  if (!copy_writes_output(template_copy, names.output_name)) {
    template_copy_failed(data_is_work_file);
    return {};
  }
  // From before the template's copy to the end of the job this job holds its output: a
  // job started elsewhere on the same file would empty it under the passes.
  hold_output(names.output_name, [&names] {
    say(concat(concat(sjis("　　　他の変換が"), names.output_name), sjis("を書いています。終わるまで待ちます")));
  });
  poll_traps();
  run_command(template_copy);
  // Only a copy the command completed is the job's output: a failed one may have left an
  // earlier drawing, or another file, under the name. The drawing then goes to exactly
  // the file the copy made, the one this job holds.
  const std::optional<platform::FileIdentity> made = last_copy_made();
  const std::optional<platform::FileIdentity> held = held_output();
  if (!made || (held && *made != *held)) {
    poll_traps();
    if (!made && !held && open_output_without_copy(names.output_name)) return {true, std::nullopt};
    template_copy_failed(data_is_work_file);
    return {};
  }
  poll_traps();
  open_append(names.output_name, kOutputFileNumber);
  if (!open_file_is(kOutputFileNumber, *made)) {
    template_copy_failed(data_is_work_file);
    return {};
  }

  poll_traps();
  clear_screen();
  say(Text());
  say(Text());
  say(sjis("　　　　地図の範囲を計算中：処理中止＝STOPキー"));
  say(Text());
  say(sjis("　　　　ハードディスクの電源を切らないでください。"));
  say(Text());
  return {true, made};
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

// Returns (to the prompt) only when the drawing is no longer where it was written.
void complete(const DialogueNames& names, bool data_is_work_file, const std::optional<platform::FileIdentity>& output) {
  poll_traps();
  close_all();
  // A drawing whose name no longer leads to it (its directory removed or renamed, the
  // file replaced meanwhile) is reported as made nowhere.
  poll_traps();
  const bool gone = output && !name_still_leads_to(names.output_name, *output);
  release_output();
  // When the user's own data file is the work file, deleting it would lose the data.
  if (!data_is_work_file) {
    poll_traps();
    run_command("del sagyo.mby");
  }
  poll_traps();
  release_work_file();
  if (gone) {
    refuse(concat(concat(sjis("　　　書き出した"), names.output_name), sjis("が見つかりません。")),
           sjis("　　　変換中に消されたか移されました。もう一度変換してください"));
    return;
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
  if (current_directory_unusable()) return;
  if (template_unusable(names.input_name)) return;
  if (output_unusable(names)) return;
  if (work_directory_unwritable()) return;
  // From here to the deletion of the work file this job holds it: another program in
  // the same directory would remove or replace it under the passes.
  hold_work_file([] { say(sjis("　　　他の変換がSAGYO.MBYを使っています。終わるまで待ちます")); });
  poll_traps();
  const bool data_is_work_file =
      copy_reads_work_file(concat(concat("COPY ", names.input_name), " SAGYO.MBY"));
  const Prepared prepared = prepare(names, data_is_work_file);
  if (!prepared.ready) return;
  run_passes();
  complete(names, data_is_work_file, prepared.output);
}

}  // namespace plenta
