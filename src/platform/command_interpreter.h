// The built-in command interpreter: what stands for the DOS command interpreter, which
// Linux has not. It knows the two commands the job needs, matched without case:
//
//   COPY source destination   the destination becomes a byte-for-byte copy of the
//                             source (0x1A, NUL and CR bytes included), replacing it;
//                             both must be regular files, and a copy that stops before
//                             its end (any failure, an interruption) removes the
//                             destination it created; a symbolic link of the
//                             user's own at the destination's name, or a file of
//                             theirs with other names, is replaced by a new file,
//                             never written through; another user's file or link
//                             there is not written ("cannot be created"); a new
//                             destination gets no permission its source lacks
//   DEL name                  deletes the file
//
// Words are separated by blanks and tabs only; no other byte has a meaning to it (no
// ";", "|", "&", "<", ">", "$(...)" or backquotes): a word is a file name, and its file
// is found through the system's full names and the case-insensitive lookup. Nothing is
// ever handed to a shell or started as a program.
//
// Like a DOS interpreter it reports on its own, one line per command, and never to its
// caller (a failed copy shows only in what the next step finds):
//   "        1 個のファイルをコピーしました"    a file was copied
//   "ファイルが見つかりません"                  the source (COPY) or the file (DEL) is not there
//   "通常のファイルではありません"              the source is no disk file (a device, a FIFO,
//                                               a socket): only a regular file is copied
//   "コピー先のファイルが作成できません"        the destination cannot be created (also
//                                               when a device, FIFO or socket has its name)
//   "同じファイルにはコピーできません"          source and destination are one file
//   "ディスクの空き領域が足りません"            the disk filled during the copy
//   "ファイルが読めません"                      a read of the source failed
//   "アクセスできません"                        the source may not be opened (no permission
//                                               to read it, a directory) or DEL was refused
//   "^C"                                        the copy was interrupted (Ctrl+C)
//   "必要なパラメータがありません"              a file name is missing
//   "パラメータが多すぎます"                    more file names than the command takes
//   "コマンドまたはファイル名が違います"        any other command
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file_system.h"

namespace plenta::platform {

// What the interpreter needs from the system around it.
struct InterpreterHost {
  FileSystem& files;
  // The full name of a file name given to a command ("sagyo.mby" -> C:\WORK\SAGYO.MBY);
  // nullopt when it names no file (a bad name, a pattern, a device).
  std::function<std::optional<std::string>(const std::string& name)> full_name;
  // Shows one line of the interpreter's messages (Shift_JIS) on the console.
  std::function<void(const std::string& line)> print_line;
  // True once the user has interrupted the running command (Ctrl+C); asked between the
  // chunks of a copy. Empty: the command cannot be interrupted.
  std::function<bool()> interrupted = {};
  // Told the file a COPY has made, once it is complete and closed (the caller's only
  // word of a copy's success: a failed copy tells nothing). Empty: nobody asks.
  std::function<void(const FileIdentity& made)> copied = {};
};

// Runs the command in a command tail: a length byte, then "/C " and the command line,
// then CR ("\x0E/C DEL SAGYO.MBY\r"). An empty tail (length 0) asks for an interactive
// interpreter, which this one is not: nothing happens.
void run_interpreter(std::string_view tail, const InterpreterHost& host);

}  // namespace plenta::platform
