/*
 * Builds the batch command's standard error lines, each opening with the command's name and ending
 * in a newline, and supplies its fixed failure texts through the message catalogue.
 */
#include "batch/failure_report.h"

#include "conventions/errors/error_codes.h"
#include "host/code_text.h"
#include "host/message_catalogue.h"

namespace plenta::batch {

namespace {

using platform::fill;
using platform::translated;

}  // namespace

// Only the "error %1: %2" part is translated, with the code as %1 and its text as %2; the subject
// stays as given.
std::string failure_line(const std::string& subject, std::uint16_t code) {
  return std::string(kCommandName) + ": " + subject + ": " +
         fill(translated("error %1: %2"), {std::to_string(code), code_text(code)}) + "\n";
}

// The line is built and dropped: taking the same path as a real failure does the loading.
void prepare_failure_lines() { static_cast<void>(failure_line("", kInputPastEnd)); }

std::string failure_message_line(const std::string& subject, std::string_view message) {
  return std::string(kCommandName) + ": " + subject + ": " + std::string(message) + "\n";
}

std::string command_line_message(std::string_view message) {
  return std::string(kCommandName) + ": " + std::string(message) + "\n";
}

std::string not_a_regular_file_text() { return translated("not a regular file"); }

std::string not_a_map_boundary_file_text() {
  return translated("not a map boundary file (its first line is no header record 'H pppp...')");
}

std::string too_many_open_files_text() { return translated("too many open files (see ulimit -n)"); }

std::string out_of_memory_text() { return translated("out of memory"); }

std::string unknown_failure_text() { return translated("the output library failed and gave no reason"); }

}  // namespace plenta::batch
