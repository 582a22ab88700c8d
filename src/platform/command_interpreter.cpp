#include "platform/command_interpreter.h"

#include <vector>

#include "platform/command_words.h"
#include "platform/dos_names.h"
#include "platform/encoding.h"

namespace plenta::platform {
namespace {

constexpr std::size_t kCopyChunk = 32768;

void say(const InterpreterHost& host, std::string_view utf8) { host.print_line(utf8_to_sjis_strict(utf8)); }

// Closes a handle whose close cannot change what the command reports.
void close_quietly(FileSystem& files, Handle handle) { files.close(handle); }

void copy_file(const std::vector<std::string>& words, const InterpreterHost& host) {
  if (words.size() < 3) return say(host, "必要なパラメータがありません");
  if (words.size() > 3) return say(host, "パラメータが多すぎます");
  FileSystem& files = host.files;
  const std::optional<std::string> source_name = host.full_name(words[1]);
  if (!source_name) return say(host, "ファイルが見つかりません");
  const Outcome source = files.open(*source_name, Access::kRead);
  if (!source.ok()) return say(host, "ファイルが見つかりません");
  const auto from = static_cast<Handle>(source.value);

  const std::optional<std::string> destination_name = host.full_name(words[2]);
  if (!destination_name) {
    close_quietly(files, from);
    return say(host, "コピー先のファイルが作成できません");
  }
  // Emptying the destination when it is the source itself would lose the file.
  const Outcome existing = files.open(*destination_name, Access::kRead);
  if (existing.ok()) {
    const bool same = files.same_file(from, static_cast<Handle>(existing.value));
    close_quietly(files, static_cast<Handle>(existing.value));
    if (same) {
      close_quietly(files, from);
      return say(host, "同じファイルにはコピーできません");
    }
  }
  const Outcome destination = files.create(*destination_name);
  if (!destination.ok()) {
    close_quietly(files, from);
    return say(host, "コピー先のファイルが作成できません");
  }
  const auto to = static_cast<Handle>(destination.value);

  std::vector<char> chunk(kCopyChunk);
  for (;;) {
    const Outcome got = files.read(from, chunk.data(), chunk.size());
    if (!got.ok()) {
      close_quietly(files, from);
      close_quietly(files, to);
      return say(host, "ファイルが読めません");
    }
    if (got.value == 0) break;
    const Outcome wrote = files.write(to, chunk.data(), static_cast<std::size_t>(got.value));
    if (!wrote.ok()) {
      // A copy that did not fit is removed, as a DOS copy does: no half file is left
      // to be taken for the whole.
      close_quietly(files, from);
      close_quietly(files, to);
      files.remove(*destination_name);
      return say(host, wrote.failure == Failure::kDiskFull ? "ディスクの空き領域が足りません"
                                                           : "コピー先のファイルが作成できません");
    }
  }
  close_quietly(files, from);
  if (files.close(to) != Failure::kNone) {
    files.remove(*destination_name);
    return say(host, "ディスクの空き領域が足りません");
  }
  say(host, "        1 個のファイルをコピーしました");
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
