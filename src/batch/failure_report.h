// The batch command's lines on standard error: one per failed file, naming it, the
// system's code and its message in the user's language (the message catalogue):
//
//   plenta-convert: empty.mby: error 62: input past end of file           (LC_ALL=C)
//   plenta-convert: empty.mby: エラー 62: ファイルの終わりに達しました(ERR=62)  (ja_JP.UTF-8)
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace plenta::batch {

inline constexpr std::string_view kCommandName = "plenta-convert";

// The line for `subject` (a file name as given) failing with `code`, ending in "\n".
std::string failure_line(const std::string& subject, std::uint16_t code);

// Loads what making a failure line needs (the codeset converters' modules) now, while
// descriptors are free: a run that later has none left still reports its failures.
void prepare_failure_lines();

// A failure that has no code of the system (the output library's own), in its words:
//   plenta-convert: 4934.MBY: cannot create 'out/4934.gpkg': Permission denied
std::string failure_message_line(const std::string& subject, std::string_view message);

// "plenta-convert: MESSAGE\n".
std::string command_line_message(std::string_view message);

// A file refused for a reason the system has no numbered code for, in the command's own
// words (one of the texts below), reported as failure_message_line reports it.
class CommandFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The command's own failure texts, each written here and nowhere else.
std::string not_a_regular_file_text();
std::string not_a_map_boundary_file_text();  // a zip, a drawing, ... given as a data file  // a FIFO, a socket or a device given as a file
std::string too_many_open_files_text();  // no descriptor left, even one file at a time
std::string out_of_memory_text();        // no memory for the run itself
std::string unknown_failure_text();      // a library's exception that says nothing of itself

}  // namespace plenta::batch
