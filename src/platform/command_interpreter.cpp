#include "platform/command_interpreter.h"

#include <utility>
#include <vector>

#include "platform/command_words.h"
#include "platform/dos_names.h"
#include "platform/encoding.h"

namespace plenta::platform {
namespace {

// The bytes of one copy call: the Ctrl+C latch is looked at between two of them, a
// fraction of a second apart even on a slow disk.
constexpr std::size_t kCopyChunk = 32768;

void say(const InterpreterHost& host, std::string_view utf8) { host.print_line(utf8_to_sjis_strict(utf8)); }

// A handle of the copy, closed on every way out. Only the close of a complete
// destination can change what the command reports (NewDestination::complete).
class CopyHandle {
 public:
  CopyHandle(FileSystem& files, Handle handle) : files_(files), handle_(handle) {}
  ~CopyHandle() { close(); }
  CopyHandle(const CopyHandle&) = delete;
  CopyHandle& operator=(const CopyHandle&) = delete;

  Handle get() const { return handle_; }

  Failure close() {
    if (handle_ < 0) return Failure::kNone;
    const Handle handle = handle_;
    handle_ = -1;
    return files_.close(handle);
  }

 private:
  FileSystem& files_;
  Handle handle_;
};

// The destination from its creation until the copy is complete. Whichever way the copy
// stops before that (a read, write or close that fails, an interruption), the file is
// closed and removed, as a DOS copy removes what did not fit: no half file is left to
// be taken for the whole. A file that cannot be removed is emptied instead, so that
// what follows the command sees an empty file, never a part taken for the whole.
class NewDestination {
 public:
  NewDestination(FileSystem& files, std::string full_name, Handle handle)
      : files_(files), full_name_(std::move(full_name)), handle_(files, handle) {}
  ~NewDestination() {
    handle_.close();
    if (complete_ || files_.remove(full_name_) == Failure::kNone) return;
    const Outcome emptied = files_.create(full_name_);
    if (emptied.ok()) files_.close(static_cast<Handle>(emptied.value));
  }
  NewDestination(const NewDestination&) = delete;
  NewDestination& operator=(const NewDestination&) = delete;

  Handle get() const { return handle_.get(); }

  // Closes the whole copy and keeps it; false when the close fails (the bytes may not
  // all be on the disk), and the file is removed.
  bool complete() {
    complete_ = handle_.close() == Failure::kNone;
    return complete_;
  }

 private:
  FileSystem& files_;
  std::string full_name_;
  CopyHandle handle_;
  bool complete_ = false;
};

// What COPY says when its source cannot be opened.
std::string_view source_refusal(Failure failure) {
  switch (failure) {
    case Failure::kAccessDenied: return "アクセスできません";
    case Failure::kNotADiskFile: return "通常のファイルではありません";
    default: return "ファイルが見つかりません";
  }
}

bool interrupted(const InterpreterHost& host) { return host.interrupted && host.interrupted(); }

void copy_file(const std::vector<std::string>& words, const InterpreterHost& host) {
  if (words.size() < 3) return say(host, "必要なパラメータがありません");
  if (words.size() > 3) return say(host, "パラメータが多すぎます");
  FileSystem& files = host.files;
  const std::optional<std::string> source_name = host.full_name(words[1]);
  if (!source_name) return say(host, "ファイルが見つかりません");
  // Only a regular file is copied: a device such as /dev/zero would be copied without
  // end, and a FIFO would hold the copy until something wrote to it.
  const Outcome source = files.open_disk_file(*source_name, Access::kRead);
  if (!source.ok()) return say(host, source_refusal(source.failure));
  const CopyHandle from(files, static_cast<Handle>(source.value));

  const std::optional<std::string> destination_name = host.full_name(words[2]);
  if (!destination_name) return say(host, "コピー先のファイルが作成できません");
  // Emptying the destination when it is the source itself would lose the file.
  const Outcome existing = files.open_disk_file(*destination_name, Access::kRead);
  if (existing.ok()) {
    const CopyHandle other(files, static_cast<Handle>(existing.value));
    if (files.same_file(from.get(), other.get())) return say(host, "同じファイルにはコピーできません");
  }
  const Outcome created = files.create_like(*destination_name, from.get());
  if (!created.ok()) return say(host, "コピー先のファイルが作成できません");
  NewDestination to(files, *destination_name, static_cast<Handle>(created.value));

  for (;;) {
    // Ctrl+C stops the copy between two chunks, as it stops a DOS command.
    if (interrupted(host)) return say(host, "^C");
    const CopyOutcome copied = files.copy_bytes(from.get(), to.get(), kCopyChunk);
    if (!copied.ok() && !copied.in_writing) return say(host, "ファイルが読めません");
    if (copied.failure == Failure::kDiskFull) return say(host, "ディスクの空き領域が足りません");
    if (!copied.ok()) return say(host, "コピー先のファイルが作成できません");
    if (copied.copied == 0) break;
  }
  const std::optional<FileIdentity> made = files.identity(to.get());
  if (!to.complete()) return say(host, "ディスクの空き領域が足りません");
  say(host, "        1 個のファイルをコピーしました");
  if (made && host.copied) host.copied(*made);
}

void delete_file(const std::vector<std::string>& words, const InterpreterHost& host) {
  if (words.size() < 2) return say(host, "必要なパラメータがありません");
  if (words.size() > 2) return say(host, "パラメータが多すぎます");
  const std::optional<std::string> name = host.full_name(words[1]);
  if (!name) return say(host, "ファイルが見つかりません");
  switch (host.files.remove(*name)) {
    case Failure::kNone:
      return;  // a DOS delete says nothing when it succeeds
    case Failure::kFileNotFound:
    case Failure::kPathNotFound:
      return say(host, "ファイルが見つかりません");
    default:
      return say(host, "アクセスできません");
  }
}

}  // namespace

void run_interpreter(std::string_view tail, const InterpreterHost& host) {
  if (tail.empty()) return;
  const std::size_t length = std::min<std::size_t>(static_cast<unsigned char>(tail[0]), tail.size() - 1);
  std::string_view body = tail.substr(1, length);
  // Only "/C command" is run; without it the interpreter would stay for typed commands.
  if (body.size() < 2 || body[0] != '/' || (body[1] != 'C' && body[1] != 'c')) return;
  body.remove_prefix(2);
  const std::vector<std::string> words = command_words(body);
  if (words.empty()) return;
  const std::string command = upper_case_letters(words[0]);
  if (command == "COPY") return copy_file(words, host);
  if (command == "DEL") return delete_file(words, host);
  say(host, "コマンドまたはファイル名が違います");
}

}  // namespace plenta::platform
