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

// The directory the program was started in was removed or moved away: no job can be
// done in it.
void refuse_directory_gone() {
  refuse(sjis("　　　起動したディレクトリが見つかりません。"),
         sjis("　　　消されたか移されました。ほかのディレクトリから起動してください"));
}

// The job's files are all in the current directory. One that has no name the system
// can use (a character with no Shift_JIS form), or so long a name that DXFHEAD.TXT in it
// would pass 129 bytes, can hold no job: say so before anything is touched.
bool current_directory_unusable() {
  poll_traps();
  switch (try_full_name(kTemplate, NameUse::kOpen).error) {
    case 0:
      return false;
    case 68:
      if (!current_directory_gone()) break;
      refuse_directory_gone();
      return true;
    case 64:
      refuse(sjis("　　　起動したディレクトリのパス名が長すぎます。"),
             sjis("　　　もっと短いパス名のディレクトリから起動してください"));
      return true;
    default:
      break;
  }
  refuse(sjis("　　　起動したディレクトリの名前に使えない文字があります。"),
         sjis("　　　名前が英数字かシフトJISの文字だけのディレクトリから起動してください"));
  return true;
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
  if (condition == FileCondition::kUnlisted) {
    // No name in the directory can be looked up, the template's nor any other.
    refuse(sjis("　　　起動したディレクトリの中を読む許可がありません。"),
           sjis("　　　読みこみのできるディレクトリから起動してください"));
    return true;
  }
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

// Another user's file or link has the output name: the drawing is never written to it,
// and the job cannot remove it.
void refuse_foreign_output(const Text& output_name) {
  refuse(concat(concat(sjis("　　　"), output_name), sjis("はほかのユーザーのファイルです。")),
         sjis("　　　VELKARAファイルの名前を変えてから、もう一度入力してください"));
}

// An output that would replace the data file, or that no drawing can be written to: say
// so before anything is copied. A symbolic link of the user's own at the output name is
// no reason: the job replaces it by a file of its own.
bool output_unusable(const DialogueNames& names) {
  poll_traps();
  if (names_same_file(names.input_name, names.output_name)) {
    refuse(sjis("　　　変換テキストファイルがVELKARAファイルと同じファイルです。"),
           sjis("　　　VELKARAファイルの名前を変えてから、もう一度入力してください"));
    return true;
  }
  poll_traps();
  if (names_foreign_file(names.output_name)) {
    refuse_foreign_output(names.output_name);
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

// Removes the job's own work file: the one it holds, or, where none could be held (a
// file system without locks), the name.
void remove_work_file() {
  if (held_work_file()) {
    remove_held_work_file();
  } else {
    remove_file_quietly(kWorkFile);
  }
}

// The job ends before the passes, leaving the output name as it found it (an earlier
// drawing untouched, no file where there was none) and none of its own work file; the
// dialogue then asks again.
void abandon_preparation(bool data_is_work_file) {
  poll_traps();
  close_all();
  if (!data_is_work_file) {
    poll_traps();
    remove_work_file();
  }
  poll_traps();
  release_output(true);
  release_work_file();
}

// The template did not become the output file.
void template_copy_failed(bool data_is_work_file) {
  abandon_preparation(data_is_work_file);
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
  // The work file the job holds is a new empty one of its own (a leftover of an
  // interrupted job was replaced by it), which only this copy fills. Where none could
  // be held, a leftover must still never be converted in place of a data file that does
  // not exist: with it gone, a failed copy shows as "not found".
  const std::optional<platform::FileIdentity> work = held_work_file();
  if (!data_is_work_file && !work) {
    poll_traps();
    remove_file_quietly(kWorkFile);
  }
  poll_traps();
  run_command(concat(concat("COPY ", names.input_name), " SAGYO.MBY"));
  if (!data_is_work_file && work) {
    const std::optional<platform::FileIdentity> copied = last_copy_made();
    // A failed copy must show as the data file not found, never as an empty work file.
    if (!copied || *copied != *work) {
      poll_traps();
      remove_held_work_file();
    }
  }
  poll_traps();
  if (current_directory_gone()) {
    abandon_preparation(data_is_work_file);
    refuse_directory_gone();
    return {};
  }
  // The work file is opened before the template is copied: a failed first copy shows
  // here, before anything of the user's (an earlier drawing) has been replaced.
  poll_traps();
  open_input(kWorkFile, kWorkFileNumber);
  // What is read is the copy this job made, whatever was put under the name meanwhile.
  if (!data_is_work_file && work && !open_file_is(kWorkFileNumber, *work)) {
    abandon_preparation(data_is_work_file);
    refuse(sjis("　　　作業ファイルSAGYO.MBYがほかのファイルに置きかえられました。"),
           sjis("　　　変換中に消されたか移されました。もう一度変換してください"));
    return {};
  }
  poll_traps();
  const Text template_copy = concat("COPY DXFHEAD.TXT ", names.output_name);
  if (!copy_writes_output(template_copy, names.output_name)) {
    template_copy_failed(data_is_work_file);
    return {};
  }
  // From before the template's copy to the end of the job this job holds its output: a
  // job started elsewhere on the same file would empty it under the passes.
  // A new drawing gets no permission its data file lacks.
  const unsigned permissions = file_permissions(names.input_name).value_or(0600);
  const bool held = hold_output(names.output_name, permissions, [&names] {
    say(concat(concat(sjis("　　　他の変換が"), names.output_name), sjis("を書いています。終わるまで待ちます")));
  });
  if (!held) {
    abandon_preparation(data_is_work_file);
    refuse_foreign_output(names.output_name);
    return {};
  }
  poll_traps();
  run_command(template_copy);
  // Only a copy the command completed is the job's output: a failed one may have left an
  // earlier drawing, or another file, under the name. The drawing then goes to exactly
  // the file the copy made, the one this job holds.
  const std::optional<platform::FileIdentity> made = last_copy_made();
  const std::optional<platform::FileIdentity> output = held_output();
  if (!made || (output && *made != *output)) {
    poll_traps();
    if (!made && !output && open_output_without_copy(names.output_name)) return {true, std::nullopt};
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
  // When the user's own data file is the work file, deleting it would lose the data; and
  // a name that no longer leads to this job's work file (a user's own sagyo.mby beside
  // it, another file put in its place) is not the job's to delete.
  const std::optional<platform::FileIdentity> work = held_work_file();
  const std::optional<platform::FileIdentity> named = work ? file_identity(kWorkFile) : std::nullopt;
  if (!data_is_work_file && !(named && *named != *work)) {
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

// From here to the deletion of the work file this job holds it: another program in the
// same directory would remove or replace it under the passes, and the work file is a
// new one the job made itself. False, holding nothing, when the name cannot be the
// job's: the dialogue asks again.
bool work_file_held(const DialogueNames& names, bool data_is_work_file) {
  const platform::WorkFileTerms terms{file_permissions(names.input_name).value_or(0600), data_is_work_file};
  const platform::LockAttempt attempt =
      hold_work_file(terms, [] { say(sjis("　　　他の変換がSAGYO.MBYを使っています。終わるまで待ちます")); });
  switch (attempt) {
    case platform::LockAttempt::kForeign:
      refuse(concat(concat(sjis("　　　"), kWorkFile), sjis("はほかのユーザーのファイルです。")),
             sjis("　　　SAGYO.MBYが消されてから、もう一度入力してください"));
      return false;
    case platform::LockAttempt::kDirectory:
    case platform::LockAttempt::kNotAFile:
      refuse(concat(concat(sjis("　　　"), kWorkFile),
                    attempt == platform::LockAttempt::kDirectory ? sjis("がディレクトリになっています。")
                                                                 : sjis("がふつうのファイルではありません。")),
             concat(concat(sjis("　　　"), kWorkFile), sjis("を消すか移してから、もう一度入力してください")));
      return false;
    default:
      return true;
  }
}

}  // namespace

void run_job() {
  const DialogueNames& names = dialogue_names();
  if (current_directory_unusable()) return;
  if (template_unusable(names.input_name)) return;
  if (output_unusable(names)) return;
  if (work_directory_unwritable()) return;
  poll_traps();
  const bool data_is_work_file =
      copy_reads_work_file(concat(concat("COPY ", names.input_name), " SAGYO.MBY"));
  if (!work_file_held(names, data_is_work_file)) return;
  const Prepared prepared = prepare(names, data_is_work_file);
  if (!prepared.ready) return;
  run_passes();
  complete(names, data_is_work_file, prepared.output);
}

}  // namespace plenta
