#include "batch/failure_report.h"

#include "conventions/console/fatal_report.h"
#include "conventions/errors/error_codes.h"
#include "platform/locale_text.h"

namespace plenta::batch {

std::string failure_line(const std::string& subject, std::uint16_t code) {
  // The message table holds Shift_JIS texts; the user's terminal reads its locale's.
  return std::string(kCommandName) + ": " + subject + ": error " + std::to_string(code) + ": " +
         platform::sjis_to_locale(fatal_error_text(code)) + "\n";
}

void prepare_failure_lines() { static_cast<void>(failure_line("", kInputPastEnd)); }

std::string failure_message_line(const std::string& subject, std::string_view message) {
  return std::string(kCommandName) + ": " + subject + ": " + std::string(message) + "\n";
}

std::string command_line_message(std::string_view message) {
  return std::string(kCommandName) + ": " + std::string(message) + "\n";
}

std::string not_a_regular_file_text() { return "not a regular file"; }

std::string too_many_open_files_text() { return "too many open files (see ulimit -n)"; }

std::string out_of_memory_text() { return "out of memory"; }

}  // namespace plenta::batch
